#include "dmgproject.h"

#include "iconlayout.h"
#include "sametext.h"

void DMGProject::migrateLegacyIconCoordinatesIfNeeded() {
  if (!iconUsesTopLeftCoords)
    return;
  const double slotWidth = IconLayout::labelZoneWidth(iconSize);
  for (DMGItem &item : items) {
    if (item.hidden)
      continue;
    item.x += slotWidth * 0.5;
    item.y += iconSize * 0.5;
  }
  iconUsesTopLeftCoords = false;
}

bool operator==(const DMGProject &lhs, const DMGProject &rhs) {
  return sameText(lhs.volumeName, rhs.volumeName) && lhs.format == rhs.format &&
         lhs.filesystem == rhs.filesystem && lhs.windowWidth == rhs.windowWidth &&
         lhs.windowHeight == rhs.windowHeight && lhs.windowLeft == rhs.windowLeft &&
         lhs.windowTop == rhs.windowTop && lhs.iconSize == rhs.iconSize &&
         lhs.textSize == rhs.textSize && lhs.labelOnBottom == rhs.labelOnBottom &&
         lhs.showSidebar == rhs.showSidebar && lhs.showIconPreview == rhs.showIconPreview &&
         lhs.showItemInfo == rhs.showItemInfo && lhs.backgroundKind == rhs.backgroundKind &&
         lhs.backgroundColor == rhs.backgroundColor && lhs.gradientStart == rhs.gradientStart &&
         lhs.gradientEnd == rhs.gradientEnd && lhs.gradientAngle == rhs.gradientAngle &&
         sameText(lhs.backgroundImagePath, rhs.backgroundImagePath) &&
         lhs.backgroundImageFit == rhs.backgroundImageFit &&
         lhs.backgroundImageScale == rhs.backgroundImageScale &&
         lhs.backgroundImageOffsetX == rhs.backgroundImageOffsetX &&
         lhs.backgroundImageOffsetY == rhs.backgroundImageOffsetY &&
         sameText(lhs.volumeIconPath, rhs.volumeIconPath) && lhs.items == rhs.items &&
         lhs.overlayImages == rhs.overlayImages && lhs.textOverlays == rhs.textOverlays &&
         lhs.licenseEnabled == rhs.licenseEnabled && sameText(lhs.licenseText, rhs.licenseText) &&
         lhs.imageSizeAutomatic == rhs.imageSizeAutomatic && lhs.manualSizeMB == rhs.manualSizeMB &&
         lhs.encryption == rhs.encryption &&
         sameText(lhs.encryptionPassword, rhs.encryptionPassword) &&
         lhs.internetEnabled == rhs.internetEnabled && lhs.signingMode == rhs.signingMode &&
         sameText(lhs.codeSignIdentity, rhs.codeSignIdentity) &&
         sameText(lhs.notaryProfile, rhs.notaryProfile) &&
         lhs.iconUsesTopLeftCoords == rhs.iconUsesTopLeftCoords;
}
