#include "overlayimagesection.h"

#include "captiontext.h"
#include "elidedtext.h"
#include "formbuttons.h"
#include "formrows.h"
#include "formview.h"
#include "l10n/l10n.h"
#include "overlaypreview.h"
#include "recordbinding.h"
#include "render/overlayimageresolver.h"
#include "theme/textstyles.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

using RecordBinding::field;

namespace {

QWidget *centred(QWidget *content) {
  auto *row = new QWidget;
  auto *layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addStretch(1);
  layout->addWidget(content);
  layout->addStretch(1);
  return row;
}

} // namespace

QString OverlayImageSection::fileName(const QString &sourcePath) {
  return QFileInfo(QDir::cleanPath(sourcePath)).fileName();
}

QWidget *OverlayImageSection::build(FormView &form, const OverlayBinding &overlay) {
  AppState &state = form.state();
  const QUuid id = overlay.id();

  // Left out while the picture cannot be had; the cache answers repeated asks.
  auto *preview = new OverlayPreview;
  form.onRefresh(preview, [preview, overlay] {
    preview->setPicture(OverlayImageResolver::load(overlay.get()));
    preview->setVisible(!preview->picture().isNull());
  });

  ElidedText *name = CaptionText::elided(2);
  form.onRefresh(name, [name, overlay] { name->setFullText(fileName(overlay.get().sourcePath)); });

  QLabel *hint = FormRows::secondaryLabel(L10n::t("overlay_hint"), TextStyles::caption2());
  hint->setWordWrap(true);

  auto *original = new QPushButton(L10n::t("overlay_original_size"));
  QObject::connect(original, &QPushButton::clicked, &state,
                   [&state, id] { state.resetOverlayToOriginalSize(id); });
  form.onRefresh(original, [original, overlay] {
    original->setEnabled(overlay.get().canResetToOriginalSize());
  });

  QPushButton *remove = FormButtons::destructive(L10n::t("remove_overlay"), "trash");
  QObject::connect(remove, &QPushButton::clicked, &state,
                   [&state, id] { state.removeOverlay(id); });

  return FormRows::section(
      L10n::t("section.overlay_image"),
      {preview, name, hint,
       FormRows::fieldRow(form, "X:", field(overlay, &DMGOverlayImage::x), 0, 3000, 1),
       FormRows::fieldRow(form, "Y:", field(overlay, &DMGOverlayImage::y), 0, 3000, 1),
       FormRows::fieldRow(form, "W:", field(overlay, &DMGOverlayImage::width), 16, 2000, 1),
       FormRows::fieldRow(form, "H:", field(overlay, &DMGOverlayImage::height), 16, 2000, 1),
       centred(original), remove});
}
