#pragma once

#include <QWidget>

class AppState;
class CanvasContentArea;
class ThemeManager;

// The mock Finder window on the canvas: a 22-point title bar with the three window buttons and
// the volume name, over the scaled content area, in a rounded outline that turns into the
// accent colour while a file drag hovers over it. The drop shadow is the host's to draw.
class WindowChrome : public QWidget {
  Q_OBJECT

public:
  WindowChrome(AppState &state, ThemeManager &theme, QWidget *parent = nullptr);

  CanvasContentArea *contentArea() const { return mContentArea; }
  // Sizes the chrome for a content area of winW × winH screen points.
  void setContentSize(const QSize &size);
  void setDropTarget(bool dropTarget);
  bool isDropTarget() const { return mDropTarget; }

  static constexpr qreal cornerRadius = 8;

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  class Outline;

  AppState &mState;
  ThemeManager &mTheme;
  CanvasContentArea *mContentArea;
  Outline *mOutline;
  bool mDropTarget = false;
};
