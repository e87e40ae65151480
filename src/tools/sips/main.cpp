// Stand-in for sips, for what the builder asks of it: "sips -s dpiWidth N -s dpiHeight N
// FILE..." rewrites each picture with the given resolution, keeping its pixels and format.
#include "common/toolio.h"

#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
#include <QString>

#include <cmath>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr char kTool[] = "sips";
constexpr double kMetresPerInch = 0.0254;

int usage() {
  return tools::fail(kTool, "usage: sips -s dpiWidth <dpi> -s dpiHeight <dpi> <file>...");
}

std::optional<double> parseDpi(const std::string &text) {
  try {
    std::size_t used = 0;
    const double value = std::stod(text, &used);
    if (used == text.size() && std::isfinite(value) && value > 0)
      return value;
  } catch (const std::exception &) {
  }
  return std::nullopt;
}

bool setResolution(const std::string &path, std::optional<double> dpiWidth,
                   std::optional<double> dpiHeight, std::string &error) {
  const QString file = QString::fromStdString(path);
  QImageReader reader(file);
  reader.setAutoTransform(false);
  const QByteArray format = reader.format();
  QImage image = reader.read();
  if (image.isNull()) {
    error = path + ": " + reader.errorString().toStdString();
    return false;
  }
  if (dpiWidth)
    image.setDotsPerMeterX(int(std::lround(*dpiWidth / kMetresPerInch)));
  if (dpiHeight)
    image.setDotsPerMeterY(int(std::lround(*dpiHeight / kMetresPerInch)));
  QSaveFile out(file);
  QImageWriter writer(&out, format);
  if (!out.open(QIODevice::WriteOnly) || !writer.write(image) || !out.commit()) {
    error =
        path + ": " +
        (writer.error() != QImageWriter::UnknownError ? writer.errorString() : out.errorString())
            .toStdString();
    return false;
  }
  return true;
}

} // namespace

int main(int argc, char **argv) {
  std::optional<double> dpiWidth, dpiHeight;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-s" || arg == "--setProperty") {
      if (i + 2 >= argc)
        return usage();
      const std::string key = argv[++i];
      const std::optional<double> value = parseDpi(argv[++i]);
      if (!value)
        return tools::fail(kTool, "not a resolution: " + std::string(argv[i]));
      if (key == "dpiWidth")
        dpiWidth = value;
      else if (key == "dpiHeight")
        dpiHeight = value;
      else
        return tools::fail(kTool, "property not supported here: " + key);
    } else if (!arg.empty() && arg[0] == '-') {
      return usage();
    } else {
      files.push_back(arg);
    }
  }
  if (files.empty() || (!dpiWidth && !dpiHeight))
    return usage();
  for (const std::string &file : files) {
    std::string error;
    if (!setResolution(file, dpiWidth, dpiHeight, error))
      return tools::fail(kTool, error);
    std::cout << file << "\n  " << file << "\n";
  }
  return 0;
}
