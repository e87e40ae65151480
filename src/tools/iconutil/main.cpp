// Stand-in for iconutil: "iconutil -c icns DIR.iconset [-o FILE]" packs the PNG pictures of
// an icon set into an .icns file.
#include "common/toolio.h"
#include "diskimage/icns/icns.h"

#include <filesystem>
#include <string>

namespace {

constexpr char kTool[] = "iconutil";

int usage() {
  return ToolIo::fail(kTool, "usage: iconutil -c icns <folder>.iconset [-o <file>.icns]");
}

} // namespace

int main(int argc, char **argv) {
  std::string format, input, output;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "-c" || arg == "--convert") && i + 1 < argc)
      format = argv[++i];
    else if ((arg == "-o" || arg == "--output") && i + 1 < argc)
      output = argv[++i];
    else if (!arg.empty() && arg[0] != '-' && input.empty())
      input = arg;
    else
      return usage();
  }
  if (format != "icns" || input.empty())
    return usage();
  namespace fs = std::filesystem;
  const fs::path folder(input);
  if (folder.extension() != ".iconset")
    return ToolIo::fail(kTool, input + ": the folder's name must end in .iconset");
  if (!fs::is_directory(folder))
    return ToolIo::fail(kTool, input + ": no such folder");
  if (output.empty())
    output = (folder.parent_path() / folder.stem()).string() + ".icns";

  std::vector<diskimage::icns::Entry> entries;
  for (const diskimage::icns::IconsetSlot &slot : diskimage::icns::iconsetSlots()) {
    const fs::path file = folder / slot.fileName;
    if (!fs::exists(file))
      continue;
    std::string error;
    std::optional<diskimage::binary::Bytes> data = ToolIo::readFile(file.string(), error);
    if (!data)
      return ToolIo::fail(kTool, error);
    const auto size = diskimage::icns::pngSize(*data);
    if (!size)
      return ToolIo::fail(kTool, file.string() + ": not a PNG picture");
    if (size->first != std::uint32_t(slot.pixels) || size->second != std::uint32_t(slot.pixels))
      return ToolIo::fail(kTool, file.string() + ": is " + std::to_string(size->first) + "x" +
                                     std::to_string(size->second) + " pixels, expected " +
                                     std::to_string(slot.pixels) + "x" +
                                     std::to_string(slot.pixels));
    entries.push_back({slot.type, std::move(*data)});
  }
  if (entries.empty())
    return ToolIo::fail(kTool, input + ": Invalid Iconset (no icon_<size>.png pictures).");
  std::string error;
  if (!ToolIo::writeFileAtomically(output, diskimage::icns::write(entries), error))
    return ToolIo::fail(kTool, error);
  return 0;
}
