#include "dmgbuilder.h"

#include "finderlayoutscript.h"
#include "findersidebarguard.h"
#include "iconmaker.h"
#include "render/picturefile.h"
#include "shell.h"
#include "stagefiles.h"

#include <QFileInfo>

void DMGBuilder::applyFinderLayout(const DMGProject &project, const QString &mountPoint,
                                   const std::optional<QString> &backgroundName) {
  const QString script = FinderLayoutScript::text(project, mountPoint, backgroundName);
  FinderSidebarGuard::preserveDuring(mLog, [&] {
    const ShellResult result = Shell::runAppleScript(script, mLog);
    if (result.ok())
      return;
    mLog(QStringLiteral("⚠️ Finder layout step reported: ") + result.stderr.trimmed());
    mLog(QStringLiteral("   (Files are included; grant Automation/Finder permission for full "
                        "layout.)"));
  });
}

void DMGBuilder::setVolumeIcon(const QString &path, const QString &mountPoint) {
  const QString iconFile = mountPoint + QStringLiteral("/.VolumeIcon.icns");
  // The volume icon never fails the build: an icon that cannot be read, made or written is
  // left out, as IconMaker::writeICNS leaves out one it cannot make.
  // Only regular files of a sane size are read: a FIFO or a device must not stall the build.
  if (const std::optional<QByteArray> bytes = PictureFile::read(path)) {
    if (QFileInfo(path).suffix().toLower() == u"icns") {
      static_cast<void>(StageFiles::writeNewFile(iconFile, *bytes));
    } else {
      QImage image = PictureFile::decode(*bytes);
      if (image.isNull())
        image = PictureFile::decodeByName(path);
      if (!image.isNull())
        IconMaker::writeICNS(image, iconFile);
    }
  }
  Shell::run(QStringLiteral("/usr/bin/SetFile"),
             {QStringLiteral("-a"), QStringLiteral("C"), mountPoint});
}
