#pragma once

#include "state/platformui.h"

#include <QPointer>

class QFontDialog;
class QWidget;

// The editor state's dialogs as Qt Widgets: QFileDialog panels, QMessageBox alerts, a
// non-modal QFontDialog as the font panel, and the desktop's file manager.
class WidgetPlatformUi final : public PlatformUi {
public:
  WidgetPlatformUi() = default;
  ~WidgetPlatformUi() override;

  // The window the dialogs belong to; none makes them application-wide.
  void setWindow(QWidget *window) { mWindow = window; }

  std::optional<QString> chooseFileToOpen(const FilePanelOptions &options) override;
  std::optional<QString> chooseFileToSave(const FilePanelOptions &options) override;
  void showWarning(const QString &message, const QString &informativeText) override;
  bool confirm(const QString &message, const QString &informativeText, const QString &confirmButton,
               const QString &cancelButton) override;
  void showFontPanel(const QFont &font) override;
  void revealFile(const QString &path) override;

  QFontDialog *fontDialog() const { return mFontDialog; }

private:
  QPointer<QWidget> mWindow;
  QPointer<QFontDialog> mFontDialog;
  bool mPresettingFont = false;
};
