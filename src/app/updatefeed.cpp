#include "updatefeed.h"

#include <QJsonDocument>
#include <QJsonObject>

std::optional<UpdateFeed::Entry> UpdateFeed::read(const std::optional<QByteArray> &body) {
  if (!body)
    return std::nullopt;
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(*body, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject())
    return std::nullopt;
  const QJsonObject feed = document.object();
  const QJsonValue version = feed.value(QLatin1String("version"));
  if (!version.isString())
    return std::nullopt;
  Entry entry{version.toString(), std::nullopt};
  const QJsonValue link = feed.value(QLatin1String("url"));
  if (link.isString())
    entry.link = link.toString();
  return entry;
}

namespace {

bool isDigit(QChar c) {
  return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The digit run of text from index on, without its leading zeros; index moves past it.
QStringView digitRun(const QString &text, qsizetype &index) {
  const qsizetype start = index;
  while (index < text.size() && isDigit(text[index]))
    ++index;
  qsizetype first = start;
  while (first < index - 1 && text[first] == QLatin1Char('0'))
    ++first;
  return QStringView(text).mid(first, index - first);
}

} // namespace

int UpdateFeed::compareVersions(const QString &a, const QString &b) {
  qsizetype i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (isDigit(a[i]) && isDigit(b[j])) {
      const QStringView x = digitRun(a, i);
      const QStringView y = digitRun(b, j);
      if (x.size() != y.size())
        return x.size() < y.size() ? -1 : 1;
      if (const int order = x.compare(y); order != 0)
        return order < 0 ? -1 : 1;
      continue;
    }
    if (a[i] != b[j])
      return a[i] < b[j] ? -1 : 1;
    ++i;
    ++j;
  }
  if (i < a.size())
    return 1;
  return j < b.size() ? -1 : 0;
}

QUrl UpdateFeed::downloadLink(const std::optional<QString> &link, const QUrl &fallback) {
  if (!link)
    return fallback;
  const QUrl url(*link, QUrl::StrictMode);
  const bool safe = url.isValid() && url.scheme() == QLatin1String("https") &&
                    !url.host().isEmpty() && url.userInfo().isEmpty();
  return safe ? url : fallback;
}

QString UpdateFeed::shownVersion(const QString &version) {
  QString shown = version;
  if (shown.size() > maxShownVersionLength) {
    qsizetype keep = maxShownVersionLength - 1;
    if (shown[keep - 1].isHighSurrogate())
      --keep;
    shown = shown.left(keep) + QChar(0x2026);
  }
  for (QChar &c : shown) {
    if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
      c = u' ';
  }
  return shown;
}
