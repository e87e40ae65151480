#include "tabcolumn.h"

#include "buildbutton.h"
#include "inspectortabs.h"
#include "state/appstate.h"
#include "tabbutton.h"

#include <QPainter>
#include <QVBoxLayout>

TabColumn::TabColumn(AppState &state, AppTheme theme, const std::function<void()> &onBuild,
                     QWidget *parent)
    : QWidget(parent), mState(state), mTheme(theme), mBuildButton(new BuildButton(theme.accent())) {
  setFixedWidth(tabColumnWidth);
  auto *stack = new QVBoxLayout(this);
  stack->setContentsMargins(6, 10, 6, 10);
  stack->setSpacing(6);
  const QList<TabInfo> tabs = InspectorTabs::tabs();
  for (int idx = 0; idx < tabs.size(); ++idx) {
    auto *button = new TabButton(tabs[idx]);
    connect(button, &TabButton::clicked, this,
            [this, idx] { mState.setInspectorTab(InspectorTab(idx)); });
    stack->addWidget(button);
    mTabButtons.append(button);
  }
  auto *separator = new QWidget;
  separator->setFixedHeight(1);
  separator->setAutoFillBackground(true);
  QPalette palette = separator->palette();
  palette.setColor(QPalette::Window, theme.dividerColor());
  separator->setPalette(palette);
  stack->addSpacing(4);
  stack->addWidget(separator);
  stack->addSpacing(4);
  stack->addWidget(mBuildButton);
  stack->addStretch(1);
  // The separator is inset 6 points more than the buttons.
  stack->setAlignment(separator, Qt::AlignHCenter);
  separator->setFixedWidth(tabColumnWidth - 12 - 12);
  connect(mBuildButton, &BuildButton::clicked, this, [onBuild] {
    if (onBuild)
      onBuild();
  });
  refresh();
}

void TabColumn::refresh() {
  for (int idx = 0; idx < mTabButtons.size(); ++idx)
    mTabButtons[idx]->setSelected(mState.inspectorTab() == InspectorTab(idx));
  mBuildButton->setBuilding(mState.isBuilding());
}

void TabColumn::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  const AppTheme::Gradient colours = mTheme.chromeGradient();
  QLinearGradient gradient(0, 0, 0, height());
  gradient.setColorAt(0, colours.top);
  gradient.setColorAt(1, colours.bottom);
  painter.fillRect(rect(), gradient);
}
