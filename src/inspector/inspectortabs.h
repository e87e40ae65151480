#pragma once

#include "state/inspectortab.h"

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

// The five tabs in the order of InspectorTab, with titles and tooltips in the current language.
QList<TabInfo> tabs();

// The form shown for a value of the inspector tab: its own, and the text tab's for a value that
// names no tab.
InspectorTab formFor(InspectorTab tab);

} // namespace InspectorTabs
