#include "fileinfotab.h"

#include "boundcontrols.h"
#include "elidedtext.h"
#include "formbuttons.h"
#include "formrows.h"
#include "formview.h"
#include "theme/textstyles.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

QWidget *FileInfoTab::summaryRow(FormView &form, const QString &label,
                                 const std::function<QString()> &value) {
  auto *row = new QWidget;
  auto *layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  auto *shown = new ElidedText(1);
  shown->setAccessibleName(label);
  shown->setFont(TextStyles::system(12));
  layout->addWidget(FormRows::secondaryLabel(label, TextStyles::system(12)));
  layout->addStretch(1);
  layout->addWidget(shown);
  form.onRefresh(shown, [shown, value] { shown->setFullText(value()); });
  return row;
}

void FileInfoTab::build(FormView &form) {
  AppState &state = form.state();
  auto row = [&](const QString &label, std::function<QString(const DMGProject &)> value) {
    return summaryRow(form, label, [&state, value] { return value(state.project()); });
  };
  form.addRow(FormRows::section(
      "Disk Image",
      {row("Volume", [](const DMGProject &p) { return p.volumeName; }),
       row("Filesystem", [](const DMGProject &p) { return displayName(p.filesystem); }),
       row("Compression", [](const DMGProject &p) { return displayName(p.format); }),
       row("Encryption", [](const DMGProject &p) { return displayName(p.encryption); }),
       row("Signing", [](const DMGProject &p) { return displayName(p.signingMode); }),
       row("Items", [](const DMGProject &p) {
         return QString::number(std::count_if(p.items.begin(), p.items.end(),
                                              [](const DMGItem &item) { return !item.hidden; }));
       })}));
  form.addRow(FormRows::divider());

  QLabel *caption = FormRows::secondaryLabel("Edit the text from the Licenses tab in the toolbar.",
                                             TextStyles::caption2());
  caption->setWordWrap(true);
  form.addRow(FormRows::section(
      "License Agreement",
      {BoundControls::checkBox(form, "Include LICENSE.txt",
                               ProjectBinding::bind(state, &DMGProject::licenseEnabled)),
       caption}));
  form.addRow(FormRows::divider());

  QPushButton *build = FormButtons::large("Build DMG…", "hammer.fill");
  QObject::connect(build, &QPushButton::clicked, &state, &AppState::build);
  form.onRefresh(build, [build, &state] { build->setEnabled(!state.isBuilding()); });
  form.addRow(build);
}
