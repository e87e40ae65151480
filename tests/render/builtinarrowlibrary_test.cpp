#include "arrowfolders.h"
#include "pixels.h"
#include "render/builtinarrowlibrary.h"
#include "render/overlayimagecache.h"
#include "render/picturefile.h"
#include "support/testenv.h"
#include "support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

int qInitResources_arrows();
int qCleanupResources_arrows();

namespace {

QString generatedFolder() {
  return ArrowFolders::generatedFolder();
}

QString fallbackFolder() {
  return ArrowFolders::fallbackFolder();
}

void expectArrowPicture(const QString &path) {
  const QByteArray bytes = readFile(path);
  const QImage image = QImage::fromData(bytes, "png");
  ASSERT_FALSE(image.isNull()) << path.toStdString();
  EXPECT_EQ(image.size(), QSize(440, 172));
  EXPECT_TRUE(image.hasAlphaChannel());
  EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
  EXPECT_EQ(PictureFile::pngPixelsPerMetre(bytes), QSize(2835, 2835)); // 72 dpi
}

} // namespace

TEST(BuiltInArrowLibrary, ListsTheNineArrowsInPickerOrder) {
  const struct {
    const char *id;
    const char *name;
  } expected[] = {
      {"arrow_velmora_swoosh", "Velmora Swoosh 3D"},
      {"arrow_blue_curved", "Blue Curved"},
      {"arrow_blue_bold", "Blue Bold"},
      {"arrow_blue_chevron", "Blue Chevron"},
      {"arrow_blue_3d", "Blue 3D"},
      {"arrow_white_bold", "White Bold"},
      {"arrow_gray_subtle", "Gray Subtle"},
      {"arrow_blue_outline", "Blue Outline"},
      {"arrow_blue_slim", "Blue Slim"},
  };
  const auto &arrows = BuiltInArrowLibrary::all();
  ASSERT_EQ(arrows.size(), 9);
  for (int i = 0; i < arrows.size(); ++i) {
    EXPECT_EQ(arrows[i].id, expected[i].id);
    EXPECT_EQ(arrows[i].displayName(), expected[i].name);
    EXPECT_EQ(arrows[i].bundledFilename.has_value(), i == 0);
  }
  EXPECT_EQ(arrows[0].bundledFilename, "arrow_velmora_swoosh.png");
}

TEST(BuiltInArrowLibrary, WritesEachDrawnArrowOnceAndReusesTheFile) {
  const ArrowFolders folders;
  BuiltInArrowLibrary::warmCache();
  const QStringList files = QDir(generatedFolder()).entryList({"*.png"}, QDir::Files);
  EXPECT_EQ(files.size(), 8);
  EXPECT_FALSE(files.contains("arrow_velmora_swoosh.png"));
  for (const auto &arrow : BuiltInArrowLibrary::all()) {
    if (arrow.bundledFilename)
      continue;
    const auto path = BuiltInArrowLibrary::filePath(arrow.id);
    ASSERT_TRUE(path) << arrow.id.toStdString();
    EXPECT_EQ(*path, generatedFolder() + "/" + arrow.id + ".png");
    expectArrowPicture(*path);
  }

  // A generated file is used as it stands, even when something else replaced it.
  const QString bold = generatedFolder() + "/arrow_blue_bold.png";
  QImage other(10, 10, QImage::Format_ARGB32);
  other.fill(Qt::red);
  ASSERT_TRUE(other.save(bold, "png"));
  const QByteArray replaced = readFile(bold);
  EXPECT_EQ(BuiltInArrowLibrary::filePath("arrow_blue_bold"), bold);
  EXPECT_EQ(readFile(bold), replaced);
}

TEST(BuiltInArrowLibrary, FallsBackToAPrivateTemporaryFolder) {
  const ArrowFolders folders;
  ASSERT_EQ(QDir::tempPath(), ArrowFolders::temporaryFolder());
  // A file where the data folder should be: the generated folder cannot be made.
  const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  QDir().mkpath(data);
  QFile blocker(data + "/Velmora");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();

  const QString expected = fallbackFolder() + "/velmora-arrow_blue_bold.png";
  QFile::remove(expected);
  const auto path = BuiltInArrowLibrary::filePath("arrow_blue_bold");
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, expected);
  expectArrowPicture(expected);
  EXPECT_EQ(QFileInfo(fallbackFolder()).permissions() & 0x0077, 0); // owner only
  EXPECT_EQ(QFileInfo(fallbackFolder()).ownerId(), getuid());
  EXPECT_FALSE(OverlayImageCache::image(expected).isNull());

  // The fallback is written afresh on every call.
  ASSERT_TRUE(QFile(expected).resize(0));
  EXPECT_EQ(BuiltInArrowLibrary::filePath("arrow_blue_bold"), expected);
  expectArrowPicture(expected);

  // A folder that others may write into is not used.
  ASSERT_EQ(chmod(QFile::encodeName(fallbackFolder()).constData(), 0777), 0);
  EXPECT_FALSE(BuiltInArrowLibrary::filePath("arrow_blue_bold"));
}

TEST(BuiltInArrowLibrary, RejectsIdentifiersThatAreNotArrows) {
  const ArrowFolders folders;
  // A picture planted where a path built from "../x" would lead must never be handed out.
  QDir().mkpath(generatedFolder());
  QImage planted(4, 4, QImage::Format_ARGB32);
  planted.fill(Qt::green);
  ASSERT_TRUE(planted.save(generatedFolder() + "/../x.png", "png"));

  for (const char *id : {"../x", "", "arrow_nope", "ARROW_BLUE_BOLD", "/tmp/arrow_blue_bold"}) {
    EXPECT_FALSE(BuiltInArrowLibrary::filePath(id)) << id;
    EXPECT_TRUE(BuiltInArrowLibrary::previewImage(id).isNull()) << id;
  }
  EXPECT_FALSE(QFileInfo::exists(fallbackFolder() + "/velmora-../x.png"));
}

TEST(BuiltInArrowLibrary, FirstArrowComesFromTheResources) {
  const auto path = BuiltInArrowLibrary::filePath("arrow_velmora_swoosh");
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, ":/Arrows/arrow_velmora_swoosh.png");
  const QImage preview = BuiltInArrowLibrary::previewImage("arrow_velmora_swoosh");
  ASSERT_FALSE(preview.isNull());
  EXPECT_TRUE(preview.hasAlphaChannel());
  EXPECT_EQ(preview.pixelColor(0, 0).alpha(), 0);

  // Without the resource the arrow is unavailable, and warming the cache leaves it alone.
  OverlayImageCache::remove(*path);
  qCleanupResources_arrows();
  EXPECT_FALSE(BuiltInArrowLibrary::filePath("arrow_velmora_swoosh"));
  EXPECT_TRUE(BuiltInArrowLibrary::previewImage("arrow_velmora_swoosh").isNull());
  BuiltInArrowLibrary::warmCache();
  EXPECT_FALSE(QFileInfo::exists(generatedFolder() + "/arrow_velmora_swoosh.png"));
  qInitResources_arrows();
  EXPECT_TRUE(BuiltInArrowLibrary::filePath("arrow_velmora_swoosh"));
}

TEST(BuiltInArrowLibrary, DrawingsPutTheirShapesWhereTheyBelong) {
  const QColor blue = QColor::fromRgbF(0.1f, 0.42f, 0.92f);
  const QColor clear(0, 0, 0, 0);
  // Points in picture points from the bottom-left, y upwards.
  const struct {
    const char *id;
    double x, y;
    QColor colour;
  } cases[] = {
      {"arrow_blue_bold", 300, 86, blue},
      {"arrow_blue_bold", 100, 100, clear}, // only the head is filled
      {"arrow_blue_bold", 300, 150, clear},
      {"arrow_white_bold", 300, 86, Qt::white},
      {"arrow_gray_subtle", 300, 86, QColor::fromRgbF(0.72f, 0.72f, 0.72f, 0.95f)},
      {"arrow_blue_curved", 390, 86, QColor::fromRgbF(0.12f, 0.45f, 0.95f)},
      {"arrow_blue_curved", 20, 20, clear},
      {"arrow_blue_chevron", 200, 86 + 11, blue}, // line width 26
      {"arrow_blue_chevron", 200, 86 + 16, clear},
      {"arrow_blue_slim", 200, 86 + 5, blue}, // line width 14
      {"arrow_blue_slim", 200, 86 + 10, clear},
      {"arrow_blue_outline", 150, 86, blue},
      {"arrow_blue_outline", 272.8, 60, blue},
      {"arrow_blue_outline", 320, 86, clear},
      {"arrow_blue_3d", 415, 80, QColor::fromRgbF(0.05f, 0.22f, 0.55f)},  // back tip, lower right
      {"arrow_blue_3d", 276, 145, QColor::fromRgbF(0.05f, 0.22f, 0.55f)}, // back upper corner
      {"arrow_blue_3d", 276, 35, QColor::fromRgbF(0.43f, 0.70f, 0.99f)},  // front, bottom: light
  };
  for (const auto &c : cases) {
    const QImage image = BuiltInArrowLibrary::previewImage(c.id);
    ASSERT_EQ(image.size(), QSize(440, 172)) << c.id;
    EXPECT_TRUE(Pixels::near(Pixels::at(image, c.x, 172 - c.y), c.colour, 0.05))
        << c.id << " at " << c.x << "," << c.y;
  }
}
