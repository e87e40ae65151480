#include "state/appstate.h"

#include "model/projectfile.h"
#include "render/builtinarrowlibrary.h"
#include "state/platformui.h"
#include "state/suggestedfilename.h"

namespace {

FilePanelOptions projectPanel() {
  FilePanelOptions options;
  options.nameFilters = {QStringLiteral("Velmora project (*.%1)").arg(AppState::ext)};
  options.defaultSuffix = AppState::ext;
  return options;
}

} // namespace

void AppState::showAlert(const QString &informativeText) {
  mUi.showWarning(QStringLiteral("Velmora"), informativeText);
}

void AppState::newProject() {
  setProject(DMGProject::starter(BuiltInArrowLibrary::defaultArrowPath()));
  setSelection(std::nullopt);
  setOverlaySelection(std::nullopt);
  setTextSelection(std::nullopt);
  setDocumentURL(std::nullopt);
  setDirty(false);
  write(Field::buildLog, mBuildLog, QString());
  write(Field::lastOutputURL, mLastOutputURL, std::optional<QUrl>());
}

void AppState::open() {
  const auto path = mUi.chooseFileToOpen(projectPanel());
  if (!path)
    return;
  openProject(QUrl::fromLocalFile(*path));
}

void AppState::openProject(const QUrl &url) {
  ProjectFileError error;
  const auto decoded = ProjectFile::read(url.toLocalFile(), &error);
  if (!decoded) {
    showAlert(QStringLiteral("Could not open project:\n") + error.description());
    return;
  }
  setProject(*decoded);
  editProject([](DMGProject &p) { p.migrateLegacyIconCoordinatesIfNeeded(); });
  setDocumentURL(url);
  setSelection(std::nullopt);
  setOverlaySelection(std::nullopt);
  setTextSelection(std::nullopt);
  setDirty(false);
}

void AppState::save() {
  if (!mDocumentURL) {
    saveAs();
    return;
  }
  if (writeProjectFile(*mDocumentURL))
    setDirty(false);
}

void AppState::saveAs() {
  auto options = projectPanel();
  options.suggestedName = suggestedFileName(mProject.volumeName, ext);
  const auto path = mUi.chooseFileToSave(options);
  if (!path)
    return;
  const auto url = QUrl::fromLocalFile(*path);
  // Only a file that was written becomes the document file.
  if (!writeProjectFile(url))
    return;
  setDocumentURL(url);
  setDirty(false);
}

bool AppState::writeProjectFile(const QUrl &url) {
  // Replaces the file atomically: a failed write leaves it as it was.
  ProjectFileError error;
  if (ProjectFile::write(mProject, url.toLocalFile(), &error))
    return true;
  showAlert(QStringLiteral("Could not save project:\n") + error.description());
  return false;
}
