#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

#include <optional>

// What a file panel shows: an optional message above the list, the name filters it allows
// ("Pictures (*.png *.jpg)"), and for a save panel the preset file name and the suffix that
// is added to a name typed without one.
struct FilePanelOptions {
  QString message;
  QStringList nameFilters;
  QString suggestedName;
  QString defaultSuffix;
};

// The dialogs and desktop services the editor state needs: file panels, alerts, the font
// panel and the file manager. The application gives the state a Qt Widgets implementation;
// tests give it a fake. Every call but showFontPanel() runs modally and returns the answer.
class PlatformUi {
public:
  virtual ~PlatformUi() = default;

  // An absolute file path, or none when the user cancels.
  virtual std::optional<QString> chooseFileToOpen(const FilePanelOptions &options) = 0;
  virtual std::optional<QString> chooseFileToSave(const FilePanelOptions &options) = 0;

  // A warning with a single button.
  virtual void showWarning(const QString &message, const QString &informativeText) = 0;

  // An informational question with two buttons; true when the first one was chosen.
  virtual bool confirm(const QString &message, const QString &informativeText,
                       const QString &confirmButton, const QString &cancelButton) = 0;

  // Brings the font panel to the front with the given font selected. Each font the user then
  // picks goes to FontPanelCoordinator::shared().changeFont(); presetting the font sends none.
  virtual void showFontPanel(const QFont &font) = 0;

  // Shows the file in the desktop's file manager (or at least opens its folder).
  virtual void revealFile(const QString &path) = 0;
};
