// Builds one project file into a disk image with the real tool stand-ins, for checks that run
// outside the test executables:
//   build_project --template            prints the template project as a project file
//   build_project PROJECT.velmora OUT.dmg builds it, printing the build log
//   build_project --tools DIR PROJECT.velmora OUT.dmg   runs every tool from DIR instead
#include "builder/builderror.h"
#include "builder/dmgbuilder.h"
#include "builder/hosttools.h"
#include "model/dmgproject.h"
#include "model/projectfile.h"
#include "render/builtinarrowlibrary.h"

#include <QGuiApplication>
#include <QUrl>

#include <cstdio>

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);
  if (args == QStringList{"--template"}) {
    const std::optional<QByteArray> file =
        ProjectFile::encode(DMGProject::templateProject(BuiltInArrowLibrary::defaultArrowPath()));
    std::fwrite(file->constData(), 1, std::size_t(file->size()), stdout);
    return 0;
  }
  if (args.size() == 4 && args[0] == QLatin1String("--tools")) {
    HostTools::setToolFolder(args[1]);
    args = args.mid(2);
  }
  if (args.size() != 2) {
    std::fprintf(stderr, "usage: build_project --template | build_project [--tools DIR] PROJECT "
                         "OUTPUT.dmg\n");
    return 2;
  }
  ProjectFileError error;
  const std::optional<DMGProject> project = ProjectFile::read(args[0], &error);
  if (!project) {
    std::fprintf(stderr, "%s\n", qPrintable(error.description()));
    return 1;
  }
  DMGBuilder builder([](const QString &line) { std::printf("%s\n", qPrintable(line)); });
  try {
    builder.build(*project, QUrl::fromLocalFile(args[1]));
  } catch (const BuildError &e) {
    std::fprintf(stderr, "%s\n", qPrintable(e.message()));
    return 1;
  }
  return 0;
}
