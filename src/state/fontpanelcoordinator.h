#pragma once

#include <QFont>

#include <functional>

class PlatformUi;

// The one receiver of the font panel's changes. It remembers the font being edited and the
// callback of the latest present(); every font the panel reports replaces the current one and
// goes to that callback only.
class FontPanelCoordinator final {
public:
  using ChangeHandler = std::function<void(const QFont &)>;

  static FontPanelCoordinator &shared();

  // Makes font the current font, replaces the callback, and brings the panel to the front.
  void present(PlatformUi &ui, const QFont &font, ChangeHandler onChange);

  // Called by the font panel with the font the user picked.
  void changeFont(const QFont &font);

  const QFont &currentFont() const { return mCurrentFont; }

private:
  FontPanelCoordinator();

  ChangeHandler mOnChange;
  QFont mCurrentFont;
};
