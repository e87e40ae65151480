// Draws the icon pictures in resources/Icons: a rounded tile in the tool's colour with the
// white symbol of the tool on it. Run through scripts/draw-icons.sh.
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
  const char *name;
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

} // namespace

int main(int argc, char **argv) {
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: drawicons <output folder>\n");
    return 2;
  }
  const QColor accent(44, 120, 230);
  const Icon icons[] = {
      {"tool_add", "plus.app.fill", accent},
      {"tool_background", "photo.fill", QColor(40, 160, 200)},
      {"tool_text", "textformat", QColor(237, 82, 140)},
      {"tool_contents", "square.grid.2x2.fill", QColor(90, 100, 230)},
      {"tool_licenses", "doc.text.fill", QColor(242, 140, 36)},
      {"tool_remove", "trash", QColor(219, 56, 51)},
      {"tool_build", "hammer.fill", QColor(30, 150, 235)},
      {"tab_layout", "macwindow", QColor::fromRgbF(0.2, 0.52, 0.96)},
      {"tab_volume", "externaldrive.fill", QColor::fromRgbF(0.6, 0.35, 0.92)},
      {"tab_output", "doc.text.fill", QColor::fromRgbF(0.95, 0.55, 0.14)},
      {"tab_item", "arrow.up.left.and.arrow.down.right", QColor::fromRgbF(0.18, 0.7, 0.42)},
      {"tab_text", "textformat", QColor::fromRgbF(0.93, 0.32, 0.55)},
  };
  const QDir out(QString::fromLocal8Bit(argv[1]));
  for (const Icon &icon : icons) {
    const QString path = out.filePath(QString::fromLatin1(icon.name) + ".png");
    if (!draw(icon, 128).save(path, "PNG")) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
      return 1;
    }
  }
  return 0;
}
