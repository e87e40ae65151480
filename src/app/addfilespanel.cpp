#include "addfilespanel.h"

#include "state/appstate.h"

#include <QAbstractItemView>
#include <QFileInfo>

AddFilesPanel::AddFilesPanel(QWidget *parent) : QFileDialog(parent) {
  // Only Qt's own panel lets one selection hold files and folders.
  setOption(QFileDialog::DontUseNativeDialog);
  setFileMode(QFileDialog::ExistingFiles);
  setAcceptMode(QFileDialog::AcceptOpen);
  for (auto *view : findChildren<QAbstractItemView *>())
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
}

void AddFilesPanel::accept() {
  const QStringList paths = selectedFiles();
  bool allExist = !paths.isEmpty();
  for (const QString &path : paths)
    allExist = allExist && QFileInfo::exists(path);
  // Let the panel explain a name that is not there.
  if (!allExist)
    return QFileDialog::accept();
  mChosen.clear();
  for (const QString &path : paths)
    mChosen.push_back(QUrl::fromLocalFile(path));
  QDialog::accept();
}

void addFilesViaPanel(AppState &state, QWidget *window) {
  AddFilesPanel panel(window);
  if (panel.exec() != QDialog::Accepted)
    return;
  state.addFiles(panel.chosen());
}
