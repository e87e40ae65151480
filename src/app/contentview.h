#pragma once

#include <QPointer>
#include <QWidget>

class AppState;
class ArrowPickerSheet;
class BuildSheet;
class LanguageManager;
class QHBoxLayout;
class SheetShield;
class ThemeManager;
class ToolbarBar;

// The main window's content: the tool column, the editor column (the canvas, or the licence
// editor in the licences mode) and the inspector column, titled after the document. It
// presents the arrow picker as a window-modal sheet, and the build sheet as a sheet that
// shields the content but leaves the menus live during a build.
class ContentView : public QWidget {
  Q_OBJECT

public:
  ContentView(AppState &state, ThemeManager &theme, LanguageManager &lang,
              QWidget *parent = nullptr);

  // "main-" and the theme's name.
  QString identity() const;

  ToolbarBar *toolbar() const { return mToolbar; }
  QWidget *editor() const { return mEditor; }
  QWidget *inspector() const { return mInspector; }

  bool showBuildSheet() const;
  void setShowBuildSheet(bool shown);
  BuildSheet *buildSheet() const;
  ArrowPickerSheet *arrowPicker() const;

  // The inspector's build action: the sheet comes up first, then the build asks for its file.
  void build();

  static constexpr int inspectorWidth = 400;

protected:
  void showEvent(QShowEvent *event) override;

private:
  void updateEditor();
  void updateArrowPicker();
  // The theme's accent as the tint of the controls inside widget.
  void applyTint(QWidget *widget) const;

  AppState &mState;
  ThemeManager &mTheme;
  ToolbarBar *mToolbar;
  QHBoxLayout *mRow;
  QWidget *mEditor = nullptr;
  QWidget *mInspector;
  QPointer<BuildSheet> mBuildSheet;
  QPointer<SheetShield> mShield;
  QPointer<ArrowPickerSheet> mArrowPicker;
  bool mAppeared = false;
};
