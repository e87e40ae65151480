#pragma once

#include <QDialog>

#include <optional>

class AppState;
class BusyIndicator;
class ElidedText;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVariantAnimation;

// The sheet in which the user follows a build: the status, the live log, and on success the
// output file's name with "Reveal in Finder". It only reads the state; it cannot be closed
// while a build runs, and stays after the build has ended until the user closes it.
class BuildSheet : public QDialog {
  Q_OBJECT

public:
  enum class Status { building, failed, ready, idle };

  explicit BuildSheet(AppState &state, QWidget *parent = nullptr);

  // The first that holds: building, an error, an output file, else idle.
  static Status status(bool isBuilding, bool hasError, bool hasOutput);
  static QString statusText(Status status);
  Status currentStatus() const;

  QLabel *statusLabel() const { return mStatusText; }
  QPlainTextEdit *logView() const { return mLog; }
  ElidedText *fileNameLabel() const { return mFileName; }
  QPushButton *revealButton() const { return mReveal; }
  QPushButton *closeButton() const { return mClose; }

  // Makes the sheet the active window with Close focused, whatever window or menu has the
  // keyboard; done when a build ends.
  void takeKeyboard();

public slots:
  // Escape and the window's close button end here: refused while building.
  void reject() override;

protected:
  void closeEvent(QCloseEvent *event) override;

private:
  void refresh();
  void showLog();
  void scrollToBottom();

  AppState &mState;
  BusyIndicator *mBusy;
  QLabel *mSymbol;
  QLabel *mStatusText;
  QPlainTextEdit *mLog;
  ElidedText *mFileName;
  QPushButton *mReveal;
  QPushButton *mClose;
  QVariantAnimation *mScroll;
  // The log as the view shows it; none before the first showing.
  std::optional<QString> mShownLog;
};
