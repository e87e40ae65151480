#pragma once

#include <QString>

class FormView;

// The inspector's Text tab: the size of the icon labels and whether they sit below the icons
// or to their right (the same two fields as the Layout tab's window options).
namespace IconLabelsTab {

void build(FormView &form);

// "Text size: 12 px" for any size from 12 up to 13 (not included).
QString textSizeLabel(double textSize);

} // namespace IconLabelsTab
