#include "buildertestbase.h"

#include "builder/iconmaker.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>

#include <sys/stat.h>

namespace {

QImage twoColours(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.fillRect(0, 0, width / 2, height / 2, Qt::red);
  painter.fillRect(width / 2, 0, width - width / 2, height / 2, Qt::blue);
  return image;
}

} // namespace

class VolumeIconTest : public BuilderTestBase {
protected:
  void SetUp() override {
    BuilderTestBase::SetUp();
    QDir().mkpath(mountPoint());
  }
  void TearDown() override {
    QDir(mountPoint()).removeRecursively();
    EXPECT_TRUE(QDir::temp().entryList({"icon-*"}, QDir::AllEntries).isEmpty());
    BuilderTestBase::TearDown();
  }
  QString iconFile() const { return mountPoint() + QStringLiteral("/.VolumeIcon.icns"); }
  QStringList linesBetween(const QString &first, const QString &last) const {
    const qsizetype from = mLog.indexOf(first);
    return mLog.mid(from, mLog.indexOf(last) - from + 1);
  }
};

TEST_F(VolumeIconTest, IcnsFileIsCopiedInAnyLetterCase) {
  const QString icon = makeSource(QStringLiteral("Disk.ICNS"));
  DMGProject project = this->project();
  project.volumeIconPath = icon;
  ASSERT_EQ(build(project), std::nullopt);
  QFile copy(iconFile());
  ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
  EXPECT_EQ(copy.readAll(), "Disk.ICNS");
  EXPECT_TRUE(mTools.callsOf(QStringLiteral("iconutil")).isEmpty());
  EXPECT_EQ(mTools.callsOf(QStringLiteral("SetFile")).value(0).commandLine(),
            QStringLiteral("SetFile -a C ") + mountPoint());
}

TEST_F(VolumeIconTest, PictureIsConvertedSilently) {
  const QString icon = makeSource(QStringLiteral("icon.png"));
  ASSERT_TRUE(twoColours(1024, 1024).save(icon));
  DMGProject project = this->project();
  project.volumeIconPath = icon;
  ASSERT_EQ(build(project), std::nullopt);

  const QList<ToolCall> conversions = mTools.callsOf(QStringLiteral("iconutil"));
  ASSERT_EQ(conversions.size(), 1);
  const QStringList arguments = conversions[0].arguments;
  EXPECT_EQ(arguments.mid(0, 2), QStringList({"-c", "icns"}));
  EXPECT_TRUE(QRegularExpression("^" + QRegularExpression::escape(QDir::tempPath()) +
                                 "/icon-[0-9A-F-]{36}\\.iconset$")
                  .match(arguments.value(2))
                  .hasMatch());
  EXPECT_EQ(arguments.mid(3), QStringList({"-o", iconFile()}));

  const QDir iconSet(mTools.copyOf(QStringLiteral("iconset")));
  const QList<std::pair<const char *, int>> pictures = {
      {"icon_16x16.png", 16},       {"icon_16x16@2x.png", 32},    {"icon_32x32.png", 32},
      {"icon_32x32@2x.png", 64},    {"icon_128x128.png", 128},    {"icon_128x128@2x.png", 256},
      {"icon_256x256.png", 256},    {"icon_256x256@2x.png", 512}, {"icon_512x512.png", 512},
      {"icon_512x512@2x.png", 1024}};
  EXPECT_EQ(iconSet.entryList(QDir::Files).size(), pictures.size());
  for (const auto &[name, pixels] : pictures) {
    const QImage picture(iconSet.filePath(QLatin1String(name)));
    EXPECT_EQ(picture.size(), QSize(pixels, pixels)) << name;
  }
  EXPECT_EQ(linesBetween("Setting volume icon…", "Detaching image…"),
            QStringList({"Setting volume icon…", "Detaching image…"}));
  EXPECT_EQ(mTools.callsOf(QStringLiteral("SetFile")).size(), 1);
}

TEST_F(VolumeIconTest, FileThatIsNoPictureGivesNoIconButTheFlag) {
  DMGProject project = this->project();
  project.volumeIconPath = makeSource(QStringLiteral("notes.png"));
  ASSERT_EQ(build(project), std::nullopt);
  EXPECT_FALSE(QFile::exists(iconFile()));
  EXPECT_TRUE(mTools.callsOf(QStringLiteral("iconutil")).isEmpty());
  EXPECT_EQ(mTools.callsOf(QStringLiteral("SetFile")).size(), 1);
  EXPECT_EQ(linesBetween("Setting volume icon…", "Detaching image…"),
            QStringList({"Setting volume icon…", "Detaching image…"}));
}

TEST_F(VolumeIconTest, FifoIsNeverRead) {
  for (const char *name : {"pipe.png", "pipe.icns"}) {
    const QString fifo = QDir::tempPath() + u'/' + QLatin1String(name);
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    DMGProject project = this->project();
    project.volumeIconPath = fifo;
    EXPECT_EQ(build(project), std::nullopt);
    EXPECT_FALSE(QFile::exists(iconFile()));
    QFile::remove(fifo);
  }
  EXPECT_EQ(mTools.callsOf(QStringLiteral("SetFile")).size(), 2);
}

TEST_F(VolumeIconTest, NoIconPathNoStep) {
  ASSERT_EQ(build(project()), std::nullopt);
  EXPECT_FALSE(logged(QStringLiteral("Setting volume icon…")));
  EXPECT_TRUE(mTools.callsOf(QStringLiteral("SetFile")).isEmpty());
}

TEST(IconMakerTest, PictureIsStretchedOverTheSquare) {
  const std::optional<QByteArray> png = IconMaker::pngData(twoColours(300, 200), 64);
  ASSERT_TRUE(png.has_value());
  const QImage square = QImage::fromData(*png, "PNG").convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(square.size(), QSize(64, 64));
  EXPECT_EQ(square.pixelColor(4, 4), QColor(Qt::red));
  EXPECT_EQ(square.pixelColor(60, 28), QColor(Qt::blue));
  // The lower half of the picture was transparent and stays so.
  EXPECT_EQ(square.pixelColor(20, 50).alpha(), 0);
  EXPECT_EQ(square.dotsPerMeterX(), 2835);
  EXPECT_FALSE(IconMaker::pngData(QImage(), 16).has_value());
}
