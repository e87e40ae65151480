#include "hosttools.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <unistd.h>

namespace {

QString gToolFolder;

// The tools the builder runs, by their macOS paths; true marks the macOS-only ones.
struct KnownTool {
  const char *path;
  bool macOnly;
};
constexpr KnownTool kTools[] = {
    {"/usr/bin/hdiutil", true},  {"/usr/bin/osascript", true}, {"/usr/bin/SetFile", true},
    {"/usr/bin/iconutil", true}, {"/usr/bin/tiffutil", true},  {"/usr/bin/sips", true},
    {"/usr/bin/codesign", true}, {"/usr/bin/xcrun", true},     {"/usr/bin/du", false},
    {"/bin/sync", false},
};

const KnownTool *findTool(const QString &path) {
  for (const KnownTool &tool : kTools) {
    if (path == QLatin1String(tool.path))
      return &tool;
  }
  return nullptr;
}

QString applicationFolder() {
  if (QCoreApplication::instance())
    return QCoreApplication::applicationDirPath();
  return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
}

} // namespace

QString HostTools::executable(const QString &toolPath) {
  const KnownTool *tool = findTool(toolPath);
  if (!tool)
    return toolPath;
  const QString fileName = QFileInfo(toolPath).fileName();
  if (!gToolFolder.isEmpty())
    return QDir(gToolFolder).filePath(fileName);
#ifdef Q_OS_MACOS
  return toolPath;
#else
  if (!tool->macOnly)
    return toolPath;
  return applicationFolder() + QStringLiteral("/" VELMORA_TOOLS_SUBDIR "/") + fileName;
#endif
}

QString HostTools::volumesFolder() {
#ifdef Q_OS_MACOS
  return QStringLiteral("/Volumes/");
#else
  // As the hdiutil stand-in places them: on disk, in the user's cache folder.
  const QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
  const QString home = qEnvironmentVariable("HOME");
  const QString base = !cache.isEmpty()  ? cache + QStringLiteral("/velmora")
                       : !home.isEmpty() ? home + QStringLiteral("/.cache/velmora")
                                         : QStringLiteral("/var/tmp/velmora-%1").arg(getuid());
  return base + QStringLiteral("/Volumes/");
#endif
}

void HostTools::setToolFolder(const QString &folder) {
  gToolFolder = folder;
}
