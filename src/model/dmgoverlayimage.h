#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>
#include <QUuid>

#include <optional>

// A picture drawn over the window background, below the text overlays. Its box is stored by
// its top-left corner and size in content points.
struct DMGOverlayImage {
  QUuid id = QUuid::createUuid();
  // Path of the picture file (for a built-in arrow, the path of its generated picture).
  QString sourcePath;
  // The built-in arrow this overlay shows; none for the user's own picture.
  std::optional<QString> builtInArrowID;
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  // Size at which the overlay was first placed; 0 when it was never recorded.
  double originalWidth = 0;
  double originalHeight = 0;

  QRectF bounds() const { return {x, y, width, height}; }
  // Takes the origin as it stands and the size as magnitudes.
  void setBounds(const QRectF &rect);
  QPointF center() const { return {x + width / 2, y + height / 2}; }

  double effectiveOriginalWidth() const { return originalWidth > 0 ? originalWidth : width; }
  double effectiveOriginalHeight() const { return originalHeight > 0 ? originalHeight : height; }
  // Whether the size differs from the effective original size by more than half a point.
  bool canResetToOriginalSize() const;

  friend bool operator==(const DMGOverlayImage &lhs, const DMGOverlayImage &rhs);
};
