#include "render/textoverlayfont.h"

#include <QFontInfo>

#include <gtest/gtest.h>

TEST(TextOverlayFont, NamesAndDrawsTheFaceOfTheStoredName) {
  DMGTextOverlay text;
  // A font that is not installed shows and draws the face the system's matching picks.
  text.fontName = "No Such Font Family 123";
  text.fontSize = 12.5;
  const QString matchedFamily = QFontInfo(QFont(text.fontName)).family();
  EXPECT_EQ(TextOverlayFont::displayName(text), matchedFamily + " - 13 pt");
  EXPECT_EQ(QFontInfo(TextOverlayFont::font(text)).family(), matchedFamily);
  text.fontSize = 11.4;
  EXPECT_TRUE(TextOverlayFont::displayName(text).endsWith(" - 11 pt"));
  text.fontSize = 1e300;
  EXPECT_TRUE(TextOverlayFont::displayName(text).endsWith(" pt"));

  text.fontSize = 5;
  EXPECT_EQ(TextOverlayFont::font(text).pointSizeF(), 8);
  text.fontSize = 48;
  EXPECT_EQ(TextOverlayFont::font(text).pointSizeF(), 48);

  // The line names the face; the drawing font is that face.
  const struct {
    const char *fontName;
    const char *shown;
    const char *style;
  } cases[] = {
      {"DejaVuSerif-Bold", "DejaVu Serif Bold - 12 pt", "Bold"},
      {"DejaVuSans-Oblique", "DejaVu Sans Oblique - 12 pt", "Oblique"},
      {"DejaVu Serif", "DejaVu Serif - 12 pt", "Book"}, // a bare family name
  };
  text.fontSize = 12;
  for (const auto &c : cases) {
    text.fontName = c.fontName;
    EXPECT_EQ(TextOverlayFont::displayName(text), c.shown);
    const QFontInfo drawn(TextOverlayFont::font(text));
    EXPECT_EQ(drawn.styleName(), c.style) << c.fontName;
    EXPECT_TRUE(TextOverlayFont::displayName(text).startsWith(drawn.family())) << c.fontName;
  }
}
