#include "options.h"

QString rawValue(DMGFormat value) {
  switch (value) {
  case DMGFormat::compressed:
    return QStringLiteral("UDZO");
  case DMGFormat::compressedLZFSE:
    return QStringLiteral("ULFO");
  case DMGFormat::readOnly:
    return QStringLiteral("UDRO");
  case DMGFormat::readWrite:
    return QStringLiteral("UDRW");
  }
  Q_UNREACHABLE();
}

QString rawValue(FilesystemKind value) {
  switch (value) {
  case FilesystemKind::hfs:
    return QStringLiteral("HFS+");
  case FilesystemKind::apfs:
    return QStringLiteral("APFS");
  }
  Q_UNREACHABLE();
}

QString rawValue(SigningMode value) {
  switch (value) {
  case SigningMode::none:
    return QStringLiteral("Don't Code Sign or Notarize");
  case SigningMode::sign:
    return QStringLiteral("Code Sign");
  case SigningMode::signAndNotarize:
    return QStringLiteral("Code Sign & Notarize");
  }
  Q_UNREACHABLE();
}

QString rawValue(ImageEncryption value) {
  switch (value) {
  case ImageEncryption::none:
    return QStringLiteral("None");
  case ImageEncryption::aes128:
    return QStringLiteral("AES 128-bit");
  case ImageEncryption::aes256:
    return QStringLiteral("AES 256-bit");
  }
  Q_UNREACHABLE();
}

QString rawValue(BackgroundKind value) {
  switch (value) {
  case BackgroundKind::gradient:
    return QStringLiteral("gradient");
  case BackgroundKind::color:
    return QStringLiteral("color");
  case BackgroundKind::image:
    return QStringLiteral("image");
  }
  Q_UNREACHABLE();
}

QString rawValue(BackgroundImageFit value) {
  switch (value) {
  case BackgroundImageFit::fill:
    return QStringLiteral("fill");
  case BackgroundImageFit::fit:
    return QStringLiteral("fit");
  case BackgroundImageFit::stretch:
    return QStringLiteral("stretch");
  }
  Q_UNREACHABLE();
}

QString rawValue(TextHorizontalAlignment value) {
  switch (value) {
  case TextHorizontalAlignment::left:
    return QStringLiteral("left");
  case TextHorizontalAlignment::center:
    return QStringLiteral("center");
  case TextHorizontalAlignment::right:
    return QStringLiteral("right");
  case TextHorizontalAlignment::justified:
    return QStringLiteral("justified");
  }
  Q_UNREACHABLE();
}

QString rawValue(TextVerticalAlignment value) {
  switch (value) {
  case TextVerticalAlignment::top:
    return QStringLiteral("top");
  case TextVerticalAlignment::middle:
    return QStringLiteral("middle");
  case TextVerticalAlignment::bottom:
    return QStringLiteral("bottom");
  }
  Q_UNREACHABLE();
}

QString displayName(DMGFormat value) {
  switch (value) {
  case DMGFormat::compressed:
    return QStringLiteral("Compressed (zlib \u00B7 UDZO)");
  case DMGFormat::compressedLZFSE:
    return QStringLiteral("Compressed (LZFSE \u00B7 ULFO)");
  case DMGFormat::readOnly:
    return QStringLiteral("Read-only (UDRO)");
  case DMGFormat::readWrite:
    return QStringLiteral("Read/Write (UDRW)");
  }
  Q_UNREACHABLE();
}

// For these three the user reads in a picker what the project file holds.
QString displayName(FilesystemKind value) {
  return rawValue(value);
}
QString displayName(SigningMode value) {
  return rawValue(value);
}
QString displayName(ImageEncryption value) {
  return rawValue(value);
}

QString displayName(BackgroundKind value) {
  switch (value) {
  case BackgroundKind::gradient:
    return QStringLiteral("Gradient Fill");
  case BackgroundKind::color:
    return QStringLiteral("Solid Color");
  case BackgroundKind::image:
    return QStringLiteral("Image");
  }
  Q_UNREACHABLE();
}

QString displayName(BackgroundImageFit value) {
  switch (value) {
  case BackgroundImageFit::fill:
    return QStringLiteral("Fill (crop)");
  case BackgroundImageFit::fit:
    return QStringLiteral("Fit (letterbox)");
  case BackgroundImageFit::stretch:
    return QStringLiteral("Stretch");
  }
  Q_UNREACHABLE();
}

QString hdiutilName(FilesystemKind value) {
  return rawValue(value);
}

std::optional<QString> hdiutilValue(ImageEncryption value) {
  switch (value) {
  case ImageEncryption::none:
    return std::nullopt;
  case ImageEncryption::aes128:
    return QStringLiteral("AES-128");
  case ImageEncryption::aes256:
    return QStringLiteral("AES-256");
  }
  Q_UNREACHABLE();
}

bool signs(SigningMode value) {
  return value != SigningMode::none;
}

bool notarizes(SigningMode value) {
  return value == SigningMode::signAndNotarize;
}

Qt::AlignmentFlag textAlignment(TextHorizontalAlignment value) {
  switch (value) {
  case TextHorizontalAlignment::left:
    return Qt::AlignLeft;
  case TextHorizontalAlignment::center:
    return Qt::AlignHCenter;
  case TextHorizontalAlignment::right:
    return Qt::AlignRight;
  case TextHorizontalAlignment::justified:
    return Qt::AlignJustify;
  }
  Q_UNREACHABLE();
}
