#include "dmgprojectdefaults.h"

#include "dmgproject.h"

#include <algorithm>

namespace {

const QString applicationsTarget = QStringLiteral("/Applications");

double contentHeight(const DMGProject &project) {
  return project.contentSize().height();
}

} // namespace

QPointF DMGProjectDefaults::appSlot(qint64 k, const DMGProject &project) {
  const double width = project.windowWidth;
  const double height = contentHeight(project);
  if (k == 0)
    return {appIconX, height * 0.5};
  const qint64 column = k % 2;
  const qint64 row = k / 2;
  return {std::min(width - 80, appIconX + 150.0 * double(column)),
          std::min(height - 60, height * 0.5 - 46 + 120.0 * double(row))};
}

QList<DMGItem> DMGProjectDefaults::repositionItems(const QList<DMGItem> &items,
                                                   const DMGProject &project) {
  QList<DMGItem> laidOut = items;
  const QPointF linkPoint(applicationsX, contentHeight(project) * 0.5);
  qint64 k = 0;
  bool hasApplicationsLink = false;
  for (DMGItem &item : laidOut) {
    if (item.hidden)
      continue;
    if (item.isSymlink()) {
      item.setPosition(linkPoint);
      hasApplicationsLink = hasApplicationsLink || item.symlinkTarget == applicationsTarget;
    } else {
      item.setPosition(appSlot(k++, project));
    }
  }
  if (!hasApplicationsLink)
    laidOut.append(applicationsItem(project));
  return laidOut;
}

DMGItem DMGProjectDefaults::applicationsItem(const DMGProject &project) {
  return DMGItem::applicationsLink({applicationsX, contentHeight(project) * 0.5});
}

DMGTextOverlay DMGProjectDefaults::makeDefaultInstallText(const QSizeF &contentSize, qint64 index) {
  const double width = std::min(std::max(0.65 * contentSize.width(), 200.0), 360.0);
  DMGTextOverlay text;
  text.identifier = QStringLiteral("textObject") + QString::number(index);
  text.text = QStringLiteral("Drag and Drop to install");
  text.x = (contentSize.width() - width) * 0.5;
  text.y = contentSize.height() - 60;
  text.width = width;
  text.height = 36;
  return text;
}

DMGTextOverlay DMGTextOverlay::makeDefault(const QSizeF &contentSize, qint64 index) {
  return DMGProjectDefaults::makeDefaultInstallText(contentSize, index);
}

DMGOverlayImage DMGProjectDefaults::makeDefaultArrowOverlay(const QString &picturePath) {
  DMGOverlayImage arrow;
  arrow.sourcePath = picturePath;
  arrow.builtInArrowID = defaultArrowID;
  arrow.x = defaultArrowX;
  arrow.y = defaultArrowY;
  arrow.width = defaultArrowWidth;
  arrow.height = defaultArrowHeight;
  arrow.originalWidth = defaultArrowWidth;
  arrow.originalHeight = defaultArrowHeight;
  return arrow;
}

QList<DMGOverlayImage>
DMGProjectDefaults::defaultOverlays(const std::optional<QString> &arrowPicture) {
  if (arrowPicture)
    return {makeDefaultArrowOverlay(*arrowPicture)};
  return {};
}

QList<DMGTextOverlay> DMGProjectDefaults::defaultTextOverlays(const QSizeF &contentSize) {
  return {makeDefaultInstallText(contentSize, 1)};
}

DMGProject DMGProject::templateProject(const std::optional<QString> &arrowPicture,
                                       const QString &volumeName,
                                       const std::optional<QList<DMGItem>> &items) {
  namespace Defaults = DMGProjectDefaults;
  DMGProject project;
  project.volumeName = volumeName;
  project.windowWidth = Defaults::windowWidth;
  project.windowHeight = Defaults::windowHeight;
  project.windowLeft = Defaults::windowLeft;
  project.windowTop = Defaults::windowTop;
  project.iconSize = Defaults::iconSize;
  project.textSize = Defaults::textSize;
  project.labelOnBottom = true;
  project.gradientStart = Defaults::gradientStart;
  project.gradientEnd = Defaults::gradientEnd;
  project.gradientAngle = Defaults::gradientAngle;
  const QSizeF content = project.contentSize();
  project.overlayImages = Defaults::defaultOverlays(arrowPicture);
  project.textOverlays = Defaults::defaultTextOverlays(content);
  project.items = items ? Defaults::repositionItems(*items, project)
                        : QList<DMGItem>{Defaults::applicationsItem(project)};
  return project;
}

DMGProject DMGProject::starter(const std::optional<QString> &arrowPicture) {
  return templateProject(arrowPicture);
}

void DMGProject::applyDefaultSettingsPreservingContent(const std::optional<QString> &arrowPicture) {
  *this = templateProject(arrowPicture, volumeName, items);
}
