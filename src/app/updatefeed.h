#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

// Reading the update feed: a JSON object with a "version" string and an optional "url" string.
namespace UpdateFeed {

struct Entry {
  QString version;
  // The "url" text when it is a string.
  std::optional<QString> link;
};

// The feed in body, or none when there is no body, it is no JSON object, or its "version"
// is missing or not a string.
std::optional<Entry> read(const std::optional<QByteArray> &body);

// Compares like a numeric string comparison: runs of decimal digits by their value, every
// other character by its code. Negative, zero or positive as a sorts before, with or after b.
int compareVersions(const QString &a, const QString &b);

// The feed's version as an alert shows it: control and format characters as spaces, and cut
// to maxShownVersionLength characters, ending in "…" when it was longer.
constexpr qsizetype maxShownVersionLength = 32;
QString shownVersion(const QString &version);

// What "Download" opens: the feed's link when it is a well-formed HTTPS address with a host
// and no user name, otherwise fallback. Another scheme could start any program on the desktop.
QUrl downloadLink(const std::optional<QString> &link, const QUrl &fallback);

} // namespace UpdateFeed
