#pragma once

#include "state/appstate.h"

class FormView;
class QWidget;

// The Arrange tab's editor of the selected text overlay: its text, colour and font, its
// alignment in the box, its shadow, identifier, position and size; it also centres the box
// on the window and removes the overlay.
namespace TextOverlayInspector {

QWidget *build(FormView &form, const TextOverlayBinding &overlay);

} // namespace TextOverlayInspector
