#pragma once

class ElidedText;

namespace CaptionText {

// Caption-sized text in the secondary label colour, at most maxLines lines, shortened in the
// middle when it does not fit.
ElidedText *elided(int maxLines);

} // namespace CaptionText
