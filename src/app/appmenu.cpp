#include "appmenu.h"

#include "app/settingstab.h"
#include "app/updater.h"
#include "l10n/l10n.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>

namespace {

QPointer<QMessageBox> gAboutPanel;
std::function<void()> gSettingsOpener;

} // namespace

void AppMenu::showAbout() {
  if (!gAboutPanel) {
    gAboutPanel = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("About Velmora"),
                                  QStringLiteral("Velmora"), QMessageBox::Ok);
    gAboutPanel->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(gAboutPanel, &QDialog::finished, gAboutPanel, &QObject::deleteLater);
    gAboutPanel->setWindowModality(Qt::NonModal);
    gAboutPanel->setInformativeText(
        L10n::t("about.version").replace("%@", Updater::currentVersion()) + QStringLiteral("\n\n") +
        L10n::t("about.copyright"));
    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull())
      gAboutPanel->setIconPixmap(icon.pixmap(64, 64));
  }
  gAboutPanel->show();
  gAboutPanel->raise();
  gAboutPanel->activateWindow();
}

QMessageBox *AppMenu::aboutPanel() {
  return gAboutPanel;
}

void AppMenu::openSettings(int tab) {
  SettingsTab::shared().setValue(tab);
  if (gSettingsOpener)
    gSettingsOpener();
}

void AppMenu::setSettingsOpener(std::function<void()> opener) {
  gSettingsOpener = std::move(opener);
}
