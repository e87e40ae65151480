#include "picturefile.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QtEndian>

#include <cmath>

namespace {

constexpr double metresPerInch = 0.0254;

bool isReadablePictureFile(const QString &path) {
  const QFileInfo info(path);
  return info.isFile() && info.size() <= PictureFile::maxFileBytes;
}

// Resolutions come in whole dots per metre; snap to the whole dpi they were meant to be.
double dpiFromDotsPerMetre(int dotsPerMetre) {
  if (dotsPerMetre < 40) // below one dpi: not a resolution anybody meant
    return 72;
  const double dpi = dotsPerMetre * metresPerInch;
  const double whole = std::round(dpi);
  return std::abs(dpi - whole) < 0.05 ? whole : dpi;
}

QImage withAlphaFormat(QImage image) {
  const QImage::Format format =
      image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
  return image.format() == format ? image : image.convertToFormat(format);
}

QImage readWith(QImageReader &reader, const std::optional<QSize> &pngDensity) {
  reader.setAutoTransform(true);
  const QByteArray format = reader.format();
  QImage image = reader.read();
  if (image.isNull())
    return {};
  // Qt gives pictures without a stored resolution its own default; such pictures are 72 dpi.
  const QImage plain(1, 1, QImage::Format_ARGB32);
  QSize density(image.dotsPerMeterX(), image.dotsPerMeterY());
  if (format == "png")
    density = pngDensity.value_or(QSize(0, 0));
  else if (density == QSize(plain.dotsPerMeterX(), plain.dotsPerMeterY()))
    density = QSize(0, 0);
  image = withAlphaFormat(image);
  PictureFile::setDpi(image, dpiFromDotsPerMetre(density.width()),
                      dpiFromDotsPerMetre(density.height()));
  return image;
}

} // namespace

std::optional<QByteArray> PictureFile::read(const QString &path) {
  if (!isReadablePictureFile(path))
    return std::nullopt;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return std::nullopt;
  QByteArray bytes = file.read(maxFileBytes + 1);
  if (file.error() != QFileDevice::NoError || bytes.size() > maxFileBytes)
    return std::nullopt;
  return bytes;
}

QImage PictureFile::decode(const QByteArray &bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  return readWith(reader, pngPixelsPerMetre(bytes));
}

QImage PictureFile::decodeByName(const QString &path) {
  if (!isReadablePictureFile(path))
    return {};
  QImageReader reader(path);
  reader.setDecideFormatFromContent(false);
  return readWith(reader, std::nullopt);
}

QSizeF PictureFile::pointSize(const QImage &image) {
  return {image.width() * 72.0 / dpiFromDotsPerMetre(image.dotsPerMeterX()),
          image.height() * 72.0 / dpiFromDotsPerMetre(image.dotsPerMeterY())};
}

void PictureFile::setDpi(QImage &image, double dpiX, double dpiY) {
  image.setDotsPerMeterX(int(std::lround(dpiX / metresPerInch)));
  image.setDotsPerMeterY(int(std::lround(dpiY / metresPerInch)));
}

std::optional<QSize> PictureFile::pngPixelsPerMetre(const QByteArray &bytes) {
  static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
  if (!bytes.startsWith(signature))
    return std::nullopt;
  const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
  qsizetype pos = signature.size();
  while (pos + 8 <= bytes.size()) {
    const quint32 length = qFromBigEndian<quint32>(data + pos);
    const QByteArray type = bytes.mid(pos + 4, 4);
    const qsizetype body = pos + 8;
    if (length > quint32(bytes.size() - body))
      return std::nullopt;
    if (type == "IDAT" || type == "IEND")
      return std::nullopt; // pHYs must come before the image data
    if (type == "pHYs" && length == 9) {
      if (data[body + 8] != 1) // unit 0: an aspect ratio only
        return std::nullopt;
      return QSize(int(qFromBigEndian<quint32>(data + body)),
                   int(qFromBigEndian<quint32>(data + body + 4)));
    }
    pos = body + length + 4; // data and CRC
  }
  return std::nullopt;
}
