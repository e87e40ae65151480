#pragma once

#include <QString>
#include <QUrl>

// Paths of file URLs. A folder's URL may end in a slash; neither function keeps it.
namespace FileUrl {

// The file-system path (the plain path of a URL of another scheme), without a trailing slash (the
// root stays "/").
QString path(const QUrl &url);

// The last component of that path: the file or folder name ("/" for the root).
QString lastComponent(const QUrl &url);

} // namespace FileUrl
