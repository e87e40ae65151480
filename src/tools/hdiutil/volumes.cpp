#include "volumes.h"

#include "diskimage/apfs/containerreader.h"
#include "diskimage/apfs/containerwriter.h"
#include "diskimage/hfsplus/volumereader.h"

namespace hdiutil {

FileSystem fileSystemAt(const diskimage::BlockDevice &image, uint64_t offset) {
  return diskimage::apfs::ContainerReader::isContainer(image, offset) ? FileSystem::apfs
                                                                      : FileSystem::hfsPlus;
}

std::unique_ptr<diskimage::volume::VolumeContents> openVolume(const diskimage::BlockDevice &image,
                                                              uint64_t offset) {
  if (fileSystemAt(image, offset) == FileSystem::apfs)
    return std::make_unique<diskimage::apfs::ContainerReader>(image, offset);
  return std::make_unique<diskimage::hfsplus::VolumeReader>(image, offset);
}

uint32_t writeVolume(FileSystem fs, diskimage::volume::SourceEntry &root,
                     const diskimage::hfsplus::VolumeOptions &options,
                     diskimage::BlockDevice &device) {
  if (fs == FileSystem::hfsPlus)
    return diskimage::hfsplus::writeVolume(root, options, device);
  diskimage::apfs::ContainerOptions apfs;
  apfs.volumeName = options.volumeName;
  apfs.size = options.size;
  apfs.createDate = options.createDate;
  apfs.nextCnid = options.nextCnid;
  apfs.reserveBytes = options.reserveBytes;
  return diskimage::apfs::writeContainer(root, apfs, device);
}

const char *contentHint(FileSystem fs) {
  return fs == FileSystem::apfs ? "41504653-0000-11AA-AA11-00306543ECAC" : "Apple_HFS";
}

diskimage::unicode::NameForm nameForm(FileSystem fs) {
  return fs == FileSystem::apfs ? diskimage::unicode::NameForm::asCreated
                                : diskimage::unicode::NameForm::decomposed;
}

} // namespace hdiutil
