#pragma once

// The multiple-choice options of a project. Each case has one stored string (its raw value,
// identity and project-file text); most also have a display text for pickers.

#include <QString>

#include <Qt>
#include <array>
#include <optional>

enum class DMGFormat { compressed, compressedLZFSE, readOnly, readWrite };
enum class FilesystemKind { hfs, apfs };
enum class SigningMode { none, sign, signAndNotarize };
enum class ImageEncryption { none, aes128, aes256 };
enum class BackgroundKind { gradient, color, image };
enum class BackgroundImageFit { fill, fit, stretch };
enum class TextHorizontalAlignment { left, center, right, justified };
enum class TextVerticalAlignment { top, middle, bottom };

// Every case of an enumeration, in declared order (the order pickers list them in).
template <typename E> struct OptionCases;

#define VELMORA_OPTION_CASES(E, ...)                                                               \
  template <> struct OptionCases<E> { static constexpr std::array all{__VA_ARGS__}; };

VELMORA_OPTION_CASES(DMGFormat, DMGFormat::compressed, DMGFormat::compressedLZFSE,
                     DMGFormat::readOnly, DMGFormat::readWrite)
VELMORA_OPTION_CASES(FilesystemKind, FilesystemKind::hfs, FilesystemKind::apfs)
VELMORA_OPTION_CASES(SigningMode, SigningMode::none, SigningMode::sign,
                     SigningMode::signAndNotarize)
VELMORA_OPTION_CASES(ImageEncryption, ImageEncryption::none, ImageEncryption::aes128,
                     ImageEncryption::aes256)
VELMORA_OPTION_CASES(BackgroundKind, BackgroundKind::gradient, BackgroundKind::color,
                     BackgroundKind::image)
VELMORA_OPTION_CASES(BackgroundImageFit, BackgroundImageFit::fill, BackgroundImageFit::fit,
                     BackgroundImageFit::stretch)
VELMORA_OPTION_CASES(TextHorizontalAlignment, TextHorizontalAlignment::left,
                     TextHorizontalAlignment::center, TextHorizontalAlignment::right,
                     TextHorizontalAlignment::justified)
VELMORA_OPTION_CASES(TextVerticalAlignment, TextVerticalAlignment::top,
                     TextVerticalAlignment::middle, TextVerticalAlignment::bottom)

#undef VELMORA_OPTION_CASES

template <typename E> constexpr const auto &allCases() {
  return OptionCases<E>::all;
}

// The stored string of a case; also its identity.
QString rawValue(DMGFormat value);
QString rawValue(FilesystemKind value);
QString rawValue(SigningMode value);
QString rawValue(ImageEncryption value);
QString rawValue(BackgroundKind value);
QString rawValue(BackgroundImageFit value);
QString rawValue(TextHorizontalAlignment value);
QString rawValue(TextVerticalAlignment value);

// The case whose stored string equals `text` exactly (letter case included), else none.
template <typename E> std::optional<E> fromRawValue(const QString &text) {
  for (E value : allCases<E>()) {
    if (rawValue(value) == text)
      return value;
  }
  return std::nullopt;
}

// Label of a case in the user interface.
QString displayName(DMGFormat value);
QString displayName(FilesystemKind value);
QString displayName(SigningMode value);
QString displayName(ImageEncryption value);
QString displayName(BackgroundKind value);
QString displayName(BackgroundImageFit value);

// Filesystem name handed to the image tool when the read/write image is created.
QString hdiutilName(FilesystemKind value);
// Value of the image tool's encryption option; none means no encryption.
std::optional<QString> hdiutilValue(ImageEncryption value);
// Whether the image is code-signed.
bool signs(SigningMode value);
// Whether the image is submitted for notarization and stapled.
bool notarizes(SigningMode value);
// Paragraph alignment used when a text overlay is drawn.
Qt::AlignmentFlag textAlignment(TextHorizontalAlignment value);
