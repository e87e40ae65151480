#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QStringList>

class QPainter;

// Our own drawings of the system symbols the application names (for example "hammer.fill",
// "trash", "text.alignleft"), in one colour. A name without a drawing gets a neutral placeholder
// so that nothing is ever left blank.
namespace SymbolImage {

// Every symbol name that has a drawing of its own.
QStringList names();
bool hasDrawing(const QString &name);

// Draws the symbol fitted into box (kept square and centred).
void paint(QPainter &painter, const QString &name, const QRectF &box, const QColor &color);

// Pixels of a square's side: at least 1 and at most 4096, 1 for a side that is not a number.
int pixelSide(qreal pixels);

// The symbol alone on a transparent square of side points, at the given pixel ratio.
QImage image(const QString &name, qreal side, const QColor &color, qreal devicePixelRatio = 1);

} // namespace SymbolImage
