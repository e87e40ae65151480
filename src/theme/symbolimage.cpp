#include "symbolimage.h"

#include <QHash>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>

namespace {

// Drawing on a 100 × 100 unit square in one colour; cut() clears what it covers.
class Ink {
public:
  Ink(QPainter &painter, const QColor &color) : mPainter(painter), mColor(color) {}

  void fill(const QPainterPath &path) { draw(path, QPainter::CompositionMode_SourceOver); }
  void stroke(const QPainterPath &path, qreal width) { fill(outline(path, width)); }
  void cut(const QPainterPath &path) { draw(path, QPainter::CompositionMode_Clear); }
  void cutStroke(const QPainterPath &path, qreal width) { cut(outline(path, width)); }

private:
  static QPainterPath outline(const QPainterPath &path, qreal width) {
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(path).simplified();
  }
  void draw(const QPainterPath &path, QPainter::CompositionMode mode) {
    mPainter.setCompositionMode(mode);
    mPainter.fillPath(path, mColor);
  }

  QPainter &mPainter;
  QColor mColor;
};

QPainterPath rect(qreal x, qreal y, qreal w, qreal h, qreal radius = 0) {
  QPainterPath path;
  path.addRoundedRect(QRectF(x, y, w, h), radius, radius);
  return path;
}

QPainterPath circle(qreal cx, qreal cy, qreal r) {
  QPainterPath path;
  path.addEllipse(QPointF(cx, cy), r, r);
  return path;
}

QPainterPath poly(std::initializer_list<QPointF> points, bool closed = true) {
  QPainterPath path;
  bool first = true;
  for (const QPointF &point : points) {
    first ? path.moveTo(point) : path.lineTo(point);
    first = false;
  }
  if (closed)
    path.closeSubpath();
  return path;
}

QPainterPath line(qreal x1, qreal y1, qreal x2, qreal y2) {
  return poly({{x1, y1}, {x2, y2}}, false);
}

QPainterPath regular(int corners, qreal radius, qreal innerRadius, qreal startDegrees) {
  QPainterPath path;
  const int count = innerRadius > 0 ? corners * 2 : corners;
  for (int i = 0; i < count; ++i) {
    const qreal r = (innerRadius > 0 && i % 2) ? innerRadius : radius;
    const qreal a = qDegreesToRadians(startDegrees + 360.0 * i / count);
    const QPointF point(50 + r * qCos(a), 50 + r * qSin(a));
    i == 0 ? path.moveTo(point) : path.lineTo(point);
  }
  path.closeSubpath();
  return path;
}

QPainterPath plus(qreal cx, qreal cy, qreal half, qreal thickness) {
  return rect(cx - thickness / 2, cy - half, thickness, 2 * half, thickness / 3)
      .united(rect(cx - half, cy - thickness / 2, 2 * half, thickness, thickness / 3));
}

QPainterPath checkmark() {
  return poly({{29, 52}, {44, 67}, {72, 36}}, false);
}

QPainterPath questionMark() {
  QPainterPath path;
  path.moveTo(37, 40);
  path.cubicTo(37, 22, 63, 22, 63, 38);
  path.cubicTo(63, 50, 50, 50, 50, 62);
  return path;
}

void photo(Ink &ink, QRectF frame) {
  ink.fill(rect(frame.x(), frame.y(), frame.width(), frame.height(), 10));
  const qreal x = frame.x(), y = frame.y(), w = frame.width(), h = frame.height();
  ink.cut(poly({{x + 0.1 * w, y + 0.84 * h},
                {x + 0.36 * w, y + 0.4 * h},
                {x + 0.55 * w, y + 0.68 * h},
                {x + 0.68 * w, y + 0.55 * h},
                {x + 0.9 * w, y + 0.84 * h}}));
  ink.cut(circle(x + 0.72 * w, y + 0.28 * h, 0.08 * h + 2));
}

void alignedBars(Ink &ink, Qt::Alignment alignment) {
  const qreal widths[] = {84, 56, 84, 56};
  for (int i = 0; i < 4; ++i) {
    const qreal w = alignment == Qt::AlignJustify ? 84 : widths[i];
    qreal x = 8;
    if (alignment == Qt::AlignHCenter)
      x = 50 - w / 2;
    else if (alignment == Qt::AlignRight)
      x = 92 - w;
    ink.fill(rect(x, 16 + 20 * i, w, 9, 4));
  }
}

void verticalAlign(Ink &ink, Qt::Alignment alignment) {
  qreal lineY = 8, tallY = 22, shortY = 22;
  if (alignment == Qt::AlignVCenter) {
    lineY = 47, tallY = 16, shortY = 32;
  } else if (alignment == Qt::AlignBottom) {
    lineY = 85, tallY = 20, shortY = 42;
  }
  ink.fill(rect(8, lineY, 84, 7, 3));
  ink.fill(rect(22, tallY, 20, 58, 5));
  ink.fill(rect(58, shortY, 20, 36, 5));
}

using Drawing = std::function<void(Ink &)>;

const QHash<QString, Drawing> &drawings() {
  static const QHash<QString, Drawing> table{
      {"plus.app.fill",
       [](Ink &ink) {
         ink.fill(rect(8, 8, 84, 84, 20));
         ink.cut(plus(50, 50, 25, 11));
       }},
      {"photo.fill",
       [](Ink &ink) {
         photo(ink, {6, 18, 88, 64});
       }},
      {"photo.badge.plus",
       [](Ink &ink) {
         photo(ink, {4, 26, 72, 56});
         ink.cut(circle(74, 28, 25));
         ink.fill(circle(74, 28, 19));
         ink.cut(plus(74, 28, 11, 7));
       }},
      {"square.grid.2x2.fill",
       [](Ink &ink) {
         for (qreal x : {8, 54})
           for (qreal y : {8, 54})
             ink.fill(rect(x, y, 38, 38, 9));
       }},
      {"doc.text.fill",
       [](Ink &ink) {
         ink.fill(poly({{18, 6}, {62, 6}, {82, 26}, {82, 94}, {18, 94}}));
         ink.cut(poly({{60, 6}, {82, 28}, {60, 28}}));
         for (qreal y : {44, 58, 72})
           ink.cut(rect(30, y, y == 72 ? 26 : 40, 6, 3));
       }},
      {"nosign",
       [](Ink &ink) {
         ink.stroke(circle(50, 50, 40), 10);
         ink.stroke(line(22, 22, 78, 78), 10);
       }},
      {"hammer.fill",
       [](Ink &ink) {
         QTransform tilt;
         tilt.translate(50, 50).rotate(-35).translate(-50, -50);
         ink.fill(tilt.map(poly({{10, 16}, {62, 16}, {76, 26}, {62, 38}, {10, 38}})));
         ink.fill(tilt.map(rect(36, 38, 16, 56, 6)));
       }},
      {"macwindow",
       [](Ink &ink) {
         const QPainterPath frame = rect(8, 14, 84, 72, 10);
         ink.stroke(frame, 7);
         ink.fill(frame.intersected(rect(0, 0, 100, 32)));
         for (qreal x : {20, 31, 42})
           ink.cut(circle(x, 24, 3.5));
       }},
      {"externaldrive.fill",
       [](Ink &ink) {
         ink.fill(rect(6, 28, 88, 44, 11));
         ink.cut(circle(78, 56, 5));
         ink.cut(rect(16, 53, 36, 6, 3));
       }},
      {"arrow.up.left.and.arrow.down.right",
       [](Ink &ink) {
         ink.stroke(line(26, 26, 74, 74), 9);
         ink.fill(poly({{12, 12}, {46, 12}, {12, 46}}));
         ink.fill(poly({{88, 88}, {54, 88}, {88, 54}}));
       }},
      {"textformat",
       [](Ink &ink) {
         QPainterPath letter =
             poly({{6, 86}, {30, 14}, {46, 14}, {70, 86}, {56, 86}, {51, 68}, {25, 68}, {20, 86}});
         ink.fill(letter);
         ink.cut(poly({{29, 55}, {47, 55}, {38, 28}}));
         ink.stroke(circle(80, 73, 11), 8);
         ink.fill(rect(87, 56, 8, 32, 3));
       }},
      {"arrow.down",
       [](Ink &ink) {
         ink.stroke(line(50, 12, 50, 82), 10);
         ink.stroke(poly({{24, 58}, {50, 84}, {76, 58}}, false), 10);
       }},
      {"arrow.right",
       [](Ink &ink) {
         ink.stroke(line(12, 50, 82, 50), 10);
         ink.stroke(poly({{58, 24}, {84, 50}, {58, 76}}, false), 10);
       }},
      {"arrow.up.arrow.down",
       [](Ink &ink) {
         ink.stroke(line(32, 86, 32, 16), 8);
         ink.stroke(poly({{16, 32}, {32, 14}, {48, 32}}, false), 8);
         ink.stroke(line(68, 14, 68, 84), 8);
         ink.stroke(poly({{52, 68}, {68, 86}, {84, 68}}, false), 8);
       }},
      {"trash",
       [](Ink &ink) {
         ink.fill(rect(12, 16, 76, 9, 4));
         ink.stroke(rect(38, 6, 24, 12, 4), 6);
         ink.stroke(poly({{22, 30}, {78, 30}, {72, 92}, {28, 92}}), 7);
         ink.fill(rect(38, 42, 6, 38, 3));
         ink.fill(rect(56, 42, 6, 38, 3));
       }},
      {"questionmark.circle",
       [](Ink &ink) {
         ink.stroke(circle(50, 50, 42), 7);
         ink.stroke(questionMark(), 9);
         ink.fill(circle(50, 76, 5.5));
       }},
      {"questionmark.circle.fill",
       [](Ink &ink) {
         ink.fill(circle(50, 50, 46));
         ink.cutStroke(questionMark(), 9);
         ink.cut(circle(50, 76, 5.5));
       }},
      {"info.circle.fill",
       [](Ink &ink) {
         ink.fill(circle(50, 50, 46));
         ink.cut(circle(50, 28, 6.5));
         ink.cut(rect(44, 42, 12, 36, 4));
       }},
      {"cube",
       [](Ink &ink) {
         ink.stroke(poly({{50, 8}, {88, 28}, {88, 72}, {50, 92}, {12, 72}, {12, 28}}), 6);
         ink.stroke(poly({{12, 28}, {50, 48}, {88, 28}}, false), 6);
         ink.stroke(line(50, 48, 50, 92), 6);
       }},
      {"globe",
       [](Ink &ink) {
         ink.stroke(circle(50, 50, 42), 6);
         QPainterPath meridian;
         meridian.addEllipse(QRectF(30, 8, 40, 84));
         ink.stroke(meridian, 5);
         ink.stroke(line(8, 50, 92, 50), 5);
         ink.stroke(line(18, 29, 82, 29), 5);
         ink.stroke(line(18, 71, 82, 71), 5);
       }},
      {"paintpalette.fill",
       [](Ink &ink) {
         QPainterPath palette;
         palette.addEllipse(QRectF(6, 12, 88, 76));
         ink.fill(palette);
         ink.cut(circle(66, 66, 9));
         for (QPointF dot : {QPointF(28, 40), QPointF(46, 26), QPointF(68, 30), QPointF(26, 62)})
           ink.cut(circle(dot.x(), dot.y(), 7));
       }},
      {"arrow.triangle.2.circlepath",
       [](Ink &ink) {
         QPainterPath upper, lower;
         const QRectF ring(16, 16, 68, 68);
         upper.arcMoveTo(ring, 30);
         upper.arcTo(ring, 30, 135);
         lower.arcMoveTo(ring, 210);
         lower.arcTo(ring, 210, 135);
         ink.stroke(upper, 8);
         ink.stroke(lower, 8);
         ink.fill(poly({{5, 40}, {31, 40}, {18, 58}}));
         ink.fill(poly({{69, 60}, {95, 60}, {82, 42}}));
       }},
      {"checkmark.circle.fill",
       [](Ink &ink) {
         ink.fill(circle(50, 50, 46));
         ink.cutStroke(checkmark(), 10);
       }},
      {"circle", [](Ink &ink) { ink.stroke(circle(50, 50, 42), 7); }},
      {"xmark.octagon.fill",
       [](Ink &ink) {
         ink.fill(regular(8, 48, 0, 22.5));
         ink.cutStroke(line(35, 35, 65, 65), 10);
         ink.cutStroke(line(65, 35, 35, 65), 10);
       }},
      {"checkmark.seal.fill",
       [](Ink &ink) {
         ink.fill(regular(12, 48, 40, 0));
         ink.cutStroke(checkmark(), 10);
       }},
      {"text.alignleft", [](Ink &ink) { alignedBars(ink, Qt::AlignLeft); }},
      {"text.aligncenter", [](Ink &ink) { alignedBars(ink, Qt::AlignHCenter); }},
      {"text.alignright", [](Ink &ink) { alignedBars(ink, Qt::AlignRight); }},
      {"text.justify", [](Ink &ink) { alignedBars(ink, Qt::AlignJustify); }},
      {"align.vertical.top", [](Ink &ink) { verticalAlign(ink, Qt::AlignTop); }},
      {"align.vertical.center", [](Ink &ink) { verticalAlign(ink, Qt::AlignVCenter); }},
      {"align.vertical.bottom", [](Ink &ink) { verticalAlign(ink, Qt::AlignBottom); }},
  };
  return table;
}

void placeholder(Ink &ink) {
  ink.stroke(rect(12, 12, 76, 76, 18), 7);
  ink.fill(circle(50, 50, 9));
}

} // namespace

QStringList SymbolImage::names() {
  QStringList list = drawings().keys();
  list.sort();
  return list;
}

bool SymbolImage::hasDrawing(const QString &name) {
  return drawings().contains(name);
}

int SymbolImage::pixelSide(qreal pixels) {
  if (!(pixels >= 1))
    return 1;
  return int(std::ceil(std::min(pixels, 4096.0)));
}

QImage SymbolImage::image(const QString &name, qreal side, const QColor &color,
                          qreal devicePixelRatio) {
  const int pixels = pixelSide(side * devicePixelRatio);
  QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  image.setDevicePixelRatio(devicePixelRatio);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(pixels / 100.0 / devicePixelRatio, pixels / 100.0 / devicePixelRatio);
  Ink ink(painter, color);
  const auto drawing = drawings().constFind(name);
  if (drawing != drawings().constEnd())
    (*drawing)(ink);
  else
    placeholder(ink);
  return image;
}

void SymbolImage::paint(QPainter &painter, const QString &name, const QRectF &box,
                        const QColor &color) {
  const qreal side = qMin(box.width(), box.height());
  if (!(side > 0 && side <= 4096))
    return;
  const QRectF square(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
  // Drawn at the painter's own resolution, then placed like a picture.
  const qreal scale = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  const qreal zoom = qMax(painter.worldTransform().m11(), painter.worldTransform().m22());
  painter.drawImage(square, image(name, side, color, scale * qMax(zoom, 1.0)));
}
