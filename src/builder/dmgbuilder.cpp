#include "dmgbuilder.h"

#include "builderror.h"
#include "fspath.h"
#include "hosttools.h"
#include "model/dmgproject.h"
#include "model/uuidtext.h"
#include "shell.h"

#include <QDir>

#include <filesystem>
#include <thread>

namespace {

const QString kHdiutil = QStringLiteral("/usr/bin/hdiutil");

// Removes the build folder when the build ends, however it ends.
class FolderRemover {
public:
  explicit FolderRemover(QString path) : mPath(std::move(path)) {}
  ~FolderRemover() {
    std::error_code ignored;
    std::filesystem::remove_all(fsPath(mPath), ignored);
  }
  FolderRemover(const FolderRemover &) = delete;
  FolderRemover &operator=(const FolderRemover &) = delete;

private:
  QString mPath;
};

// Keeps the file at the output path safe while the image is produced: it is moved aside
// under a hidden name in the same folder, put back when the build fails (whatever a tool left
// at the output path is removed first), and removed once the new image is finished.
class PreviousOutput {
public:
  explicit PreviousOutput(const QString &output) : mOutput(fsPath(output)) {
    std::error_code error;
    if (std::filesystem::symlink_status(mOutput, error).type() ==
        std::filesystem::file_type::not_found)
      return;
    const std::filesystem::path aside =
        mOutput.parent_path() /
        fsPath(QStringLiteral(".velmora-previous-") + uuidText(QUuid::createUuid()));
    std::filesystem::rename(mOutput, aside, error);
    if (error)
      throw BuildError(QStringLiteral("Could not replace “%1”: %2").arg(output, describe(error)));
    mAside = aside;
  }
  ~PreviousOutput() {
    std::error_code ignored;
    if (mFinished) {
      if (mAside)
        std::filesystem::remove(*mAside, ignored);
      return;
    }
    std::filesystem::remove(mOutput, ignored);
    if (mAside)
      std::filesystem::rename(*mAside, mOutput, ignored);
  }
  PreviousOutput(const PreviousOutput &) = delete;
  PreviousOutput &operator=(const PreviousOutput &) = delete;

  // The new image is complete: the previous file is not needed any more.
  void finish() { mFinished = true; }

private:
  std::filesystem::path mOutput;
  std::optional<std::filesystem::path> mAside;
  bool mFinished = false;
};

// The image replaces a file; a folder at the output path is never replaced.
void checkOutput(const QString &output) {
  std::error_code ignored;
  if (std::filesystem::symlink_status(fsPath(output), ignored).type() ==
      std::filesystem::file_type::directory)
    throw BuildError(
        QStringLiteral("“%1” is a folder. Choose a file name for the disk image.").arg(output));
}

} // namespace

DMGBuilder::DMGBuilder(LogFunction log, WaitFunction wait)
    : mLog(std::move(log)), mWait(std::move(wait)) {
  if (!mLog)
    mLog = [](const QString &) {};
  if (!mWait)
    mWait = [](std::chrono::milliseconds time) { std::this_thread::sleep_for(time); };
}

void DMGBuilder::build(const DMGProject &project, const QUrl &outputURL) {
  const QString output = outputURL.toLocalFile();
  validate(project);
  checkOutput(output);

  const QString buildDir = makeTempDir(QStringLiteral("velmora-build"));
  const FolderRemover remover(buildDir);
  const QString stage = buildDir + QStringLiteral("/stage");
  std::error_code error;
  std::filesystem::create_directories(fsPath(stage), error);
  if (error)
    throw BuildError(
        QStringLiteral("Could not create the folder “%1”: %2").arg(stage, describe(error)));

  mLog(QStringLiteral("Staging %1 item(s)…").arg(project.items.size()));
  stageItems(project, stage);
  stageLicense(project, stage);
  const std::optional<QString> backgroundName = stageBackground(project, stage);

  const QString image = buildDir + QStringLiteral("/temp.dmg");
  const qint64 sizeMB = imageSize(project, stage);
  mLog(QStringLiteral("Creating read/write image (%1 MB)…").arg(sizeMB));
  createImage(project, stage, image, sizeMB);

  mLog(QStringLiteral("Mounting image…"));
  const Mount mount = attach(image);

  mLog(QStringLiteral("Applying Finder layout…"));
  try {
    applyFinderLayout(project, mount.mountPoint, backgroundName);
  } catch (...) {
    forceDetach(mount);
    throw;
  }
  if (!project.volumeIconPath.isEmpty()) {
    mLog(QStringLiteral("Setting volume icon…"));
    setVolumeIcon(project.volumeIconPath, mount.mountPoint);
  }
  syncFileSystems();
  mLog(QStringLiteral("Detaching image…"));
  detach(mount);

  mLog(QStringLiteral("Converting to %1…").arg(displayName(project.format)));
  PreviousOutput previous(output);
  convert(project, image, output);

  if (project.internetEnabled) {
    mLog(QStringLiteral("Enabling internet-enable flag…"));
    Shell::run(kHdiutil, {QStringLiteral("internet-enable"), QStringLiteral("-yes"), output},
               std::nullopt, mLog);
  }
  if (signs(project.signingMode))
    sign(project, output);
  if (notarizes(project.signingMode))
    notarize(project, output);
  previous.finish();
  mLog(QStringLiteral("✅ Done: ") + output);
}

QString DMGBuilder::makeTempDir(const QString &prefix) const {
  const QString path = QDir::tempPath() + u'/' + prefix + u'-' + uuidText(QUuid::createUuid());
  std::error_code error;
  std::filesystem::create_directories(fsPath(path), error);
  if (error)
    throw BuildError(
        QStringLiteral("Could not create the folder “%1”: %2").arg(path, describe(error)));
  return path;
}

qint64 DMGBuilder::sizeForVolume(const QString &stage) const {
  const ShellResult result =
      Shell::run(QStringLiteral("/usr/bin/du"), {QStringLiteral("-sk"), stage});
  return ToolOutput::volumeSizeMB(ToolOutput::duKilobytes(result.stdout));
}

qint64 DMGBuilder::imageSize(const DMGProject &project, const QString &stage) const {
  const qint64 automatic = sizeForVolume(stage);
  if (project.imageSizeAutomatic)
    return automatic;
  const qint64 size = std::max(automatic, project.manualSizeMB);
  mLog(QStringLiteral("Manual image size requested: %1 MB (using %2 MB).")
           .arg(project.manualSizeMB)
           .arg(size));
  return size;
}

void DMGBuilder::createImage(const DMGProject &project, const QString &stage, const QString &image,
                             qint64 sizeMB) {
  std::error_code ignored;
  std::filesystem::remove(fsPath(image), ignored);
  const ShellResult result = Shell::run(
      kHdiutil,
      {QStringLiteral("create"), QStringLiteral("-srcfolder"), stage, QStringLiteral("-volname"),
       project.volumeName, QStringLiteral("-fs"), hdiutilName(project.filesystem),
       QStringLiteral("-fsargs"), QStringLiteral("-c c=64,a=16,e=16"), QStringLiteral("-format"),
       QStringLiteral("UDRW"), QStringLiteral("-size"), QString::number(sizeMB) + u'm', image},
      std::nullopt, mLog);
  if (!result.ok())
    throw BuildError(QStringLiteral("hdiutil create failed:\n") + result.stderr);
}

Mount DMGBuilder::attach(const QString &image) {
  const ShellResult result = Shell::run(
      kHdiutil,
      {QStringLiteral("attach"), image, QStringLiteral("-readwrite"), QStringLiteral("-noverify"),
       QStringLiteral("-noautoopen"), QStringLiteral("-nobrowse")},
      std::nullopt, mLog);
  if (!result.ok())
    throw BuildError(QStringLiteral("hdiutil attach failed:\n") + result.stderr);
  const std::optional<Mount> mount =
      ToolOutput::parseAttach(result.stdout, HostTools::volumesFolder());
  if (!mount)
    throw BuildError(QStringLiteral("Could not determine mount point.\n") + result.stdout);
  return *mount;
}

void DMGBuilder::syncFileSystems() {
  const QString sync = QStringLiteral("/bin/sync");
  Shell::run(sync, {});
  mWait(std::chrono::milliseconds(2000));
  Shell::run(sync, {});
}

void DMGBuilder::detach(const Mount &mount) {
  for (int attempt = 1; attempt <= 5; ++attempt) {
    const ShellResult result =
        Shell::run(kHdiutil, {QStringLiteral("detach"), mount.device, QStringLiteral("-force")},
                   std::nullopt, mLog);
    if (result.ok())
      return;
    // Only a busy volume is worth waiting for; any other cause is reported as it is.
    if (!result.stderr.contains(QLatin1String("busy"), Qt::CaseInsensitive)) {
      forceDetach(mount);
      throw BuildError(QStringLiteral("hdiutil detach failed:\n") + result.stderr);
    }
    mLog(QStringLiteral("Detach busy, retrying (%1/5)…").arg(attempt));
    mWait(std::chrono::milliseconds(1500));
  }
  forceDetach(mount);
  throw BuildError(QStringLiteral("Could not detach volume (resource busy)."));
}

void DMGBuilder::forceDetach(const Mount &mount) {
  Shell::run(kHdiutil, {QStringLiteral("detach"), mount.device, QStringLiteral("-force")},
             std::nullopt, mLog);
}

void DMGBuilder::convert(const DMGProject &project, const QString &image, const QString &output) {
  QStringList arguments = {QStringLiteral("convert"), image,
                           QStringLiteral("-format"), rawValue(project.format),
                           QStringLiteral("-o"),      output};
  if (project.format == DMGFormat::compressed)
    arguments << QStringLiteral("-imagekey") << QStringLiteral("zlib-level=9");
  std::optional<QString> password;
  if (const std::optional<QString> encryption = hdiutilValue(project.encryption)) {
    arguments << QStringLiteral("-encryption") << *encryption << QStringLiteral("-stdinpass");
    password = project.encryptionPassword;
  }
  const ShellResult result = Shell::run(kHdiutil, arguments, password, mLog);
  if (!result.ok())
    throw BuildError(QStringLiteral("hdiutil convert failed:\n") + result.stderr);
}

void DMGBuilder::sign(const DMGProject &project, const QString &output) {
  mLog(QStringLiteral("Code signing with “%1”…").arg(project.codeSignIdentity));
  const ShellResult result =
      Shell::run(QStringLiteral("/usr/bin/codesign"),
                 {QStringLiteral("--sign"), project.codeSignIdentity, QStringLiteral("--force"),
                  QStringLiteral("--timestamp"), output},
                 std::nullopt, mLog);
  if (!result.ok())
    throw BuildError(QStringLiteral("codesign failed:\n") + result.stderr);
}

void DMGBuilder::notarize(const DMGProject &project, const QString &output) {
  const QString xcrun = QStringLiteral("/usr/bin/xcrun");
  mLog(QStringLiteral("Submitting to Apple notary service (this can take a few minutes)…"));
  const ShellResult submitted = Shell::run(xcrun,
                                           {QStringLiteral("notarytool"), QStringLiteral("submit"),
                                            output, QStringLiteral("--keychain-profile"),
                                            project.notaryProfile, QStringLiteral("--wait")},
                                           std::nullopt, mLog);
  if (!submitted.ok())
    throw BuildError(QStringLiteral("notarytool submit failed:\n") + submitted.stderr);
  mLog(QStringLiteral("Stapling notarization ticket…"));
  const ShellResult stapled = Shell::run(
      xcrun, {QStringLiteral("stapler"), QStringLiteral("staple"), output}, std::nullopt, mLog);
  if (!stapled.ok())
    throw BuildError(QStringLiteral("stapler failed:\n") + stapled.stderr);
}
