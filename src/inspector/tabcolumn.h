#pragma once

#include "theme/apptheme.h"

#include <QList>
#include <QWidget>

#include <functional>

class AppState;
class BuildButton;
class TabButton;

// The inspector's tab column, 96 points wide: one button per tab, a separator line and the
// build button, on the theme's chrome gradient. The selected tab is the editor state's.
class TabColumn : public QWidget {
  Q_OBJECT

public:
  TabColumn(AppState &state, AppTheme theme, const std::function<void()> &onBuild,
            QWidget *parent = nullptr);

  const QList<TabButton *> &tabButtons() const { return mTabButtons; }
  BuildButton *buildButton() const { return mBuildButton; }

  // Reads the selected tab and whether a build runs.
  void refresh();

  static constexpr int tabColumnWidth = 96;

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  AppState &mState;
  AppTheme mTheme;
  QList<TabButton *> mTabButtons;
  BuildButton *mBuildButton;
};
