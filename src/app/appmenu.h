#pragma once

#include <functional>

class QMessageBox;

// The About panel and opening the settings window on a chosen pane.
namespace AppMenu {

// Shows the About panel (name, version, copyright line) without waiting and brings it to the
// front; a panel already open is raised again.
void showAbout();
// The open About panel; none when it is closed.
QMessageBox *aboutPanel();

// Stores tab under "settingsTab", then asks for the settings window; the window follows the
// stored pane, so one that is already open switches to it.
void openSettings(int tab);
// What opens the settings window; the application sets it. Without one nothing opens, but the
// pane stays stored.
void setSettingsOpener(std::function<void()> opener);

} // namespace AppMenu
