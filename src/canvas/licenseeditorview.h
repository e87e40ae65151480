#pragma once

#include <QPalette>
#include <QWidget>

class AppState;
class QCheckBox;
class QPlainTextEdit;

// The editor of the licence-agreement text that the build places into the image as
// LICENSE.txt: the on/off switch over a plain-text editor, which is greyed and read-only while
// the switch is off. Every change the controls report is written into the project at once and
// marks it dirty.
class LicenseEditorView : public QWidget {
  Q_OBJECT

public:
  explicit LicenseEditorView(AppState &state, QWidget *parent = nullptr);

  QCheckBox *includeSwitch() const { return mInclude; }
  QPlainTextEdit *editor() const { return mEditor; }

  // The editor's colours while it is disabled: its enabled colours at half opacity over the
  // window colour. Only the disabled roles are set.
  static QPalette fadedPalette(const QPalette &palette);

protected:
  void changeEvent(QEvent *event) override;

private:
  void refresh();

  AppState &mState;
  QCheckBox *mInclude;
  QPlainTextEdit *mEditor;
  bool mRefreshing = false;
};
