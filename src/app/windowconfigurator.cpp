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
// screen. While it frames the window, X11 also reports passing margins (of a frame window
// still 1 × 1, or of one the window has not been moved into yet). So this sizes the window
// again whenever the frame changes, until it has stayed the same for a few seconds; without a
// frame (no window manager) it goes away unused.
class FrameWatcher : public QObject {
public:
  FrameWatcher(QWidget &host, std::function<void()> size)
      : QObject(host.windowHandle()), mHost(host), mSize(std::move(size)) {
    host.windowHandle()->installEventFilter(this);
    mExpiry.setSingleShot(true);
    connect(&mExpiry, &QTimer::timeout, this, &QObject::deleteLater);
    mExpiry.start(settleMs);
  }

protected:
  bool eventFilter(QObject *, QEvent *) override {
    const QMargins frame = WindowPrefs::frameMargins(mHost);
    if (!mPending && !frame.isNull() && frame != mSized) {
      mPending = true;
      // Not from inside the platform's own event.
      QTimer::singleShot(0, this, [this] {
        mPending = false;
        const QMargins now = WindowPrefs::frameMargins(mHost);
        if (now.isNull() || now == mSized)
          return;
        mSized = now;
        mSize();
        mExpiry.start(settleMs);
      });
    }
    return false;
  }

private:
  static constexpr int settleMs = 5000;
  QWidget &mHost;
  std::function<void()> mSize;
  QTimer mExpiry;
  QMargins mSized;
  bool mPending = false;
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
  if (host.windowHandle() && WindowPrefs::frameMargins(host).isNull())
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
