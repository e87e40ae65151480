#include "app/widgetplatformui.h"

#include "render/fontfaces.h"
#include "state/fontpanelcoordinator.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QUrl>

#include <vector>

namespace {

// The message as the first row of the dialog's own layout, above the folder and the list: a
// window title alone is not seen without a window manager.
void showMessageInside(QFileDialog &dialog, const QString &message) {
  auto *grid = qobject_cast<QGridLayout *>(dialog.layout());
  if (!grid || message.isEmpty())
    return; // a native dialog shows it itself
  struct Placed {
    QLayoutItem *item;
    int row, column, rowSpan, columnSpan;
  };
  std::vector<Placed> placed;
  while (grid->count() > 0) {
    Placed p{};
    grid->getItemPosition(0, &p.row, &p.column, &p.rowSpan, &p.columnSpan);
    p.item = grid->takeAt(0);
    placed.push_back(p);
  }
  auto *label = new QLabel(message);
  label->setObjectName(QStringLiteral("panelMessage"));
  label->setWordWrap(true);
  grid->addWidget(label, 0, 0, 1, -1);
  for (const Placed &p : placed)
    grid->addItem(p.item, p.row + 1, p.column, p.rowSpan, p.columnSpan);
}

std::optional<QString> runFileDialog(QWidget *window, const FilePanelOptions &options,
                                     QFileDialog::AcceptMode mode) {
  QFileDialog dialog(window, options.message);
  dialog.setAcceptMode(mode);
  dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                     : QFileDialog::AnyFile);
  dialog.setNameFilters(options.nameFilters);
  dialog.setDefaultSuffix(options.defaultSuffix);
  showMessageInside(dialog, options.message);
  if (!options.suggestedName.isEmpty())
    dialog.selectFile(options.suggestedName);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
    return std::nullopt;
  return dialog.selectedFiles().constFirst();
}

} // namespace

WidgetPlatformUi::~WidgetPlatformUi() {
  delete mFontDialog;
}

std::optional<QString> WidgetPlatformUi::chooseFileToOpen(const FilePanelOptions &options) {
  return runFileDialog(mWindow, options, QFileDialog::AcceptOpen);
}

std::optional<QString> WidgetPlatformUi::chooseFileToSave(const FilePanelOptions &options) {
  return runFileDialog(mWindow, options, QFileDialog::AcceptSave);
}

void WidgetPlatformUi::showWarning(const QString &message, const QString &informativeText) {
  QMessageBox box(QMessageBox::Warning, message, message, QMessageBox::Ok);
  box.setInformativeText(informativeText);
  box.exec();
}

bool WidgetPlatformUi::confirm(const QString &message, const QString &informativeText,
                               const QString &confirmButton, const QString &cancelButton) {
  QMessageBox box(QMessageBox::Information, message, message);
  box.setInformativeText(informativeText);
  auto *confirmed = box.addButton(confirmButton, QMessageBox::AcceptRole);
  box.addButton(cancelButton, QMessageBox::RejectRole);
  box.setDefaultButton(confirmed);
  box.exec();
  return box.clickedButton() == confirmed;
}

void WidgetPlatformUi::showFontPanel(const QFont &font) {
  if (!mFontDialog) {
    mFontDialog = new QFontDialog(mWindow);
    mFontDialog->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
    QObject::connect(mFontDialog, &QFontDialog::currentFontChanged, [this](const QFont &picked) {
      if (!mPresettingFont)
        FontPanelCoordinator::shared().changeFont(picked);
    });
  }
  // Presetting the font makes the dialog report a change: that is not the user's choice, so
  // it reaches no one. Without a style name the dialog would take the family's first style,
  // which may well be an oblique or condensed one.
  mPresettingFont = true;
  mFontDialog->setCurrentFont(FontFaces::styled(font));
  mFontDialog->show();
  mFontDialog->raise();
  mFontDialog->activateWindow();
  mPresettingFont = false;
}

void WidgetPlatformUi::revealFile(const QString &path) {
  // The freedesktop file manager interface selects the file; without it, open its folder.
  // Commas separate the array's elements, so they stay percent-encoded in the URL.
  const auto uri = QString::fromLatin1(QUrl::fromLocalFile(path).toEncoded())
                       .replace(QLatin1Char(','), QStringLiteral("%2C"));
  QProcess dbus;
  dbus.start(QStringLiteral("dbus-send"),
             {QStringLiteral("--session"), QStringLiteral("--print-reply"),
              QStringLiteral("--dest=org.freedesktop.FileManager1"),
              QStringLiteral("/org/freedesktop/FileManager1"),
              QStringLiteral("org.freedesktop.FileManager1.ShowItems"),
              QStringLiteral("array:string:") + uri, QStringLiteral("string:")});
  if (dbus.waitForFinished(2000) && dbus.exitStatus() == QProcess::NormalExit &&
      dbus.exitCode() == 0)
    return;
  dbus.kill();
  QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}
