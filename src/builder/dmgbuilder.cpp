#include "dmgbuilder.h"

#include "builderror.h"
#include "buildfolder.h"
#include "fspath.h"
#include "hosttools.h"
#include "model/dmgproject.h"
#include "model/uuidtext.h"
#include "shell.h"
#include "tempfolder.h"
#include "writeout.h"

#include <QFile>

#include <filesystem>
#include <thread>

namespace {

const QString kHdiutil = QStringLiteral("/usr/bin/hdiutil");

// Where the image goes. The file at the output path stays safe while the image is made: it is
// moved aside under a hidden name in the same folder, put back when the build fails (whatever
// a tool left behind is removed first), and removed once the new image is finished. The image
// tool appends ".dmg" to a name that does not end in it, so such an image is converted under a
// hidden name that does, in the same folder, and then renamed to the name chosen.
class Destination {
public:
  explicit Destination(const QString &output) : mOutput(output) {
    const std::filesystem::path path = fsPath(output);
    const QString folder = QFile::decodeName(QByteArray::fromStdString(path.parent_path()));
    if (!output.endsWith(QLatin1String(".dmg")))
      mConverted = folder + QStringLiteral("/.velmora-new-") + uuidText(QUuid::createUuid()) +
                   QStringLiteral(".dmg");
    std::error_code error;
    if (std::filesystem::symlink_status(path, error).type() ==
        std::filesystem::file_type::not_found)
      return;
    const std::filesystem::path aside =
        path.parent_path() /
        fsPath(QStringLiteral(".velmora-previous-") + uuidText(QUuid::createUuid()));
    std::filesystem::rename(path, aside, error);
    if (error)
      throw BuildError(QStringLiteral("Could not replace “%1”: %2").arg(output, describe(error)));
    mAside = aside;
  }
  ~Destination() {
    std::error_code ignored;
    if (!mConverted.isEmpty())
      std::filesystem::remove(fsPath(mConverted), ignored);
    if (mFinished) {
      if (mAside)
        std::filesystem::remove(*mAside, ignored);
      return;
    }
    std::filesystem::remove(fsPath(mOutput), ignored);
    if (mAside)
      std::filesystem::rename(*mAside, fsPath(mOutput), ignored);
  }
  Destination(const Destination &) = delete;
  Destination &operator=(const Destination &) = delete;

  // The path to give the image tool's convert.
  const QString &convertedPath() const { return mConverted.isEmpty() ? mOutput : mConverted; }

  // The converted image takes the name chosen.
  void place() {
    if (mConverted.isEmpty())
      return;
    std::error_code error;
    std::filesystem::rename(fsPath(mConverted), fsPath(mOutput), error);
    if (error)
      throw BuildError(
          QStringLiteral("Could not move the image to “%1”: %2").arg(mOutput, describe(error)));
  }

  // The new image is complete: the previous file is not needed any more.
  void finish() { mFinished = true; }

private:
  QString mOutput;
  QString mConverted; // empty when the tool converts to the output path itself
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

  const QString temp = TempFolder::path();
  if (temp.isEmpty())
    throw BuildError(QStringLiteral("There is no temporary folder to build in: “%1” (TMPDIR) "
                                    "does not exist, and neither does /tmp.")
                         .arg(qEnvironmentVariable("TMPDIR")));
  BuildFolder::clearLeftovers(temp);
  const BuildFolder buildFolder(temp, mLog);
  const QString buildDir = buildFolder.path();
  const QString stage = buildDir + QStringLiteral("/stage");
  std::error_code error;
  std::filesystem::create_directories(fsPath(stage), error);
  if (error)
    throw BuildError(
        QStringLiteral("Could not create the folder “%1”: %2").arg(stage, describe(error)));

  mLog(QStringLiteral("Staging %1 item(s)…").arg(project.items.size()));
  const std::optional<QString> backgroundName = stageAll(project, stage);

  const QString image = buildDir + QStringLiteral("/temp.dmg");
  const qint64 sizeMB = imageSize(project, stage);
  mLog(QStringLiteral("Creating read/write image (%1 MB)…").arg(sizeMB));
  createImage(project, stage, image, sizeMB);

  mLog(QStringLiteral("Mounting image…"));
  const Mount mount = attach(image);
  // The image and the volume's files go to disk while the layout runs.
  const WriteOut writeOut({image, mount.mountPoint});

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
  Destination destination(output);
  convert(project, image, destination.convertedPath());
  destination.place();

  if (project.internetEnabled) {
    mLog(QStringLiteral("Enabling internet-enable flag…"));
    Shell::run(kHdiutil, {QStringLiteral("internet-enable"), QStringLiteral("-yes"), output},
               std::nullopt, mLog);
  }
  if (signs(project.signingMode))
    sign(project, output);
  if (notarizes(project.signingMode))
    notarize(project, output);
  destination.finish();
  mLog(QStringLiteral("✅ Done: ") + output);
}

qint64 DMGBuilder::sizeForVolume(const QString &stage) const {
  const ShellResult result =
      Shell::run(QStringLiteral("/usr/bin/du"), {QStringLiteral("-sk"), stage});
  // Without the measurement the image would get the minimum size and fail only when created.
  if (!result.ok())
    throw BuildError(QStringLiteral("Could not measure the staged items with du:\n") +
                     result.stderr);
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
