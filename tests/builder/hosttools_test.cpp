#include "builder/hosttools.h"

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

TEST(HostToolsTest, VolumesFolderIsUnderTheRuntimeFolder) {
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(HostTools::volumesFolder(), QString::fromLocal8Bit(runtime) + "/velmora/Volumes/");
  qunsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(HostTools::volumesFolder(), QStringLiteral("/tmp/velmora-%1/Volumes/").arg(getuid()));
  qputenv("XDG_RUNTIME_DIR", runtime);
}
