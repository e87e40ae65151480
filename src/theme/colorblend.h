#pragma once

#include <QColor>

// Small colour arithmetic shared by the painted buttons.
namespace ColorBlend {

// The colour with its alpha scaled by alpha.
QColor withAlpha(QColor color, qreal alpha);

// The colour t of the way from `from` to `to`, each channel (alpha too) in a straight line.
QColor mix(const QColor &from, const QColor &to, qreal t);

} // namespace ColorBlend
