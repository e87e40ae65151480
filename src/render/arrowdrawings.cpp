#include "arrowdrawings.h"

#include "picturefile.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <functional>

namespace {

constexpr double W = ArrowDrawings::width;
constexpr double H = ArrowDrawings::height;

const QColor blue = QColor::fromRgbF(0.1f, 0.42f, 0.92f, 1);

// The points below are in picture points, origin at the bottom-left, y upwards; the painter
// is flipped to match.

// The bold shape: the tail runs along the middle line and back, so only the head is filled.
QPolygonF boldPolygon() {
  return {{24, 0.5 * H},     {0.62 * W, 0.5 * H},  {0.62 * W, 0.18 * H},
          {W - 24, 0.5 * H}, {0.62 * W, 0.82 * H}, {0.62 * W, 0.5 * H}};
}

void drawBold(QPainter &painter, const QColor &fill) {
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill);
  painter.drawPolygon(boldPolygon(), Qt::WindingFill);
}

void drawChevron(QPainter &painter, const QColor &stroke, double lineWidth) {
  QPainterPath path;
  path.moveTo(40, 0.5 * H);
  path.lineTo(W - 70, 0.5 * H);
  path.moveTo(W - 110, 0.22 * H);
  path.lineTo(W - 36, 0.5 * H);
  path.lineTo(W - 110, 0.78 * H);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(stroke, lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.drawPath(path);
}

void drawCurved(QPainter &painter) {
  QPainterPath path;
  path.moveTo(20, 0.56 * H);
  path.cubicTo(0.18 * W, 0.08 * H, 0.38 * W, 0.92 * H, 0.55 * W, 0.56 * H);
  path.lineTo(0.55 * W, 0.34 * H);
  path.lineTo(W - 22, 0.5 * H);
  path.lineTo(0.55 * W, 0.66 * H);
  path.lineTo(0.55 * W, 0.56 * H);
  path.closeSubpath();
  painter.fillPath(path, QColor::fromRgbF(0.12f, 0.45f, 0.95f, 1));
}

void draw3D(QPainter &painter) {
  const QPolygonF back{{30, 0.5 * H - 6},     {0.62 * W, 0.5 * H - 6}, {0.62 * W, 0.18 * H},
                       {W - 18, 0.5 * H - 6}, {0.62 * W, 0.86 * H},    {0.62 * W, 0.5 * H - 6}};
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor::fromRgbF(0.05f, 0.22f, 0.55f, 1));
  painter.drawPolygon(back, Qt::WindingFill);

  const QPolygonF front = boldPolygon();
  const QRectF bounds = front.boundingRect();
  // Upwards: the first colour at the bottom of the bounds, the second at the top.
  QLinearGradient gradient(QPointF(bounds.left(), bounds.top()),
                           QPointF(bounds.left(), bounds.bottom()));
  gradient.setColorAt(0, QColor::fromRgbF(0.45f, 0.72f, 1.0f, 1));
  gradient.setColorAt(1, QColor::fromRgbF(0.08f, 0.38f, 0.88f, 1));
  painter.setBrush(gradient);
  painter.drawPolygon(front, Qt::WindingFill);
}

void drawOutline(QPainter &painter) {
  const QPolygonF outline{{24, 0.5 * H},
                          {0.62 * W, 0.5 * H},
                          {0.62 * W, 0.18 * H},
                          {W - 24, 0.5 * H},
                          {0.62 * W, 0.82 * H}};
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(blue, 12, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
  painter.drawPolygon(outline);
}

std::function<void(QPainter &)> drawing(const QString &id) {
  if (id == QLatin1String("arrow_blue_curved"))
    return drawCurved;
  if (id == QLatin1String("arrow_blue_bold"))
    return [](QPainter &p) { drawBold(p, blue); };
  if (id == QLatin1String("arrow_blue_chevron"))
    return [](QPainter &p) { drawChevron(p, blue, 26); };
  if (id == QLatin1String("arrow_blue_3d"))
    return draw3D;
  if (id == QLatin1String("arrow_white_bold"))
    return [](QPainter &p) { drawBold(p, Qt::white); };
  if (id == QLatin1String("arrow_gray_subtle"))
    return [](QPainter &p) { drawBold(p, QColor::fromRgbF(0.72f, 0.72f, 0.72f, 0.95f)); };
  if (id == QLatin1String("arrow_blue_outline"))
    return drawOutline;
  if (id == QLatin1String("arrow_blue_slim"))
    return [](QPainter &p) { drawChevron(p, blue, 14); };
  return {};
}

} // namespace

QImage ArrowDrawings::draw(const QString &id) {
  const auto shapes = drawing(id);
  if (!shapes)
    return {};
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull())
    return {};
  image.fill(Qt::transparent);
  PictureFile::setDpi(image, 72, 72);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(0, H);
  painter.scale(1, -1);
  shapes(painter);
  painter.end();
  return image;
}
