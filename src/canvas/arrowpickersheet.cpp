#include "arrowpickersheet.h"

#include "canvas/arrowgrid.h"
#include "canvas/arrowpreviewcell.h"
#include "l10n/l10n.h"
#include "render/builtinarrowlibrary.h"
#include "state/appstate.h"
#include "theme/textstyles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

ArrowPickerSheet::ArrowPickerSheet(AppState &state, QWidget *parent)
    : QDialog(parent), mState(state), mGrid(new ArrowGrid),
      mCustomButton(new QPushButton(L10n::t("arrow_picker_custom"))),
      mCancelButton(new QPushButton(L10n::t("defaults.cancel"))) {
  setWindowModality(Qt::WindowModal);
  setFixedSize(560, 480);

  auto *title = new QLabel(L10n::t("arrow_picker_title"));
  QFont titleFont = TextStyles::title3();
  titleFont.setWeight(QFont::DemiBold);
  title->setFont(titleFont);
  setWindowTitle(title->text());

  auto *hint = new QLabel(L10n::t("arrow_picker_hint"));
  hint->setFont(TextStyles::caption());
  hint->setWordWrap(true);
  hint->setForegroundRole(QPalette::PlaceholderText);

  for (const auto &arrow : BuiltInArrowLibrary::all()) {
    auto *cell = new ArrowPreviewCell(arrow);
    const QString id = arrow.id;
    connect(cell, &QAbstractButton::clicked, this, [this, id] { chooseArrow(id); });
    mGrid->addCell(cell);
  }
  auto *scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  scroll->setWidget(mGrid);
  scroll->viewport()->setAutoFillBackground(false);
  mGrid->setAutoFillBackground(false);

  auto *buttons = new QHBoxLayout;
  buttons->addWidget(mCustomButton);
  buttons->addStretch(1);
  buttons->addWidget(mCancelButton);
  mCustomButton->setAutoDefault(false);
  mCancelButton->setAutoDefault(false);
  connect(mCustomButton, &QPushButton::clicked, this, &ArrowPickerSheet::importCustom);
  connect(mCancelButton, &QPushButton::clicked, this, &QDialog::reject);

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 20, 20, 20);
  layout->setSpacing(16);
  layout->addWidget(title);
  layout->addWidget(hint);
  layout->addWidget(scroll, 1);
  layout->addLayout(buttons);
}

void ArrowPickerSheet::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  if (!mWarmed) {
    mWarmed = true;
    BuiltInArrowLibrary::warmCache();
  }
}

void ArrowPickerSheet::chooseArrow(const QString &id) {
  // No point: the state places the overlay by its own rule.
  mState.addBuiltInArrow(id);
  accept();
}

void ArrowPickerSheet::importCustom() {
  // The sheet goes first, so the open panel is not stacked on it.
  accept();
  AppState &state = mState;
  QTimer::singleShot(importDelayMs, &state, [&state] { state.addOverlayImage(); });
}
