#include "canvasdropdelegate.h"

#include "state/appstate.h"

#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

CanvasDropDelegate::CanvasDropDelegate(AppState &state, QWidget *contentArea,
                                       std::function<qreal()> scale)
    : QObject(contentArea), mState(state), mScale(std::move(scale)) {
  contentArea->setAcceptDrops(true);
  contentArea->installEventFilter(this);
}

std::optional<QUrl> CanvasDropDelegate::firstFileURL(const QList<QUrl> &urls) {
  for (const QUrl &url : urls) {
    if (url.isLocalFile())
      return url;
  }
  return std::nullopt;
}

void CanvasDropDelegate::addDropped(AppState &state, const QUrl &url, QPointF point) {
  if (state.editorMode() == EditorMode::background && AppState::isImageURL(url)) {
    state.addOverlayImage(url, point, std::nullopt);
    return;
  }
  // Items go to the next free slot, not to the drop point.
  state.addFiles({url});
  state.setEditorMode(EditorMode::contents);
}

bool CanvasDropDelegate::eventFilter(QObject *watched, QEvent *event) {
  switch (event->type()) {
  case QEvent::DragEnter:
  case QEvent::DragMove: {
    auto *drag = static_cast<QDragMoveEvent *>(event);
    if (!firstFileURL(drag->mimeData()->urls())) {
      drag->ignore();
      return true;
    }
    drag->setDropAction(Qt::CopyAction);
    drag->accept();
    if (event->type() == QEvent::DragEnter)
      emit targetedChanged(true);
    return true;
  }
  case QEvent::DragLeave:
    emit targetedChanged(false);
    return true;
  case QEvent::Drop: {
    auto *drop = static_cast<QDropEvent *>(event);
    emit targetedChanged(false);
    // Only the first file of a drop is taken.
    const std::optional<QUrl> url = firstFileURL(drop->mimeData()->urls());
    if (!url) {
      drop->ignore();
      return true;
    }
    const qreal scale = mScale();
    const QPointF point = drop->position() / (scale > 0 ? scale : 1);
    drop->setDropAction(Qt::CopyAction);
    drop->accept();
    // After the drop is answered, so no alert opens while the drag source still waits.
    QMetaObject::invokeMethod(
        &mState, [state = &mState, url = *url, point] { addDropped(*state, url, point); },
        Qt::QueuedConnection);
    return true;
  }
  default:
    return QObject::eventFilter(watched, event);
  }
}
