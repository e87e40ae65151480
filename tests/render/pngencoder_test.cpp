#include "pixels.h"
#include "render/picturefile.h"
#include "render/pngencoder.h"

#include <QRandomGenerator>

// Decoding goes through libpng (Qt's PNG reader), which shares no code with the encoder.
TEST(PngEncoder, RoundTripsThroughAnIndependentDecoder) {
  const QSize sizes[] = {{1, 1}, {3, 500}, {1200, 664}, {257, 49}};
  for (const QSize &size : sizes) {
    QImage image(size, QImage::Format_ARGB32);
    QRandomGenerator random(size.width() * 31 + size.height());
    for (int y = 0; y < size.height(); ++y)
      for (int x = 0; x < size.width(); ++x) {
        const int alpha = (x + y) % 3 == 0 ? 255 : int(random.bounded(256));
        image.setPixel(x, y, qRgba(int(random.bounded(256)), (x * 7) % 256, y % 256, alpha));
      }
    const QImage premultiplied = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage withDpi = premultiplied;
    PictureFile::setDpi(withDpi, 144, 72);

    const QByteArray png = PngEncoder::encode(withDpi);
    ASSERT_FALSE(png.isEmpty());
    const QImage decoded = QImage::fromData(png, "png");
    ASSERT_EQ(decoded.size(), size);
    EXPECT_TRUE(decoded.hasAlphaChannel());
    EXPECT_EQ(PictureFile::pngPixelsPerMetre(png), QSize(5669, 2835));
    // Straight colours as Qt itself unpremultiplies them, give or take a rounding step.
    const QImage expected = premultiplied.convertToFormat(QImage::Format_ARGB32);
    const QImage actual = decoded.convertToFormat(QImage::Format_ARGB32);
    int mismatches = 0;
    for (int y = 0; y < size.height(); ++y)
      for (int x = 0; x < size.width(); ++x)
        if (!Pixels::near(actual.pixelColor(x, y), expected.pixelColor(x, y), 1.5 / 255) &&
            mismatches++ < 3)
          ADD_FAILURE() << x << "," << y << ": " << std::hex << actual.pixel(x, y) << " vs "
                        << expected.pixel(x, y);
    EXPECT_EQ(mismatches, 0) << size.width() << "x" << size.height();
  }
  EXPECT_TRUE(PngEncoder::encode(QImage()).isEmpty());
}
