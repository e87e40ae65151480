#include "builder/hosttools.h"
#include "diskimage/mount/runtimedir.h"

#include "support/testenv.h"

#include <QCoreApplication>
#include <QDir>

#include <gtest/gtest.h>

#include <unistd.h>

TEST(HostToolsTest, MacOnlyToolsAreTheStandInsBesideTheApplication) {
  const QString tools = QCoreApplication::applicationDirPath() + QStringLiteral("/macos-tools/");
  for (const char *name :
       {"hdiutil", "osascript", "SetFile", "iconutil", "tiffutil", "sips", "codesign", "xcrun"})
    EXPECT_EQ(HostTools::executable(QStringLiteral("/usr/bin/") + QLatin1String(name)),
              tools + QLatin1String(name));
  EXPECT_EQ(QDir(tools).canonicalPath(), QDir(TestEnv::toolsDir()).canonicalPath());
  EXPECT_EQ(HostTools::executable("/usr/bin/du"), "/usr/bin/du");
  EXPECT_EQ(HostTools::executable("/bin/sync"), "/bin/sync");
  EXPECT_EQ(HostTools::executable("/bin/echo"), "/bin/echo");
  EXPECT_EQ(HostTools::executable("/usr/local/bin/hdiutil"), "/usr/local/bin/hdiutil");
}

TEST(HostToolsTest, ToolFolderReplacesEveryTool) {
  HostTools::setToolFolder("/tmp/doubles");
  EXPECT_EQ(HostTools::executable("/usr/bin/hdiutil"), "/tmp/doubles/hdiutil");
  EXPECT_EQ(HostTools::executable("/usr/bin/du"), "/tmp/doubles/du");
  EXPECT_EQ(HostTools::executable("/bin/sync"), "/tmp/doubles/sync");
  EXPECT_EQ(HostTools::executable("/bin/echo"), "/bin/echo");
  HostTools::setToolFolder({});
  EXPECT_EQ(HostTools::executable("/usr/bin/du"), "/usr/bin/du");
}

// The volumes folder is on disk, never in the RAM-backed runtime folder, and is where the
// hdiutil stand-in puts it.
TEST(HostToolsTest, VolumesFolderIsInTheCacheFolderOnDisk) {
  const QByteArray cache = qgetenv("XDG_CACHE_HOME"), home = qgetenv("HOME");
  EXPECT_EQ(HostTools::volumesFolder(), QString::fromLocal8Bit(cache) + "/velmora/Volumes/");
  EXPECT_EQ(HostTools::volumesFolder().toStdString(), diskimage::mount::volumesDir() + "/");
  qunsetenv("XDG_CACHE_HOME");
  EXPECT_EQ(HostTools::volumesFolder(), QString::fromLocal8Bit(home) + "/.cache/velmora/Volumes/");
  EXPECT_EQ(HostTools::volumesFolder().toStdString(), diskimage::mount::volumesDir() + "/");
  qunsetenv("HOME");
  EXPECT_EQ(HostTools::volumesFolder(),
            QStringLiteral("/var/tmp/velmora-%1/Volumes/").arg(getuid()));
  qputenv("HOME", home);
  qputenv("XDG_CACHE_HOME", cache);
  EXPECT_FALSE(HostTools::volumesFolder().startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR")));
}
