#include "backgroundrenderer.h"

#include "backgroundpicture.h"
#include "overlayimageresolver.h"
#include "picturefile.h"
#include "pngencoder.h"
#include "renderlimits.h"
#include "textoverlaydrawing.h"

#include <QLinearGradient>

#include <atomic>
#include <cmath>
#include <future>
#include <numbers>
#include <thread>
#include <vector>

using RenderLimits::bounded;

namespace {

QColor renderColor(const CodableColor &c) {
  const auto unit = [](double v) { return float(bounded(v, 0, 1, 0)); };
  return QColor::fromRgbF(unit(c.r), unit(c.g), unit(c.b), unit(c.a));
}

// Content points to painter points: sx, sy; 1 when the content size is not usable.
QPointF contentScale(const DMGProject &project, const QRectF &rect) {
  const QSizeF content = project.contentSize();
  const double sx = rect.width() / content.width();
  const double sy = rect.height() / content.height();
  return {content.width() > 0 && std::isfinite(sx) ? sx : 1.0,
          content.height() > 0 && std::isfinite(sy) ? sy : 1.0};
}

bool hasUsableContentSize(const DMGProject &project) {
  const QSizeF content = project.contentSize();
  return content.width() > 0 && content.height() > 0 && std::isfinite(content.width()) &&
         std::isfinite(content.height());
}

void drawGradient(QPainter &painter, const DMGProject &project, const QRectF &rect) {
  const double angle = project.gradientAngle;
  if (!std::isfinite(angle))
    return; // no gradient: the background stays transparent
  // The gradient line runs through the centre; its ends reach the farthest corners.
  const double r = angle * std::numbers::pi / 180;
  const QPointF direction(std::cos(r), -std::sin(r));
  const double half =
      (std::abs(rect.width() * direction.x()) + std::abs(rect.height() * direction.y())) / 2;
  QLinearGradient gradient(rect.center() - direction * half, rect.center() + direction * half);
  gradient.setColorAt(0, renderColor(project.gradientStart));
  gradient.setColorAt(1, renderColor(project.gradientEnd));
  painter.fillRect(rect, gradient);
}

void drawBackground(QPainter &painter, const DMGProject &project, const QRectF &rect) {
  switch (project.backgroundKind) {
  case BackgroundKind::gradient:
    drawGradient(painter, project, rect);
    return;
  case BackgroundKind::color:
    painter.fillRect(rect, renderColor(project.backgroundColor));
    return;
  case BackgroundKind::image:
    break;
  }
  const QImage picture = BackgroundPicture::read(project.backgroundImagePath);
  if (picture.isNull() || project.backgroundImageFit == BackgroundImageFit::fit)
    painter.fillRect(rect, renderColor(project.backgroundColor));
  if (picture.isNull())
    return;
  const QRectF target = BackgroundRenderer::imageDrawRect(picture.size(), rect, project);
  RenderLimits::drawImageClipped(painter, target, picture, rect);
}

// A bitmap to paint into at 72 dpi, so that font point sizes are painter points.
QImage transparentBitmap(int width, int height) {
  QImage bitmap(width, height, QImage::Format_ARGB32_Premultiplied);
  if (bitmap.isNull())
    return {};
  bitmap.fill(Qt::transparent);
  PictureFile::setDpi(bitmap, 72, 72);
  return bitmap;
}

// A text overlay's box in painter points, and the factor for its font size and shadow.
QRectF textBox(const DMGProject &project, const QRectF &rect, const DMGTextOverlay &overlay) {
  const QPointF s = contentScale(project, rect);
  return {rect.x() + overlay.x * s.x(), rect.y() + overlay.y * s.y(), overlay.width * s.x(),
          overlay.height * s.y()};
}

double textScale(const DMGProject &project, const QRectF &rect) {
  const QPointF s = contentScale(project, rect);
  return std::min(s.x(), s.y());
}

} // namespace

std::pair<QPointF, QPointF> BackgroundRenderer::gradientUnitPoints(double angle) {
  const double r = angle * std::numbers::pi / 180;
  return {{0.5 - std::cos(r) / 2, 0.5 + std::sin(r) / 2},
          {0.5 + std::cos(r) / 2, 0.5 - std::sin(r) / 2}};
}

QRectF BackgroundRenderer::imageDrawRect(const QSize &pictureSize, const QRectF &rect,
                                         const DMGProject &project) {
  const double pw = pictureSize.width(), ph = pictureSize.height();
  if (pw <= 0 || ph <= 0 || !(rect.width() > 0) || !(rect.height() > 0))
    return rect;
  const QPointF scale = contentScale(project, rect);
  const double limit = RenderLimits::maxCoordinate;
  // A positive Y offset moves the picture up, against the painter's y axis.
  const double ox = bounded(project.backgroundImageOffsetX, -limit, limit, 0) * scale.x();
  const double oy = -bounded(project.backgroundImageOffsetY, -limit, limit, 0) * scale.y();
  if (project.backgroundImageFit == BackgroundImageFit::stretch)
    return rect.translated(ox, oy);
  const double k = project.backgroundImageFit == BackgroundImageFit::fill
                       ? std::max(rect.width() / pw, rect.height() / ph)
                       : std::min(rect.width() / pw, rect.height() / ph);
  const double zoom = bounded(project.backgroundImageScale, 0.05, 1e4, 0.05);
  const double w = pw * k * zoom, h = ph * k * zoom;
  return {rect.center().x() - w / 2 + ox, rect.center().y() - h / 2 + oy, w, h};
}

void BackgroundRenderer::drawOverlays(QPainter &painter, const DMGProject &project,
                                      const QRectF &rect) {
  if (!hasUsableContentSize(project))
    return;
  const QPointF s = contentScale(project, rect);
  for (const DMGOverlayImage &overlay : project.overlayImages) {
    const QImage picture = OverlayImageResolver::load(overlay);
    if (picture.isNull())
      continue;
    const QRectF box(rect.x() + overlay.x * s.x(), rect.y() + overlay.y * s.y(),
                     overlay.width * s.x(), overlay.height * s.y());
    RenderLimits::drawImageClipped(painter, box, picture, rect);
  }
}

void BackgroundRenderer::draw(QPainter &painter, const DMGProject &project, const QRectF &rect,
                              bool includeOverlays) {
  painter.save();
  painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                         QPainter::TextAntialiasing);
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter.setOpacity(1);
  // The texts' shadows are blurred on other threads, a few at a time, while the background
  // and the pictures are drawn.
  const bool texts = includeOverlays && hasUsableContentSize(project);
  const double scale = textScale(project, rect);
  std::vector<TextOverlayDrawing::Shadow> shadows;
  for (qsizetype i = 0; texts && i < project.textOverlays.size(); ++i) {
    const DMGTextOverlay &overlay = project.textOverlays[i];
    shadows.push_back(
        TextOverlayDrawing::shadow(painter, overlay, textBox(project, rect, overlay), scale));
  }
  // Each thread takes the next shadow still to blur; this one joins in once it has drawn the
  // rest, so that on a busy machine the shadows wait for no thread that is slow to start.
  std::atomic<size_t> next = 0;
  const auto blurSome = [&shadows, &next] {
    for (size_t k; (k = next++) < shadows.size();)
      shadows[k].blur();
  };
  const size_t helpers =
      std::min<size_t>(shadows.size(), std::max(1u, std::thread::hardware_concurrency()));
  std::vector<std::future<void>> blurring;
  for (size_t w = 0; w < helpers; ++w)
    blurring.push_back(std::async(std::launch::async, blurSome));
  drawBackground(painter, project, rect);
  if (includeOverlays)
    drawOverlays(painter, project, rect);
  blurSome();
  for (std::future<void> &blurred : blurring)
    blurred.get();
  for (qsizetype i = 0; texts && i < project.textOverlays.size(); ++i) {
    const DMGTextOverlay &overlay = project.textOverlays[i];
    TextOverlayDrawing::draw(painter, overlay, textBox(project, rect, overlay), scale, rect,
                             &shadows[size_t(i)]);
  }
  painter.restore();
}

QImage BackgroundRenderer::image(const DMGProject &project, const QSizeF &size,
                                 bool includeOverlays, qreal devicePixelRatio) {
  const double side = RenderLimits::maxBitmapSide;
  const double ratio = bounded(devicePixelRatio, 0.1, 8, 1);
  const QSizeF points(bounded(size.width(), 1, side / ratio, 1),
                      bounded(size.height(), 1, side / ratio, 1));
  QImage bitmap = transparentBitmap(int(std::ceil(points.width() * ratio)),
                                    int(std::ceil(points.height() * ratio)));
  if (bitmap.isNull())
    return QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&bitmap);
  painter.scale(ratio, ratio);
  draw(painter, project, QRectF(QPointF(0, 0), points), includeOverlays);
  painter.end();
  PictureFile::setDpi(bitmap, 72 * ratio, 72 * ratio);
  bitmap.setDevicePixelRatio(ratio);
  return bitmap;
}

std::optional<QByteArray> BackgroundRenderer::pngData(const DMGProject &project, qint64 pixelWidth,
                                                      qint64 pixelHeight) {
  if (!RenderLimits::bitmapSizeAllowed(pixelWidth, pixelHeight))
    return std::nullopt;
  QImage bitmap = transparentBitmap(int(pixelWidth), int(pixelHeight));
  if (bitmap.isNull())
    return std::nullopt;
  // The layout is in content points; the bitmap holds pixelWidth / content width per point.
  const QSizeF content = project.contentSize();
  const bool usable = hasUsableContentSize(project);
  const QRectF rect = usable ? QRectF(QPointF(0, 0), content)
                             : QRectF(0, 0, double(pixelWidth), double(pixelHeight));
  const double kx = pixelWidth / rect.width(), ky = pixelHeight / rect.height();
  QPainter painter(&bitmap);
  painter.scale(kx, ky);
  draw(painter, project, rect);
  painter.end();
  PictureFile::setDpi(bitmap, 72 * kx, 72 * ky);
  QByteArray png = PngEncoder::encode(bitmap);
  if (png.isEmpty())
    return std::nullopt;
  return png;
}
