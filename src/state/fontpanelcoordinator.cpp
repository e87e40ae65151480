#include "fontpanelcoordinator.h"

#include "platformui.h"

#include <QFontDatabase>

FontPanelCoordinator &FontPanelCoordinator::shared() {
  static FontPanelCoordinator coordinator;
  return coordinator;
}

FontPanelCoordinator::FontPanelCoordinator() {
  mCurrentFont = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  mCurrentFont.setPointSizeF(48);
}

void FontPanelCoordinator::present(PlatformUi &ui, const QFont &font, ChangeHandler onChange) {
  mCurrentFont = font;
  mOnChange = std::move(onChange);
  ui.showFontPanel(font);
}

void FontPanelCoordinator::changeFont(const QFont &font) {
  mCurrentFont = font;
  if (mOnChange)
    mOnChange(mCurrentFont);
}
