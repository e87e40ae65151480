#include "imagefiles.h"
#include "verbs.h"
#include "volumes.h"

#include "common/cli.h"
#include "diskimage/hfsplus/format.h"
#include "diskimage/hfsplus/volumewriter.h"
#include "diskimage/io/error.h"
#include "diskimage/io/outputfile.h"
#include "diskimage/udif/imagewriter.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <sstream>

using diskimage::Error;

namespace hdiutil {

namespace {

// An HFS+ volume counts its blocks in 32 bits.
constexpr uint64_t kMaxVolumeBytes = uint64_t(0xFFFFFFFFu) * diskimage::hfsplus::kBlockSize;

// mkfile-style sizes: bytes, or a number with b (512-byte sectors), k, m, g or t.
uint64_t parseSize(const std::string &text) {
  size_t used = 0;
  unsigned long long value = 0;
  // stoull would take "-40m" as a huge count.
  if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0])))
    throw Error("invalid size " + text);
  try {
    value = std::stoull(text, &used);
  } catch (const std::exception &) {
    throw Error("invalid size " + text);
  }
  const std::string unit = text.substr(used);
  const std::pair<const char *, unsigned> units[] = {{"", 0},   {"b", 9},  {"k", 10},
                                                     {"m", 20}, {"g", 30}, {"t", 40}};
  for (const auto &[name, shift] : units)
    if (unit == name || (unit.size() == 1 && std::tolower(unit[0]) == name[0] && *name)) {
      if (uint64_t(value) > kMaxVolumeBytes >> shift)
        throw Error("size " + text + " is larger than an HFS+ volume can be (" +
                    std::to_string(kMaxVolumeBytes >> 20) + " MB at most)");
      return uint64_t(value) << shift;
    }
  throw Error("invalid size " + text);
}

// newfs_hfs arguments: only "-c c=N,a=N,e=N" (metadata clump sizes in blocks).
void parseFsArgs(const std::string &text, diskimage::hfsplus::VolumeOptions &options) {
  std::istringstream in(text);
  std::string word;
  bool clumps = false;
  while (in >> word) {
    if (word == "-c") {
      clumps = true;
      continue;
    }
    if (!clumps)
      throw Error("unsupported -fsargs \"" + text + "\"");
    clumps = false;
    std::istringstream list(word);
    std::string item;
    while (std::getline(list, item, ',')) {
      const size_t eq = item.find('=');
      uint32_t blocks = 0;
      try {
        blocks = uint32_t(std::stoul(item.substr(eq + 1)));
      } catch (const std::exception &) {
        throw Error("unsupported -fsargs \"" + text + "\"");
      }
      const std::string key = item.substr(0, eq);
      if (eq == std::string::npos || blocks == 0 || blocks > 65536)
        throw Error("unsupported -fsargs \"" + text + "\"");
      if (key == "c")
        options.catalogClumpBlocks = blocks;
      else if (key == "a")
        options.attributesClumpBlocks = blocks;
      else if (key == "e")
        options.extentsClumpBlocks = blocks;
      else
        throw Error("unsupported -fsargs \"" + text + "\"");
    }
  }
  if (clumps)
    throw Error("unsupported -fsargs \"" + text + "\"");
}

FileSystem fileSystemNamed(const std::string &fs) {
  if (fs == "HFS+")
    return FileSystem::hfsPlus;
  if (fs == "APFS")
    return FileSystem::apfs;
  throw Error("file system " + fs + " is not supported; choose HFS+ or APFS");
}

uint64_t contentBytes(const diskimage::volume::SourceEntry &e) {
  uint64_t total = (e.size + 4095) / 4096 * 4096 + 4096;
  for (const auto &child : e.children)
    total += contentBytes(child);
  return total;
}

} // namespace

int create(const std::vector<std::string> &args) {
  const tools::ParsedArgs parsed = tools::parseArgs(args, {{"-srcfolder", true},
                                                           {"-volname", true},
                                                           {"-fs", true},
                                                           {"-fsargs", true},
                                                           {"-format", true},
                                                           {"-size", true},
                                                           {"-ov", false},
                                                           {"-quiet", false}});
  if (parsed.positional.size() != 1)
    throw tools::UsageError(parsed.positional.empty() ? "no image path given"
                                                      : "more than one image path given");
  const FileSystem fs = fileSystemNamed(parsed.value("-fs", "HFS+"));
  const std::string source = parsed.value("-srcfolder");
  OutputOptions output;
  output.format = &formatNamed(parsed.value("-format", source.empty() ? "UDRW" : "UDZO"));
  checkWritable(output);

  diskimage::hfsplus::VolumeOptions volume;
  parseFsArgs(parsed.value("-fsargs"), volume);
  volume.volumeName = parsed.value(
      "-volname", source.empty() ? "untitled" : std::filesystem::path(source).filename().string());
  diskimage::volume::SourceEntry root;
  root.modified = root.accessed = root.changed = std::time(nullptr);
  if (!source.empty())
    root = diskimage::volume::scanFolder(source);
  volume.size = parsed.has("-size") ? parseSize(parsed.value("-size"))
                                    : contentBytes(root) * 5 / 4 + (16u << 20);
  // An APFS container is at least 128 MiB, the smallest apfsck checks; the zeros cost little
  // in a compressed image.
  if (fs == FileSystem::apfs)
    volume.size = std::max<uint64_t>(volume.size, 128u << 20);

  const std::string out = imagePath(parsed.positional[0]);
  if (std::filesystem::exists(out) && !parsed.has("-ov"))
    throw Error(out + ": File exists");
  if (output.format->flat) {
    diskimage::OutputFile file(out);
    file.device().resize(volume.size / 4096 * 4096);
    writeVolume(fs, root, volume, file.device());
    diskimage::udif::appendFlatTrailer(file.device(), volume.size / 4096 * 4096);
    file.commit();
  } else {
    diskimage::OutputFile scratch(out + ".volume");
    scratch.device().resize(volume.size / 4096 * 4096);
    writeVolume(fs, root, volume, scratch.device());
    writeImageFile(scratch.device(), out, output);
  }
  if (!parsed.has("-quiet"))
    std::printf("created: %s\n", out.c_str());
  return 0;
}

} // namespace hdiutil
