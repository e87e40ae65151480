#include "builderror.h"
#include "dmgbuilder.h"
#include "fspath.h"
#include "model/dmgproject.h"

#include <QFileInfo>
#include <QSaveFile>

#include <filesystem>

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

void checkName(const DMGItem &item) {
  if (isSingleComponent(item.displayName))
    return;
  const QString what =
      item.isSymlink() ? QStringLiteral("the link to ") + item.symlinkTarget : item.sourcePath;
  throw BuildError(QStringLiteral("Invalid item name “%1” for %2.\nA name in the image must not "
                                  "be empty, “.” or “..”, and must not contain “/”.")
                       .arg(item.displayName, what));
}

// Clears the destination inside the stage folder; it must be free afterwards so that the
// copy or link cannot follow an older entry out of the folder.
void clearDestination(const fs::path &destination, const QString &displayName) {
  std::error_code error;
  fs::remove_all(destination, error);
  if (fs::symlink_status(destination, error).type() != fs::file_type::not_found)
    throw BuildError(QStringLiteral("Could not replace “%1” in the image.").arg(displayName));
}

} // namespace

void DMGBuilder::validate(const DMGProject &project) const {
  if (trimHorizontal(project.volumeName).isEmpty())
    throw BuildError(QStringLiteral("Volume name cannot be empty."));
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
  for (const DMGItem &item : project.items) {
    if (!item.hidden)
      checkName(item);
  }
}

void DMGBuilder::stageItems(const DMGProject &project, const QString &stage) const {
  const fs::path stageDir = fsPath(stage);
  for (const DMGItem &item : project.items) {
    if (item.hidden)
      continue;
    checkName(item);
    const fs::path destination = stageDir / fsPath(item.displayName);
    clearDestination(destination, item.displayName);
    std::error_code error;
    if (item.isSymlink()) {
      fs::create_symlink(fsPath(item.symlinkTarget), destination, error);
      if (error)
        throw BuildError(QStringLiteral("Could not create the link “%1”: %2")
                             .arg(item.displayName, describe(error)));
      continue;
    }
    fs::copy(fsPath(item.sourcePath), destination,
             fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    if (error)
      throw BuildError(QStringLiteral("Could not copy “%1” into the image: %2")
                           .arg(item.sourcePath, describe(error)));
  }
}

void DMGBuilder::stageLicense(const DMGProject &project, const QString &stage) const {
  if (!project.licenseEnabled || project.licenseText.trimmed().isEmpty())
    return;
  mLog(QStringLiteral("Adding LICENSE.txt…"));
  QSaveFile file(stage + QStringLiteral("/LICENSE.txt"));
  if (!file.open(QIODevice::WriteOnly) || file.write(project.licenseText.toUtf8()) < 0 ||
      !file.commit())
    throw BuildError(QStringLiteral("Could not write LICENSE.txt: ") + file.errorString());
}
