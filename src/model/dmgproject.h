#pragma once

#include "codablecolor.h"
#include "dmgitem.h"
#include "dmgoverlayimage.h"
#include "dmgtextoverlay.h"
#include "options.h"

#include <QList>
#include <QSizeF>
#include <QString>

#include <optional>

// The whole document: the design of one disk image and of the Finder window it opens in.
// Positions inside the window are content points: origin at the top left of the content area
// (the window less its title bar), y growing downwards. The window's own geometry is its outer
// frame on the screen. Fields stand in the order of the document's definition.
struct DMGProject {
  QString volumeName = QStringLiteral("My App");
  DMGFormat format = DMGFormat::compressed;
  FilesystemKind filesystem = FilesystemKind::hfs;
  double windowWidth = 600;
  // Outer height, including the title bar.
  double windowHeight = 400;
  double windowLeft = 200;
  double windowTop = 120;
  double iconSize = 80;
  double textSize = 12;
  bool labelOnBottom = true;
  bool showSidebar = false;
  bool showIconPreview = false;
  bool showItemInfo = false;
  BackgroundKind backgroundKind = BackgroundKind::gradient;
  CodableColor backgroundColor = CodableColor::defaultBackground();
  CodableColor gradientStart = CodableColor::gradientTop();
  CodableColor gradientEnd = CodableColor::gradientBottom();
  // Degrees, anticlockwise on screen, 0 pointing right.
  double gradientAngle = 270;
  QString backgroundImagePath;
  BackgroundImageFit backgroundImageFit = BackgroundImageFit::fill;
  double backgroundImageScale = 1;
  // Content points; positive X moves the picture right, positive Y moves it up.
  double backgroundImageOffsetX = 0;
  double backgroundImageOffsetY = 0;
  QString volumeIconPath;
  QList<DMGItem> items;
  QList<DMGOverlayImage> overlayImages;
  QList<DMGTextOverlay> textOverlays;
  bool licenseEnabled = false;
  QString licenseText;
  bool imageSizeAutomatic = true;
  qint64 manualSizeMB = 100;
  ImageEncryption encryption = ImageEncryption::none;
  // Held in memory only: the project file always stores it empty.
  QString encryptionPassword;
  bool internetEnabled = false;
  SigningMode signingMode = SigningMode::none;
  QString codeSignIdentity;
  QString notaryProfile;
  // The items' x/y are still top-left slot corners of the legacy model.
  bool iconUsesTopLeftCoords = false;

  static constexpr double titleBarHeight = 28;

  // The window's content area: its width by its height less the title bar, not clamped.
  QSizeF contentSize() const { return {windowWidth, windowHeight - titleBarHeight}; }

  // The new-document project: the factory window, gradient, default arrow (when its picture
  // file is given: DMGProjectDefaults::defaultOverlays) and install text, with items laid out
  // again, or one Applications link when no list is given.
  static DMGProject templateProject(const std::optional<QString> &arrowPicture,
                                    const QString &volumeName = QStringLiteral("My App"),
                                    const std::optional<QList<DMGItem>> &items = std::nullopt);
  // The first project of the editor and of New Project: the template named "My App".
  static DMGProject starter(const std::optional<QString> &arrowPicture);
  // Resets to the template of the own volume name and items, dropping everything else.
  void applyDefaultSettingsPreservingContent(const std::optional<QString> &arrowPicture);

  // Turns legacy top-left slot corners of the visible items into slot centres, once.
  void migrateLegacyIconCoordinatesIfNeeded();

  friend bool operator==(const DMGProject &lhs, const DMGProject &rhs);
};
