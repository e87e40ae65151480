#pragma once

#include <QString>

#include <functional>
#include <optional>

// Keeps the user's Finder sidebar favourites as they were while the Finder is scripted:
// the favourites file is copied aside first and put back afterwards in one atomic step.
namespace FinderSidebarGuard {

using LogFunction = std::function<void(const QString &)>;

// Backs up the favourites file, runs body, restores the file (also when body throws) and
// passes on body's error. Logs through log when one is given.
void preserveDuring(const LogFunction &log, const std::function<void()> &body);

// The user's favourites file.
QString favoritesPath();

} // namespace FinderSidebarGuard
