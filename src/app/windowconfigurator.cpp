#include "windowconfigurator.h"

#include "app/windowprefs.h"
#include "theme/thememanager.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <functional>

namespace {

// Under X11 the window manager frames a window only after it is mapped, so the frame is
// unknown when the window is first sized and a filled window's title bar lands above the
// screen. This sizes the window once more as soon as the frame is known, then goes away;
// without a frame within a few seconds (no window manager) it goes away unused.
class FrameWatcher : public QObject {
public:
  FrameWatcher(QWidget &host, std::function<void()> size)
      : QObject(host.windowHandle()), mWindow(host.windowHandle()), mSize(std::move(size)) {
    mWindow->installEventFilter(this);
    QTimer::singleShot(watchMs, this, &QObject::deleteLater);
  }

protected:
  bool eventFilter(QObject *, QEvent *) override {
    if (!mDone && !mWindow->frameMargins().isNull()) {
      mDone = true;
      // Not from inside the platform's own event.
      QTimer::singleShot(0, this, [this] {
        mSize();
        deleteLater();
      });
    }
    return false;
  }

private:
  static constexpr int watchMs = 5000;
  QWindow *mWindow;
  std::function<void()> mSize;
  bool mDone = false;
};

} // namespace

WindowConfigurator::WindowConfigurator(QWidget *parent) : QWidget(parent) {
  hide();
  QTimer::singleShot(0, this, &WindowConfigurator::configure);
}

void WindowConfigurator::configure() {
  if (!parentWidget())
    return;
  QWidget &host = *window();
  if (!host.windowFlags().testFlag(Qt::WindowFullscreenButtonHint)) {
    // Changing the flags hides a shown window.
    const bool shown = host.isVisible();
    host.setWindowFlag(Qt::WindowFullscreenButtonHint);
    if (shown)
      host.show();
  }
  const auto size = [target = QPointer<QWidget>(&host)] {
    if (!target)
      return;
    if (!WindowPrefs::openMaximized() || !WindowPrefs::fill(*target, false))
      WindowPrefs::resizeToDefault(*target);
  };
  size();
  if (host.windowHandle() && host.windowHandle()->frameMargins().isNull())
    new FrameWatcher(host, size);
}

WindowAppearanceConfigurator::WindowAppearanceConfigurator(std::optional<ColorScheme> scheme,
                                                           QWidget *parent)
    : QWidget(parent) {
  hide();
  setScheme(scheme);
}

void WindowAppearanceConfigurator::setScheme(std::optional<ColorScheme> scheme) {
  QTimer::singleShot(0, this, [this, scheme] { apply(scheme); });
}

void WindowAppearanceConfigurator::apply(std::optional<ColorScheme> scheme) {
  if (!parentWidget())
    return;
  QWidget &host = *window();
  host.setPalette(scheme ? ThemeManager::palette(*scheme) : QPalette());
}
