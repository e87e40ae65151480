#include "layouttab.h"

#include "formrows.h"
#include "formview.h"
#include "l10n/l10n.h"
#include "picturebox.h"

#include <QPushButton>

using namespace ProjectBinding;

void LayoutTab::build(FormView &form) {
  form.addRow(windowSizeSection(form));
  form.addRow(FormRows::divider());
  form.addRow(backgroundSection(form));
  form.addRow(FormRows::divider());
  form.addRow(windowOptionsSection(form));
}

QWidget *LayoutTab::windowSizeSection(FormView &form) {
  AppState &state = form.state();
  auto *defaults = new QPushButton(L10n::t("defaults.reset"));
  QObject::connect(defaults, &QPushButton::clicked, &state, &AppState::resetToDefaultSettings);
  auto *fit = new QPushButton(L10n::t("fit_to_image"));
  QObject::connect(fit, &QPushButton::clicked, &state, [&state] { fitToImage(state); });
  form.onRefresh(fit, [fit, &state] { fit->setEnabled(canFitToImage(state.project())); });
  return FormRows::section(
      L10n::t("section.window_size"),
      {FormRows::fieldRow(form, "Left:", bind(state, &DMGProject::windowLeft), 0, 3000, 10),
       FormRows::fieldRow(form, "Top:", bind(state, &DMGProject::windowTop), 0, 3000, 10),
       FormRows::fieldRow(form, "Width:", bind(state, &DMGProject::windowWidth), 300, 1600, 10),
       FormRows::fieldRow(form, "Height:", bind(state, &DMGProject::windowHeight), 200, 1200, 10),
       defaults, fit});
}

bool LayoutTab::canFitToImage(const DMGProject &project) {
  return project.backgroundKind == BackgroundKind::image && !project.backgroundImagePath.isEmpty();
}

void LayoutTab::fitToImage(AppState &state) {
  if (!canFitToImage(state.project()))
    return;
  const QString path = state.project().backgroundImagePath;
  const QImage picture = PictureBox::load(path);
  if (picture.isNull())
    return;
  // Pixels, not points: a picture stored at twice its point size fills twice the window.
  const QSize pixels = picture.size();
  state.editProject([&](DMGProject &p) { p.windowWidth = pixels.width(); });
  state.editProject(
      [&](DMGProject &p) { p.windowHeight = pixels.height() + DMGProject::titleBarHeight; });
  state.markDirty();
}
