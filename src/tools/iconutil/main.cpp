// Stand-in for iconutil: "iconutil -c icns DIR.iconset [-o FILE]" packs the PNG pictures of
// an icon set into an .icns file: 16 and 32 pixels at 1x as ARGB data, the others as PNG.
#include "common/cli.h"
#include "common/toolio.h"
#include "diskimage/icns/icns.h"

#include <QImage>

#include <filesystem>
#include <string>

namespace {

constexpr char kTool[] = "iconutil";

// The picture's pixels as 0xAARRGGBB values, row by row, or none when Qt cannot decode it.
std::optional<std::vector<std::uint32_t>> argbPixels(const diskimage::binary::Bytes &png) {
  QImage image;
  if (!image.loadFromData(png.data(), int(png.size()), "PNG"))
    return std::nullopt;
  image = image.convertToFormat(QImage::Format_ARGB32);
  std::vector<std::uint32_t> pixels;
  pixels.reserve(std::size_t(image.width()) * std::size_t(image.height()));
  for (int y = 0; y < image.height(); ++y) {
    const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
    pixels.insert(pixels.end(), row, row + image.width());
  }
  return pixels;
}

int usage() {
  return tools::fail(kTool, "usage: iconutil -c icns <folder>.iconset [-o <file>.icns]");
}

} // namespace

int main(int argc, char **argv) {
  std::string format, input, output;
  try {
    const tools::ParsedArgs args =
        tools::parseArgs(std::vector<std::string>(argv + 1, argv + argc),
                         {{"-c", true}, {"--convert", true}, {"-o", true}, {"--output", true}});
    format = args.value("-c", args.value("--convert"));
    output = args.value("-o", args.value("--output"));
    if (args.positional.size() != 1)
      return usage();
    input = args.positional.front();
  } catch (const tools::UsageError &) {
    return usage();
  }
  if (format != "icns")
    return usage();
  namespace fs = std::filesystem;
  const fs::path folder(input);
  if (folder.extension() != ".iconset")
    return tools::fail(kTool, input + ": the folder's name must end in .iconset");
  if (!fs::is_directory(folder))
    return tools::fail(kTool, input + ": no such folder");
  if (output.empty())
    output = (folder.parent_path() / folder.stem()).string() + ".icns";

  std::vector<diskimage::icns::Entry> entries;
  for (const diskimage::icns::IconsetSlot &slot : diskimage::icns::iconsetSlots()) {
    const fs::path file = folder / slot.fileName;
    if (!fs::exists(file))
      continue;
    std::string error;
    std::optional<diskimage::binary::Bytes> data = tools::readFile(file.string(), error);
    if (!data)
      return tools::fail(kTool, error);
    const auto size = diskimage::icns::pngSize(*data);
    if (!size)
      return tools::fail(kTool, file.string() + ": not a PNG picture");
    if (size->first != std::uint32_t(slot.pixels) || size->second != std::uint32_t(slot.pixels))
      return tools::fail(kTool, file.string() + ": is " + std::to_string(size->first) + "x" +
                                    std::to_string(size->second) + " pixels, expected " +
                                    std::to_string(slot.pixels) + "x" +
                                    std::to_string(slot.pixels));
    if (slot.argb) {
      const std::optional<std::vector<std::uint32_t>> pixels = argbPixels(*data);
      if (!pixels)
        return tools::fail(kTool, file.string() + ": not a PNG picture");
      *data = diskimage::icns::argbData(*pixels);
    }
    entries.push_back({slot.type, std::move(*data)});
  }
  if (entries.empty())
    return tools::fail(kTool, input + ": Invalid Iconset (no icon_<size>.png pictures).");
  std::string error;
  if (!tools::writeFileAtomically(output, diskimage::icns::write(entries), error))
    return tools::fail(kTool, error);
  return 0;
}
