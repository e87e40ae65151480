// Stand-in for SetFile: "SetFile -a ATTRIBUTES PATH..." sets (upper-case letter) or clears
// (lower-case letter) Finder flags of entries on attached volumes. The flags live in the
// device registry until detach writes them into the image.
#include "common/cli.h"
#include "common/toolio.h"

#include "diskimage/io/error.h"
#include "diskimage/mount/deviceregistry.h"

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr char kTool[] = "SetFile";

struct Attribute {
  char letter;
  std::uint16_t flag;
};

// The attribute letters that are bits of the Finder flags word.
constexpr Attribute kAttributes[] = {
    {'A', 0x8000}, // alias
    {'V', 0x4000}, // invisible
    {'B', 0x2000}, // has bundle
    {'S', 0x1000}, // system (name locked)
    {'T', 0x0800}, // stationery
    {'C', 0x0400}, // custom icon
    {'I', 0x0100}, // inited
    {'N', 0x0080}, // no INIT resources
    {'M', 0x0040}, // shared
    {'D', 0x0001}, // on desktop
};

int usage() {
  return tools::fail(kTool, "usage: SetFile -a <attributes> <path>...");
}

} // namespace

int main(int argc, char **argv) {
  tools::ParsedArgs args;
  try {
    args = tools::parseArgs(std::vector<std::string>(argv + 1, argv + argc), {{"-a", true}});
  } catch (const tools::UsageError &) {
    return usage();
  }
  if (!args.has("-a") || args.positional.empty())
    return usage();
  std::uint16_t set = 0, clear = 0;
  for (const char c : args.value("-a")) {
    const auto upper = char(std::toupper(static_cast<unsigned char>(c)));
    const Attribute *found = nullptr;
    for (const Attribute &a : kAttributes)
      if (a.letter == upper)
        found = &a;
    if (!found)
      return tools::fail(kTool, std::string("attribute not supported here: ") + c);
    (c == upper ? set : clear) |= found->flag;
  }
  try {
    diskimage::mount::DeviceRegistry registry;
    for (const std::string &path : args.positional) {
      std::error_code ec;
      if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec)))
        return tools::fail(kTool, "ERROR: File Not Found. (-43) on file: " + path);
      std::optional<diskimage::mount::RegistryHit> hit = registry.containing(path);
      if (!hit)
        return tools::fail(kTool, path + ": not on an attached disk image; Finder flags are "
                                         "kept only on the volumes of attached images.");
      const std::uint16_t flags = hit->record.finderFlags(hit->relativePath);
      hit->record.setFinderFlags(hit->relativePath, std::uint16_t((flags | set) & ~clear));
      registry.save(hit->record);
    }
  } catch (const diskimage::Error &e) {
    return tools::fail(kTool, e.what());
  }
  return 0;
}
