#include "diskimage/alias/aliasrecord.h"

#include "diskimage/alias/format.h"
#include "diskimage/binary/unicode.h"

#include <algorithm>
#include <map>

namespace Alias {
namespace {

void pascal(Binary::Writer &w, const std::string &utf8, int field) {
  std::string text = Unicode::macRomanFromUtf8(utf8);
  text.resize(std::min<std::size_t>(text.size(), std::size_t(field - 1)));
  w.u8(std::uint8_t(text.size()));
  w.bytes(text.data(), text.size());
  w.zeros(std::size_t(field - 1) - text.size());
}

void tag(Binary::Writer &w, std::uint16_t id, const Binary::Bytes &value) {
  w.u16(id);
  w.u16(std::uint16_t(value.size()));
  w.bytes(value);
  if (value.size() % 2)
    w.u8(0);
}

Binary::Bytes textBytes(const std::string &text) {
  return Binary::Bytes(text.begin(), text.end());
}

Binary::Bytes unicodeBytes(const std::string &utf8) {
  const std::u16string text = Unicode::utf16FromUtf8(utf8);
  Binary::Writer w;
  w.u16(std::uint16_t(text.size()));
  for (char16_t c : text)
    w.u16(c);
  return w.take();
}

std::string unicodeText(const Binary::Bytes &value) {
  Binary::Reader in(value, "alias Unicode name");
  const std::uint16_t count = in.u16();
  std::u16string text;
  for (std::uint16_t k = 0; k < count; ++k)
    text.push_back(char16_t(in.u16()));
  return Unicode::utf8FromUtf16(text);
}

} // namespace

Binary::Bytes write(const Target &t) {
  Binary::Writer w;
  w.u32(0); // application code
  w.u16(0); // record size, patched below
  w.u16(Format::kVersion);
  w.u16(t.isFolder ? 1 : 0);
  pascal(w, t.volumeName, Format::kVolumeNameField);
  w.u32(t.volumeCreated);
  w.bytes(Format::kFileSystemHfsPlus, 2);
  w.u16(Format::kDiskTypeEjectable);
  w.u32(t.parentCnid);
  pascal(w, t.fileName, Format::kFileNameField);
  w.u32(t.fileCnid);
  w.u32(t.fileCreated);
  w.u32(0);      // file type
  w.u32(0);      // creator
  w.u16(0xFFFF); // levels from the alias to the root: unknown
  w.u16(0xFFFF); // levels from the root to the target: unknown
  w.u32(0);      // volume attributes
  w.u16(0);      // file system id
  w.zeros(10);

  tag(w, Format::kParentName, textBytes(Unicode::macRomanFromUtf8(t.parentName)));
  Binary::Writer cnids;
  for (std::uint32_t cnid : t.folderCnids)
    cnids.u32(cnid);
  tag(w, Format::kCnidPath, cnids.data());
  std::string carbon = t.volumeName;
  for (std::size_t start = 1; start <= t.volumePath.size();) {
    const std::size_t slash = std::min(t.volumePath.find('/', start), t.volumePath.size());
    carbon += ':' + t.volumePath.substr(start, slash - start);
    start = slash + 1;
  }
  tag(w, Format::kCarbonPath, textBytes(Unicode::macRomanFromUtf8(carbon)));
  tag(w, Format::kUnicodeName, unicodeBytes(t.fileName));
  tag(w, Format::kUnicodeVolume, unicodeBytes(t.volumeName));
  tag(w, Format::kPosixPath, textBytes(t.volumePath));
  tag(w, Format::kMountPoint, textBytes(t.mountPoint));
  w.u16(Format::kEnd);
  w.u16(0);
  w.patchU16(4, std::uint16_t(w.size()));
  return w.take();
}

Target read(const Binary::Bytes &record) {
  Binary::Reader in(record, "alias record");
  Target t;
  in.skip(4);
  if (in.u16() != record.size())
    in.fail("record size does not match its length");
  if (in.u16() != Format::kVersion)
    in.fail("not a version 2 alias");
  t.isFolder = in.u16() == 1;
  in.skip(Format::kVolumeNameField);
  t.volumeCreated = in.u32();
  if (in.fourCC().substr(0, 2) != Format::kFileSystemHfsPlus)
    in.fail("not an HFS+ alias");
  in.seek(46);
  t.parentCnid = in.u32();
  in.skip(Format::kFileNameField);
  t.fileCnid = in.u32();
  t.fileCreated = in.u32();
  in.seek(Format::kFixedSize);
  std::map<std::uint16_t, Binary::Bytes> tags;
  for (;;) {
    const std::uint16_t id = in.u16();
    const std::uint16_t length = in.u16();
    if (id == Format::kEnd)
      break;
    tags[id] = in.bytes(length);
    if (length % 2)
      in.skip(1);
  }
  const auto text = [&](std::uint16_t id) {
    const Binary::Bytes &v = tags[id];
    return std::string(v.begin(), v.end());
  };
  t.parentName = text(Format::kParentName);
  Binary::Reader cnids(tags[Format::kCnidPath], "alias CNID path");
  while (cnids.remaining() >= 4)
    t.folderCnids.push_back(cnids.u32());
  t.fileName = unicodeText(tags[Format::kUnicodeName]);
  t.volumeName = unicodeText(tags[Format::kUnicodeVolume]);
  t.volumePath = text(Format::kPosixPath);
  t.mountPoint = text(Format::kMountPoint);
  return t;
}

} // namespace Alias
