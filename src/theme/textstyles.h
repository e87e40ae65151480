#pragma once

#include <QFont>

// The platform's named text styles, sized in points of the window (one point is one logical
// pixel, as the canvas and the rendered backgrounds count them), not in typographic points.
namespace TextStyles {

// The system font at size points and the given weight.
QFont system(qreal size, QFont::Weight weight = QFont::Normal);
// The system font's fixed-pitch companion.
QFont monospaced(qreal size);

QFont caption();  // 10 points
QFont caption2(); // 10 points, medium
QFont callout();  // 12 points
QFont body();     // 13 points
QFont headline(); // 13 points, bold
QFont title3();   // 15 points
QFont title2();   // 17 points
QFont title();    // 22 points

} // namespace TextStyles
