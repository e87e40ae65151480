#include "numbertext.h"

#include <cmath>

QString NumberText::whole(double value) {
  // 2^63: the first magnitude a 64-bit integer cannot hold.
  if (!std::isfinite(value) || std::abs(value) >= 9223372036854775808.0)
    return QStringLiteral("–");
  return QString::number(qint64(value));
}
