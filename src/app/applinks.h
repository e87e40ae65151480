#pragma once

#include <QString>
#include <QUrl>

// The addresses on the maker's web site, all HTTPS on the host fixed when the application is
// built: the site's root, its download page and the update feed.
namespace AppLinks {

QString host();
QUrl website();
QUrl download();
QUrl appcast();

// Shows the web site's root in the user's browser; whether that worked is not looked at.
void openWebsite();

} // namespace AppLinks
