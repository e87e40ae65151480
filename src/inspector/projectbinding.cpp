#include "projectbinding.h"

Binding<QColor> ProjectBinding::bindColor(AppState &state, CodableColor DMGProject::*field) {
  return {[&state, field] { return (state.project().*field).color(); },
          [&state, field](const QColor &chosen) {
            const CodableColor value =
                CodableColor::fromColor(chosen.isValid() ? chosen : Qt::white);
            state.editProject([&](DMGProject &project) { project.*field = value; });
            state.markDirty();
          }};
}
