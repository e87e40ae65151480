#include "textoverlaydrawing.h"

#include "fontfaces.h"
#include "picturefile.h"
#include "renderlimits.h"
#include "textshadow.h"

#include "model/options.h"

#include <QPaintDevice>
#include <QTextLayout>

#include <cmath>
#include <memory>
#include <numbers>

using RenderLimits::bounded;

namespace {

constexpr double minFontSize = 6;
constexpr double maxFontSize = 2000;
constexpr double minScale = 1e-3;
constexpr double maxScale = 1e3;
constexpr double maxShadowBlur = 250;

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

// The overlay's text laid out in its box for a device of the given resolution, in the
// layout's own points: `place` maps them to the painter's coordinates.
struct LaidOut {
  std::unique_ptr<QTextLayout> layout;
  QTransform place;
  QPointF origin;
  QRectF textRect; // in painter coordinates
  double size = 0; // font size in layout points
  double scale = 1;
};

LaidOut layOutOverlay(const DMGTextOverlay &overlay, const QRectF &box, double scale,
                      QPaintDevice *device) {
  const double limit = RenderLimits::maxCoordinate;
  const double bx = bounded(box.x(), -limit, limit, 0);
  const double top = bounded(box.y(), -limit, limit, 0);
  const double bw = bounded(box.width(), 0, limit, 0);
  const double bh = bounded(box.height(), 0, limit, 0);
  LaidOut out;
  const double k = bounded(scale, minScale, maxScale, 1);
  // The text is laid out at its own size and the painter scales it: the font system rounds
  // the sizes it lays out at, so laying out at the scaled size would wrap and space the text
  // differently at every scale. The smallest size limits the drawn size.
  out.size = bounded(overlay.fontSize * k, minFontSize, maxFontSize * k, minFontSize) / k;
  out.scale = k;
  out.place = QTransform::fromScale(k, k) * QTransform::fromTranslate(bx, top);

  QString text = overlay.text;
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\n'), QChar::LineSeparator);
  out.layout =
      std::make_unique<QTextLayout>(text, renderFont(overlay.fontName, out.size, device), device);
  QTextLayout &layout = *out.layout;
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
  out.origin = QPointF(0, dy);
  out.textRect = QRectF(bx, top + dy * k, bw, std::max(textHeight, height) * k);
  return out;
}

// The unblurred shadow of the laid-out text on the painter's device; its offset and blur are
// in the layout's points, which the painter scales.
TextOverlayDrawing::Shadow shadowOf(const LaidOut &text, const DMGTextOverlay &overlay,
                                    const QPainter &painter) {
  const double opacity = bounded(overlay.shadowOpacity, 0, 1, 0);
  if (!overlay.shadowEnabled || opacity <= 0)
    return {};
  // Justified lines are stretched to the full width; the others cover their natural width.
  const bool justified = overlay.horizontalAlignment == TextHorizontalAlignment::justified;
  QRectF inkRect;
  for (int i = 0; i < text.layout->lineCount(); ++i)
    inkRect |= justified ? text.layout->lineAt(i).rect() : text.layout->lineAt(i).naturalTextRect();
  inkRect.translate(text.origin);
  const double overhang = text.size;
  const QTransform toDevice = text.place * painter.combinedTransform();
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
    return {};

  TextOverlayDrawing::Shadow shadow;
  shadow.layer = QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
  shadow.layer.fill(Qt::transparent);
  PictureFile::setDpi(shadow.layer, painter.device()->logicalDpiX(),
                      painter.device()->logicalDpiY());
  {
    QPainter layerPainter(&shadow.layer);
    layerPainter.setRenderHints(painter.renderHints());
    layerPainter.setTransform(QTransform(toDevice).translate(offset.x(), offset.y()) *
                              QTransform::fromTranslate(-area.x(), -area.y()));
    layerPainter.setPen(QColor(0, 0, 0, int(std::round(255 * bounded(overlay.color.a, 0, 1, 0)))));
    text.layout->draw(&layerPainter, text.origin);
  }
  shadow.at = area.topLeft();
  shadow.sigma = sigma;
  shadow.colour = unitColor(overlay.shadowColor, opacity);
  return shadow;
}

} // namespace

void TextOverlayDrawing::Shadow::blur() {
  if (blurred)
    return;
  if (!layer.isNull())
    part = TextShadow::blurAndTint(layer, sigma, colour);
  blurred = true;
}

TextOverlayDrawing::Shadow TextOverlayDrawing::shadow(const QPainter &painter,
                                                      const DMGTextOverlay &overlay,
                                                      const QRectF &box, double scale) {
  if (!overlay.shadowEnabled)
    return {};
  return shadowOf(layOutOverlay(overlay, box, scale, painter.device()), overlay, painter);
}

void TextOverlayDrawing::draw(QPainter &painter, const DMGTextOverlay &overlay, const QRectF &box,
                              double scale, const QRectF &visible, const Shadow *madeShadow) {
  const LaidOut text = layOutOverlay(overlay, box, scale, painter.device());
  if (overlay.shadowEnabled) {
    Shadow shadow = madeShadow ? *madeShadow : shadowOf(text, overlay, painter);
    shadow.blur();
    if (!shadow.part.isEmpty()) {
      painter.save();
      painter.resetTransform();
      painter.drawImage(shadow.at + shadow.part.topLeft(), shadow.layer, shadow.part);
      painter.restore();
    }
  }
  const double reach = text.size * text.scale;
  if (!text.textRect.adjusted(-reach, -reach, reach, reach).intersects(visible))
    return;
  painter.save();
  painter.setTransform(text.place, true);
  painter.setPen(unitColor(overlay.color, overlay.color.a));
  text.layout->draw(&painter, text.origin);
  painter.restore();
}
