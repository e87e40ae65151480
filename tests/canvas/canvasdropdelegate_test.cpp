#include "canvasfixture.h"

#include "canvas/canvasdropdelegate.h"
#include "canvas/windowchrome.h"

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>

namespace {

struct CanvasDropTest : CanvasFixture {
  QTemporaryDir dir;
  QMimeData files;

  CanvasDropTest() {
    QImage picture(40, 20, QImage::Format_ARGB32);
    picture.fill(Qt::blue);
    picture.save(dir.filePath("badge.png"));
    QFile(dir.filePath("readme.txt")).open(QIODevice::WriteOnly);
    QDir(dir.path()).mkdir("Folder");
  }

  QUrl url(const QString &name) { return QUrl::fromLocalFile(dir.filePath(name)); }

  bool send(QEvent &event) {
    QCoreApplication::sendEvent(content(), &event);
    return event.isAccepted();
  }
  bool enter(const QList<QUrl> &urls) {
    files.setUrls(urls);
    QDragEnterEvent event(QPoint(10, 10), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    return send(event);
  }
  // A drop always follows the drag's entering the widget.
  bool drop(const QList<QUrl> &urls, QPointF at) {
    enter(urls);
    QDropEvent event(at, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    const bool accepted = send(event);
    QCoreApplication::processEvents(); // the project changes on the next turn
    return accepted;
  }
  bool targeted() { return canvas.chrome()->isDropTarget(); }
};

} // namespace

TEST_F(CanvasDropTest, FileDragsLightTheBorderAndOthersAreRefused) {
  EXPECT_TRUE(content()->acceptDrops());
  EXPECT_FALSE(enter({QUrl("https://example.com/a.png")}));
  EXPECT_FALSE(targeted());
  EXPECT_TRUE(enter({url("readme.txt")}));
  EXPECT_TRUE(targeted());
  QDragLeaveEvent leave;
  send(leave);
  EXPECT_FALSE(targeted());

  const DMGProject before = state.project();
  EXPECT_FALSE(drop({QUrl("https://example.com/a.png")}, {10, 10}));
  EXPECT_EQ(state.project(), before);
}

TEST_F(CanvasDropTest, OnlyTheFirstFileBecomesAnItemInContentsMode) {
  EXPECT_TRUE(drop({url("readme.txt"), url("badge.png"), url("Folder")}, {100, 100}));
  EXPECT_FALSE(targeted());
  ASSERT_EQ(state.project().items.size(), 2);
  EXPECT_EQ(state.project().items.last().sourcePath, dir.filePath("readme.txt"));
  EXPECT_EQ(state.editorMode(), EditorMode::contents);
  EXPECT_TRUE(state.project().overlayImages.isEmpty());
}

TEST_F(CanvasDropTest, PictureInBackgroundModeBecomesAnOverlayAtTheDropPoint) {
  canvas.setZoom(2.0);
  state.setEditorMode(EditorMode::background);
  EXPECT_TRUE(drop({url("badge.png")}, {300, 100}));
  ASSERT_EQ(state.project().overlayImages.size(), 1);
  const DMGOverlayImage overlay = state.project().overlayImages.first();
  EXPECT_EQ(overlay.center(), QPointF(150, 50)); // the drop point in content points
  EXPECT_EQ(state.overlaySelection(), overlay.id);
  EXPECT_EQ(state.project().items.size(), 1);
  EXPECT_EQ(state.editorMode(), EditorMode::background);

  // A folder is an item, and the canvas switches to the contents.
  EXPECT_TRUE(drop({url("Folder")}, {300, 100}));
  EXPECT_EQ(state.project().items.last().sourcePath, dir.filePath("Folder"));
  EXPECT_EQ(state.editorMode(), EditorMode::contents);
}
