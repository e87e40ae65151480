#pragma once

#include <QColor>
#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include <cmath>

namespace Pixels {

// Whether two colours agree within tolerance in every component (0…1 scale, unpremultiplied).
inline ::testing::AssertionResult near(const QColor &actual, const QColor &expected,
                                       double tolerance = 0.02) {
  const double diffs[] = {actual.redF() - expected.redF(), actual.greenF() - expected.greenF(),
                          actual.blueF() - expected.blueF(), actual.alphaF() - expected.alphaF()};
  for (double d : diffs)
    if (std::abs(d) > tolerance)
      return ::testing::AssertionFailure()
             << "got " << actual.name(QColor::HexArgb).toStdString() << ", expected "
             << expected.name(QColor::HexArgb).toStdString();
  return ::testing::AssertionSuccess();
}

inline QColor at(const QImage &image, double x, double y) {
  return image.pixelColor(int(x), int(y));
}

} // namespace Pixels
