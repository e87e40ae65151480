#pragma once

#include <QCoreApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QUrl>

#include <functional>

// Takes every web and file address the application asks the desktop to open, while it lives.
class UrlRecorder : public QObject {
  Q_OBJECT

public:
  UrlRecorder() {
    for (const char *scheme : schemes)
      QDesktopServices::setUrlHandler(scheme, this, "open");
  }
  ~UrlRecorder() override {
    for (const char *scheme : schemes)
      QDesktopServices::unsetUrlHandler(scheme);
  }

  QList<QUrl> opened;

public slots:
  void open(const QUrl &url) { opened.append(url); }

private:
  static constexpr const char *schemes[] = {"https", "http", "file", "javascript", "ftp"};
};

// Runs the event loop, deferred deletions included, until done() holds or the limit (two
// seconds unless given) has passed.
inline bool processUntil(const std::function<bool()> &done, qint64 limitMs = 2000) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < limitMs) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  return done();
}
