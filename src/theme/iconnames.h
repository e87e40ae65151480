#pragma once

#include <QString>

// Icon picture and symbol names that this application chose itself: the pictures in
// resources/Icons (drawn by scripts/drawicons.cpp) and the text symbol. The system symbol names
// of the fallbacks are written where they are used.
namespace IconNames {

// The inspector's tabs.
inline const QString layoutTab = QStringLiteral("tab_layout");
inline const QString volumeTab = QStringLiteral("tab_volume");
inline const QString fileInfoTab = QStringLiteral("tab_output");
inline const QString arrangeTab = QStringLiteral("tab_item");
inline const QString textTab = QStringLiteral("tab_text");
// The application's own icon: the windows', the About panel's and the About pane's.
inline const QString appIcon = QStringLiteral("app_icon");
// The tools of the toolbar column, and the inspector's build button.
inline const QString addTool = QStringLiteral("tool_add");
// Add Image and Background.
inline const QString backgroundTool = QStringLiteral("tool_background");
inline const QString textTool = QStringLiteral("tool_text");
inline const QString contentsTool = QStringLiteral("tool_contents");
inline const QString licensesTool = QStringLiteral("tool_licenses");
inline const QString removeTool = QStringLiteral("tool_remove");
inline const QString buildTool = QStringLiteral("tool_build");
// The fallback symbol of the Add Text tool and of the inspector's Text tab.
inline const QString textSymbol = QStringLiteral("textformat");

} // namespace IconNames
