#include "applinks.h"

#include <QDesktopServices>

namespace {

QUrl onHost(const QString &path) {
  QUrl url;
  url.setScheme(QStringLiteral("https"));
  url.setHost(AppLinks::host());
  url.setPath(path);
  return url;
}

} // namespace

QString AppLinks::host() {
  return QStringLiteral(VELMORA_WEBSITE_HOST);
}

QUrl AppLinks::website() {
  static const QUrl url = onHost(QString());
  return url;
}

QUrl AppLinks::download() {
  static const QUrl url = onHost(QStringLiteral("/download"));
  return url;
}

QUrl AppLinks::appcast() {
  static const QUrl url = onHost(QStringLiteral("/appcast.json"));
  return url;
}

void AppLinks::openWebsite() {
  QDesktopServices::openUrl(website());
}
