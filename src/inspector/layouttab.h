#pragma once

#include "projectbinding.h"

class FormView;
class QWidget;

// The inspector's Layout tab: where the disk image's window opens and how large it is, its
// background, and its view options.
namespace LayoutTab {

// Adds the tab's rows to form: "Window Size", a divider, "Window Background", a divider and
// "Window Options".
void build(FormView &form);

QWidget *windowSizeSection(FormView &form);
QWidget *backgroundSection(FormView &form);
// The background picture's editor, shown while the background kind is a picture.
QWidget *imagePicker(FormView &form);
QWidget *windowOptionsSection(FormView &form);

// The kind picker's binding: a kind other than a picture also forgets the picture's path
// (its fit, scale and offsets stay); then the document is dirty and the state notified.
Binding<BackgroundKind> backgroundKindBinding(AppState &state);

// Whether Fit to Image applies: a picture background with a path.
bool canFitToImage(const DMGProject &project);
// Sizes the window so that its content area is the picture's size in pixels (title bar
// added to the height), unclamped; nothing when the picture does not load.
void fitToImage(AppState &state);

// The gradient direction buttons: top to bottom, left to right, and swapping the colours.
void pointGradientDown(AppState &state);
void pointGradientRight(AppState &state);
void swapGradientColors(AppState &state);

} // namespace LayoutTab
