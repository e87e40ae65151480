#include "canvasview.h"

#include "canvas/canvascontentarea.h"
#include "canvas/canvasgeometry.h"
#include "canvas/dropshadow.h"
#include "canvas/graphpaper.h"
#include "canvas/windowchrome.h"
#include "canvas/zoomcontrol.h"
#include "state/appstate.h"

#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

#include <cmath>

namespace {

constexpr qreal shadowRadius = 16;
constexpr qreal shadowDrop = 8;
constexpr int zoomControlMargin = 12;

int points(qreal length) {
  return qMax(0, int(std::lround(length)));
}

} // namespace

// The scrolled content: the window chrome centred in at least the canvas's size, with its drop
// shadow drawn behind it.
class CanvasView::ChromeHost : public QWidget {
public:
  explicit ChromeHost(QWidget *parent = nullptr) : QWidget(parent) {}

  void setChrome(WindowChrome *chrome) { mChrome = chrome; }

protected:
  void paintEvent(QPaintEvent *) override {
    if (!mChrome)
      return;
    const QSize size = mChrome->size();
    if (size != mShadowSize) {
      mShadow = DropShadow::image(size, WindowChrome::cornerRadius, shadowRadius,
                                  QColor::fromRgbF(0, 0, 0, 0.28f));
      mShadowSize = size;
    }
    const int margin = DropShadow::margin(shadowRadius);
    QPainter painter(this);
    painter.drawImage(mChrome->pos() + QPointF(-margin, shadowDrop - margin), mShadow);
  }

private:
  WindowChrome *mChrome = nullptr;
  QImage mShadow;
  QSize mShadowSize;
};

CanvasView::CanvasView(AppState &state, ThemeManager &theme, QWidget *parent)
    : QWidget(parent), mState(state), mPaper(new GraphPaper(theme, this)),
      mScroll(new QScrollArea(this)), mHost(new ChromeHost),
      mChrome(new WindowChrome(state, theme, mHost)), mZoomControl(new ZoomControl(this)) {
  mHost->setChrome(mChrome);
  mHost->setAttribute(Qt::WA_TranslucentBackground);
  mScroll->setFrameShape(QFrame::NoFrame);
  mScroll->setWidgetResizable(false);
  mScroll->setAlignment(Qt::AlignCenter);
  mScroll->setWidget(mHost);
  // The graph paper shows through the scrolled area.
  mScroll->viewport()->setAutoFillBackground(false);
  mHost->setAutoFillBackground(false);
  mZoomControl->raise();
  connect(mZoomControl, &ZoomControl::zoomChosen, this, &CanvasView::setZoom);
  connect(&mState, &AppState::changed, this, [this](AppState::Field field) {
    if (field == AppState::Field::project || field == AppState::Field::all)
      relayout(); // the window size may have changed
  });
  relayout();
}

CanvasContentArea *CanvasView::contentArea() const {
  return mChrome->contentArea();
}

void CanvasView::setZoom(std::optional<qreal> zoom) {
  mZoom = zoom;
  mZoomControl->setZoom(zoom);
  relayout();
}

void CanvasView::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  relayout();
}

void CanvasView::relayout() {
  const QSizeF area = size();
  const QSizeF content = mState.project().contentSize();
  mScale = CanvasGeometry::scale(area, content, mZoom);

  const QSize window(points(content.width() * mScale), points(content.height() * mScale));
  mChrome->setContentSize(window);
  contentArea()->setScale(mScale);

  const qreal margin = CanvasGeometry::margin;
  const QSize room(points(window.width() + 2 * margin), mChrome->height() + points(2 * margin));
  const int bar = mScroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, mScroll);
  const QSize hostSize =
      CanvasGeometry::holderSize(QSizeF(size()), QSizeF(room), mZoom.has_value(), bar).toSize();
  mHost->setFixedSize(hostSize);
  mChrome->move((hostSize.width() - mChrome->width()) / 2,
                (hostSize.height() - mChrome->height()) / 2);

  // Scroll bars only while a zoom is chosen; in fit mode the area still scrolls by the title
  // bar's height when that does not fit.
  const auto policy = mZoom ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
  mScroll->setHorizontalScrollBarPolicy(policy);
  mScroll->setVerticalScrollBarPolicy(policy);

  mPaper->setGeometry(rect());
  mScroll->setGeometry(rect());
  mZoomControl->adjustSize();
  mZoomControl->move(zoomControlMargin, height() - zoomControlMargin - mZoomControl->height());
  mHost->update();
}
