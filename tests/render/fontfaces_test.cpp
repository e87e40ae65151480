#include "render/fontfaces.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// What fontconfig's own matcher picks for a name, as "family|style"; empty without fc-match.
QString fcMatch(const QString &name) {
  QProcess process;
  process.start("fc-match", {"-f", "%{family[0]}|%{style[0]}", name});
  if (!process.waitForFinished(10000) || process.exitCode() != 0)
    return {};
  return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

TEST(FontFaces, NamesResolveToTheFacesInstalledHere) {
  const struct {
    const char *name;
    const char *family;
    const char *style;
    const char *shown;
    bool matched = false; // by the system's font matching
  } cases[] = {
      // PostScript names name one face each.
      {"DejaVuSans", "DejaVu Sans", "Book", "DejaVu Sans"},
      {"DejaVuSans-Bold", "DejaVu Sans", "Bold", "DejaVu Sans Bold"},
      {"DejaVuSans-Oblique", "DejaVu Sans", "Oblique", "DejaVu Sans Oblique"},
      {"DejaVuSansCondensed-Bold", "DejaVu Sans", "Condensed Bold", "DejaVu Sans Condensed Bold"},
      {"DejaVuSerif-Italic", "DejaVu Serif", "Italic", "DejaVu Serif Italic"},
      {"DejaVuSansMono-BoldOblique", "DejaVu Sans Mono", "Bold Oblique",
       "DejaVu Sans Mono Bold Oblique"},
      // A family name, as older files store it: the family's regular face.
      {"DejaVu Sans", "DejaVu Sans", "Book", "DejaVu Sans"},
      {"DejaVu Serif", "DejaVu Serif", "Book", "DejaVu Serif"},
      {"DejaVu Sans Mono", "DejaVu Sans Mono", "Book", "DejaVu Sans Mono"},
      // Generic names and a font that is not installed: what the system's matching picks.
      {"Serif", "DejaVu Serif", "Book", "DejaVu Serif", true},
      {"Sans Serif", "DejaVu Sans", "Book", "DejaVu Sans", true},
      {"Monospace", "DejaVu Sans Mono", "Book", "DejaVu Sans Mono", true},
      {"HelveticaNeue", "DejaVu Sans", "Book", "DejaVu Sans", true},
      {"", "DejaVu Sans", "Book", "DejaVu Sans"}, // the system font
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const FontFaces::Face face = FontFaces::resolve(c.name);
    EXPECT_EQ(face.family, c.family);
    EXPECT_EQ(face.style, c.style);
    EXPECT_EQ(FontFaces::displayName(c.name), c.shown);
    // The font handed out draws that face.
    const QFontInfo drawn(FontFaces::font(c.name, 30));
    EXPECT_EQ(drawn.family(), c.family);
    EXPECT_EQ(drawn.styleName(), c.style);
    EXPECT_EQ(drawn.pointSizeF(), 30);
    // A matched name gets the face that fontconfig's own matcher names.
    if (c.matched) {
      const QString matched = fcMatch(c.name);
      ASSERT_FALSE(matched.isEmpty());
      EXPECT_EQ(matched, QString(c.family) + "|" + c.style);
    }
  }
}

TEST(FontFaces, StoredNameIsThePostScriptNameOfTheFaceAFontSelects) {
  const struct {
    QFont font;
    const char *stored;
  } cases[] = {
      {QFontDatabase::font("DejaVu Sans", "Book", 12), "DejaVuSans"},
      {QFontDatabase::font("DejaVu Sans", "Bold", 12), "DejaVuSans-Bold"},
      {QFontDatabase::font("DejaVu Sans", "Bold Oblique", 12), "DejaVuSans-BoldOblique"},
      {QFontDatabase::font("DejaVu Sans", "Condensed Bold", 12), "DejaVuSansCondensed-Bold"},
      // The same condensed face picked under its other family name.
      {QFontDatabase::font("DejaVu Sans Condensed", "Bold", 12), "DejaVuSansCondensed-Bold"},
      {QFontDatabase::font("DejaVu Serif", "Italic", 12), "DejaVuSerif-Italic"},
      {QFontDatabase::font("DejaVu Sans Mono", "Oblique", 12), "DejaVuSansMono-Oblique"},
      // A font without a style name: the face it selects by weight and slant.
      {QFont("DejaVu Sans", 12, QFont::Bold), "DejaVuSans-Bold"},
      {QFont("DejaVu Serif", 12, QFont::Normal, true), "DejaVuSerif-Italic"},
      {QFont("DejaVu Sans Mono"), "DejaVuSansMono"},
      // A generic family, as the font panel offers it: the face it stands for.
      {QFontDatabase::font("Monospace", "Oblique", 12), "DejaVuSansMono-Oblique"},
      {QFontDatabase::font("Monospace", "Normal", 12), "DejaVuSansMono"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.font.toString().toStdString());
    const QString stored = FontFaces::storedName(c.font);
    EXPECT_EQ(stored, c.stored);
    // The stored name brings back the face that was picked.
    const QFontInfo picked(c.font), back(FontFaces::font(stored, 12));
    EXPECT_EQ(back.weight(), picked.weight());
    EXPECT_EQ(back.italic(), picked.italic());
    EXPECT_EQ(back.styleName().contains("Condensed"),
              picked.styleName().contains("Condensed") || picked.family().contains("Condensed"));
  }
}

TEST(FontFaces, StyledFontsNameTheirFace) {
  // The font panel shows what a font selects, not the family's first style.
  const QFont plain("DejaVu Sans", 24);
  const QFont styled = FontFaces::styled(plain);
  EXPECT_EQ(styled.family(), "DejaVu Sans");
  EXPECT_EQ(styled.styleName(), "Book");
  EXPECT_EQ(styled.pointSizeF(), 24);
  const QFont bold = FontFaces::styled(QFont("DejaVu Sans", 24, QFont::Bold));
  EXPECT_EQ(bold.styleName(), "Bold");
  // A style name already chosen stays.
  const QFont condensed = QFontDatabase::font("DejaVu Sans", "Condensed", 24);
  EXPECT_EQ(FontFaces::styled(condensed).styleName(), "Condensed");
}

TEST(FontFaces, ThreadsResolvingAtOnceAgree) {
  // The builder draws on a worker thread while the canvas draws on the main one.
  const QStringList names{"DejaVuSerif-Bold", "Monospace", "NoSuchFace-Heavy", "DejaVu Serif"};
  std::vector<std::vector<FontFaces::Face>> seen(6);
  std::vector<std::thread> threads;
  for (auto &faces : seen)
    threads.emplace_back([&faces, &names] {
      for (const QString &name : names)
        faces.push_back(FontFaces::resolve(name));
    });
  for (auto &thread : threads)
    thread.join();
  for (const auto &faces : seen) {
    ASSERT_EQ(faces.size(), size_t(names.size()));
    for (qsizetype i = 0; i < names.size(); ++i)
      EXPECT_EQ(faces[i], FontFaces::resolve(names[i])) << names[i].toStdString();
  }
  EXPECT_EQ(FontFaces::resolve("DejaVuSerif-Bold").style, "Bold");
}
