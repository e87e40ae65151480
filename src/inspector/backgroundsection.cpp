#include "colorswatch.h"
#include "formrows.h"
#include "formview.h"
#include "l10n/l10n.h"
#include "layouttab.h"
#include "numberfield.h"
#include "theme/symbolimage.h"

#include "theme/textstyles.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace ProjectBinding;

namespace {

QToolButton *symbolButton(const QString &symbol, const std::function<void()> &action) {
  auto *button = new QToolButton;
  button->setAccessibleName(symbol);
  button->setIcon(QIcon(
      QPixmap::fromImage(SymbolImage::image(symbol, 14, FormRows::secondaryColor().toRgb(), 2))));
  button->setIconSize(QSize(14, 14));
  button->setFixedSize(26, 22);
  QObject::connect(button, &QToolButton::clicked, button, action);
  return button;
}

QBoxLayout *box(QBoxLayout *layout, int spacing) {
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  return layout;
}

QWidget *gradientEditor(FormView &form) {
  AppState &state = form.state();
  auto *editor = new QWidget;
  auto *row = box(new QHBoxLayout(editor), 12);

  auto *swatches = box(new QVBoxLayout, 8);
  swatches->addWidget(new ColorSwatch(form, bindColor(state, &DMGProject::gradientStart)), 0,
                      Qt::AlignHCenter);
  swatches->addWidget(new ColorSwatch(form, bindColor(state, &DMGProject::gradientEnd)), 0,
                      Qt::AlignHCenter);
  row->addLayout(swatches);

  auto *controls = box(new QVBoxLayout, 8);
  auto *angleRow = box(new QHBoxLayout, 6);
  angleRow->addWidget(FormRows::secondaryLabel(L10n::t("angle"), TextStyles::caption()));
  auto *angle = new NumberField(bind(state, &DMGProject::gradientAngle), 54);
  angle->setAccessibleName("Angle");
  form.onRefresh(angle, [angle] { angle->refresh(); });
  angleRow->addWidget(angle);
  angleRow->addWidget(FormRows::secondaryLabel(QStringLiteral("°"), QFont()));
  angleRow->addStretch(1);
  controls->addLayout(angleRow);

  auto *directions = box(new QHBoxLayout, 6);
  directions->addWidget(
      symbolButton("arrow.down", [&state] { LayoutTab::pointGradientDown(state); }));
  directions->addWidget(
      symbolButton("arrow.right", [&state] { LayoutTab::pointGradientRight(state); }));
  directions->addWidget(
      symbolButton("arrow.up.arrow.down", [&state] { LayoutTab::swapGradientColors(state); }));
  directions->addStretch(1);
  controls->addLayout(directions);
  row->addLayout(controls);
  row->addStretch(1);
  row->setAlignment(swatches, Qt::AlignTop);
  row->setAlignment(controls, Qt::AlignTop);
  return editor;
}

QWidget *kindEditor(FormView &form, BackgroundKind kind) {
  switch (kind) {
  case BackgroundKind::gradient:
    return gradientEditor(form);
  case BackgroundKind::color: {
    auto *editor = new QWidget;
    box(new QHBoxLayout(editor), 0)
        ->addWidget(new ColorSwatch(form, bindColor(form.state(), &DMGProject::backgroundColor)));
    editor->layout()->setAlignment(Qt::AlignLeft);
    return editor;
  }
  case BackgroundKind::image: {
    auto *editor = new QWidget;
    box(new QVBoxLayout(editor), 12)->addWidget(LayoutTab::imagePicker(form));
    return editor;
  }
  }
  return new QWidget;
}

// Holds the editor of the current background kind, built anew when the kind changes.
class KindEditorSlot : public QWidget {
public:
  explicit KindEditorSlot(FormView &form) : mForm(form) {
    box(new QVBoxLayout(this), 0);
    form.onRefresh(this, [this] { follow(); });
  }

private:
  void follow() {
    const BackgroundKind kind = mForm.state().project().backgroundKind;
    if (mEditor && kind == mKind)
      return;
    // The change may come from a control of the old editor: let it finish first.
    if (mEditor) {
      mEditor->hide();
      mEditor->deleteLater();
    }
    mKind = kind;
    mEditor = kindEditor(mForm, kind);
    layout()->addWidget(mEditor);
  }

  FormView &mForm;
  BackgroundKind mKind = BackgroundKind::gradient;
  QPointer<QWidget> mEditor;
};

} // namespace

QWidget *LayoutTab::backgroundSection(FormView &form) {
  AppState &state = form.state();
  auto *picker = new QComboBox;
  picker->setObjectName("backgroundKind");
  picker->setAccessibleName(L10n::t("section.window_background"));
  for (BackgroundKind kind : allCases<BackgroundKind>())
    picker->addItem(displayName(kind), int(kind));
  picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  const Binding<BackgroundKind> kind = backgroundKindBinding(state);
  QObject::connect(picker, &QComboBox::activated, picker, [picker, kind](int index) {
    kind.set(BackgroundKind(picker->itemData(index).toInt()));
  });
  form.onRefresh(picker,
                 [picker, kind] { picker->setCurrentIndex(picker->findData(int(kind.get()))); });

  QLabel *hint =
      FormRows::secondaryLabel(L10n::t("window_bg_overlay_hint"), TextStyles::caption2());
  hint->setWordWrap(true);
  auto *pickerRow = new QWidget;
  box(new QHBoxLayout(pickerRow), 0)->addWidget(picker);
  pickerRow->layout()->setAlignment(Qt::AlignLeft);
  return FormRows::section(L10n::t("section.window_background"),
                           {pickerRow, hint, new KindEditorSlot(form)});
}

Binding<BackgroundKind> LayoutTab::backgroundKindBinding(AppState &state) {
  return {[&state] { return state.project().backgroundKind; },
          [&state](const BackgroundKind &kind) {
            state.editProject([&](DMGProject &p) { p.backgroundKind = kind; });
            if (kind != BackgroundKind::image)
              state.editProject([](DMGProject &p) { p.backgroundImagePath.clear(); });
            state.markDirty();
            state.notifyChanged();
          }};
}

void LayoutTab::pointGradientDown(AppState &state) {
  state.editProject([](DMGProject &p) { p.gradientAngle = 270; });
  state.markDirty();
}

void LayoutTab::pointGradientRight(AppState &state) {
  state.editProject([](DMGProject &p) { p.gradientAngle = 0; });
  state.markDirty();
}

void LayoutTab::swapGradientColors(AppState &state) {
  const CodableColor start = state.project().gradientStart;
  const CodableColor end = state.project().gradientEnd;
  state.editProject([&](DMGProject &p) { p.gradientStart = end; });
  state.editProject([&](DMGProject &p) { p.gradientEnd = start; });
  state.markDirty();
}
