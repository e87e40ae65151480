#include "volumenames.h"

#include "diskimage/apfs/names.h"
#include "diskimage/hfsplus/names.h"
#include "diskimage/io/error.h"

bool VolumeNames::same(FilesystemKind filesystem, const QString &a, const QString &b) {
  if (a == b)
    return true;
  const std::string first = a.toStdString();
  const std::string second = b.toStdString();
  try {
    if (filesystem == FilesystemKind::apfs)
      return diskimage::apfs::foldedName(first) == diskimage::apfs::foldedName(second);
    return diskimage::hfsplus::compareNames(diskimage::hfsplus::catalogName(first),
                                            diskimage::hfsplus::catalogName(second)) == 0;
  } catch (const diskimage::Error &) {
    return false; // a name the file system cannot hold is refused on its own
  }
}
