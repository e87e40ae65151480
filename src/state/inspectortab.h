#pragma once

// The tab the inspector shows, in the order of its tab column.
enum class InspectorTab {
  layout,   // window size, background and window options
  volume,   // volume name, format, size, encryption and signing
  fileInfo, // the disk image's summary and the licence
  arrange,  // the selected item, overlay image or text overlay
  text,     // the icon labels
};
