#include "pngencoder.h"

#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace {

constexpr int rowsPerBand = 48;

void appendBigEndian(QByteArray &out, quint32 value) {
  uchar bytes[4];
  qToBigEndian(value, bytes);
  out.append(reinterpret_cast<const char *>(bytes), 4);
}

void appendChunk(QByteArray &out, const char type[4], const QByteArray &data) {
  appendBigEndian(out, quint32(data.size()));
  const qsizetype start = out.size();
  out.append(type, 4);
  out.append(data);
  const auto *crcStart = reinterpret_cast<const Bytef *>(out.constData() + start);
  appendBigEndian(out, quint32(crc32(0, crcStart, uInt(out.size() - start))));
}

// One row as straight (not premultiplied) RGBA bytes.
void unpremultiplyRow(const QImage &image, int y, uchar *out) {
  const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
  for (int x = 0; x < image.width(); ++x) {
    const QRgb pixel = qUnpremultiply(row[x]);
    out[4 * x] = uchar(qRed(pixel));
    out[4 * x + 1] = uchar(qGreen(pixel));
    out[4 * x + 2] = uchar(qBlue(pixel));
    out[4 * x + 3] = uchar(qAlpha(pixel));
  }
}

struct Band {
  int firstRow = 0, endRow = 0;
  std::vector<uchar> deflated;
  uLong adler = 0, length = 0;
  bool ok = false;
};

// Filters the band's rows ("Up": each byte less the byte above it) and deflates them as a
// raw stream that ends on a byte boundary, or with the final block for the last band.
void compressBand(const QImage &image, Band &band, bool last) {
  const int rowBytes = image.width() * 4;
  std::vector<uchar> above(rowBytes), current(rowBytes);
  std::vector<uchar> filtered(size_t(band.endRow - band.firstRow) * (rowBytes + 1));
  if (band.firstRow > 0)
    unpremultiplyRow(image, band.firstRow - 1, above.data());
  uchar *out = filtered.data();
  for (int y = band.firstRow; y < band.endRow; ++y) {
    unpremultiplyRow(image, y, current.data());
    *out++ = 2; // the Up filter
    for (int i = 0; i < rowBytes; ++i)
      out[i] = uchar(current[i] - above[i]);
    out += rowBytes;
    std::swap(above, current);
  }
  band.length = uLong(filtered.size());
  band.adler = adler32(adler32(0, nullptr, 0), filtered.data(), uInt(filtered.size()));

  z_stream stream{};
  if (deflateInit2(&stream, 1, Z_DEFLATED, -15, 8, Z_RLE) != Z_OK)
    return;
  band.deflated.resize(deflateBound(&stream, uLong(filtered.size())) + 16);
  stream.next_in = filtered.data();
  stream.avail_in = uInt(filtered.size());
  stream.next_out = band.deflated.data();
  stream.avail_out = uInt(band.deflated.size());
  const int result = deflate(&stream, last ? Z_FINISH : Z_FULL_FLUSH);
  band.ok = last ? result == Z_STREAM_END : (result == Z_OK && stream.avail_in == 0);
  band.deflated.resize(stream.total_out);
  deflateEnd(&stream);
}

} // namespace

QByteArray PngEncoder::encode(const QImage &source) {
  if (source.isNull())
    return {};
  const QImage image = source.format() == QImage::Format_ARGB32_Premultiplied
                           ? source
                           : source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const int height = image.height();
  std::vector<Band> bands((height + rowsPerBand - 1) / rowsPerBand);
  for (size_t i = 0; i < bands.size(); ++i) {
    bands[i].firstRow = int(i) * rowsPerBand;
    bands[i].endRow = std::min(height, bands[i].firstRow + rowsPerBand);
  }

  const size_t workers = std::clamp<size_t>(std::thread::hardware_concurrency(), 1,
                                            std::min<size_t>(16, bands.size()));
  std::vector<std::thread> threads;
  const auto work = [&](size_t first) {
    for (size_t i = first; i < bands.size(); i += workers)
      compressBand(image, bands[i], i + 1 == bands.size());
  };
  for (size_t w = 1; w < workers; ++w)
    threads.emplace_back(work, w);
  work(0);
  for (auto &thread : threads)
    thread.join();

  QByteArray idat;
  idat.append(char(0x78)).append(char(0x01)); // zlib header: deflate, 32 KiB window
  uLong adler = adler32(0, nullptr, 0);
  for (const Band &band : bands) {
    if (!band.ok)
      return {};
    idat.append(reinterpret_cast<const char *>(band.deflated.data()),
                qsizetype(band.deflated.size()));
    adler = adler32_combine(adler, band.adler, z_off_t(band.length));
  }
  appendBigEndian(idat, quint32(adler));

  QByteArray header;
  appendBigEndian(header, quint32(image.width()));
  appendBigEndian(header, quint32(height));
  header.append(char(8)).append(char(6)).append(char(0)).append(char(0)).append(char(0));
  QByteArray density;
  appendBigEndian(density, quint32(std::max(0, image.dotsPerMeterX())));
  appendBigEndian(density, quint32(std::max(0, image.dotsPerMeterY())));
  density.append(char(1)); // unit: metre

  QByteArray png("\x89PNG\r\n\x1a\n", 8);
  appendChunk(png, "IHDR", header);
  appendChunk(png, "pHYs", density);
  appendChunk(png, "IDAT", idat);
  appendChunk(png, "IEND", {});
  return png;
}
