#pragma once

#include "model/codablecolor.h"
#include "model/dmgproject.h"
#include "state/appstate.h"

#include <QColor>

#include <functional>

// A two-way connection between a control and one value; it keeps no copy of the value.
template <typename T> struct Binding {
  std::function<T()> get;
  std::function<void(const T &)> set;
};

namespace ProjectBinding {

// One field of the edited project. A write stores the value in place (one project change) and
// then marks the document dirty, also when the value equals the stored one.
template <typename T> Binding<T> bind(AppState &state, T DMGProject::*field) {
  return {[&state, field] { return state.project().*field; },
          [&state, field](const T &value) {
            state.editProject([&](DMGProject &project) { project.*field = value; });
            state.markDirty();
          }};
}

// A colour field of the project, shown and chosen as a colour. A colour that is not valid is
// stored as white.
Binding<QColor> bindColor(AppState &state, CodableColor DMGProject::*field);

} // namespace ProjectBinding
