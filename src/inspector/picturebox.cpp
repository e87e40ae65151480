#include "picturebox.h"

#include "formrows.h"
#include "render/picturefile.h"
#include "theme/textstyles.h"

#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>

PictureBox::PictureBox(Style style, QWidget *parent) : QWidget(parent), mStyle(std::move(style)) {}

QImage PictureBox::load(const QString &path) {
  QImage picture;
  if (const auto bytes = PictureFile::read(path))
    picture = PictureFile::decode(*bytes);
  if (picture.isNull())
    picture = PictureFile::decodeByName(path);
  return picture;
}

void PictureBox::setPath(const QString &path) {
  const QFileInfo file(path);
  const qint64 size = path.isEmpty() || !file.exists() ? -1 : file.size();
  const QDateTime time = size < 0 ? QDateTime() : file.lastModified();
  if (path == mPath && size == mFileSize && time == mFileTime)
    return;
  mPath = path;
  mFileSize = size;
  mFileTime = time;
  mPicture = path.isEmpty() ? QImage() : load(path);
  mScaled = QImage();
  update();
}

void PictureBox::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath outline;
  outline.addRoundedRect(frame, mStyle.cornerRadius, mStyle.cornerRadius);
  if (mStyle.filled)
    painter.fillPath(outline, palette().color(QPalette::Base));
  if (mPath.isEmpty()) {
    painter.setPen(FormRows::secondaryColor());
    painter.setFont(TextStyles::system(10));
    painter.drawText(rect(), Qt::AlignCenter, mStyle.placeholder);
  } else if (!mPicture.isNull()) {
    const QRectF area =
        QRectF(rect()).adjusted(mStyle.inset, mStyle.inset, -mStyle.inset, -mStyle.inset);
    QSizeF shown = QSizeF(mPicture.size()).scaled(area.size(), Qt::KeepAspectRatio);
    QRectF target(QPointF(), shown);
    target.moveCenter(area.center());
    // Scaled once per size, so that repainting a large picture stays cheap.
    const QSize pixels = (shown * devicePixelRatioF()).toSize();
    if (mScaled.size() != pixels)
      mScaled = mPicture.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    painter.save();
    painter.setClipPath(outline);
    painter.drawImage(target, mScaled);
    painter.restore();
  }
  painter.setPen(QPen(FormRows::separatorColor(), 1));
  painter.drawPath(outline);
}
