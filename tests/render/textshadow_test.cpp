#include "render/textshadow.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

// A layer as a text is drawn into it: hard and soft edges, thin strokes, lone dots, partial
// alpha, shapes against every border.
QImage shadowInput() {
  QImage layer(180, 56, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < layer.height(); ++y) {
    auto *row = reinterpret_cast<QRgb *>(layer.scanLine(y));
    for (int x = 0; x < layer.width(); ++x) {
      int a = 0;
      if (x >= 10 && x < 40 && y >= 8 && y < 30)
        a = 255; // a block
      else if (std::abs(x - 60 - y) <= 1 && y < 50)
        a = 200; // a thin diagonal stroke
      else if (std::hypot(x - 110.0, y - 28.0) < 14)
        a = int(255 * std::clamp(14 - std::hypot(x - 110.0, y - 28.0), 0.0, 1.0)); // a disc
      else if (x % 9 == 0 && y % 7 == 0 && x > 130)
        a = 255; // dots
      else if (x < 3 || y >= 53)
        a = 128; // against the left and bottom borders
      row[x] = qRgba(0, 0, 0, a);
    }
  }
  return layer;
}

struct Case {
  double sigma;
  QColor colour;
};
const Case kCases[] = {{0, QColor(0, 0, 0, 153)},
                       {0.8, QColor(255, 0, 0)},
                       {3, QColor(0, 0, 0, 153)},
                       {7.5, QColor(20, 60, 200, 230)}};

// Every case's result, one below the other.
QImage allCases() {
  const QImage input = shadowInput();
  QImage out(input.width(), input.height() * int(std::size(kCases)),
             QImage::Format_ARGB32_Premultiplied);
  for (size_t i = 0; i < std::size(kCases); ++i) {
    QImage layer = input;
    TextShadow::blurAndTint(layer, kCases[i].sigma, kCases[i].colour);
    for (int y = 0; y < layer.height(); ++y)
      std::copy_n(reinterpret_cast<const QRgb *>(layer.constScanLine(y)), layer.width(),
                  reinterpret_cast<QRgb *>(out.scanLine(int(i) * input.height() + y)));
  }
  return out;
}

} // namespace

// The shadows look as they did before the blur was made faster: within 2 of 255 in every
// channel of every pixel, and within 0.3 on average.
TEST(TextShadow, BlurMatchesTheReferencePicturePixelForPixel) {
  const QImage reference =
      QImage(QStringLiteral(VELMORA_TEST_DATA_DIR "/render/data/textshadow-reference.png"))
          .convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const QImage actual = allCases();
  ASSERT_EQ(reference.size(), actual.size());
  int worst = 0;
  double total = 0;
  for (int y = 0; y < actual.height(); ++y) {
    const auto *a = reinterpret_cast<const QRgb *>(actual.constScanLine(y));
    const auto *r = reinterpret_cast<const QRgb *>(reference.constScanLine(y));
    for (int x = 0; x < actual.width(); ++x) {
      const int diffs[] = {qRed(a[x]) - qRed(r[x]), qGreen(a[x]) - qGreen(r[x]),
                           qBlue(a[x]) - qBlue(r[x]), qAlpha(a[x]) - qAlpha(r[x])};
      for (int d : diffs) {
        worst = std::max(worst, std::abs(d));
        total += std::abs(d);
      }
      if (worst > 2)
        FAIL() << "pixel " << x << "," << y << " differs by " << worst;
    }
  }
  EXPECT_LE(total / (4.0 * actual.width() * actual.height()), 0.3);
}

TEST(TextShadow, ShadowKeepsItsInkAndSpreadsWithTheDeviation) {
  // Total alpha is kept by the blur (away from the borders), and a wider blur reaches further.
  QImage dot(64, 64, QImage::Format_ARGB32_Premultiplied);
  dot.fill(Qt::transparent);
  for (int y = 28; y < 36; ++y)
    for (int x = 28; x < 36; ++x)
      dot.setPixel(x, y, qRgba(0, 0, 0, 255));
  int previousReach = 0;
  for (double sigma : {1.0, 3.0, 6.0}) {
    QImage layer = dot;
    TextShadow::blurAndTint(layer, sigma, Qt::black);
    double ink = 0;
    int reach = 0;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        const int a = qAlpha(layer.pixel(x, y));
        ink += a;
        if (a > 0 && y == 32)
          reach = std::max(reach, x - 32);
      }
    EXPECT_NEAR(ink, 64 * 255, 64 * 255 * 0.02) << sigma;
    EXPECT_GT(reach, previousReach) << sigma;
    previousReach = reach;
  }
}
