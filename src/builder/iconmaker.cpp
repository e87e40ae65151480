#include "iconmaker.h"

#include "fspath.h"
#include "model/uuidtext.h"
#include "shell.h"
#include "tempfolder.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPainter>

namespace {

struct IconSetPicture {
  int pixels;
  const char *fileName;
};

// The pictures of an icon set, in the order and with the names iconutil expects.
constexpr IconSetPicture kIconSet[] = {
    {16, "icon_16x16.png"},        {32, "icon_16x16@2x.png"},    {32, "icon_32x32.png"},
    {64, "icon_32x32@2x.png"},     {128, "icon_128x128.png"},    {256, "icon_128x128@2x.png"},
    {256, "icon_256x256.png"},     {512, "icon_256x256@2x.png"}, {512, "icon_512x512.png"},
    {1024, "icon_512x512@2x.png"},
};

constexpr int kDotsPerMeterAt72Dpi = 2835; // 72 / 0.0254

} // namespace

std::optional<QByteArray> IconMaker::pngData(const QImage &image, int pixels) {
  if (pixels <= 0 || image.isNull())
    return std::nullopt;
  QImage square(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
  if (square.isNull())
    return std::nullopt;
  square.fill(Qt::transparent);
  square.setDotsPerMeterX(kDotsPerMeterAt72Dpi);
  square.setDotsPerMeterY(kDotsPerMeterAt72Dpi);
  {
    QPainter painter(&square);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(0, 0, pixels, pixels), image);
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::WriteOnly) || !square.save(&buffer, "PNG"))
    return std::nullopt;
  return bytes;
}

void IconMaker::writeICNS(const QImage &image, const QString &path) {
  const QString iconSet = TempFolder::path() + QStringLiteral("/icon-") +
                          uuidText(QUuid::createUuid()) + QStringLiteral(".iconset");
  QDir().mkpath(iconSet);
  for (const IconSetPicture &picture : kIconSet) {
    const std::optional<QByteArray> bytes = pngData(image, picture.pixels);
    if (!bytes)
      continue;
    QFile file(iconSet + u'/' + QLatin1String(picture.fileName));
    if (file.open(QIODevice::WriteOnly))
      file.write(*bytes);
  }
  Shell::run(QStringLiteral("/usr/bin/iconutil"),
             {QStringLiteral("-c"), QStringLiteral("icns"), iconSet, QStringLiteral("-o"), path});
  std::error_code ignored;
  std::filesystem::remove_all(fsPath(iconSet), ignored);
}
