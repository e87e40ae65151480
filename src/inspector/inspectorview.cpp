#include "inspectorview.h"

#include "arrangetab.h"
#include "fileinfotab.h"
#include "formview.h"
#include "iconlabelstab.h"
#include "l10n/languagemanager.h"
#include "layouttab.h"
#include "tabcolumn.h"
#include "theme/thememanager.h"
#include "volumetab.h"

#include <QHBoxLayout>
#include <QScrollArea>

InspectorView::InspectorView(AppState &state, ThemeManager &theme, LanguageManager &lang,
                             std::function<void()> onBuild, QWidget *parent)
    : QWidget(parent), mState(state), mTheme(theme), mLang(lang), mOnBuild(std::move(onBuild)) {
  auto *layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Window);
  connect(&state, &AppState::changed, this, &InspectorView::stateChanged);
  connect(&theme, &ThemeManager::changed, this, &InspectorView::rebuild);
  connect(&lang, &LanguageManager::codeChanged, this, &InspectorView::rebuild);
  rebuild();
}

QString InspectorView::identity() const {
  return mLang.code() + "-" + mTheme.theme().rawValue();
}

void InspectorView::rebuild() {
  // The old column may be the sender of this change: it goes once its event is handled.
  if (mRow) {
    mRow->hide();
    mRow->deleteLater();
  }
  mRow = new QWidget(this);
  mRow->setObjectName(identity());
  auto *row = new QHBoxLayout(mRow);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  mTabColumn = new TabColumn(mState, mTheme.theme(), mOnBuild);
  auto *divider = new QWidget;
  divider->setFixedWidth(1);
  divider->setAutoFillBackground(true);
  QPalette palette = divider->palette();
  palette.setColor(QPalette::Window, mTheme.theme().dividerColor());
  divider->setPalette(palette);
  mScroll = new QScrollArea;
  mScroll->setFrameShape(QFrame::NoFrame);
  mScroll->setWidgetResizable(true);
  mScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  row->addWidget(mTabColumn);
  row->addWidget(divider);
  row->addWidget(mScroll, 1);
  layout()->addWidget(mRow);
  mForm = nullptr;
  showForm();
}

void InspectorView::showForm() {
  mShownTab = InspectorTabs::formFor(mState.inspectorTab());
  // The old form may hold the control whose action switched the tab, so it goes later; this
  // view keeps owning it until then.
  if (QWidget *old = mScroll->takeWidget()) {
    old->hide();
    old->setParent(this);
    old->deleteLater();
  }
  mForm = makeForm(mShownTab);
  mScroll->setWidget(mForm);
}

FormView *InspectorView::makeForm(InspectorTab tab) {
  auto *form = new FormView(mState);
  switch (tab) {
  case InspectorTab::layout:
    LayoutTab::build(*form);
    break;
  case InspectorTab::volume:
    VolumeTab::build(*form);
    break;
  case InspectorTab::fileInfo:
    FileInfoTab::build(*form);
    break;
  case InspectorTab::arrange:
    ArrangeTab::build(*form);
    break;
  case InspectorTab::text:
    IconLabelsTab::build(*form);
    break;
  }
  return form;
}

void InspectorView::stateChanged(AppState::Field field) {
  if (field == AppState::Field::buildLog)
    return;
  mTabColumn->refresh();
  if (InspectorTabs::formFor(mState.inspectorTab()) != mShownTab)
    showForm();
  else if (mForm)
    mForm->refresh();
}
