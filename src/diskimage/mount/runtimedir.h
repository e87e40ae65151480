#pragma once

#include <string>

// Where attached volumes live on a host without a disk arbitration service:
//   <runtime>/devices/diskN     one record per attached device (see deviceregistry.h)
//   <volumes>/Volumes/<name>    the mounted folders
//   <volumes>/.removing/        folders of detached volumes while they are deleted
// <runtime> is $XDG_RUNTIME_DIR/velmora, else /tmp/velmora-<uid>: small files only, since the
// runtime folder of a desktop session sits in RAM and is capped. <volumes> holds whole volumes,
// so it is on disk: $XDG_CACHE_HOME/velmora, else $HOME/.cache/velmora, else
// /var/tmp/velmora-<uid>. Both have mode 0700 and are refused when another user owns them.
namespace diskimage::mount {

// Each creates the folder when missing and throws diskimage::Error when it cannot be used.
std::string runtimeDir();
std::string devicesDir();
std::string volumesDir();
std::string removingDir();

} // namespace diskimage::mount
