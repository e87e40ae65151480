#pragma once

#include "codablecolor.h"
#include "options.h"

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QUuid>

// A styled text drawn over the window background, above the overlay images. Its box is stored
// by its top-left corner and size in content points.
struct DMGTextOverlay {
  QUuid id = QUuid::createUuid();
  // The name under which the user knows the overlay.
  QString identifier = QStringLiteral("textObject");
  // May span several lines.
  QString text = QStringLiteral("Drag & Drop");
  // Names the face: a PostScript name, or a family name for its regular face; the render area's
  // FontFaces resolves it.
  QString fontName = QStringLiteral("HelveticaNeue");
  double fontSize = 12;
  CodableColor color{0, 0, 0, 1};
  TextHorizontalAlignment horizontalAlignment = TextHorizontalAlignment::center;
  TextVerticalAlignment verticalAlignment = TextVerticalAlignment::middle;
  bool shadowEnabled = false;
  CodableColor shadowColor{0, 0, 0, 1};
  // Direction of the shadow offset in degrees, anticlockwise on screen, 0 pointing right.
  double shadowAngle = 315;
  double shadowOffset = 3;
  double shadowBlur = 3;
  double shadowOpacity = 0.25;
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  QRectF bounds() const { return {x, y, width, height}; }
  // Takes the origin as it stands and the size as magnitudes.
  void setBounds(const QRectF &rect);

  // The install text for a content area of that size, named "textObject" + index; the same as
  // DMGProjectDefaults::makeDefaultInstallText().
  static DMGTextOverlay makeDefault(const QSizeF &contentSize, qint64 index = 1);

  friend bool operator==(const DMGTextOverlay &lhs, const DMGTextOverlay &rhs);
};
