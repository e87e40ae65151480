#include "theme/colorblend.h"

#include <gtest/gtest.h>

TEST(ColorBlend, MixesPremultipliedSoAClearColourTakesItsPartnersHue) {
  const QColor red = QColor::fromRgbF(1, 0, 0, 1);
  const QColor clear(Qt::transparent); // transparent black
  const struct {
    QColor from, to;
    qreal t;
    QColor mixed;
  } cases[] = {
      // Fading in from clear: red all the way, never a darker red.
      {clear, red, 0.5, QColor::fromRgbF(1, 0, 0, 0.5)},
      {red, clear, 0.75, QColor::fromRgbF(1, 0, 0, 0.25)},
      // Opaque colours mix channel by channel.
      {red, QColor::fromRgbF(0, 0, 1, 1), 0.25, QColor::fromRgbF(0.75, 0, 0.25, 1)},
      // Each channel weighed by its colour's alpha.
      {QColor::fromRgbF(1, 1, 1, 0.2), QColor::fromRgbF(0, 0, 0, 0.6), 0.5,
       QColor::fromRgbF(0.25, 0.25, 0.25, 0.4)},
      {red, QColor::fromRgbF(0, 1, 0, 0.5), 0, red},
      {clear, clear, 0.5, clear},
  };
  for (const auto &c : cases) {
    const QColor mixed = ColorBlend::mix(c.from, c.to, c.t);
    SCOPED_TRACE(c.t);
    EXPECT_NEAR(mixed.redF(), c.mixed.redF(), 1e-3);
    EXPECT_NEAR(mixed.greenF(), c.mixed.greenF(), 1e-3);
    EXPECT_NEAR(mixed.blueF(), c.mixed.blueF(), 1e-3);
    EXPECT_NEAR(mixed.alphaF(), c.mixed.alphaF(), 1e-3);
  }
}
