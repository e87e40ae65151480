#pragma once

#include <QImage>
#include <QString>

// The vector drawings of the built-in arrows, each rendered into a transparent
// 440 × 172-pixel picture at 72 dpi, pointing right.
namespace ArrowDrawings {

constexpr int width = 440;
constexpr int height = 172;

// The drawing of the arrow id; null for an identifier without a drawing.
QImage draw(const QString &id);

} // namespace ArrowDrawings
