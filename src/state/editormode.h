#pragma once

// What the main window's central area edits.
enum class EditorMode {
  contents,   // the items and their icon positions
  background, // the window background, overlay images and text overlays
  licenses,   // the licence-agreement text
};
