#include "hidpitiff.h"
#include "srgbprofile.h"

#include <QColorSpace>
#include <QFile>

#include <tiffio.h>

#include <algorithm>

#include <unistd.h>

namespace HiDpiTiff {
namespace {

constexpr std::uint32_t kStripBytes = 128 * 1024;
constexpr char kSoftware[] = "tiffutil v294"; // the Mac tool names itself so

// The source's own profile, else the full sRGB IEC61966-2.1 one, as the Mac tool tags every
// image. Qt's rendition of sRGB (what its readers make of a file that only says "sRGB")
// counts as none.
QByteArray profileOf(const QImage &image) {
  const QColorSpace space = image.colorSpace();
  const QByteArray own = space.isValid() ? space.iccProfile() : QByteArray();
  if (own.isEmpty() || own == QColorSpace(QColorSpace::SRgb).iccProfile())
    return SrgbProfile::bytes();
  return own;
}

bool writeDirectory(TIFF *tiff, const Picture &picture, float dpi) {
  const bool alpha = picture.image.hasAlphaChannel();
  // Straight (unassociated) alpha keeps the source's 8-bit values exactly.
  const QImage pixels =
      picture.image.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
  const std::uint32_t width = std::uint32_t(pixels.width());
  const std::uint32_t height = std::uint32_t(pixels.height());
  const std::uint16_t samples = alpha ? 4 : 3;
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
  TIFFSetField(tiff, TIFFTAG_XRESOLUTION, dpi);
  TIFFSetField(tiff, TIFFTAG_YRESOLUTION, dpi);
  TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  // Strips of at most 128 KiB, as the Mac tool cuts them.
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP,
               std::max<std::uint32_t>(1, kStripBytes / (width * samples)));
  const QByteArray description = picture.description.toUtf8();
  TIFFSetField(tiff, TIFFTAG_IMAGEDESCRIPTION, description.constData());
  TIFFSetField(tiff, TIFFTAG_SOFTWARE, kSoftware);
  if (alpha) {
    const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
  }
  const QByteArray icc = profileOf(picture.image);
  TIFFSetField(tiff, TIFFTAG_ICCPROFILE, std::uint32_t(icc.size()), icc.constData());
  for (std::uint32_t row = 0; row < height; ++row) {
    if (TIFFWriteScanline(tiff, const_cast<uchar *>(pixels.constScanLine(int(row))), row, 0) < 0)
      return false;
  }
  return TIFFWriteDirectory(tiff) != 0;
}

} // namespace

bool write(const QString &path, const Picture &oneX, const Picture &twoX, QString &error) {
  const QString temporary = path + ".tmp-" + QString::number(::getpid());
  const QByteArray name = QFile::encodeName(temporary);
  // "b": big-endian, as the TIFFs of the Mac tool are.
  TIFF *tiff = TIFFOpen(name.constData(), "wb");
  if (!tiff) {
    error = path + ": cannot be created";
    return false;
  }
  const bool ok = writeDirectory(tiff, oneX, 72.0f) && writeDirectory(tiff, twoX, 144.0f);
  TIFFClose(tiff);
  if (!ok || !QFile::exists(temporary) || (QFile::exists(path) && !QFile::remove(path)) ||
      !QFile::rename(temporary, path)) {
    QFile::remove(temporary);
    error = path + ": could not be written";
    return false;
  }
  return true;
}

} // namespace HiDpiTiff
