#include "windowchrome.h"

#include "canvas/canvascontentarea.h"
#include "canvas/canvasdropdelegate.h"
#include "canvas/canvasgeometry.h"
#include "state/appstate.h"
#include "theme/textstyles.h"
#include "theme/thememanager.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

// The outline drawn over everything the chrome holds; takes no pointer events.
class WindowChrome::Outline : public QWidget {
public:
  explicit Outline(WindowChrome &chrome) : QWidget(&chrome), mChrome(chrome) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

protected:
  void paintEvent(QPaintEvent *) override {
    const bool drop = mChrome.isDropTarget();
    const qreal width = drop ? 3 : 1;
    const QColor color = drop ? mChrome.mTheme.accent() : QColor::fromRgbF(0, 0, 0, 0.28f);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, width));
    painter.setBrush(Qt::NoBrush);
    // Stroked inside the rounded rectangle.
    const qreal inset = width / 2;
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset),
                            cornerRadius - inset, cornerRadius - inset);
  }

private:
  WindowChrome &mChrome;
};

WindowChrome::WindowChrome(AppState &state, ThemeManager &theme, QWidget *parent)
    : QWidget(parent), mState(state), mTheme(theme),
      mContentArea(new CanvasContentArea(state, this)), mOutline(new Outline(*this)) {
  mContentArea->move(0, int(CanvasGeometry::titleBarHeight));
  mOutline->raise();
  connect(mContentArea->dropDelegate(), &CanvasDropDelegate::targetedChanged, this,
          &WindowChrome::setDropTarget);
  connect(&mState, &AppState::changed, this, [this](AppState::Field field) {
    if (field == AppState::Field::project || field == AppState::Field::all)
      update(); // the volume name
  });
}

void WindowChrome::setContentSize(const QSize &size) {
  const int titleBar = int(CanvasGeometry::titleBarHeight);
  setFixedSize(size.width(), size.height() + titleBar);
  mContentArea->setFixedSize(size);
  mOutline->setGeometry(rect());
}

void WindowChrome::setDropTarget(bool dropTarget) {
  mDropTarget = dropTarget;
  mOutline->update();
}

void WindowChrome::paintEvent(QPaintEvent *) {
  const qreal titleBar = CanvasGeometry::titleBarHeight;
  const QRectF bar(0, 0, width(), titleBar);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath outline;
  outline.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
  painter.setClipPath(outline);

  QLinearGradient fill(bar.topLeft(), bar.bottomLeft());
  fill.setColorAt(0, QColor::fromRgbF(0.99f, 0.99f, 0.99f));
  fill.setColorAt(1, QColor::fromRgbF(0.9f, 0.9f, 0.9f));
  painter.fillRect(bar, fill);

  // Close, minimise and zoom buttons.
  const QColor buttons[] = {QColor::fromRgbF(1.0f, 0.37f, 0.35f),
                            QColor::fromRgbF(1.0f, 0.74f, 0.18f),
                            QColor::fromRgbF(0.24f, 0.79f, 0.33f)};
  constexpr qreal diameter = 11;
  constexpr qreal gap = 7;
  constexpr qreal titleGap = 8;
  painter.setPen(Qt::NoPen);
  qreal x = 10;
  for (const QColor &color : buttons) {
    painter.setBrush(color);
    painter.drawEllipse(QRectF(x, (titleBar - diameter) / 2, diameter, diameter));
    x += diameter + gap;
  }

  // Centred over the whole bar, kept clear of the buttons on both sides, cut with an ellipsis
  // when too long.
  const qreal inset = x - gap + titleGap;
  const QRectF titleBox = bar.adjusted(inset, 0, -inset, 0);
  if (titleBox.width() > 0) {
    const QFont font = TextStyles::system(12, QFont::Medium);
    painter.setFont(font);
    painter.setPen(QColor::fromRgbF(0, 0, 0, 0.6f));
    const QString title = QFontMetricsF(font).elidedText(mState.project().volumeName,
                                                         Qt::ElideRight, titleBox.width());
    painter.drawText(titleBox, Qt::AlignCenter | Qt::TextSingleLine, title);
  }

  // The separator under the title bar.
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.15f), 1));
  painter.drawLine(QPointF(0, titleBar - 0.5), QPointF(width(), titleBar - 0.5));
}
