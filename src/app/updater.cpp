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
#include <QTimer>

namespace {

// A feed is a few hundred bytes; a larger body is no feed and is not read on.
constexpr qint64 maxBodyBytes = 64 * 1024;

// The body, unless no response came back at all (no connection, time-out): an HTTP error
// page is a body like any other.
std::optional<QByteArray> responseBody(QNetworkReply &reply) {
  const bool answered = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
  const auto error = reply.error();
  if (!answered || error == QNetworkReply::OperationCanceledError ||
      error == QNetworkReply::TimeoutError)
    return std::nullopt;
  QByteArray body = reply.read(maxBodyBytes + 1);
  if (body.size() > maxBodyBytes)
    return std::nullopt;
  return body;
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
    const UpdateAlert offer{
        L10n::t("updates.available").replace("%@", UpdateFeed::shownVersion(feed->version)),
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

int Updater::showAlert(const UpdateAlert &alert) {
  QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(), alert.message);
  // The feed's text is shown as it is, never as markup.
  box.setTextFormat(Qt::PlainText);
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

Updater::Services &Updater::services() {
  static Services instance{[]() -> QNetworkAccessManager & {
                             // Lives as long as the application object.
                             static auto *manager = new QNetworkAccessManager(qApp);
                             return *manager;
                           },
                           showAlert};
  return instance;
}

void Updater::check(bool userInitiated) {
  const std::chrono::milliseconds timeLimit = services().timeLimit;
  QNetworkRequest request(appcastURL());
  request.setTransferTimeout(int(timeLimit.count()));
  // Never from HTTPS to plain HTTP.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::NoLessSafeRedirectPolicy);
  QNetworkReply *reply = services().network().get(request);
  // Nothing beyond the limit is buffered: the reply stops reading there and is dropped.
  reply->setReadBufferSize(maxBodyBytes + 1);
  // The reply is dropped on the next turn, once it announces or holds more than that.
  auto dropWhenTooLarge = [reply] {
    const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    if (announced > maxBodyBytes || reply->bytesAvailable() > maxBodyBytes)
      QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
  };
  QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, dropWhenTooLarge);
  QObject::connect(reply, &QNetworkReply::readyRead, reply, dropWhenTooLarge);
  QTimer::singleShot(timeLimit, reply, [reply] { reply->abort(); });
  QObject::connect(reply, &QNetworkReply::finished, reply, [reply, userInitiated] {
    reply->deleteLater();
    handleBody(responseBody(*reply), userInitiated);
  });
}
