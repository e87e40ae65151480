#pragma once

#include <QString>
#include <QWidget>

// The main window's sizes: the open-maximised preference and the Window menu's two commands.
namespace WindowPrefs {

inline const QString openMaximizedKey = QStringLiteral("openMaximized");
inline constexpr QSize defaultContentSize{1180, 760};

// True when nothing is stored, or anything but a stored false.
bool openMaximized();
void setOpenMaximized(bool on);

// The active window, else the main window given by setMainWindow().
QWidget *targetWindow();
void setMainWindow(QWidget *window);

// The target window fills its screen's available area (animated), or takes the default
// content size centred on its screen. Without a target window nothing happens.
void fillScreen();
void defaultSize();

// The window manager's frame around window; none while there is none, or while X11 reports
// passing values as the window manager reparents the window (some of them negative).
QMargins frameMargins(const QWidget &window);

// The sizing steps on a given window; fill() does nothing and returns false without a screen.
bool fill(QWidget &window, bool animated);
void resizeToDefault(QWidget &window);

} // namespace WindowPrefs
