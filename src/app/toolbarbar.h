#pragma once

#include <QWidget>

class AppState;
class LanguageManager;
class ThemeManager;
class ToolButton;

// The tool column at the left of the main window: Add Files, Add Image, Add Text, the three
// editor modes (exactly one of which looks selected) and Remove, which is enabled exactly when
// the state has something to remove.
class ToolbarBar : public QWidget {
  Q_OBJECT

public:
  enum Tool { addFiles, addImage, addText, background, contents, licenses, remove };

  ToolbarBar(AppState &state, LanguageManager &lang, ThemeManager &theme,
             QWidget *parent = nullptr);

  ToolButton *tool(Tool tool) const { return mTools[tool]; }

  static constexpr int columnWidth = 100;

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  void refresh();

  AppState &mState;
  ThemeManager &mTheme;
  ToolButton *mTools[remove + 1];
};
