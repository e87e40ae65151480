#include "model/options.h"

#include <gtest/gtest.h>

namespace {

template <typename E> void expectStoredStringsRoundTrip() {
  for (E value : allCases<E>()) {
    const auto back = fromRawValue<E>(rawValue(value));
    ASSERT_TRUE(back.has_value()) << rawValue(value).toStdString();
    EXPECT_EQ(*back, value);
  }
}

} // namespace

TEST(Options, everyCaseRoundTripsThroughItsStoredString) {
  expectStoredStringsRoundTrip<DMGFormat>();
  expectStoredStringsRoundTrip<FilesystemKind>();
  expectStoredStringsRoundTrip<SigningMode>();
  expectStoredStringsRoundTrip<ImageEncryption>();
  expectStoredStringsRoundTrip<BackgroundKind>();
  expectStoredStringsRoundTrip<BackgroundImageFit>();
  expectStoredStringsRoundTrip<TextHorizontalAlignment>();
  expectStoredStringsRoundTrip<TextVerticalAlignment>();
  const size_t total = allCases<DMGFormat>().size() + allCases<FilesystemKind>().size() +
                       allCases<SigningMode>().size() + allCases<ImageEncryption>().size() +
                       allCases<BackgroundKind>().size() + allCases<BackgroundImageFit>().size() +
                       allCases<TextHorizontalAlignment>().size() +
                       allCases<TextVerticalAlignment>().size();
  EXPECT_EQ(total, 25u);
}

TEST(Options, storedStringsAndDisplayTexts) {
  EXPECT_EQ(rawValue(DMGFormat::compressed), "UDZO");
  EXPECT_EQ(rawValue(DMGFormat::compressedLZFSE), "ULFO");
  EXPECT_EQ(rawValue(DMGFormat::readOnly), "UDRO");
  EXPECT_EQ(rawValue(DMGFormat::readWrite), "UDRW");
  EXPECT_EQ(displayName(DMGFormat::compressed),
            QString::fromUtf8("Compressed (zlib \xC2\xB7 UDZO)"));
  EXPECT_EQ(displayName(DMGFormat::compressedLZFSE),
            QString::fromUtf8("Compressed (LZFSE \xC2\xB7 ULFO)"));
  EXPECT_EQ(displayName(DMGFormat::readOnly), "Read-only (UDRO)");
  EXPECT_EQ(displayName(DMGFormat::readWrite), "Read/Write (UDRW)");

  EXPECT_EQ(rawValue(FilesystemKind::hfs), "HFS+");
  EXPECT_EQ(hdiutilName(FilesystemKind::apfs), "APFS");
  EXPECT_EQ(displayName(FilesystemKind::hfs), "HFS+");

  EXPECT_EQ(rawValue(SigningMode::none), "Don't Code Sign or Notarize");
  EXPECT_EQ(displayName(SigningMode::signAndNotarize), "Code Sign & Notarize");
  EXPECT_EQ(rawValue(ImageEncryption::aes128), "AES 128-bit");
  EXPECT_EQ(displayName(ImageEncryption::none), "None");

  EXPECT_EQ(displayName(BackgroundKind::gradient), "Gradient Fill");
  EXPECT_EQ(displayName(BackgroundKind::color), "Solid Color");
  EXPECT_EQ(displayName(BackgroundImageFit::fill), "Fill (crop)");
  EXPECT_EQ(displayName(BackgroundImageFit::fit), "Fit (letterbox)");
  EXPECT_EQ(rawValue(TextHorizontalAlignment::justified), "justified");
  EXPECT_EQ(rawValue(TextVerticalAlignment::middle), "middle");
}

TEST(Options, onlyExactStoredStringsCreateACase) {
  EXPECT_FALSE(fromRawValue<DMGFormat>("udzo"));
  EXPECT_FALSE(fromRawValue<DMGFormat>(" UDZO"));
  EXPECT_FALSE(fromRawValue<FilesystemKind>("HFS"));
  EXPECT_FALSE(fromRawValue<SigningMode>("Code Sign and Notarize"));
  EXPECT_FALSE(
      fromRawValue<SigningMode>(QString::fromUtf8("Don\xE2\x80\x99t Code Sign or Notarize")));
  EXPECT_FALSE(fromRawValue<BackgroundKind>("Solid Color"));
  EXPECT_FALSE(fromRawValue<BackgroundImageFit>("Fill (crop)"));
  EXPECT_FALSE(fromRawValue<ImageEncryption>(""));
  EXPECT_EQ(fromRawValue<SigningMode>("Code Sign & Notarize"), SigningMode::signAndNotarize);
}

TEST(Options, toolValuesAndFlags) {
  EXPECT_FALSE(hdiutilValue(ImageEncryption::none).has_value());
  EXPECT_EQ(hdiutilValue(ImageEncryption::aes128), QString("AES-128"));
  EXPECT_EQ(hdiutilValue(ImageEncryption::aes256), QString("AES-256"));
  EXPECT_FALSE(signs(SigningMode::none));
  EXPECT_FALSE(notarizes(SigningMode::none));
  EXPECT_TRUE(signs(SigningMode::sign));
  EXPECT_FALSE(notarizes(SigningMode::sign));
  EXPECT_TRUE(signs(SigningMode::signAndNotarize));
  EXPECT_TRUE(notarizes(SigningMode::signAndNotarize));
}

TEST(Options, textAlignmentMapsByName) {
  EXPECT_EQ(textAlignment(TextHorizontalAlignment::left), Qt::AlignLeft);
  EXPECT_EQ(textAlignment(TextHorizontalAlignment::center), Qt::AlignHCenter);
  EXPECT_EQ(textAlignment(TextHorizontalAlignment::right), Qt::AlignRight);
  EXPECT_EQ(textAlignment(TextHorizontalAlignment::justified), Qt::AlignJustify);
}
