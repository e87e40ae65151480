#pragma once

#include <QString>
#include <QStringList>

// What builds left behind: the folders in the temporary folder and the devices in the volume
// registry (the tool stand-ins' attached images).
namespace Leftovers {

// The build folders ("velmora-build-…", and "velmora-removing-…" while they are deleted) in
// `temp`, once the deletions that builds started in the background have finished (waiting at
// most a minute for them).
QStringList buildFolders(const QString &temp);

// The devices the registry holds, in any state, with their image paths.
QStringList devices();

} // namespace Leftovers
