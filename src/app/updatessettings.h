#pragma once

#include <QWidget>

class LanguageManager;
class QCheckBox;
class QPushButton;

// The Updates pane: the installed version, the automatic check at launch and "Check Now".
class UpdatesSettings : public QWidget {
  Q_OBJECT

public:
  explicit UpdatesSettings(LanguageManager &lang, QWidget *parent = nullptr);

  QCheckBox *autoCheckBox() const { return mAutoCheck; }
  QPushButton *checkNowButton() const { return mCheckNow; }

private:
  QCheckBox *mAutoCheck;
  QPushButton *mCheckNow;
};
