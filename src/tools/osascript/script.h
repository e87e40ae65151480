#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The Finder layout dialect of AppleScript that the builder writes: tell blocks for the
// Finder and one disk, the window and icon view option settings, the background picture,
// item positions, open, close, update and delay. Anything else is refused when the script is
// compiled, as a script runner refuses a script it cannot compile.
namespace FinderScript {

// A stretch of the script in characters, as script errors report it.
struct Range {
  std::size_t start = 0;
  std::size_t end = 0;
};

struct Statement {
  enum class Kind {
    TellApplication, // text: application name
    TellDisk,        // text: disk name
    EndTell,
    Open,
    Close,
    SetIconView,          // set current view of container window to icon view
    SetToolbarVisible,    // flag
    SetStatusbarVisible,  // flag
    SetSidebarWidth,      // numbers[0]
    SetBounds,            // numbers: left, top, right, bottom
    BindIconViewOptions,  // variable
    SetNotArranged,       // variable
    SetIconSize,          // variable, numbers[0]
    SetTextSize,          // variable, numbers[0]
    SetLabelPosition,     // variable, flag: true for bottom, false for right
    SetShowsIconPreview,  // variable, flag
    SetShowsItemInfo,     // variable, flag
    SetBackgroundPicture, // variable, text: the file's path from the disk, colon-separated
    SetItemPosition,      // text: item name, numbers: x, y
    Update,
    Delay, // seconds
  };

  Kind kind = Kind::Open;
  Range range;
  std::string text;
  std::string variable;
  std::vector<std::int64_t> numbers;
  bool flag = false;
  double seconds = 0;
};

struct ScriptError {
  Range range;
  std::string message; // without the error number
  int code = 0;        // the AppleScript error number
};

// The statements of `source` in order, or the first compile error. Tell blocks are checked
// to be balanced and properly nested.
std::variant<std::vector<Statement>, ScriptError> compile(std::string_view source);

} // namespace FinderScript
