#include "colorblend.h"

namespace ColorBlend {

QColor withAlpha(QColor color, qreal alpha) {
  color.setAlphaF(float(color.alphaF() * alpha));
  return color;
}

QColor mix(const QColor &from, const QColor &to, qreal t) {
  const auto lerp = [t](float a, float b) { return float(a + (b - a) * t); };
  const float fa = from.alphaF();
  const float ta = to.alphaF();
  const float alpha = lerp(fa, ta);
  if (alpha <= 0)
    return QColor(Qt::transparent);
  return QColor::fromRgbF(lerp(from.redF() * fa, to.redF() * ta) / alpha,
                          lerp(from.greenF() * fa, to.greenF() * ta) / alpha,
                          lerp(from.blueF() * fa, to.blueF() * ta) / alpha, alpha);
}

} // namespace ColorBlend
