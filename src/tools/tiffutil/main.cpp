// Stand-in for tiffutil, for what the builder asks of it: "tiffutil -cathidpicheck A B -out C"
// combines a picture and its double-size version into one two-resolution TIFF, refusing a
// pair whose second picture is not exactly twice the first.
#include "hidpitiff.h"

#include "common/toolio.h"

#include <QFileInfo>
#include <QImageReader>

#include <string>

namespace {

constexpr char kTool[] = "tiffutil";

int usage() {
  return ToolIo::fail(kTool, "usage: tiffutil -cathidpicheck <1x> <2x> -out <file>");
}

std::string sizeText(const QImage &image) {
  return std::to_string(image.width()) + "x" + std::to_string(image.height());
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 6 || std::string(argv[1]) != "-cathidpicheck" || std::string(argv[4]) != "-out")
    return usage();
  HiDpiTiff::Picture pictures[2];
  for (int k = 0; k < 2; ++k) {
    const QString path = QString::fromLocal8Bit(argv[2 + k]);
    QImageReader reader(path);
    reader.setAutoTransform(false);
    pictures[k].image = reader.read();
    if (pictures[k].image.isNull())
      return ToolIo::fail(kTool,
                          std::string(argv[2 + k]) + ": " + reader.errorString().toStdString());
    pictures[k].description = QFileInfo(path).fileName();
  }
  const QImage &oneX = pictures[0].image;
  const QImage &twoX = pictures[1].image;
  if (twoX.width() != 2 * oneX.width() || twoX.height() != 2 * oneX.height())
    return ToolIo::fail(kTool, std::string(argv[3]) + " is " + sizeText(twoX) +
                                   " pixels, not exactly twice " + argv[2] + " (" + sizeText(oneX) +
                                   ")");
  QString error;
  if (!HiDpiTiff::write(QString::fromLocal8Bit(argv[5]), pictures[0], pictures[1], error))
    return ToolIo::fail(kTool, error.toStdString());
  return 0;
}
