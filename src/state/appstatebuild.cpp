#include "state/appstate.h"

#include "builder/builderror.h"
#include "builder/dmgbuilder.h"
#include "state/platformui.h"
#include "state/suggestedfilename.h"

#include <exception>
#include <system_error>

namespace {

void runDMGBuilder(const DMGProject &project, const QUrl &outputURL,
                   const AppState::LogFunction &log) {
  DMGBuilder builder(log);
  builder.build(project, outputURL);
}

} // namespace

AppState::~AppState() {
  if (mBuildThread.joinable())
    mBuildThread.join();
}

void AppState::build() {
  // One build at a time: the command is disabled while one runs, and refuses if called anyway.
  if (mIsBuilding)
    return;
  FilePanelOptions options;
  options.nameFilters = {QStringLiteral("Disk image (*.dmg)")};
  options.defaultSuffix = QStringLiteral("dmg");
  options.suggestedName = suggestedFileName(mProject.volumeName, QStringLiteral("dmg"));
  const auto path = mUi.chooseFileToSave(options);
  if (!path)
    return;
  // The previous build has reported its result, so its thread is at its end.
  if (mBuildThread.joinable())
    mBuildThread.join();

  const auto outputURL = QUrl::fromLocalFile(*path);
  write(Field::isBuilding, mIsBuilding, true);
  write(Field::buildLog, mBuildLog, QString());
  write(Field::buildError, mBuildError, std::optional<QString>());
  write(Field::lastOutputURL, mLastOutputURL, std::optional<QUrl>());
  editProject([](DMGProject &p) { p.migrateLegacyIconCoordinatesIfNeeded(); });

  // Lines and the result are queued to this object's thread in the order they happen, so the
  // result is handled after every earlier line; the build thread never waits for them.
  const auto runner = mRunBuild ? mRunBuild : BuildRunner(runDMGBuilder);
  auto run = [this, runner, project = mProject, outputURL] {
    const LogFunction log = [this](const QString &text) {
      QMetaObject::invokeMethod(
          this, [this, text] { appendBuildLog(text); }, Qt::QueuedConnection);
    };
    std::optional<QString> error;
    try {
      runner(project, outputURL, log);
    } catch (const BuildError &e) {
      error = e.message();
    } catch (const std::exception &e) {
      error = QString::fromUtf8(e.what());
    } catch (...) {
      error = QStringLiteral("The build stopped with an unknown error.");
    }
    QMetaObject::invokeMethod(
        this, [this, outputURL, error] { finishBuild(outputURL, error); }, Qt::QueuedConnection);
  };
  try {
    mBuildThread = std::thread(std::move(run));
  } catch (const std::system_error &e) {
    finishBuild(outputURL, QString::fromUtf8(e.what()));
  }
}

void AppState::appendBuildLog(const QString &text) {
  mBuildLog += text;
  mBuildLog += QLatin1Char('\n');
  emit changed(Field::buildLog);
}

void AppState::finishBuild(const QUrl &outputURL, const std::optional<QString> &error) {
  write(Field::isBuilding, mIsBuilding, false);
  if (!error) {
    write(Field::lastOutputURL, mLastOutputURL, std::optional<QUrl>(outputURL));
    return;
  }
  write(Field::buildError, mBuildError, error);
  // A blank line sets the error off from the lines before it; a log without any starts with it.
  appendBuildLog((mBuildLog.isEmpty() ? QString() : QStringLiteral("\n")) + QStringLiteral("❌ ") +
                 *error);
}

void AppState::revealLastOutput() {
  if (mLastOutputURL)
    mUi.revealFile(mLastOutputURL->toLocalFile());
}
