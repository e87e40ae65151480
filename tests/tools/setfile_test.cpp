#include "attachedvolume.h"
#include "support/toolrun.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

TEST(SetFile, SetsAndClearsFinderFlagsThatTheRegistryKeeps) {
  AttachedVolume volume("Flags");
  std::ofstream(volume.path("ReadMe.txt")) << "x";
  const QString root = QString::fromStdString(volume.mountPoint());
  ASSERT_EQ(runTool("SetFile", {"-a", "C", root}).exitCode, 0);
  ASSERT_EQ(
      runTool("SetFile", {"-a", "VC", QString::fromStdString(volume.path("ReadMe.txt"))}).exitCode,
      0);
  EXPECT_EQ(volume.record().finderFlags(""), 0x0400);
  EXPECT_EQ(volume.record().finderFlags("ReadMe.txt"), 0x4400);
  ASSERT_EQ(
      runTool("SetFile", {"-a", "c", QString::fromStdString(volume.path("ReadMe.txt"))}).exitCode,
      0);
  EXPECT_EQ(volume.record().finderFlags("ReadMe.txt"), 0x4000);
  EXPECT_EQ(volume.record().finderFlags(""), 0x0400);
}

TEST(SetFile, RefusesPathsItCannotFlag) {
  AttachedVolume volume("Flags");
  QTemporaryDir elsewhere;
  const struct {
    QStringList arguments;
    const char *says;
  } cases[] = {
      {{"-a", "C", elsewhere.path()}, "not on an attached disk image"},
      {{"-a", "C", QString::fromStdString(volume.path("missing"))}, "File Not Found"},
      {{"-a", "E", QString::fromStdString(volume.mountPoint())}, "not supported"},
      {{"-c", "ttxt", QString::fromStdString(volume.mountPoint())}, "usage"},
  };
  for (const auto &c : cases) {
    const ToolRun run = runTool("SetFile", c.arguments);
    EXPECT_EQ(run.exitCode, 1) << c.says;
    EXPECT_TRUE(run.err.contains(c.says)) << run.err.toStdString();
  }
  EXPECT_EQ(volume.record().finderFlags(""), 0);
}
