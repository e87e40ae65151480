#include "theme/apptheme.h"

#include <gtest/gtest.h>

namespace {

QColor rgb(double r, double g, double b, double a = 1) {
  return QColor::fromRgbF(r, g, b, a);
}

void expectColor(const QColor &actual, const QColor &expected, const char *what) {
  SCOPED_TRACE(what);
  EXPECT_NEAR(actual.redF(), expected.redF(), 1e-4);
  EXPECT_NEAR(actual.greenF(), expected.greenF(), 1e-4);
  EXPECT_NEAR(actual.blueF(), expected.blueF(), 1e-4);
  EXPECT_NEAR(actual.alphaF(), expected.alphaF(), 1e-4);
}

} // namespace

TEST(AppTheme, CasesInOrderWithStoredNames) {
  const QList<AppTheme> all = AppTheme::allCases();
  ASSERT_EQ(all.size(), 4);
  const char *names[] = {"Default", "Midnight Blue", "Emerald", "Sky Blue"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(all[i].rawValue(), names[i]);
    EXPECT_EQ(all[i].id(), names[i]);
    EXPECT_EQ(all[i].displayName(), names[i]);
    EXPECT_EQ(AppTheme::fromRawValue(names[i]), all[i]);
    EXPECT_EQ(all[i].isDark(), i != 0);
    EXPECT_EQ(all[i].colorScheme(), i == 0 ? ColorScheme::light : ColorScheme::dark);
  }
  EXPECT_FALSE(AppTheme::fromRawValue("sky blue"));
  EXPECT_FALSE(AppTheme::fromRawValue("Sunset"));
  EXPECT_FALSE(AppTheme::fromRawValue(""));
}

TEST(AppTheme, ColoursOfEachTheme) {
  struct Row {
    AppTheme theme;
    QColor swatch, top, bottom, canvas;
  };
  const Row rows[] = {
      {AppTheme::system, rgb(0.88, 0.88, 0.88), rgb(0.97, 0.97, 0.97), rgb(0.92, 0.92, 0.92),
       rgb(0.96, 0.97, 0.99)},
      {AppTheme::midnight, rgb(0.08, 0.11, 0.22), rgb(0.14, 0.17, 0.28), rgb(0.09, 0.11, 0.20),
       rgb(0.11, 0.13, 0.20)},
      {AppTheme::emerald, rgb(0.06, 0.22, 0.16), rgb(0.10, 0.20, 0.16), rgb(0.06, 0.14, 0.11),
       rgb(0.09, 0.14, 0.12)},
      {AppTheme::skyBlue, rgb(0.13, 0.13, 0.13), rgb(0.20, 0.20, 0.20), rgb(0.17, 0.17, 0.17),
       rgb(0.13, 0.13, 0.13)},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.theme.rawValue().toStdString());
    expectColor(row.theme.swatchSecondary(), row.swatch, "swatchSecondary");
    expectColor(row.theme.chromeGradient().top, row.top, "chrome top");
    expectColor(row.theme.chromeGradient().bottom, row.bottom, "chrome bottom");
    expectColor(row.theme.canvasBackground(), row.canvas, "canvasBackground");
    const bool dark = row.theme.isDark();
    expectColor(row.theme.canvasGridMinor(), dark ? rgb(1, 1, 1, 0.06) : rgb(0.80, 0.85, 0.92, 0.6),
                "grid minor");
    expectColor(row.theme.canvasGridMajor(), dark ? rgb(1, 1, 1, 0.10) : rgb(0.72, 0.79, 0.88, 0.7),
                "grid major");
    expectColor(row.theme.dividerColor(), dark ? rgb(1, 1, 1, 0.12) : rgb(0, 0, 0, 0.12),
                "divider");
    expectColor(row.theme.hoverFill(), dark ? rgb(1, 1, 1, 0.08) : rgb(0, 0, 0, 0.06), "hover");
  }
  expectColor(AppTheme(AppTheme::midnight).accent(), rgb(0.18, 0.48, 0.96), "midnight accent");
  expectColor(AppTheme(AppTheme::emerald).accent(), rgb(0.10, 0.74, 0.48), "emerald accent");
  expectColor(AppTheme(AppTheme::skyBlue).accent(), rgb(0.231, 0.557, 0.816), "sky blue accent");
  expectColor(AppTheme(AppTheme::system).accent(), systemAccentColor(), "system accent");
}

TEST(AppTheme, Blurbs) {
  EXPECT_EQ(AppTheme(AppTheme::system).blurb(), "Main light app appearance (default)");
  EXPECT_EQ(AppTheme(AppTheme::midnight).blurb(), "Dark chrome \u00B7 vivid blue accents");
  EXPECT_EQ(AppTheme(AppTheme::emerald).blurb(), "Dark chrome \u00B7 emerald green accents");
  EXPECT_TRUE(AppTheme(AppTheme::skyBlue).blurb().startsWith("Dark chrome \u00B7 "));
}
