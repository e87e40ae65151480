#include "inspectortabs.h"

#include "l10n/l10n.h"
#include "theme/iconnames.h"

QList<TabInfo> InspectorTabs::tabs() {
  auto tab = [](const QString &asset, const QString &fallback, const char *key, double r, double g,
                double b) {
    const QString title = QStringLiteral("tab.") + key;
    return TabInfo{asset, fallback, L10n::t(title), L10n::t(title + "_help"),
                   QColor::fromRgbF(float(r), float(g), float(b))};
  };
  return {
      tab(IconNames::layoutTab, "macwindow", "layout", 0.2, 0.52, 0.96),
      tab(IconNames::volumeTab, "externaldrive.fill", "volume", 0.6, 0.35, 0.92),
      tab(IconNames::fileInfoTab, "doc.text.fill", "file_info", 0.95, 0.55, 0.14),
      tab(IconNames::arrangeTab, "arrow.up.left.and.arrow.down.right", "arrange", 0.18, 0.7, 0.42),
      tab(IconNames::textTab, IconNames::textSymbol, "text", 0.93, 0.32, 0.55),
  };
}

InspectorTab InspectorTabs::formFor(InspectorTab tab) {
  return tab >= InspectorTab::layout && tab <= InspectorTab::arrange ? tab : InspectorTab::text;
}
