#include "addfilespanel.h"

#include "state/appstate.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>

AddFilesPanel::AddFilesPanel(QWidget *parent) : QFileDialog(parent) {
  // Only Qt's own panel lets one selection hold files and folders.
  setOption(QFileDialog::DontUseNativeDialog);
  setFileMode(QFileDialog::ExistingFiles);
  setAcceptMode(QFileDialog::AcceptOpen);
  for (auto *view : findChildren<QAbstractItemView *>())
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // What was typed; choosing in the list puts other text into the field.
  if (QLineEdit *name = nameField())
    connect(name, &QLineEdit::textEdited, this, [this](const QString &text) { mTyped = text; });
}

QLineEdit *AddFilesPanel::nameField() const {
  return findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
}

QStringList AddFilesPanel::typedPaths() const {
  QLineEdit *name = nameField();
  if (!name || mTyped.isEmpty() || name->text() != mTyped)
    return {};
  // One name, or several in double quotes; each relative to the folder shown unless absolute.
  QStringList names;
  if (mTyped.contains(QLatin1Char('"'))) {
    const QStringList parts = mTyped.split(QLatin1Char('"'));
    for (int i = 1; i < parts.size(); i += 2)
      names.append(parts[i]);
  } else {
    names = {mTyped.trimmed()};
  }
  QStringList paths;
  for (const QString &typed : names)
    if (!typed.isEmpty())
      paths.append(QDir::cleanPath(directory().absoluteFilePath(typed)));
  return paths;
}

void AddFilesPanel::accept() {
  // What was typed wins over what the list selected while it completed the typing.
  const QStringList typed = typedPaths();
  const QStringList paths = typed.isEmpty() ? selectedFiles() : typed;
  bool allExist = !paths.isEmpty();
  for (const QString &path : paths)
    allExist = allExist && QFileInfo::exists(path);
  // Let the panel explain a name that is not there.
  if (!allExist)
    return QFileDialog::accept();
  // A typed folder is entered, as in a path field; one chosen in the list is taken.
  if (!typed.isEmpty() && paths.size() == 1 && QFileInfo(paths.front()).isDir()) {
    setDirectory(paths.front());
    nameField()->clear();
    return;
  }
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
