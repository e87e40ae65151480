#include "builder/tooloutput.h"

#include <gtest/gtest.h>

struct AttachCase {
  const char *name;
  QString output;
  QString device;
  QString mountPoint;
};

void PrintTo(const AttachCase &c, std::ostream *out) {
  *out << c.name;
}

class AttachParserTest : public ::testing::TestWithParam<AttachCase> {};

const QString kVolumes = QStringLiteral("/run/user/1000/velmora/Volumes/");

TEST_P(AttachParserTest, FindsDeviceAndMountPoint) {
  const AttachCase &c = GetParam();
  QString output = c.output;
  output.replace(QStringLiteral("@V/"), kVolumes);
  const std::optional<Mount> mount = ToolOutput::parseAttach(output, kVolumes);
  if (c.device.isEmpty()) {
    EXPECT_FALSE(mount.has_value());
    return;
  }
  ASSERT_TRUE(mount.has_value());
  EXPECT_EQ(mount->device, c.device);
  EXPECT_EQ(mount->mountPoint, QString(c.mountPoint).replace(QStringLiteral("@V/"), kVolumes));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AttachParserTest,
    ::testing::Values(
        AttachCase{"Partitioned",
                   "/dev/disk4   \tGUID_partition_scheme\t\n/dev/disk4s1 \tApple_HFS\t@V/My App\n",
                   "/dev/disk4s1", "@V/My App"},
        AttachCase{"BareVolume", "/dev/disk7\t\t@V/Name 1\n", "/dev/disk7", "@V/Name 1"},
        // A name may end in spaces: the field is taken whole, padding before it is not.
        AttachCase{"NameEndsInSpaces", "/dev/disk7\t\t  @V/Name 1  \n", "/dev/disk7",
                   "@V/Name 1  "},
        AttachCase{"DeviceBeforeMountLine", "/dev/disk2\tGUID\n\t\t@V/X\n", "/dev/disk2", "@V/X"},
        AttachCase{"LaterDeviceLinesIgnored", "/dev/disk2\tA\n/dev/disk3\tB\n\t@V/X\n",
                   "/dev/disk2", "@V/X"},
        AttachCase{"LastVolumePieceWins", "/dev/disk5\t@V/A\t@V/B\n", "/dev/disk5", "@V/B"},
        AttachCase{"MacOSFolderIsNotOurs", "/dev/disk5\tApple_HFS\t/Volumes/X\n", "", ""},
        AttachCase{"NoDevice", "\tApple_HFS\t@V/X\n", "", ""},
        AttachCase{"NoMountPoint", "/dev/disk4\tGUID_partition_scheme\n", "", ""},
        AttachCase{"Empty", "", "", ""}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ToolOutputTest, SizesFollowTheContents) {
  EXPECT_EQ(ToolOutput::volumeSizeMB(100), 32);
  EXPECT_EQ(ToolOutput::volumeSizeMB(102400), 165);
  EXPECT_EQ(ToolOutput::volumeSizeMB(0), 32);
  EXPECT_EQ(ToolOutput::volumeSizeMB(-102400), 32);
  EXPECT_EQ(ToolOutput::duKilobytes("-5\t/x"), -5);
  EXPECT_EQ(ToolOutput::duKilobytes("9223372036854775807\t/x"), 9223372036854775807LL);
  EXPECT_EQ(ToolOutput::duKilobytes("9223372036854775808\t/x"), 0);
  EXPECT_EQ(ToolOutput::duKilobytes("\t\t 7 \t"), 7);
  EXPECT_EQ(ToolOutput::duKilobytes("-\t"), 0);
}

// macOS's hdiutil info lists its own details first and a partition map's device before the
// volume's; the stand-in lists one device per image. Only the whole disk of each is taken.
TEST(ToolOutputTest, InfoNamesEachImageWithItsWholeDisk) {
  const QString output = QStringLiteral("framework       : 671.140.2\n"
                                        "driver          : 671.140.2\n"
                                        "================================================\n"
                                        "image-path      : /Users/me/Downloads/Other App.dmg\n"
                                        "image-alias     : /Users/me/Downloads/Other App.dmg\n"
                                        "writeable       : FALSE\n"
                                        "process ID      : 412\n"
                                        "/dev/disk4\tGUID_partition_scheme\t\n"
                                        "/dev/disk4s1\tApple_HFS\t/Volumes/Other App\n"
                                        "================================================\n"
                                        "image-path      : /tmp/velmora-build-1/temp.dmg \n"
                                        "writeable       : TRUE\n"
                                        "/dev/disk7\t\t/home/me/.cache/velmora/Volumes/My App\n"
                                        "================================================\n"
                                        "image-path      : /nowhere/no-device.dmg\n");
  const QList<AttachedImage> images = ToolOutput::parseInfo(output);
  ASSERT_EQ(images.size(), 2);
  EXPECT_EQ(images[0].imagePath, "/Users/me/Downloads/Other App.dmg");
  EXPECT_EQ(images[0].device, "/dev/disk4");
  EXPECT_EQ(images[1].imagePath, "/tmp/velmora-build-1/temp.dmg ");
  EXPECT_EQ(images[1].device, "/dev/disk7");
  EXPECT_TRUE(ToolOutput::parseInfo(QString()).isEmpty());
}
