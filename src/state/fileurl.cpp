#include "state/fileurl.h"

QString FileUrl::path(const QUrl &url) {
  QString path = url.isLocalFile() ? url.toLocalFile() : url.path();
  while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
    path.chop(1);
  return path;
}

QString FileUrl::lastComponent(const QUrl &url) {
  const QString full = path(url);
  const qsizetype slash = full.lastIndexOf(QLatin1Char('/'));
  if (slash < 0 || full.size() == 1)
    return full;
  return full.mid(slash + 1);
}
