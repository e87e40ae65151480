#include "diskimage/alias/aliasrecord.h"

#include "diskimage/alias/format.h"
#include "diskimage/binary/unicode.h"

#include <algorithm>
#include <map>

namespace diskimage::alias {
namespace {

void pascal(binary::Writer &w, const std::string &utf8, int field) {
  std::string text = unicode::macRomanFromUtf8(utf8);
  text.resize(std::min<std::size_t>(text.size(), std::size_t(field - 1)));
  w.u8(std::uint8_t(text.size()));
  w.bytes(text.data(), text.size());
  w.zeros(std::size_t(field - 1) - text.size());
}

void tag(binary::Writer &w, std::uint16_t id, const binary::Bytes &value) {
  w.u16(id);
  w.u16(std::uint16_t(value.size()));
  w.bytes(value);
  if (value.size() % 2)
    w.u8(0);
}

binary::Bytes textBytes(const std::string &text) {
  return binary::Bytes(text.begin(), text.end());
}

// A Finder name as the volume stores it. (finderName() takes the POSIX form, in which the
// Finder's "/" is a ":".)
binary::Bytes unicodeBytes(std::string name, unicode::NameForm form) {
  std::replace(name.begin(), name.end(), '/', ':');
  const std::u16string text = unicode::finderName(name, form);
  binary::Writer w;
  w.u16(std::uint16_t(text.size()));
  for (char16_t c : text)
    w.u16(c);
  return w.take();
}

binary::Bytes highResolutionDate(std::uint32_t seconds) {
  binary::Writer w;
  w.u64(std::uint64_t(seconds) << 16);
  return w.take();
}

std::string unicodeText(const binary::Bytes &value) {
  binary::Reader in(value, "alias Unicode name");
  const std::uint16_t count = in.u16();
  std::u16string text;
  for (std::uint16_t k = 0; k < count; ++k)
    text.push_back(char16_t(in.u16()));
  return unicode::utf8FromUtf16(text);
}

} // namespace

binary::Bytes write(const Target &t, unicode::NameForm names) {
  binary::Writer w;
  w.u32(0); // application code
  w.u16(0); // record size, patched below
  w.u16(format::kVersion);
  w.u16(t.isFolder ? 1 : 0);
  pascal(w, t.volumeName, format::kVolumeNameField);
  w.u32(t.volumeCreated);
  w.bytes(format::kFileSystemHfsPlus, 2);
  w.u16(format::kDiskTypeEjectable);
  w.u32(t.parentCnid);
  pascal(w, t.fileName, format::kFileNameField);
  w.u32(t.fileCnid);
  w.u32(t.fileCreated);
  w.u32(0);      // file type
  w.u32(0);      // creator
  w.u16(0xFFFF); // levels from the alias to the root: unknown
  w.u16(0xFFFF); // levels from the root to the target: unknown
  w.u32(0);      // volume attributes
  w.u16(0);      // file system id
  w.zeros(10);

  // The Finder's order: parent name, the two dates, then the paths and names.
  tag(w, format::kParentName, textBytes(unicode::macRomanFromUtf8(t.parentName)));
  tag(w, format::kVolumeCreated, highResolutionDate(t.volumeCreated));
  tag(w, format::kFileCreated, highResolutionDate(t.fileCreated));
  binary::Writer cnids;
  for (std::uint32_t cnid : t.folderCnids)
    cnids.u32(cnid);
  tag(w, format::kCnidPath, cnids.data());
  std::string carbon = t.volumeName;
  for (std::size_t start = 1; start <= t.volumePath.size();) {
    const std::size_t slash = std::min(t.volumePath.find('/', start), t.volumePath.size());
    carbon += ':' + t.volumePath.substr(start, slash - start);
    start = slash + 1;
  }
  tag(w, format::kCarbonPath, textBytes(unicode::macRomanFromUtf8(carbon)));
  tag(w, format::kUnicodeName, unicodeBytes(t.fileName, names));
  tag(w, format::kUnicodeVolume, unicodeBytes(t.volumeName, names));
  tag(w, format::kPosixPath, textBytes(t.volumePath));
  tag(w, format::kMountPoint, textBytes(t.mountPoint));
  w.u16(format::kEnd);
  w.u16(0);
  w.patchU16(4, std::uint16_t(w.size()));
  return w.take();
}

Target read(const binary::Bytes &record) {
  binary::Reader in(record, "alias record");
  Target t;
  in.skip(4);
  if (in.u16() != record.size())
    in.fail("record size does not match its length");
  if (in.u16() != format::kVersion)
    in.fail("not a version 2 alias");
  t.isFolder = in.u16() == 1;
  in.skip(format::kVolumeNameField);
  t.volumeCreated = in.u32();
  if (in.fourCC().substr(0, 2) != format::kFileSystemHfsPlus)
    in.fail("not an HFS+ alias");
  in.seek(46);
  t.parentCnid = in.u32();
  in.skip(format::kFileNameField);
  t.fileCnid = in.u32();
  t.fileCreated = in.u32();
  in.seek(format::kFixedSize);
  std::map<std::uint16_t, binary::Bytes> tags;
  for (;;) {
    const std::uint16_t id = in.u16();
    const std::uint16_t length = in.u16();
    if (id == format::kEnd)
      break;
    tags[id] = in.bytes(length);
    if (length % 2)
      in.skip(1);
  }
  const auto text = [&](std::uint16_t id) {
    const binary::Bytes &v = tags[id];
    return std::string(v.begin(), v.end());
  };
  t.parentName = text(format::kParentName);
  binary::Reader cnids(tags[format::kCnidPath], "alias CNID path");
  while (cnids.remaining() >= 4)
    t.folderCnids.push_back(cnids.u32());
  t.fileName = unicodeText(tags[format::kUnicodeName]);
  t.volumeName = unicodeText(tags[format::kUnicodeVolume]);
  t.volumePath = text(format::kPosixPath);
  t.mountPoint = text(format::kMountPoint);
  return t;
}

} // namespace diskimage::alias
