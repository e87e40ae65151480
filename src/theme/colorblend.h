#pragma once

#include <QColor>

// Small colour arithmetic shared by the painted buttons.
namespace ColorBlend {

// The colour with its alpha scaled by alpha.
QColor withAlpha(QColor color, qreal alpha);

// The colour t of the way from `from` to `to`, premultiplied by alpha, so a clear colour fades
// in as its partner's hue and never through black.
QColor mix(const QColor &from, const QColor &to, qreal t);

} // namespace ColorBlend
