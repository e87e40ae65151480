#include "builderror.h"
#include "dmgbuilder.h"
#include "fspath.h"
#include "model/dmgproject.h"
#include "stagefiles.h"
#include "volumenames.h"

#include <QFileInfo>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <future>
#include <utility>

namespace fs = std::filesystem;

namespace {

// Trimmed of spaces and tabs (and other horizontal space), not of line breaks.
QString trimHorizontal(const QString &text) {
  auto blank = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && blank(text[begin]))
    ++begin;
  while (end > begin && blank(text[end - 1]))
    --end;
  return text.mid(begin, end - begin);
}

// An item's name in the image is one entry of the stage folder, never a path.
bool isSingleComponent(const QString &name) {
  return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') &&
         !name.contains(QChar(0));
}

// Longest name of one folder entry, in bytes of the file system's encoding.
constexpr qsizetype kMaxNameBytes = 255;

QString describeItem(const DMGItem &item) {
  return item.isSymlink() ? QStringLiteral("the link to ") + item.symlinkTarget : item.sourcePath;
}

[[noreturn]] void refuseName(const DMGItem &item, const QString &rule) {
  throw BuildError(
      QStringLiteral("Invalid item name “%1” for %2.\n").arg(item.displayName, describeItem(item)) +
      rule);
}

void checkName(const DMGItem &item) {
  if (!isSingleComponent(item.displayName))
    refuseName(item, QStringLiteral("A name in the image must not be empty, “.” or “..”, and "
                                    "must not contain “/”."));
  const qsizetype bytes = QFile::encodeName(item.displayName).size();
  if (bytes > kMaxNameBytes)
    refuseName(item, QStringLiteral("The name is %1 bytes long; a name in the image can have at "
                                    "most %2.")
                         .arg(bytes)
                         .arg(kMaxNameBytes));
}

bool writesLicense(const DMGProject &project) {
  return project.licenseEnabled && !project.licenseText.trimmed().isEmpty();
}

// The entries the build itself writes at the top of the volume. No item may take a name that
// the volume's file system takes for one of these.
QStringList buildOwnNames(const DMGProject &project) {
  QStringList names = {QStringLiteral(".background"), QStringLiteral(".DS_Store")};
  if (writesLicense(project))
    names.append(QStringLiteral("LICENSE.txt"));
  if (!project.volumeIconPath.isEmpty())
    names.append(QStringLiteral(".VolumeIcon.icns"));
  return names;
}

void checkNotBuildOwn(const DMGItem &item, const QStringList &buildOwn, FilesystemKind filesystem) {
  for (const QString &name : buildOwn) {
    if (VolumeNames::same(filesystem, item.displayName, name))
      refuseName(item, QStringLiteral("The build writes its own “%1” into the image; give the "
                                      "item another name.")
                           .arg(name));
  }
}

// A volume name the tools and the mount point take as it stands, spaces around it included.
bool isPlainVolumeName(const QString &name) {
  return std::none_of(name.begin(), name.end(),
                      [](QChar c) { return c.category() == QChar::Other_Control; });
}

// Clears the destination inside the stage folder; it must be free afterwards so that the
// copy or link cannot follow an older entry out of the folder.
void clearDestination(const fs::path &destination, const QString &displayName) {
  std::error_code error;
  fs::remove_all(destination, error);
  if (!error && fs::symlink_status(destination, error).type() == fs::file_type::not_found)
    return;
  throw BuildError(QStringLiteral("Could not replace “%1” in the image: %2")
                       .arg(displayName, error ? describe(error) : QStringLiteral("it is in use")));
}

} // namespace

void DMGBuilder::validate(const DMGProject &project) const {
  if (trimHorizontal(project.volumeName).isEmpty())
    throw BuildError(QStringLiteral("Volume name cannot be empty."));
  if (!isPlainVolumeName(project.volumeName))
    throw BuildError(QStringLiteral("Invalid volume name “%1”.\nA volume name must not contain "
                                    "a tab, a line break or another control character.")
                         .arg(project.volumeName));
  QList<const DMGItem *> real;
  for (const DMGItem &item : project.items) {
    if (!item.isSymlink() && !item.hidden)
      real.append(&item);
  }
  if (real.isEmpty())
    throw BuildError(QStringLiteral("Add at least one file or folder before building."));
  for (const DMGItem *item : real) {
    if (!QFileInfo::exists(item->sourcePath))
      throw BuildError(QStringLiteral("Missing source file:\n") + item->sourcePath);
  }
  const QStringList buildOwn = buildOwnNames(project);
  for (const DMGItem &item : project.items) {
    if (item.hidden)
      continue;
    checkName(item);
    checkNotBuildOwn(item, buildOwn, project.filesystem);
  }
  // What the last steps need is checked now, so that no tool runs for a build that must fail.
  if (hdiutilValue(project.encryption) && project.encryptionPassword.isEmpty())
    throw BuildError(QStringLiteral("Encryption is enabled but no password was set (Volume tab)."));
  // The image tool would read the password only up to the NUL.
  if (hdiutilValue(project.encryption) && project.encryptionPassword.contains(QChar(0)))
    throw BuildError(
        QStringLiteral("The encryption password must not contain a NUL character (Volume tab)."));
  if (signs(project.signingMode) && project.codeSignIdentity.isEmpty())
    throw BuildError(QStringLiteral(
        "Code signing is enabled but no signing identity was provided (Volume tab)."));
  if (notarizes(project.signingMode) && project.notaryProfile.isEmpty())
    throw BuildError(QStringLiteral("Notarization requires a keychain profile name (Output "
                                    "tab).\nCreate one with:\n  xcrun notarytool "
                                    "store-credentials"));
}

std::optional<QString> DMGBuilder::stageAll(const DMGProject &project, const QString &stage) {
  // The items are copied on other threads while the licence and the background are made here.
  // What those log is held until the items are in, so that the log reads as if they came
  // after the copy, and a copy that fails is the one failure told, as if it had come first.
  std::future<void> items = std::async(std::launch::async, [&] { stageItems(project, stage); });
  QStringList held;
  const LogFunction log = std::exchange(mLog, [&held](const QString &line) { held.append(line); });
  std::optional<QString> backgroundName;
  std::exception_ptr failed;
  try {
    stageLicense(project, stage);
    backgroundName = stageBackground(project, stage);
  } catch (...) {
    failed = std::current_exception();
  }
  mLog = log;
  items.get();
  for (const QString &line : held)
    mLog(line);
  if (failed)
    std::rethrow_exception(failed);
  return backgroundName;
}

void DMGBuilder::stageItems(const DMGProject &project, const QString &stage) const {
  const fs::path stageDir = fsPath(stage);
  for (const DMGItem &item : project.items) {
    if (item.hidden)
      continue;
    checkName(item);
    const fs::path destination = stageDir / fsPath(item.displayName);
    clearDestination(destination, item.displayName);
    if (item.isSymlink()) {
      std::error_code error;
      fs::create_symlink(fsPath(item.symlinkTarget), destination, error);
      if (error)
        throw BuildError(QStringLiteral("Could not create the link “%1”: %2")
                             .arg(item.displayName, describe(error)));
      continue;
    }
    const QString target = QFile::decodeName(QByteArray::fromStdString(destination.string()));
    if (const std::optional<QString> failed = StageFiles::copyNew(item.sourcePath, target))
      throw BuildError(
          QStringLiteral("Could not copy “%1” into the image: %2").arg(item.sourcePath, *failed));
  }
}

void DMGBuilder::stageLicense(const DMGProject &project, const QString &stage) const {
  if (!writesLicense(project))
    return;
  mLog(QStringLiteral("Adding LICENSE.txt…"));
  if (const std::optional<QString> failed = StageFiles::writeNewFile(
          stage + QStringLiteral("/LICENSE.txt"), project.licenseText.toUtf8()))
    throw BuildError(QStringLiteral("Could not write LICENSE.txt: ") + *failed);
}
