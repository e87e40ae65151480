#pragma once

#include "state/appstate.h"

class FormView;
class QWidget;

// The Arrange tab's editor of the selected item: its name in the image, its icon's centre,
// where it comes from, and its removal.
namespace SelectedItemSection {

QWidget *build(FormView &form, const ItemBinding &item);

// The origin line: a link's target after "Symlink → ", else the source path.
QString origin(const DMGItem &item);

} // namespace SelectedItemSection
