#include "arrangetab.h"

#include "emptyselection.h"
#include "formview.h"
#include "overlayimagesection.h"
#include "selecteditemsection.h"
#include "state/appstate.h"
#include "textoverlayinspector.h"

#include <QVBoxLayout>

namespace {

// Holds the content for the current choice and builds it anew when the choice changes.
class ArrangeContent : public QWidget {
public:
  explicit ArrangeContent(FormView &form) : mForm(form), mLayout(new QVBoxLayout(this)) {
    mLayout->setContentsMargins(0, 0, 0, 0);
    form.onRefresh(this, [this] { follow(); });
  }

private:
  void follow() {
    const ArrangeTab::Choice now = ArrangeTab::choose(mForm.state());
    if (mShown && now == mChoice)
      return;
    mChoice = now;
    if (mShown) {
      // The old content may hold the button whose action led here: it goes once that event
      // is handled, and meanwhile hears no refresh.
      for (QObject *child : mShown->findChildren<QObject *>())
        QObject::disconnect(&mForm, nullptr, child, nullptr);
      QObject::disconnect(&mForm, nullptr, mShown, nullptr);
      mShown->hide();
      mShown->deleteLater();
    }
    mShown = make();
    mLayout->addWidget(mShown);
  }

  QWidget *make() {
    AppState &state = mForm.state();
    switch (mChoice.content) {
    case ArrangeTab::Content::textOverlay:
      return TextOverlayInspector::build(mForm, *state.textOverlayBinding(mChoice.id));
    case ArrangeTab::Content::overlayImage:
      return OverlayImageSection::build(mForm, *state.overlayBinding(mChoice.id));
    case ArrangeTab::Content::item:
      return SelectedItemSection::build(mForm, *state.binding(mChoice.id));
    case ArrangeTab::Content::empty:
      break;
    }
    return EmptySelection::build();
  }

  FormView &mForm;
  QVBoxLayout *mLayout;
  QWidget *mShown = nullptr;
  ArrangeTab::Choice mChoice;
};

} // namespace

ArrangeTab::Choice ArrangeTab::choose(AppState &state) {
  if (const auto text = state.selectedTextOverlay(); text && state.textOverlayBinding(text->id))
    return {Content::textOverlay, text->id};
  if (const auto overlay = state.selectedOverlay(); overlay && state.overlayBinding(overlay->id))
    return {Content::overlayImage, overlay->id};
  if (const auto item = state.selectedItem(); item && state.binding(item->id))
    return {Content::item, item->id};
  return {};
}

void ArrangeTab::build(FormView &form) {
  form.addRow(new ArrangeContent(form));
}
