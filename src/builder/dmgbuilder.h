#pragma once

#include "tooloutput.h"

#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

struct DMGProject;

// Turns one project into a finished disk image by running the disk-image tools in order.
// One builder serves one build; it works on its own build folder in the temporary
// directory, which it removes again however the build ends, and first clears what killed
// builds left there (BuildFolder).
class DMGBuilder final {
public:
  using LogFunction = std::function<void(const QString &)>;
  // Blocks the build for the given time (between the syncs, after a failed detach).
  using WaitFunction = std::function<void(std::chrono::milliseconds)>;

  // Without a wait function the builder sleeps for real.
  explicit DMGBuilder(LogFunction log, WaitFunction wait = {});

  // Builds the image at outputURL, replacing whatever is there. Throws BuildError with the
  // one message to show when the build fails.
  void build(const DMGProject &project, const QUrl &outputURL);

private:
  void validate(const DMGProject &project) const;
  std::optional<QString> stageAll(const DMGProject &project, const QString &stage);
  void stageItems(const DMGProject &project, const QString &stage) const;
  void stageLicense(const DMGProject &project, const QString &stage) const;
  std::optional<QString> stageBackground(const DMGProject &project, const QString &stage);
  DMGProject prepareOverlaysForBuild(const DMGProject &project, const QString &folder);
  qint64 sizeForVolume(const QString &stage) const;
  qint64 imageSize(const DMGProject &project, const QString &stage) const;
  void createImage(const DMGProject &project, const QString &stage, const QString &image,
                   qint64 sizeMB);
  Mount attach(const QString &image);
  void applyFinderLayout(const DMGProject &project, const QString &mountPoint,
                         const std::optional<QString> &backgroundName);
  void setVolumeIcon(const QString &path, const QString &mountPoint);
  void syncFileSystems();
  void detach(const Mount &mount);
  void forceDetach(const Mount &mount);
  void convert(const DMGProject &project, const QString &image, const QString &output);
  void sign(const DMGProject &project, const QString &output);
  void notarize(const DMGProject &project, const QString &output);

  LogFunction mLog;
  WaitFunction mWait;
};
