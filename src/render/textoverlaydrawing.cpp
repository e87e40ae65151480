#include "textoverlaydrawing.h"

#include "fontfaces.h"
#include "picturefile.h"
#include "renderlimits.h"
#include "textshadow.h"

#include "model/options.h"

#include <QPaintDevice>
#include <QTextLayout>

#include <cmath>
#include <numbers>

using RenderLimits::bounded;

namespace {

constexpr double minFontSize = 6;
constexpr double maxFontSize = 2000;
constexpr double maxShadowBlur = 250;
constexpr double minScale = 1e-3;
constexpr double maxScale = 1e3;

QColor unitColor(const CodableColor &c, double alpha) {
  const auto unit = [](double v) { return float(bounded(v, 0, 1, 0)); };
  return QColor::fromRgbF(unit(c.r), unit(c.g), unit(c.b), unit(alpha));
}

// The face the stored name stands for, at pixelSize points as laid out on device.
QFont renderFont(const QString &name, double pixelSize, const QPaintDevice *device) {
  const int dpi = device ? device->logicalDpiY() : 72;
  QFont font = FontFaces::font(name, pixelSize * 72.0 / (dpi > 0 ? dpi : 72));
  // The same layout at every resolution: a 2x picture is the 1x picture scaled.
  font.setHintingPreference(QFont::PreferNoHinting);
  return font;
}

// Lays the text out in lines of width lineWidth from y = 0 down; returns the total height.
double layOut(QTextLayout &layout, double lineWidth) {
  double height = 0;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(lineWidth);
    line.setPosition(QPointF(0, height));
    height += line.height();
  }
  layout.endLayout();
  return height;
}

// The shadow of the laid-out text, in the layout's points (the painter scales them).
void drawShadow(QPainter &painter, const QTextLayout &layout, const QPointF &origin,
                const QRectF &inkRect, double overhang, const DMGTextOverlay &overlay) {
  const double opacity = bounded(overlay.shadowOpacity, 0, 1, 0);
  if (opacity <= 0)
    return;
  const QTransform toDevice = painter.combinedTransform();
  const double deviceScale = std::sqrt(std::abs(toDevice.determinant()));
  const double theta = bounded(overlay.shadowAngle, -1e9, 1e9, 0) * std::numbers::pi / 180;
  const double distance = bounded(overlay.shadowOffset, -1e4, 1e4, 0);
  // Anticlockwise on screen, so a positive sine goes up: against the painter's y axis.
  const QPointF offset(std::cos(theta) * distance, -std::sin(theta) * distance);
  const double sigma = bounded(overlay.shadowBlur, 0, maxShadowBlur, 0) * deviceScale / 2;

  // Only the part of the shadow that can land on the device is rendered.
  const double margin = std::ceil(3 * sigma) + 2;
  const QRectF glyphs = toDevice.mapRect(
      inkRect.translated(offset).adjusted(-overhang, -overhang, overhang, overhang));
  const QRectF device(0, 0, painter.device()->width(), painter.device()->height());
  const QRect area = glyphs.adjusted(-margin, -margin, margin, margin)
                         .intersected(device.adjusted(-margin, -margin, margin, margin))
                         .toAlignedRect();
  if (area.isEmpty() || qint64(area.width()) * area.height() > RenderLimits::maxBitmapPixels)
    return;

  QImage layer(area.size(), QImage::Format_ARGB32_Premultiplied);
  layer.fill(Qt::transparent);
  PictureFile::setDpi(layer, painter.device()->logicalDpiX(), painter.device()->logicalDpiY());
  {
    QPainter layerPainter(&layer);
    layerPainter.setRenderHints(painter.renderHints());
    layerPainter.setTransform(QTransform(toDevice).translate(offset.x(), offset.y()) *
                              QTransform::fromTranslate(-area.x(), -area.y()));
    layerPainter.setPen(QColor(0, 0, 0, int(std::round(255 * bounded(overlay.color.a, 0, 1, 0)))));
    layout.draw(&layerPainter, origin);
  }
  const QRect visible =
      TextShadow::blurAndTint(layer, sigma, unitColor(overlay.shadowColor, opacity));
  painter.save();
  painter.resetTransform();
  painter.drawImage(area.topLeft() + visible.topLeft(), layer, visible);
  painter.restore();
}

} // namespace

void TextOverlayDrawing::draw(QPainter &painter, const DMGTextOverlay &overlay, const QRectF &box,
                              double scale, const QRectF &visible) {
  const double limit = RenderLimits::maxCoordinate;
  const double bx = bounded(box.x(), -limit, limit, 0);
  const double top = bounded(box.y(), -limit, limit, 0);
  const double bw = bounded(box.width(), 0, limit, 0);
  const double bh = bounded(box.height(), 0, limit, 0);
  const double k = bounded(scale, minScale, maxScale, 1);
  // The text is laid out at its own size and the painter scales it: the font system rounds
  // the sizes it lays out at, so laying out at the scaled size would wrap and space the text
  // differently at every scale. The smallest size limits the drawn size.
  const double size = bounded(overlay.fontSize * k, minFontSize, maxFontSize * k, minFontSize) / k;

  QString text = overlay.text;
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\n'), QChar::LineSeparator);
  QTextLayout layout(text, renderFont(overlay.fontName, size, painter.device()), painter.device());
  QTextOption option(textAlignment(overlay.horizontalAlignment));
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  option.setUseDesignMetrics(true);
  layout.setTextOption(option);
  layout.setCacheEnabled(true);
  const double width = bw / k, height = bh / k;
  const double textHeight = layOut(layout, width);

  double dy = 0;
  if (overlay.verticalAlignment == TextVerticalAlignment::middle)
    dy = std::max(0.0, (height - textHeight) / 2);
  else if (overlay.verticalAlignment == TextVerticalAlignment::bottom)
    dy = std::max(0.0, height - textHeight);
  const QPointF origin(0, dy);

  painter.save();
  painter.translate(bx, top);
  painter.scale(k, k);
  if (overlay.shadowEnabled) {
    // Justified lines are stretched to the full width; the others cover their natural width.
    const bool justified = overlay.horizontalAlignment == TextHorizontalAlignment::justified;
    QRectF ink;
    for (int i = 0; i < layout.lineCount(); ++i)
      ink |= justified ? layout.lineAt(i).rect() : layout.lineAt(i).naturalTextRect();
    drawShadow(painter, layout, origin, ink.translated(origin), size, overlay);
  }
  const QRectF textRect(bx, top + dy * k, bw, std::max(textHeight, height) * k);
  const double reach = size * k;
  if (textRect.adjusted(-reach, -reach, reach, reach).intersects(visible)) {
    painter.setPen(unitColor(overlay.color, overlay.color.a));
    layout.draw(&painter, origin);
  }
  painter.restore();
}
