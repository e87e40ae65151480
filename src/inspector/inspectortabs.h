#pragma once

#include <QColor>
#include <QList>
#include <QString>

// One tab of the inspector: its icon picture, the symbol drawn when the picture is missing,
// its localised title and tooltip, and its own accent colour.
struct TabInfo {
  QString asset;
  QString fallback;
  QString title;
  QString help;
  QColor color;
};

namespace InspectorTabs {

enum Index { layout = 0, volume = 1, fileInfo = 2, arrange = 3, text = 4 };

// The five tabs in order, with titles and tooltips in the current language.
QList<TabInfo> tabs();

// The form shown for a value of the inspector tab: 0 to 3 their own, anything else the text
// tab.
Index formFor(int inspectorTab);

} // namespace InspectorTabs
