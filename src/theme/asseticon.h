#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QString>

#include <optional>

class QPainter;

// A named icon picture in a square of size points, or, when the picture is missing, the
// fallback symbol drawn at 0.82 of that side in fallbackColor. Worked out anew on each paint.
struct AssetIcon {
  AssetIcon(QString name, QString fallbackSymbol, qreal size = 22,
            std::optional<QColor> fallbackColor = std::nullopt);

  QString name;
  QString fallbackSymbol;
  qreal size;
  // None: the platform's secondary text colour, read when painting.
  std::optional<QColor> fallbackColor;

  // Paints the icon into the size × size square whose top-left corner is topLeft.
  void paint(QPainter &painter, QPointF topLeft = {}) const;
  // The icon on a transparent size × size square.
  QImage image(qreal devicePixelRatio = 1) const;

  static QColor secondaryColor();
  static constexpr qreal symbolScale = 0.82;
};
