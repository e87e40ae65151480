#include "buildertestbase.h"

#include "builder/builderror.h"
#include "builder/dmgbuilder.h"
#include "builder/hosttools.h"

#include <QDir>
#include <QFile>

void BuilderTestBase::SetUp() {
  mOldTemp = qgetenv("TMPDIR");
  qputenv("TMPDIR", mTemp.path().toLocal8Bit());
  mTools.answer(QStringLiteral("du"), 0, QStringLiteral("100\t/stage\n"));
  mTools.answer(QStringLiteral("hdiutil.attach"), 0, attachOutput());
}

void BuilderTestBase::TearDown() {
  const QStringList left =
      QDir(mTemp.path()).entryList({QStringLiteral("velmora-build-*")}, QDir::AllEntries);
  EXPECT_TRUE(left.isEmpty()) << left.join(u' ').toStdString();
  qputenv("TMPDIR", mOldTemp);
}

QString BuilderTestBase::mountPoint() const {
  return HostTools::volumesFolder() + QStringLiteral("My App");
}

QString BuilderTestBase::attachOutput() const {
  return QStringLiteral("/dev/disk4          \tGUID_partition_scheme          \t\n"
                        "/dev/disk4s1        \tApple_HFS                      \t") +
         mountPoint() + u'\n';
}

QString BuilderTestBase::makeSource(const QString &name) const {
  const QString path = mSources.path() + u'/' + name;
  if (name.endsWith(QLatin1String(".app"))) {
    QDir().mkpath(path + QStringLiteral("/Contents"));
    QFile file(path + QStringLiteral("/Contents/Info.plist"));
    if (file.open(QIODevice::WriteOnly))
      file.write("<plist/>\n");
  } else {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
      file.write(name.toUtf8());
  }
  return path;
}

DMGProject BuilderTestBase::project() const {
  DMGProject project;
  DMGItem app;
  app.sourcePath = makeSource(QStringLiteral("Demo.app"));
  app.displayName = QStringLiteral("Demo.app");
  app.x = 169;
  app.y = 166;
  project.items = {app, DMGItem::applicationsLink({450, 166})};
  return project;
}

std::optional<QString> BuilderTestBase::build(const DMGProject &project) {
  DMGBuilder builder([this](const QString &line) { mLog.append(line); },
                     [this](std::chrono::milliseconds time) { mTools.recordWait(time); });
  try {
    builder.build(project, QUrl::fromLocalFile(outputPath()));
  } catch (const BuildError &error) {
    return error.message();
  }
  return std::nullopt;
}
