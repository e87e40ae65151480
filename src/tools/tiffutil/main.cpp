// Stand-in for tiffutil, for what the builder asks of it: "tiffutil -cathidpicheck A B -out C"
// combines a picture and its double-size version into one two-resolution TIFF, refusing a
// pair whose second picture is not exactly twice the first.
#include "hidpitiff.h"

#include "common/cli.h"
#include "common/toolio.h"

#include <QFileInfo>
#include <QImageReader>

#include <string>
#include <vector>

namespace {

constexpr char kTool[] = "tiffutil";

int usage() {
  return tools::fail(kTool, "usage: tiffutil -cathidpicheck <1x> <2x> -out <file>");
}

std::string sizeText(const QImage &image) {
  return std::to_string(image.width()) + "x" + std::to_string(image.height());
}

} // namespace

int main(int argc, char **argv) {
  tools::ParsedArgs args;
  try {
    args = tools::parseArgs(std::vector<std::string>(argv + 1, argv + argc),
                            {{"-cathidpicheck", false}, {"-out", true}});
  } catch (const tools::UsageError &) {
    return usage();
  }
  if (!args.has("-cathidpicheck") || !args.has("-out") || args.positional.size() != 2)
    return usage();
  const std::string paths[2] = {args.positional[0], args.positional[1]};
  const std::string out = args.value("-out");
  HiDpiTiff::Picture pictures[2];
  for (int k = 0; k < 2; ++k) {
    const QString path = QString::fromStdString(paths[k]);
    QImageReader reader(path);
    reader.setAutoTransform(false);
    pictures[k].image = reader.read();
    if (pictures[k].image.isNull())
      return tools::fail(kTool, paths[k] + ": " + reader.errorString().toStdString());
    pictures[k].description = QFileInfo(path).fileName();
  }
  const QImage &oneX = pictures[0].image;
  const QImage &twoX = pictures[1].image;
  if (twoX.width() != 2 * oneX.width() || twoX.height() != 2 * oneX.height())
    return tools::fail(kTool, paths[1] + " is " + sizeText(twoX) + " pixels, not exactly twice " +
                                  paths[0] + " (" + sizeText(oneX) + ")");
  QString error;
  if (!HiDpiTiff::write(QString::fromStdString(out), pictures[0], pictures[1], error))
    return tools::fail(kTool, error.toStdString());
  return 0;
}
