#include "state/appstate.h"

#include "l10n/l10n.h"
#include "render/builtinarrowlibrary.h"
#include "render/imageloading.h"
#include "render/picturefile.h"
#include "state/elementlookup.h"
#include "state/fileurl.h"
#include "state/platformui.h"

#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <cmath>

namespace {

// Longest side of a newly placed overlay picture; smaller pictures keep their size.
constexpr double maxPlacedSide = 220;

// Pictures of the named formats and of every other format the image readers know.
QString pictureNameFilter(QStringList extensions) {
  for (const auto &format : QImageReader::supportedImageFormats()) {
    const auto extension = QString::fromLatin1(format).toLower();
    if (!extensions.contains(extension))
      extensions << extension;
  }
  for (auto &extension : extensions)
    extension.prepend(QStringLiteral("*."));
  return QStringLiteral("Pictures (%1)").arg(extensions.join(QLatin1Char(' ')));
}

} // namespace

void AppState::pickBackgroundImage() {
  FilePanelOptions options;
  options.message = QStringLiteral("Choose a background image for the DMG window");
  options.nameFilters = {pictureNameFilter({"png", "jpg", "jpeg", "tif", "tiff"})};
  const auto path = mUi.chooseFileToOpen(options);
  if (!path)
    return;
  editProject([&](DMGProject &p) { p.backgroundImagePath = *path; });
  editProject([](DMGProject &p) { p.backgroundKind = BackgroundKind::image; });
  resetBackgroundImageAdjustments();
  setEditorMode(EditorMode::background);
  setInspectorTab(InspectorTab::layout);
  markDirty();
  notifyChanged();
}

void AppState::editBackground() {
  setEditorMode(EditorMode::background);
  setInspectorTab(InspectorTab::layout);
  setSelection(std::nullopt);
}

void AppState::pickVolumeIcon() {
  FilePanelOptions options;
  options.nameFilters = {pictureNameFilter({"icns"}), QStringLiteral("All files (*)")};
  const auto path = mUi.chooseFileToOpen(options);
  if (!path)
    return;
  editProject([&](DMGProject &p) { p.volumeIconPath = *path; });
  markDirty();
}

void AppState::presentOverlayPicker() {
  setEditorMode(EditorMode::background);
  setShowArrowPicker(true);
}

void AppState::addBuiltInArrow(const QString &arrowID, std::optional<QPointF> at) {
  const auto path = BuiltInArrowLibrary::filePath(arrowID);
  if (!path) {
    showAlert(QStringLiteral("Could not load built-in arrow."));
    return;
  }
  addOverlayImage(QUrl::fromLocalFile(*path), at, arrowID);
}

void AppState::addOverlayImage(const QUrl &url, std::optional<QPointF> at,
                               const std::optional<QString> &builtInArrowID) {
  const auto path = url.toLocalFile();
  const QImage image = BackgroundRenderer::loadImageWithAlpha(path);
  const QSizeF size = image.isNull() ? QSizeF() : PictureFile::pointSize(image);
  // Also refuses a size that is not a number.
  if (!(size.width() > 0) || !(size.height() > 0)) {
    showAlert(QStringLiteral("Could not open image:\n") + path);
    return;
  }
  const double scale = std::min(maxPlacedSide / std::max(size.width(), size.height()), 1.0);
  const double width = size.width() * scale;
  const double height = size.height() * scale;
  const QSizeF content = mProject.contentSize();
  const QPointF centre = at.value_or(QPointF(content.width() * 0.5, content.height() * 0.5));
  // The lower bound first: a picture larger than the content area ends at content - size. A
  // corner that is not above 0 (also one that is not a number) becomes 0.
  const auto place = [](double corner, double extent, double available) {
    return std::min(corner > 0 ? corner : 0.0, available - extent);
  };
  const double x = place(centre.x() - width * 0.5, width, content.width());
  const double y = place(centre.y() - height * 0.5, height, content.height());

  const DMGOverlayImage overlay{.sourcePath = path,
                                .builtInArrowID = builtInArrowID,
                                .x = x,
                                .y = y,
                                .width = width,
                                .height = height,
                                .originalWidth = width,
                                .originalHeight = height};
  editProject([&](DMGProject &p) { p.overlayImages.push_back(overlay); });
  setEditorMode(EditorMode::background);
  setOverlaySelection(overlay.id);
  setSelection(std::nullopt);
  setTextSelection(std::nullopt);
  setInspectorTab(InspectorTab::arrange);
  markDirty();
}

void AppState::addOverlayImage(std::optional<QPointF> at) {
  FilePanelOptions options;
  options.message = L10n::t("overlay_picker_message");
  options.nameFilters = {pictureNameFilter({"png", "jpg", "jpeg", "tif", "tiff", "gif"})};
  const auto path = mUi.chooseFileToOpen(options);
  if (!path)
    return;
  addOverlayImage(QUrl::fromLocalFile(*path), at);
}

void AppState::resetOverlayToOriginalSize(const QUuid &id) {
  const auto index = ElementLookup::indexOf(mProject.overlayImages, id);
  if (index < 0)
    return;
  editProject([&](DMGProject &p) {
    auto &overlay = p.overlayImages[index];
    const double cx = overlay.x + overlay.width * 0.5;
    const double cy = overlay.y + overlay.height * 0.5;
    overlay.width = overlay.effectiveOriginalWidth();
    overlay.height = overlay.effectiveOriginalHeight();
    overlay.x = cx - overlay.width * 0.5;
    overlay.y = cy - overlay.height * 0.5;
  });
  markDirty();
}

bool AppState::isImageURL(const QUrl &url) {
  static const QStringList pictures = {"png", "jpg", "jpeg", "tif", "tiff", "gif", "webp", "heic"};
  return pictures.contains(QFileInfo(FileUrl::path(url)).suffix().toLower());
}
