#pragma once

#include "state/appstate.h"
#include "state/platformui.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

// Answers the state's dialogs from queued replies and records what was asked.
class FakePlatformUi : public PlatformUi {
public:
  QStringList fileAnswers; // the paths the panels answer; none left: the panel is cancelled
  std::vector<FilePanelOptions> openPanels;
  std::vector<FilePanelOptions> savePanels;
  std::vector<QString> warnings; // informative texts
  bool confirmAnswer = true;
  int confirmations = 0;
  std::vector<QFont> fontPanels;
  std::vector<QString> revealed;

  std::optional<QString> chooseFileToOpen(const FilePanelOptions &options) override {
    openPanels.push_back(options);
    return nextAnswer();
  }
  std::optional<QString> chooseFileToSave(const FilePanelOptions &options) override {
    savePanels.push_back(options);
    return nextAnswer();
  }
  void showWarning(const QString &message, const QString &informativeText) override {
    EXPECT_EQ(message, "Velmora");
    warnings.push_back(informativeText);
  }
  bool confirm(const QString &, const QString &, const QString &, const QString &) override {
    ++confirmations;
    return confirmAnswer;
  }
  void showFontPanel(const QFont &font) override { fontPanels.push_back(font); }
  void revealFile(const QString &path) override { revealed.push_back(path); }

private:
  std::optional<QString> nextAnswer() {
    if (fileAnswers.isEmpty())
      return std::nullopt;
    return fileAnswers.takeFirst();
  }
};

// Records the fields of every change notification.
class ChangeRecorder {
public:
  explicit ChangeRecorder(AppState &state) {
    QObject::connect(&state, &AppState::changed, &mContext,
                     [this](AppState::Field field) { fields.push_back(field); });
  }
  int count(AppState::Field field) const {
    return int(std::count(fields.begin(), fields.end(), field));
  }
  std::vector<AppState::Field> fields;

private:
  QObject mContext;
};

// Runs the event loop until the condition holds; false after the time-out.
inline bool waitFor(const std::function<bool()> &condition, int timeoutMs = 5000) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > timeoutMs)
      return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(1);
  }
  return true;
}
