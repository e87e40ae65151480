#include "windowconfigurator.h"

#include "app/windowprefs.h"
#include "theme/thememanager.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <optional>

namespace {

// Under X11 the window manager frames a window only after it is mapped, so the frame is
// unknown when the window is first sized and a filled window's title bar lands above the
// screen. While it frames the window, X11 also reports passing margins (of a frame window
// still 1 × 1, or of one the window has not been moved into yet), and a geometry asked for in
// the middle of that may be lost. So once the window's events have been quiet for a moment,
// this sizes the window again whenever its frame changes, and whenever the window manager
// reports a geometry other than the one asked for before it has once reported that one (what
// the user does after that stays). It goes away when all has stayed so for a few seconds, or
// after a window manager has refused a number of times; without a frame (no window manager)
// it goes away unused.
class FrameWatcher : public QObject {
public:
  FrameWatcher(QWidget &host, std::function<void()> size)
      : QObject(host.windowHandle()), mHost(host), mSize(std::move(size)) {
    host.windowHandle()->installEventFilter(this);
    mQuiet.setSingleShot(true);
    connect(&mQuiet, &QTimer::timeout, this, &FrameWatcher::check);
    mExpiry.setSingleShot(true);
    connect(&mExpiry, &QTimer::timeout, this, &QObject::deleteLater);
    mExpiry.start(settleMs);
  }

protected:
  bool eventFilter(QObject *, QEvent *event) override {
    // The platform window's geometry is the reported one while it delivers a move or resize.
    if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && mAsked &&
        mHost.windowHandle()->geometry() == *mAsked)
      mConfirmed = true;
    if (!WindowPrefs::frameMargins(mHost).isNull())
      mQuiet.start(quietMs);
    return false;
  }

private:
  void check() {
    const QMargins frame = WindowPrefs::frameMargins(mHost);
    if (frame.isNull())
      return;
    const bool lost = mAsked && !mConfirmed && mHost.geometry() != *mAsked;
    if (frame == mSizedFrame && !lost)
      return;
    if (++mSizings > maxSizings) {
      deleteLater();
      return;
    }
    mSizedFrame = frame;
    mSize();
    mAsked = mHost.geometry();
    mConfirmed = false;
    mExpiry.start(settleMs);
  }

  static constexpr int quietMs = 50;
  static constexpr int settleMs = 5000;
  static constexpr int maxSizings = 8;
  QWidget &mHost;
  std::function<void()> mSize;
  QTimer mQuiet;
  QTimer mExpiry;
  QMargins mSizedFrame;
  std::optional<QRect> mAsked;
  bool mConfirmed = false;
  int mSizings = 0;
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
