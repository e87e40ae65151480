#include "state/elementbinding.h"

#include "state/appstate.h"

#include "state/elementlookup.h"

namespace {

// The project list each kind of record lives in, and what a read of a vanished record gives.
template <typename Element> struct Records;

template <> struct Records<DMGItem> {
  static auto &list(DMGProject &p) { return p.items; }
  static DMGItem placeholder() { return DMGItem{}; }
};

template <> struct Records<DMGOverlayImage> {
  static auto &list(DMGProject &p) { return p.overlayImages; }
  static DMGOverlayImage placeholder() { return DMGOverlayImage{.width = 1, .height = 1}; }
};

template <> struct Records<DMGTextOverlay> {
  static auto &list(DMGProject &p) { return p.textOverlays; }
  static DMGTextOverlay placeholder() { return DMGTextOverlay::makeDefault(QSizeF(0, 0), 1); }
};

} // namespace

template <typename Element> Element ElementBinding<Element>::get() const {
  const auto &list = Records<Element>::list(mState->mProject);
  const auto index = ElementLookup::indexOf(list, mId);
  return index < 0 ? Records<Element>::placeholder() : list[index];
}

template <typename Element> void ElementBinding<Element>::set(const Element &value) const {
  const auto index = ElementLookup::indexOf(Records<Element>::list(mState->mProject), mId);
  if (index < 0)
    return;
  mState->editProject([&](DMGProject &p) { Records<Element>::list(p)[index] = value; });
  mState->markDirty();
}

template class ElementBinding<DMGItem>;
template class ElementBinding<DMGOverlayImage>;
template class ElementBinding<DMGTextOverlay>;
