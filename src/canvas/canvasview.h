#pragma once

#include <QWidget>

#include <optional>

class AppState;
class CanvasContentArea;
class GraphPaper;
class QScrollArea;
class ThemeManager;
class WindowChrome;
class ZoomControl;

// The editor column's canvas: the disk image's Finder window shown to scale over graph
// paper, fitted into the space it is given or at a chosen zoom, with the zoom menu in the
// lower left corner. It keeps no copy of the project: every frame is drawn from the state.
class CanvasView : public QWidget {
  Q_OBJECT

public:
  CanvasView(AppState &state, ThemeManager &theme, QWidget *parent = nullptr);

  // The chosen zoom; none fits the window into the canvas.
  std::optional<qreal> zoom() const { return mZoom; }
  void setZoom(std::optional<qreal> zoom);
  // Screen points per content point, as last laid out.
  qreal scale() const { return mScale; }

  WindowChrome *chrome() const { return mChrome; }
  CanvasContentArea *contentArea() const;
  QScrollArea *scrollArea() const { return mScroll; }
  ZoomControl *zoomControl() const { return mZoomControl; }

protected:
  void resizeEvent(QResizeEvent *event) override;

private:
  class ChromeHost;

  void relayout();

  AppState &mState;
  GraphPaper *mPaper;
  QScrollArea *mScroll;
  ChromeHost *mHost;
  WindowChrome *mChrome;
  ZoomControl *mZoomControl;
  std::optional<qreal> mZoom;
  qreal mScale = 1;
};
