#include "windowprefs.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScreen>
#include <QSettings>
#include <QWindow>

namespace {

QPointer<QWidget> gMainWindow;

const QScreen *screenOf(const QWidget &window) {
  return window.screen() ? window.screen() : QGuiApplication::primaryScreen();
}

} // namespace

QMargins WindowPrefs::frameMargins(const QWidget &window) {
  // The platform window's own: the widget's copy lags behind while the frame is being made.
  const QWindow *handle = window.windowHandle();
  const QMargins margins = handle ? handle->frameMargins() : QMargins();
  if (margins.left() < 0 || margins.top() < 0 || margins.right() < 0 || margins.bottom() < 0)
    return {};
  return margins;
}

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
  const QRect target = screen->availableGeometry().marginsRemoved(frameMargins(window));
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
  // The menu bar sits inside a Qt main window, above the content, as tall as the window's
  // layout makes it at that width.
  if (auto *main = qobject_cast<QMainWindow *>(&window);
      main && main->menuWidget() && !main->menuBar()->isNativeMenuBar()) {
    const QWidget &bar = *main->menuWidget();
    const int height = bar.heightForWidth(size.width());
    size.rheight() += height >= 0 ? height : bar.sizeHint().height();
  }
  window.resize(size);
  if (const QScreen *screen = screenOf(window)) {
    const QMargins margins = frameMargins(window);
    QRect frame = window.geometry().marginsAdded(margins);
    frame.moveCenter(screen->availableGeometry().center());
    window.setGeometry(frame.marginsRemoved(margins));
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
