#include "selecteditemsection.h"

#include "boundcontrols.h"
#include "captiontext.h"
#include "elidedtext.h"
#include "formbuttons.h"
#include "formrows.h"
#include "formview.h"
#include "numberfield.h"
#include "recordbinding.h"
#include "theme/textstyles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

using RecordBinding::field;

namespace {

QWidget *nameField(FormView &form, const ItemBinding &item) {
  AppState &state = form.state();
  QLineEdit *edit = BoundControls::textField(form, "Name", field(item, &DMGItem::displayName));
  edit->setAccessibleName("Name");
  // A name changed while it is shown, here or elsewhere, marks the document dirty.
  auto seen = std::make_shared<QString>(item.get().displayName);
  form.onRefresh(edit, [&state, item, seen] {
    if (!state.binding(item.id()))
      return;
    const QString name = item.get().displayName;
    if (name == *seen)
      return;
    *seen = name;
    state.markDirty();
  });
  return FormRows::labeled("Name", edit);
}

QWidget *coordinate(FormView &form, const QString &label, const Binding<double> &value) {
  auto *edit = new NumberField(value, 90);
  edit->setPlaceholderText(label);
  edit->setAccessibleName(label);
  form.onRefresh(edit, [edit] { edit->refresh(); });
  return FormRows::labeled(label, edit);
}

QWidget *positionRow(FormView &form, const ItemBinding &item) {
  auto *row = new QWidget;
  auto *layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(coordinate(form, "X", field(item, &DMGItem::x)));
  layout->addWidget(coordinate(form, "Y", field(item, &DMGItem::y)));
  layout->addStretch(1);
  return row;
}

// A link's line wraps freely; a path is cut in the middle after its second line.
QWidget *originLine(FormView &form, const ItemBinding &item) {
  auto *box = new QWidget;
  auto *layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  QLabel *link = FormRows::secondaryLabel({}, TextStyles::caption());
  link->setWordWrap(true);
  ElidedText *path = CaptionText::elided(2);
  layout->addWidget(link);
  layout->addWidget(path);
  form.onRefresh(box, [item, link, path] {
    const DMGItem current = item.get();
    const bool isLink = current.isSymlink();
    link->setText(isLink ? SelectedItemSection::origin(current) : QString());
    path->setFullText(isLink ? QString() : SelectedItemSection::origin(current));
    link->setVisible(isLink);
    path->setVisible(!isLink);
  });
  return box;
}

} // namespace

QString SelectedItemSection::origin(const DMGItem &item) {
  return item.isSymlink() ? QStringLiteral("Symlink → ") + item.symlinkTarget : item.sourcePath;
}

QWidget *SelectedItemSection::build(FormView &form, const ItemBinding &item) {
  AppState &state = form.state();
  const QUuid id = item.id();
  QPushButton *remove = FormButtons::destructive("Remove Item", "trash");
  remove->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  QObject::connect(remove, &QPushButton::clicked, &state, [&state, id] { state.remove(id); });
  auto *removeRow = new QWidget;
  auto *removeLayout = new QHBoxLayout(removeRow);
  removeLayout->setContentsMargins(0, 0, 0, 0);
  removeLayout->addWidget(remove);
  removeLayout->addStretch(1);
  return FormRows::section("Selected Item", {nameField(form, item), positionRow(form, item),
                                             originLine(form, item), removeRow});
}
