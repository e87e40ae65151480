// Writes the fuzz targets' seeds into <folder>/<target>/: images, volumes, streams and Finder
// files made by our own writers from a small folder tree, so every seed is a well-formed file
// the mutations start from.
#include "diskimage/alias/aliasrecord.h"
#include "diskimage/apfs/containerwriter.h"
#include "diskimage/dsstore/folderview.h"
#include "diskimage/dsstore/store.h"
#include "diskimage/encrypted/encrypteddevice.h"
#include "diskimage/hfsplus/volumewriter.h"
#include "diskimage/icns/icns.h"
#include "diskimage/io/bytesink.h"
#include "diskimage/udif/chunks/lzfse.h"
#include "diskimage/udif/chunks/lzvn.h"
#include "diskimage/udif/imagewriter.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

struct VectorSink : diskimage::ByteSink {
  Bytes bytes;
  void write(const void *data, size_t length) override {
    const auto *p = static_cast<const uint8_t *>(data);
    bytes.insert(bytes.end(), p, p + length);
  }
  uint64_t position() const override { return bytes.size(); }
};

void save(const fs::path &folder, const std::string &name, const Bytes &bytes) {
  fs::create_directories(folder);
  std::ofstream(folder / name, std::ios::binary)
      .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

void writeText(const fs::path &path, const std::string &text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A small tree like a staged image: an app folder, a link, a background, a text and an empty
// file.
diskimage::volume::SourceEntry stagedTree(const fs::path &stage) {
  writeText(stage / "Velmora.app" / "Contents" / "Info.plist", "<plist>app</plist>\n");
  std::string text;
  for (int i = 0; i < 3000; ++i)
    text += "line " + std::to_string(i) + " of the licence\n";
  writeText(stage / "LICENSE.txt", text);
  writeText(stage / ".background" / "background.png", std::string(5000, '\x7f'));
  writeText(stage / "Caf\xC3\xA9", "composed");
  writeText(stage / "Empty", "");
  fs::create_symlink("/Applications", stage / "Applications");
  return diskimage::volume::scanFolder(stage.string());
}

diskimage::MemoryDevice hfsVolume(diskimage::volume::SourceEntry root) {
  diskimage::hfsplus::VolumeOptions options;
  options.volumeName = "Velmora";
  options.size = 2u << 20;
  options.catalogClumpBlocks = 4;
  options.attributesClumpBlocks = 1;
  options.extentsClumpBlocks = 1;
  options.reserveBytes = 0;
  diskimage::MemoryDevice device(options.size);
  diskimage::hfsplus::writeVolume(root, options, device);
  return device;
}

// A small container: its metadata takes the first 1024 blocks of 4 KiB, the files follow.
diskimage::MemoryDevice apfsContainer(diskimage::volume::SourceEntry root) {
  diskimage::apfs::ContainerOptions options;
  options.volumeName = "Velmora";
  options.size = (4u << 20) + (256u << 10);
  options.reserveBytes = 0;
  diskimage::MemoryDevice device(options.size);
  diskimage::apfs::writeContainer(root, options, device);
  return device;
}

Bytes image(const diskimage::BlockDevice &volume, uint32_t chunkType, bool flat) {
  VectorSink sink;
  diskimage::udif::WriteOptions options;
  options.chunkType = chunkType;
  options.flat = flat;
  diskimage::udif::writeImage(volume, sink, options);
  return sink.bytes;
}

Bytes contents(const diskimage::BlockDevice &device) {
  Bytes bytes(device.size());
  device.readAt(0, bytes.data(), bytes.size());
  return bytes;
}

Bytes withSize(uint32_t size, bool rawLzvn, const Bytes &stream) {
  const uint32_t header = ((size - 1) << 1) | (rawLzvn ? 1 : 0);
  Bytes out(4);
  std::memcpy(out.data(), &header, 4);
  out.insert(out.end(), stream.begin(), stream.end());
  return out;
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: makeseeds <folder>\n");
    return 2;
  }
  const fs::path out = argv[1];
  const fs::path stage = out / "stage";
  fs::remove_all(stage);
  const diskimage::volume::SourceEntry tree = stagedTree(stage);
  const diskimage::MemoryDevice hfs = hfsVolume(tree);
  const diskimage::MemoryDevice apfs = apfsContainer(tree);
  fs::remove_all(stage);
  save(out / "hfsplus", "volume.hfs", contents(hfs));
  save(out / "apfs", "container.apfs", contents(apfs));

  const struct {
    const char *name;
    uint32_t chunkType;
    bool flat;
  } formats[] = {{"udzo.dmg", diskimage::udif::kChunkZlib, false},
                 {"ulfo.dmg", diskimage::udif::kChunkLzfse, false},
                 {"udro.dmg", diskimage::udif::kChunkRaw, false},
                 {"udrw.dmg", diskimage::udif::kChunkRaw, true}};
  for (const auto &format : formats)
    save(out / "udif", format.name, image(hfs, format.chunkType, format.flat));
  save(out / "udif", "apfs-udzo.dmg", image(apfs, diskimage::udif::kChunkZlib, false));

  const Bytes volumeBytes = contents(hfs);
  const Bytes text(volumeBytes.begin(), volumeBytes.begin() + 65536);
  Bytes lzfse;
  diskimage::lzfse::compress(text, lzfse);
  save(out / "lzfse", "volume-start.lzfse", withSize(uint32_t(text.size()), false, lzfse));
  std::vector<diskimage::lz::Sequence> parse;
  diskimage::lz::parse(text, parse);
  Bytes lzvn;
  diskimage::lzvn::encode(text, parse, lzvn);
  save(out / "lzfse", "volume-start.lzvn", withSize(uint32_t(text.size()), true, lzvn));

  diskimage::alias::Target target;
  target.volumeName = "Velmora";
  target.volumeCreated = 3'800'000'000u;
  target.mountPoint = "/Volumes/Velmora";
  target.fileName = "background.png";
  target.fileCnid = 21;
  target.fileCreated = 3'800'000'001u;
  target.parentName = ".background";
  target.parentCnid = 20;
  target.folderCnids = {20};
  target.volumePath = "/.background/background.png";
  const Bytes alias = diskimage::alias::write(target, diskimage::unicode::NameForm::decomposed);
  save(out / "alias", "background.alias", alias);

  diskimage::dsstore::FolderView view;
  view.frame = diskimage::dsstore::WindowFrame{200, 120, 640, 400};
  view.iconView = true;
  view.backgroundAlias = alias;
  view.positions = {{"Velmora.app", 160, 200}, {"Applications", 480, 200}, {"Caf\xC3\xA9", 9, 9}};
  save(out / "dsstore", "DS_Store",
       diskimage::dsstore::write(
           diskimage::dsstore::folderRecords(view, diskimage::unicode::NameForm::decomposed)));

  const Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 0};
  save(out / "icns", "icon.icns", diskimage::icns::write({{"ic07", png}, {"ic08", png}}));

  for (uint32_t bits : {128u, 256u}) {
    diskimage::MemoryDevice container(4 * diskimage::encrypted::kPayloadOffset);
    const std::string word = "seed";
    const diskimage::encrypted::SecretBytes passphrase(
        reinterpret_cast<const uint8_t *>(word.data()), word.size());
    auto image = diskimage::encrypted::EncryptedDevice::create(container, bits, passphrase, 1000);
    image->writeAt(0, text.data(), 4096);
    image->finish();
    Bytes header = contents(container);
    header.resize(diskimage::encrypted::kPayloadOffset);
    save(out / "encryptedheader", "aes" + std::to_string(bits) + ".header", header);
  }
  return 0;
}
