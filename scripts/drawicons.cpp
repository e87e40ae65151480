// Draws the icon pictures in resources/Icons: a rounded tile in the tool's colour with the
// white symbol of the tool on it, and the application's icon. Run through scripts/draw-icons.sh.
#include "theme/iconnames.h"
#include "theme/symbolimage.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

struct Icon {
  QString name;
  const char *symbol;
  QColor color;
};

QImage draw(const Icon &icon, int side) {
  QImage image(side, side, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF tile(side * 0.06, side * 0.06, side * 0.88, side * 0.88);
  QLinearGradient gradient(tile.topLeft(), tile.bottomLeft());
  gradient.setColorAt(0, icon.color.lighter(135));
  gradient.setColorAt(1, icon.color.darker(115));
  QPainterPath shape;
  shape.addRoundedRect(tile, side * 0.22, side * 0.22);
  painter.fillPath(shape, gradient);
  painter.setPen(QPen(QColor(255, 255, 255, 70), side * 0.015));
  painter.drawPath(shape);
  const qreal glyph = side * 0.52;
  SymbolImage::paint(painter, icon.symbol,
                     QRectF((side - glyph) / 2, (side - glyph) / 2, glyph, glyph), Qt::white);
  return image;
}

// The application's icon: a small Finder-like window on a violet-to-blue tile, with a disk
// in the window and a swoosh carrying the eye towards it.
QImage drawAppIcon(int side) {
  QImage image(side, side, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto at = [side](qreal x, qreal y, qreal w, qreal h) {
    return QRectF(side * x, side * y, side * w, side * h);
  };
  const QRectF tile = at(0.06, 0.06, 0.88, 0.88);
  QLinearGradient gradient(tile.topLeft(), tile.bottomRight());
  gradient.setColorAt(0, QColor(142, 84, 233));
  gradient.setColorAt(1, QColor(38, 132, 242));
  QPainterPath shape;
  shape.addRoundedRect(tile, side * 0.22, side * 0.22);
  painter.fillPath(shape, gradient);
  painter.setPen(QPen(QColor(255, 255, 255, 80), side * 0.012));
  painter.drawPath(shape);

  // The window, its title bar with three buttons.
  const QRectF window = at(0.17, 0.24, 0.66, 0.52);
  QPainterPath frame;
  frame.addRoundedRect(window, side * 0.05, side * 0.05);
  painter.setPen(Qt::NoPen);
  painter.fillPath(frame, QColor(255, 255, 255, 240));
  const QRectF bar(window.topLeft(), QSizeF(window.width(), side * 0.1));
  painter.save();
  painter.setClipPath(frame);
  painter.fillRect(bar, QColor(226, 228, 236));
  painter.restore();
  const QColor buttons[] = {QColor(255, 95, 89), QColor(255, 189, 46), QColor(61, 201, 84)};
  for (int i = 0; i < 3; ++i) {
    painter.setBrush(buttons[i]);
    const qreal d = side * 0.038;
    painter.drawEllipse(
        QRectF(window.left() + side * (0.035 + i * 0.055), bar.center().y() - d / 2, d, d));
  }

  // A swoosh from the left towards the disk on the right.
  QPainterPath swoosh;
  swoosh.moveTo(side * 0.25, side * 0.6);
  swoosh.cubicTo(side * 0.32, side * 0.45, side * 0.45, side * 0.44, side * 0.54, side * 0.53);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(QColor(38, 132, 242), side * 0.03, Qt::SolidLine, Qt::RoundCap));
  painter.drawPath(swoosh);
  QPainterPath head;
  head.moveTo(side * 0.565, side * 0.545);
  head.lineTo(side * 0.505, side * 0.555);
  head.lineTo(side * 0.55, side * 0.495);
  head.closeSubpath();
  painter.setPen(
      QPen(QColor(38, 132, 242), side * 0.02, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(QColor(38, 132, 242));
  painter.drawPath(head);
  SymbolImage::paint(painter, "externaldrive.fill", at(0.57, 0.4, 0.2, 0.2), QColor(142, 84, 233));
  return image;
}

} // namespace

int main(int argc, char **argv) {
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: drawicons <output folder>\n");
    return 2;
  }
  const QColor accent(44, 120, 230);
  const Icon icons[] = {
      {IconNames::addTool, "plus.app.fill", accent},
      {IconNames::backgroundTool, "photo.fill", QColor(40, 160, 200)},
      {IconNames::textTool, "textformat", QColor(237, 82, 140)},
      {IconNames::contentsTool, "square.grid.2x2.fill", QColor(90, 100, 230)},
      {IconNames::licensesTool, "doc.text.fill", QColor(242, 140, 36)},
      {IconNames::removeTool, "trash", QColor(219, 56, 51)},
      {IconNames::buildTool, "hammer.fill", QColor(30, 150, 235)},
      {IconNames::layoutTab, "macwindow", QColor::fromRgbF(0.2, 0.52, 0.96)},
      {IconNames::volumeTab, "externaldrive.fill", QColor::fromRgbF(0.6, 0.35, 0.92)},
      {IconNames::fileInfoTab, "doc.text.fill", QColor::fromRgbF(0.95, 0.55, 0.14)},
      {IconNames::arrangeTab, "arrow.up.left.and.arrow.down.right",
       QColor::fromRgbF(0.18, 0.7, 0.42)},
      {IconNames::textTab, "textformat", QColor::fromRgbF(0.93, 0.32, 0.55)},
  };
  const QDir out(QString::fromLocal8Bit(argv[1]));
  for (const Icon &icon : icons) {
    const QString path = out.filePath(icon.name + ".png");
    if (!draw(icon, 128).save(path, "PNG")) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
      return 1;
    }
  }
  const QString appIcon = out.filePath(IconNames::appIcon + ".png");
  if (!drawAppIcon(256).save(appIcon, "PNG")) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(appIcon));
    return 1;
  }
  return 0;
}
