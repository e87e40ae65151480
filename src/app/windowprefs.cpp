#include "windowprefs.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScreen>
#include <QSettings>

namespace {

QPointer<QWidget> gMainWindow;

const QScreen *screenOf(const QWidget &window) {
  return window.screen() ? window.screen() : QGuiApplication::primaryScreen();
}

// The window's client geometry whose outer frame is frame.
QRect clientRectFor(const QWidget &window, const QRect &frame) {
  const QRect outer = window.frameGeometry();
  const QRect inner = window.geometry();
  const QMargins margins(inner.left() - outer.left(), inner.top() - outer.top(),
                         outer.right() - inner.right(), outer.bottom() - inner.bottom());
  return frame.marginsRemoved(margins);
}

} // namespace

bool WindowPrefs::openMaximized() {
  return QSettings().value(openMaximizedKey, true).toBool();
}

void WindowPrefs::setOpenMaximized(bool on) {
  QSettings().setValue(openMaximizedKey, on);
}

QWidget *WindowPrefs::targetWindow() {
  if (QWidget *key = QApplication::activeWindow())
    return key;
  return gMainWindow;
}

void WindowPrefs::setMainWindow(QWidget *window) {
  gMainWindow = window;
}

bool WindowPrefs::fill(QWidget &window, bool animated) {
  const QScreen *screen = screenOf(window);
  if (!screen)
    return false;
  const QRect target = clientRectFor(window, screen->availableGeometry());
  if (!animated || !window.isVisible()) {
    window.setGeometry(target);
    return true;
  }
  auto *animation = new QPropertyAnimation(&window, "geometry", &window);
  animation->setDuration(200);
  animation->setEndValue(target);
  animation->start(QAbstractAnimation::DeleteWhenStopped);
  return true;
}

void WindowPrefs::resizeToDefault(QWidget &window) {
  QSize size = defaultContentSize;
  // The menu bar sits inside a Qt main window, above the content.
  if (auto *main = qobject_cast<QMainWindow *>(&window);
      main && main->menuWidget() && !main->menuBar()->isNativeMenuBar())
    size.rheight() += main->menuWidget()->sizeHint().height();
  window.resize(size);
  if (const QScreen *screen = screenOf(window)) {
    QRect frame = window.frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window.move(frame.topLeft());
  }
}

void WindowPrefs::fillScreen() {
  if (QWidget *window = targetWindow())
    fill(*window, true);
}

void WindowPrefs::defaultSize() {
  if (QWidget *window = targetWindow())
    resizeToDefault(*window);
}
