#include "textoverlayinspector.h"

#include "alignbutton.h"
#include "boundcontrols.h"
#include "colorswatch.h"
#include "formbuttons.h"
#include "formrows.h"
#include "formview.h"
#include "l10n/l10n.h"
#include "recordbinding.h"
#include "render/textoverlayfont.h"
#include "theme/textstyles.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using RecordBinding::field;

namespace {

QBoxLayout *box(QBoxLayout *layout, int spacing) {
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  return layout;
}

QWidget *textField(FormView &form, const QString &label, const QString &placeholder,
                   const Binding<QString> &value) {
  QLineEdit *edit = BoundControls::textField(form, placeholder, value);
  edit->setAccessibleName(placeholder);
  return FormRows::labeled(label, edit);
}

QWidget *colorAndFont(FormView &form, const TextOverlayBinding &overlay) {
  AppState &state = form.state();
  const QUuid id = overlay.id();
  auto *row = new QWidget;
  auto *layout = box(new QHBoxLayout(row), 10);
  auto *swatch = new ColorSwatch(form, RecordBinding::color(overlay, &DMGTextOverlay::color));
  swatch->setAccessibleName("color");
  layout->addWidget(swatch);
  auto *font = box(new QVBoxLayout, 4);
  QLabel *name = FormRows::secondaryLabel({}, TextStyles::caption());
  name->setAccessibleName("fontDisplayName");
  name->setWordWrap(true);
  form.onRefresh(name,
                 [name, overlay] { name->setText(TextOverlayFont::displayName(overlay.get())); });
  QPushButton *choose = FormButtons::small(L10n::t("text_font"));
  choose->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  QObject::connect(choose, &QPushButton::clicked, &state,
                   [&state, id] { state.presentFontPanel(id); });
  font->addWidget(name);
  font->addWidget(choose, 0, Qt::AlignLeft);
  layout->addLayout(font, 1);
  return row;
}

// One button per case in the order of allCases; the one matching the stored value is
// highlighted, and a click stores its case.
template <typename E>
QWidget *alignmentRow(FormView &form, const TextOverlayBinding &overlay, E DMGTextOverlay::*member,
                      const QStringList &symbols) {
  const Binding<E> value = field(overlay, member);
  auto *row = new QWidget;
  auto *layout = box(new QHBoxLayout(row), 4);
  int index = 0;
  for (E option : allCases<E>()) {
    auto *button = new AlignButton(symbols.at(index++));
    QObject::connect(button, &AlignButton::clicked, button, [value, option] { value.set(option); });
    form.onRefresh(button, [button, value, option] {
      button->setSelected(rawValue(value.get()) == rawValue(option));
    });
    layout->addWidget(button);
  }
  layout->addStretch(1);
  return row;
}

QWidget *alignment(FormView &form, const TextOverlayBinding &overlay) {
  auto *rows = new QWidget;
  auto *layout = box(new QVBoxLayout(rows), 3);
  layout->addWidget(
      alignmentRow(form, overlay, &DMGTextOverlay::horizontalAlignment,
                   {"text.alignleft", "text.aligncenter", "text.alignright", "text.justify"}));
  layout->addWidget(
      alignmentRow(form, overlay, &DMGTextOverlay::verticalAlignment,
                   {"align.vertical.top", "align.vertical.center", "align.vertical.bottom"}));
  return FormRows::labeled(L10n::t("text_alignment"), rows);
}

QWidget *centring(FormView &form, const QUuid &id) {
  AppState &state = form.state();
  auto *row = new QWidget;
  auto *layout = box(new QHBoxLayout(row), 8);
  auto add = [&](const char *key, bool horizontal, bool vertical) {
    QPushButton *button = FormButtons::small(L10n::t(key));
    QObject::connect(button, &QPushButton::clicked, &state, [&state, id, horizontal, vertical] {
      state.centerTextOverlayOnCanvas(id, horizontal, vertical);
    });
    layout->addWidget(button);
  };
  add("text_center_h", true, false);
  add("text_center_v", false, true);
  add("text_center_both", true, true);
  layout->addStretch(1);
  return FormRows::labeled(L10n::t("text_position"), row);
}

QWidget *shadowRow(FormView &form, const char *key, const Binding<double> &value, double upper,
                   double step) {
  return FormRows::fieldRow(form, L10n::t(key) + ":", value, 0, upper, step);
}

} // namespace

QWidget *TextOverlayInspector::build(FormView &form, const TextOverlayBinding &overlay) {
  AppState &state = form.state();
  const QUuid id = overlay.id();

  QLabel *hint = FormRows::secondaryLabel(L10n::t("text_overlay_hint"), TextStyles::caption2());
  hint->setWordWrap(true);

  QCheckBox *shadow = BoundControls::checkBox(form, L10n::t("text_shadow"),
                                              field(overlay, &DMGTextOverlay::shadowEnabled));
  shadow->setAccessibleName(shadow->text());
  auto *shadowColor = new QWidget;
  auto *shadowColorRow = new QHBoxLayout(shadowColor);
  shadowColorRow->setContentsMargins(0, 0, 0, 0);
  auto *shadowSwatch =
      new ColorSwatch(form, RecordBinding::color(overlay, &DMGTextOverlay::shadowColor));
  shadowSwatch->setAccessibleName("shadowColor");
  shadowColorRow->addWidget(shadowSwatch);
  shadowColorRow->addStretch(1);
  // Shown while the shadow is on; turning it off keeps its values.
  const QList<QWidget *> shadowRows{
      shadowColor,
      shadowRow(form, "text_shadow_angle", field(overlay, &DMGTextOverlay::shadowAngle), 360, 1),
      shadowRow(form, "text_shadow_offset", field(overlay, &DMGTextOverlay::shadowOffset), 40, 1),
      shadowRow(form, "text_shadow_blur", field(overlay, &DMGTextOverlay::shadowBlur), 40, 1),
      shadowRow(form, "text_shadow_opacity", field(overlay, &DMGTextOverlay::shadowOpacity), 1,
                0.05)};
  form.onRefresh(shadowColor, [shadowRows, overlay] {
    const bool shown = overlay.get().shadowEnabled;
    for (QWidget *row : shadowRows)
      row->setVisible(shown);
  });

  QPushButton *remove = FormButtons::destructive(L10n::t("remove_text"), "trash");
  QObject::connect(remove, &QPushButton::clicked, &state,
                   [&state, id] { state.removeTextOverlay(id); });

  QList<QWidget *> rows{
      hint,
      textField(form, L10n::t("text_content"), "Text", field(overlay, &DMGTextOverlay::text)),
      colorAndFont(form, overlay),
      alignment(form, overlay),
      centring(form, id),
      shadow};
  rows += shadowRows;
  rows += {textField(form, L10n::t("text_identifier"), "Identifier",
                     field(overlay, &DMGTextOverlay::identifier)),
           FormRows::fieldRow(form, "X:", field(overlay, &DMGTextOverlay::x), 0, 3000, 1),
           FormRows::fieldRow(form, "Y:", field(overlay, &DMGTextOverlay::y), 0, 3000, 1),
           FormRows::fieldRow(form, "W:", field(overlay, &DMGTextOverlay::width), 40, 2000, 1),
           FormRows::fieldRow(form, "H:", field(overlay, &DMGTextOverlay::height), 24, 2000, 1),
           remove};
  return FormRows::section(L10n::t("section.text_overlay"), rows);
}
