#pragma once

#include "state/appstate.h"

class FormView;
class QWidget;

// The Arrange tab's editor of the selected overlay image: its preview and file name, its
// position and size, a return to the size it was placed at, and its removal.
namespace OverlayImageSection {

QWidget *build(FormView &form, const OverlayBinding &overlay);

// The file name shown for a picture path.
QString fileName(const QString &sourcePath);

} // namespace OverlayImageSection
