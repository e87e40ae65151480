#pragma once

#include "formview.h"
#include "inspectortabs.h"
#include "state/appstate.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class LanguageManager;
class QScrollArea;
class TabColumn;
class ThemeManager;

// The main window's right-hand column: the tab column, a divider and the scrolling form of
// the selected tab (the editor state's inspector tab, so that commands can switch it too).
// Every edit goes through the editor state. A change of language or theme rebuilds the
// column with the new texts and colours.
class InspectorView : public QWidget {
  Q_OBJECT

public:
  // onBuild is what the tab column's build button does.
  InspectorView(AppState &state, ThemeManager &theme, LanguageManager &lang,
                std::function<void()> onBuild, QWidget *parent = nullptr);

  // The language code, "-" and the theme's name; a new identity rebuilds the column.
  QString identity() const;

  TabColumn *tabColumn() const { return mTabColumn; }
  // The form on show and which tab's it is.
  FormView *form() const { return mForm; }
  InspectorTab shownTab() const { return mShownTab; }

private:
  void rebuild();
  void showForm();
  void stateChanged(AppState::Field field);
  FormView *makeForm(InspectorTab tab);

  AppState &mState;
  ThemeManager &mTheme;
  LanguageManager &mLang;
  std::function<void()> mOnBuild;
  QPointer<QWidget> mRow;
  TabColumn *mTabColumn = nullptr;
  QScrollArea *mScroll = nullptr;
  QPointer<FormView> mForm;
  InspectorTab mShownTab = InspectorTab::layout;
};
