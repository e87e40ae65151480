#pragma once

#include "diskimage/binary/bytes.h"
#include "diskimage/binary/unicode.h"
#include "diskimage/dsstore/record.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What the Finder keeps about a folder's window in that folder's .DS_Store: the window
// ("bwsp"), the icon view options ("icvp"), the view style and one icon position ("Iloc") per
// placed entry.
namespace diskimage::dsstore {

struct WindowFrame {
  // Screen coordinates in points as the Finder stores them: x from the left, y of the
  // window's bottom edge measured upwards from the bottom of the display.
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

struct IconPosition {
  std::string name; // the entry's POSIX name (UTF-8)
  std::int32_t x = 0;
  std::int32_t y = 0;
};

struct FolderView {
  std::optional<WindowFrame> frame;
  bool showToolbar = true;
  bool showStatusBar = true;
  std::int32_t sidebarWidth = 0; // 0 hides the sidebar
  bool iconView = false;         // the window opens in icon view

  double iconSize = 64;
  double textSize = 12;
  bool labelOnBottom = true;
  bool showIconPreview = true;
  bool showItemInfo = false;
  std::string arrangeBy = "none";
  // A version-2 alias of the background picture; none leaves the default background.
  std::optional<binary::Bytes> backgroundAlias;

  std::vector<IconPosition> positions;
};

// The records of `view`, for the folder's own .DS_Store on a volume that keeps names in
// `names` (record names are in that form). Throws diskimage::Error for an entry name that
// cannot be a record name.
std::vector<Record> folderRecords(const FolderView &view, unicode::NameForm names);

// The view that a folder's records describe, for the fields the records hold; the others keep
// FolderView's defaults, and so does a field whose property list cannot be read. Positions are
// left out (the records keep them).
FolderView folderView(const std::vector<Record> &records);

// `existing` with every record that `update` replaces taken out and `update` added. The
// folder's background bookmarks ("pBBk", "pBB0") go too: they would hide the alias.
std::vector<Record> mergeRecords(std::vector<Record> existing, const std::vector<Record> &update);

// The 16-byte value of an "Iloc" record.
binary::Bytes iconLocation(std::int32_t x, std::int32_t y);

} // namespace diskimage::dsstore
