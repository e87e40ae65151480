#include "state/appstate.h"

#include "render/builtinarrowlibrary.h"
#include "state/elementlookup.h"

#include <QFileInfo>

AppState::AppState(PlatformUi &ui, BuildRunner runner, QObject *parent)
    : QObject(parent), mUi(ui), mRunBuild(std::move(runner)),
      mProject(DMGProject::starter(BuiltInArrowLibrary::defaultArrowPath())) {}

void AppState::setProject(const DMGProject &project) {
  write(Field::project, mProject, project);
}

void AppState::editProject(const std::function<void(DMGProject &)> &change) {
  change(mProject);
  emit changed(Field::project);
}

void AppState::setSelection(const std::optional<QUuid> &id) {
  write(Field::selection, mSelection, id);
}

void AppState::setOverlaySelection(const std::optional<QUuid> &id) {
  write(Field::overlaySelection, mOverlaySelection, id);
}

void AppState::setTextSelection(const std::optional<QUuid> &id) {
  write(Field::textSelection, mTextSelection, id);
}

void AppState::setEditorMode(EditorMode mode) {
  write(Field::editorMode, mEditorMode, mode);
}

void AppState::setInspectorTab(InspectorTab tab) {
  write(Field::inspectorTab, mInspectorTab, tab);
}

void AppState::setShowArrowPicker(bool shown) {
  write(Field::showArrowPicker, mShowArrowPicker, shown);
}

void AppState::setDirty(bool dirty) {
  write(Field::isDirty, mIsDirty, dirty);
}

void AppState::setDocumentURL(const std::optional<QUrl> &url) {
  write(Field::documentURL, mDocumentURL, url);
}

QString AppState::documentName() const {
  if (!mDocumentURL)
    return QStringLiteral("Untitled.") + ext;
  return mDocumentURL->fileName();
}

std::optional<DMGItem> AppState::selectedItem() const {
  return ElementLookup::find(mProject.items, mSelection);
}

std::optional<DMGOverlayImage> AppState::selectedOverlay() const {
  return ElementLookup::find(mProject.overlayImages, mOverlaySelection);
}

std::optional<DMGTextOverlay> AppState::selectedTextOverlay() const {
  return ElementLookup::find(mProject.textOverlays, mTextSelection);
}

bool AppState::hasBackgroundImage() const {
  return mProject.backgroundKind == BackgroundKind::image &&
         !mProject.backgroundImagePath.isEmpty();
}

bool AppState::canRemoveSelection() const {
  if (mSelection || mOverlaySelection || mTextSelection)
    return true;
  return hasBackgroundImage();
}

void AppState::markDirty() {
  setDirty(true);
}

void AppState::notifyChanged() {
  emit changed(Field::all);
}

void AppState::selectItem(const std::optional<QUuid> &id) {
  setSelection(id);
  if (!id)
    return;
  setOverlaySelection(std::nullopt);
  setTextSelection(std::nullopt);
}

void AppState::selectOverlay(const std::optional<QUuid> &id) {
  setOverlaySelection(id);
  if (!id)
    return;
  setSelection(std::nullopt);
  setTextSelection(std::nullopt);
  setEditorMode(EditorMode::background);
  setInspectorTab(InspectorTab::arrange);
}

void AppState::selectTextOverlay(const std::optional<QUuid> &id) {
  setTextSelection(id);
  if (!id)
    return;
  setSelection(std::nullopt);
  setOverlaySelection(std::nullopt);
  setEditorMode(EditorMode::background);
  setInspectorTab(InspectorTab::arrange);
}

std::optional<ItemBinding> AppState::binding(const QUuid &id) {
  if (ElementLookup::indexOf(mProject.items, id) < 0)
    return std::nullopt;
  return ItemBinding(this, id);
}

std::optional<OverlayBinding> AppState::overlayBinding(const QUuid &id) {
  if (ElementLookup::indexOf(mProject.overlayImages, id) < 0)
    return std::nullopt;
  return OverlayBinding(this, id);
}

std::optional<TextOverlayBinding> AppState::textOverlayBinding(const QUuid &id) {
  if (ElementLookup::indexOf(mProject.textOverlays, id) < 0)
    return std::nullopt;
  return TextOverlayBinding(this, id);
}

void AppState::commitOverlayBounds(const QUuid &id, const QRectF &bounds) {
  const auto index = ElementLookup::indexOf(mProject.overlayImages, id);
  if (index < 0)
    return;
  editProject([&](DMGProject &p) { p.overlayImages[index].setBounds(bounds); });
  markDirty();
}

void AppState::commitTextOverlayBounds(const QUuid &id, const QRectF &bounds) {
  const auto index = ElementLookup::indexOf(mProject.textOverlays, id);
  if (index < 0)
    return;
  editProject([&](DMGProject &p) { p.textOverlays[index].setBounds(bounds); });
  markDirty();
}
