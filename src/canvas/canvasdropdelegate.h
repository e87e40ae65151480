#pragma once

#include <QObject>
#include <QPointF>
#include <QUrl>

#include <functional>
#include <optional>

class AppState;
class QWidget;

// Takes files dragged onto the canvas's content area: while a drag that carries file URLs
// hovers, the window border lights up; on the drop the first file becomes an overlay picture
// at the drop point (a picture in background mode) or a new item (anything else, switching to
// contents mode). The project is changed on a later turn of the event loop, after the drop
// has been answered.
class CanvasDropDelegate : public QObject {
  Q_OBJECT

public:
  // Accepts drops on contentArea, whose points are the canvas's screen points at scale().
  CanvasDropDelegate(AppState &state, QWidget *contentArea, std::function<qreal()> scale);

  // The first local file among urls; none when there is no such file URL.
  static std::optional<QUrl> firstFileURL(const QList<QUrl> &urls);
  // What a dropped file does to the state: an overlay picture centred at point (content
  // points) or a new item.
  static void addDropped(AppState &state, const QUrl &url, QPointF point);

signals:
  void targetedChanged(bool targeted);

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  AppState &mState;
  std::function<qreal()> mScale;
};
