#include "buildsheet.h"

#include "app/busyindicator.h"
#include "inspector/elidedtext.h"
#include "state/appstate.h"
#include "theme/symbolimage.h"
#include "theme/textstyles.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

constexpr int sheetWidth = 560;
constexpr int logHeight = 260;
constexpr int symbolSize = 16;

// The rounded, outlined box behind the log.
class LogBox : public QWidget {
public:
  explicit LogBox(QWidget *content) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(content);
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.setBrush(palette().color(QPalette::Base));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7.5, 7.5);
  }
};

QPixmap symbol(const QString &name, const QColor &color, qreal ratio) {
  return QPixmap::fromImage(SymbolImage::image(name, symbolSize, color, ratio));
}

} // namespace

BuildSheet::BuildSheet(AppState &state, QWidget *parent)
    : QDialog(parent), mState(state), mBusy(new BusyIndicator), mSymbol(new QLabel),
      mStatusText(new QLabel), mLog(new QPlainTextEdit), mFileName(new ElidedText(1)),
      mReveal(new QPushButton(QStringLiteral("Reveal in Finder"))), mClose(new QPushButton),
      mScroll(new QVariantAnimation(this)) {
  setWindowTitle(QStringLiteral("Build"));

  mStatusText->setFont(TextStyles::headline());
  auto *statusRow = new QHBoxLayout;
  statusRow->setSpacing(10);
  statusRow->addWidget(mBusy);
  statusRow->addWidget(mSymbol);
  statusRow->addWidget(mStatusText);
  statusRow->addStretch(1);

  mLog->setReadOnly(true);
  // Selectable and copyable; keyboard selection would show a caret in text no one edits.
  mLog->setTextInteractionFlags(Qt::TextSelectableByMouse);
  mLog->setFont(TextStyles::monospaced(11));
  mLog->setFrameShape(QFrame::NoFrame);
  mLog->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  mLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  auto *logBox = new LogBox(mLog);
  logBox->setFixedHeight(logHeight + 16);

  mFileName->setFont(TextStyles::caption());
  mFileName->setForegroundRole(QPalette::PlaceholderText);
  auto *footer = new QHBoxLayout;
  footer->addWidget(mFileName);
  footer->addStretch(1);
  footer->addWidget(mReveal);
  footer->addWidget(mClose);
  mReveal->setAutoDefault(false);
  mClose->setDefault(true);
  connect(mReveal, &QPushButton::clicked, this, [this] { mState.revealLastOutput(); });
  connect(mClose, &QPushButton::clicked, this, &QDialog::accept);

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 20, 20, 20);
  layout->setSpacing(14);
  layout->addLayout(statusRow);
  layout->addWidget(logBox);
  layout->addLayout(footer);
  setFixedWidth(sheetWidth);

  mScroll->setDuration(250);
  mScroll->setEasingCurve(QEasingCurve::InOutQuad);
  connect(mScroll, &QVariantAnimation::valueChanged, this,
          [this](const QVariant &value) { mLog->verticalScrollBar()->setValue(value.toInt()); });

  connect(&mState, &AppState::changed, this, [this](AppState::Field field) {
    refresh();
    if (field == AppState::Field::isBuilding && !mState.isBuilding() && isVisible())
      takeKeyboard();
    if (field == AppState::Field::buildLog) {
      showLog();
      // After the text has been laid out, so the scroll range is the new one.
      QTimer::singleShot(0, this, &BuildSheet::scrollToBottom);
    }
  });
  showLog();
  refresh();
}

BuildSheet::Status BuildSheet::status(bool isBuilding, bool hasError, bool hasOutput) {
  if (isBuilding)
    return Status::building;
  if (hasError)
    return Status::failed;
  if (hasOutput)
    return Status::ready;
  return Status::idle;
}

QString BuildSheet::statusText(Status status) {
  switch (status) {
  case Status::building:
    return QStringLiteral("Building disk image…");
  case Status::failed:
    return QStringLiteral("Build failed");
  case Status::ready:
    return QStringLiteral("Disk image ready");
  case Status::idle:
    break;
  }
  return QStringLiteral("Build");
}

BuildSheet::Status BuildSheet::currentStatus() const {
  return status(mState.isBuilding(), mState.buildError().has_value(),
                mState.lastOutputURL().has_value());
}

void BuildSheet::refresh() {
  const Status now = currentStatus();
  mStatusText->setText(statusText(now));
  mBusy->setVisible(now == Status::building);
  mSymbol->setVisible(now == Status::failed || now == Status::ready);
  const qreal ratio = devicePixelRatioF();
  if (now == Status::failed)
    mSymbol->setPixmap(symbol(QStringLiteral("xmark.octagon.fill"), QColor(255, 59, 48), ratio));
  else if (now == Status::ready)
    mSymbol->setPixmap(symbol(QStringLiteral("checkmark.seal.fill"), QColor(40, 205, 65), ratio));

  const auto output = mState.lastOutputURL();
  mFileName->setVisible(output.has_value());
  mFileName->setFullText(output ? output->fileName() : QString());
  mReveal->setVisible(output.has_value());

  const bool building = mState.isBuilding();
  mClose->setText(building ? QStringLiteral("Building…") : QStringLiteral("Close"));
  mClose->setEnabled(!building);
}

void BuildSheet::showLog() {
  const QString log = mState.buildLog();
  if (mShownLog && log == *mShownLog)
    return;
  // Appended lines go in at the end, leaving the user's selection and the rest of the text be.
  if (mShownLog && !mShownLog->isEmpty() && log.startsWith(*mShownLog)) {
    QTextCursor end(mLog->document());
    end.movePosition(QTextCursor::End);
    end.insertText(log.mid(mShownLog->size()));
  } else {
    mLog->setPlainText(log.isEmpty() ? QStringLiteral("Preparing…") : log);
  }
  mShownLog = log;
}

void BuildSheet::scrollToBottom() {
  QScrollBar *bar = mLog->verticalScrollBar();
  mScroll->stop();
  mScroll->setStartValue(bar->value());
  mScroll->setEndValue(bar->maximum());
  mScroll->start();
}

void BuildSheet::takeKeyboard() {
  // A menu left open meanwhile would keep the keys (a bounded loop, should closing one open
  // another).
  for (int i = 0; i < 8 && QApplication::activePopupWidget(); ++i)
    QApplication::activePopupWidget()->close();
  raise();
  activateWindow();
  mClose->setFocus(Qt::OtherFocusReason);
}

void BuildSheet::reject() {
  if (mState.isBuilding())
    return;
  QDialog::reject();
}

void BuildSheet::closeEvent(QCloseEvent *event) {
  if (mState.isBuilding()) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}
