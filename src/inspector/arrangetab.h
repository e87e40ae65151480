#pragma once

#include <QUuid>

class AppState;
class FormView;

// The inspector's Arrange tab: the editor of whatever is selected on the canvas, or a short
// message when nothing is.
namespace ArrangeTab {

enum class Content { textOverlay, overlayImage, item, empty };

// What the tab shows and for which record: a text overlay before an overlay image, an overlay
// image before an item; a selection whose record has left the project counts as none.
struct Choice {
  Content content = Content::empty;
  QUuid id;
  friend bool operator==(const Choice &, const Choice &) = default;
};

Choice choose(AppState &state);

// Adds the tab's content to form; it follows the selection on every refresh.
void build(FormView &form);

} // namespace ArrangeTab
