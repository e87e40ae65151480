#pragma once

#include <QString>

namespace NumberText {

// The number truncated toward zero, in plain digits (12.7 gives "12", -0.5 gives "0"); a
// dash for a value with no whole-number form (not finite, or beyond a 64-bit integer).
QString whole(double value);

} // namespace NumberText
