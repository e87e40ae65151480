#pragma once

#include <QString>

// Icon picture and symbol names that this application chose itself; the others are written
// where they are used.
namespace IconNames {

inline const QString layoutTab = QStringLiteral("tab_layout");
inline const QString volumeTab = QStringLiteral("tab_volume");
inline const QString textTab = QStringLiteral("tab_text");
// The application's own icon: the windows', the About panel's and the About pane's.
inline const QString appIcon = QStringLiteral("app_icon");
inline const QString contentsTool = QStringLiteral("tool_contents");
// The fallback symbol of the Add Text tool and of the inspector's Text tab.
inline const QString textSymbol = QStringLiteral("textformat");

} // namespace IconNames
