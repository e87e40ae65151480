#pragma once

#include <string>

// Where attached volumes live on a host without a disk arbitration service:
//   <runtime>/Volumes/<name>    the mounted folders
//   <runtime>/devices/diskN     one record per attached device (see deviceregistry.h)
// <runtime> is $XDG_RUNTIME_DIR/velmora, else /tmp/velmora-<uid>; mode 0700, and refused when
// another user owns it.
namespace diskimage::mount {

// Each creates the folder when missing and throws diskimage::Error when it cannot be used.
std::string runtimeDir();
std::string volumesDir();
std::string devicesDir();

} // namespace diskimage::mount
