#pragma once

#include <QString>

// Where the macOS command-line tools the builder names run from on this host.
//
// The builder names every tool by its macOS path ("/usr/bin/hdiutil", "/bin/sync", …). On
// macOS that path is used as it stands. Elsewhere the macOS-only tools are the stand-ins
// installed beside the application in "macos-tools/", while du and sync are the host's own.
namespace HostTools {

// The executable to launch for a tool named by its macOS path. Paths that name none of
// the builder's tools are returned unchanged.
QString executable(const QString &toolPath);

// The folder under which attached images are mounted, ending in "/Volumes/": "/Volumes/"
// on macOS, elsewhere "<cache>/Volumes/" with cache "$XDG_CACHE_HOME/velmora", else
// "$HOME/.cache/velmora", else "/var/tmp/velmora-<uid>" (the hdiutil stand-in mounts there).
QString volumesFolder();

// Runs every builder tool, du and sync included, from "<folder>/<file name>" instead; an
// empty folder restores the host's mapping. For tests that script the tools.
void setToolFolder(const QString &folder);

} // namespace HostTools
