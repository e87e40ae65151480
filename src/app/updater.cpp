#include "updater.h"

#include "app/applinks.h"
#include "app/updatefeed.h"
#include "l10n/l10n.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QSettings>

namespace {

constexpr int timeoutMs = 8000;

int showMessageBox(const UpdateAlert &alert) {
  QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(), alert.message);
  box.setInformativeText(alert.informativeText);
  box.setWindowModality(Qt::ApplicationModal);
  if (alert.buttons.isEmpty()) {
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return 0;
  }
  QList<QAbstractButton *> buttons;
  for (const QString &title : alert.buttons)
    buttons.append(box.addButton(title, buttons.isEmpty() ? QMessageBox::AcceptRole
                                                          : QMessageBox::RejectRole));
  box.setDefaultButton(qobject_cast<QPushButton *>(buttons.constFirst()));
  box.exec();
  return int(buttons.indexOf(box.clickedButton()));
}

// The body, unless no response came back at all (no connection, time-out): an HTTP error
// page is a body like any other.
std::optional<QByteArray> responseBody(QNetworkReply &reply) {
  const bool answered = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
  const auto error = reply.error();
  if (!answered || error == QNetworkReply::OperationCanceledError ||
      error == QNetworkReply::TimeoutError)
    return std::nullopt;
  return reply.readAll();
}

void handleBody(const std::optional<QByteArray> &body, bool userInitiated) {
  const QString current = Updater::currentVersion();
  const auto feed = UpdateFeed::read(body);
  if (!feed) {
    if (userInitiated)
      Updater::services().alert(
          {L10n::t("updates.check_fail_title"), L10n::t("updates.check_fail_body"), {}});
    return;
  }
  if (UpdateFeed::compareVersions(feed->version, current) > 0) {
    const UpdateAlert offer{L10n::t("updates.available").replace("%@", feed->version),
                            L10n::t("updates.available_body").replace("%@", current),
                            {L10n::t("updates.download"), L10n::t("updates.later")}};
    if (Updater::services().alert(offer) == 0)
      QDesktopServices::openUrl(UpdateFeed::downloadLink(feed->link, Updater::downloadURL()));
    return;
  }
  if (userInitiated)
    Updater::services().alert({L10n::t("updates.upto_date_title"),
                               L10n::t("updates.upto_date_body").replace("%@", current),
                               {}});
}

} // namespace

QString Updater::currentVersion() {
  return QStringLiteral(VELMORA_VERSION);
}

QUrl Updater::appcastURL() {
  static const QUrl url = AppLinks::appcast();
  return url;
}

QUrl Updater::downloadURL() {
  static const QUrl url = AppLinks::download();
  return url;
}

bool Updater::autoCheck() {
  return QSettings().value(autoCheckKey, true).toBool();
}

void Updater::setAutoCheck(bool on) {
  QSettings().setValue(autoCheckKey, on);
}

Updater::Services &Updater::services() {
  static Services instance{[]() -> QNetworkAccessManager & {
                             // Lives as long as the application object.
                             static auto *manager = new QNetworkAccessManager(qApp);
                             return *manager;
                           },
                           showMessageBox};
  return instance;
}

void Updater::check(bool userInitiated) {
  QNetworkRequest request(appcastURL());
  request.setTransferTimeout(timeoutMs);
  // Never from HTTPS to plain HTTP.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::NoLessSafeRedirectPolicy);
  QNetworkReply *reply = services().network().get(request);
  QObject::connect(reply, &QNetworkReply::finished, reply, [reply, userInitiated] {
    reply->deleteLater();
    handleBody(responseBody(*reply), userInitiated);
  });
}
