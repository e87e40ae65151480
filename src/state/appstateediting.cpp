#include "state/appstate.h"

#include "l10n/l10n.h"
#include "model/dmgprojectdefaults.h"
#include "model/overlaysnap.h"
#include "render/builtinarrowlibrary.h"
#include "render/fontfaces.h"
#include "render/overlayimagecache.h"
#include "render/textoverlayfont.h"
#include "state/elementlookup.h"
#include "state/fileurl.h"
#include "state/fontpanelcoordinator.h"
#include "state/platformui.h"

#include <QPointer>

void AppState::addTextOverlay() {
  setEditorMode(EditorMode::background);
  const auto count = qint64(mProject.textOverlays.size());
  const auto overlay = DMGTextOverlay::makeDefault(mProject.contentSize(), count + 1);
  editProject([&](DMGProject &p) { p.textOverlays.push_back(overlay); });
  selectTextOverlay(overlay.id);
  markDirty();
}

void AppState::removeTextOverlay(const QUuid &id) {
  editProject([&](DMGProject &p) { ElementLookup::removeAll(p.textOverlays, id); });
  if (mTextSelection == id)
    setTextSelection(std::nullopt);
  markDirty();
}

void AppState::centerTextOverlayOnCanvas(const QUuid &id, bool horizontal, bool vertical) {
  const auto index = ElementLookup::indexOf(mProject.textOverlays, id);
  if (index < 0)
    return;
  const auto bounds = OverlaySnap::centeredBounds(mProject.textOverlays[index].bounds(),
                                                  mProject.contentSize(), horizontal, vertical);
  editProject([&](DMGProject &p) { p.textOverlays[index].setBounds(bounds); });
  markDirty();
}

void AppState::presentFontPanel(const QUuid &id) {
  const auto overlay = ElementLookup::find(mProject.textOverlays, id);
  if (!overlay)
    return;
  // Fonts go to the overlay the panel was opened for, whatever is selected meanwhile.
  const QPointer<AppState> self(this);
  FontPanelCoordinator::shared().present(
      mUi, TextOverlayFont::font(*overlay), [self, id](const QFont &font) {
        if (!self)
          return;
        const auto index = ElementLookup::indexOf(self->mProject.textOverlays, id);
        if (index < 0)
          return;
        const QString name = FontFaces::storedName(font);
        self->editProject([&](DMGProject &p) { p.textOverlays[index].fontName = name; });
        self->editProject(
            [&](DMGProject &p) { p.textOverlays[index].fontSize = font.pointSizeF(); });
        self->markDirty();
        self->notifyChanged();
      });
}

void AppState::addFiles(const std::vector<QUrl> &urls) {
  qint64 slot = 0;
  for (const auto &item : mProject.items) {
    if (!item.isSymlink() && !item.hidden)
      ++slot;
  }
  for (const auto &url : urls) {
    const auto position = DMGProjectDefaults::appSlot(slot, mProject);
    const DMGItem item{.sourcePath = FileUrl::path(url),
                       .displayName = FileUrl::lastComponent(url),
                       .x = position.x(),
                       .y = position.y()};
    editProject([&](DMGProject &p) { p.items.push_back(item); });
    ++slot;
  }
  markDirty();
}

void AppState::removeSelected() {
  if (!mSelection)
    return;
  const auto id = *mSelection;
  editProject([&](DMGProject &p) { ElementLookup::removeAll(p.items, id); });
  setSelection(std::nullopt);
  markDirty();
}

void AppState::removeOverlay(const QUuid &id) {
  if (const auto overlay = ElementLookup::find(mProject.overlayImages, id))
    OverlayImageCache::remove(overlay->sourcePath);
  editProject([&](DMGProject &p) { ElementLookup::removeAll(p.overlayImages, id); });
  if (mOverlaySelection == id)
    setOverlaySelection(std::nullopt);
  markDirty();
}

void AppState::remove(const QUuid &id) {
  editProject([&](DMGProject &p) { ElementLookup::removeAll(p.items, id); });
  if (mSelection == id)
    setSelection(std::nullopt);
  markDirty();
}

void AppState::removeSelectedOrBackground() {
  if (mTextSelection)
    removeTextOverlay(*mTextSelection);
  else if (mOverlaySelection)
    removeOverlay(*mOverlaySelection);
  else if (mSelection)
    removeSelected();
  else if (hasBackgroundImage())
    clearBackgroundImage();
}

void AppState::clearBackgroundImage() {
  editProject([](DMGProject &p) { p.backgroundImagePath.clear(); });
  resetBackgroundImageAdjustments();
  editProject([](DMGProject &p) { p.backgroundKind = BackgroundKind::image; });
  setEditorMode(EditorMode::background);
  setInspectorTab(InspectorTab::layout);
  markDirty();
  notifyChanged();
}

void AppState::resetBackgroundImageAdjustments() {
  editProject([](DMGProject &p) { p.backgroundImageFit = BackgroundImageFit::fill; });
  editProject([](DMGProject &p) { p.backgroundImageScale = 1.0; });
  editProject([](DMGProject &p) { p.backgroundImageOffsetX = 0; });
  editProject([](DMGProject &p) { p.backgroundImageOffsetY = 0; });
  markDirty();
}

void AppState::resetToDefaultSettings() {
  if (!mUi.confirm(L10n::t("defaults.confirm_title"), L10n::t("defaults.confirm_message"),
                   L10n::t("defaults.confirm_action"), L10n::t("defaults.cancel")))
    return;
  for (const auto &overlay : mProject.overlayImages)
    OverlayImageCache::remove(overlay.sourcePath);
  const std::optional<QString> arrowPicture = BuiltInArrowLibrary::defaultArrowPath();
  editProject([&](DMGProject &p) { p.applyDefaultSettingsPreservingContent(arrowPicture); });
  setSelection(std::nullopt);
  if (mProject.overlayImages.empty())
    setOverlaySelection(std::nullopt);
  else
    setOverlaySelection(mProject.overlayImages.front().id);
  setTextSelection(std::nullopt);
  setEditorMode(EditorMode::contents);
  setInspectorTab(InspectorTab::layout);
  markDirty();
  notifyChanged();
}
