// Where the main view's controls go for a client size: fixed rules from the window's
// width W and height H, kept apart from the window so that they can be checked on their own.
#pragma once

#include <windows.h>

namespace velmora::ui {

struct ViewLayout {
  RECT select, remove, repair;
  RECT preview_label, file_list, preview;
  RECT splitter;                  // between the list and the preview
  RECT show_cells, show_picture;  // the switch beside the preview label
  RECT save_label, destination, browse, save, media_check;
  RECT stop, exit, help_box;
  RECT log;
  RECT file_label, file_bar;    // only meaningful when the file-progress row shows
  RECT total_label, total_bar;  // only meaningful when the total-progress row shows
  // The list background is scaled to this size: 15 pixels taller than the list.
  SIZE list_background;
};

// (x, y, width, height) as a RECT.
inline RECT XYWH(int x, int y, int width, int height) {
  return {x, y, x + width, y + height};
}

// The log is never lower than this, the list never lower than that: on a low window the list
// gives way to the log first.
inline constexpr int kMinLogHeight = 60;
inline constexpr int kMinListHeight = 40;

// The preview's share of the width the list and the preview have between them, in
// ten-thousandths (fine enough that a drag puts the splitter on the very pixel), and the
// narrowest each may be.
inline constexpr int kPaneShareWhole = 10000;
inline constexpr int kDefaultPaneShare = 4500;
inline constexpr int kMinPaneWidth = 240;
inline constexpr int kMinListWidth = 200;
// The bar between the list and the preview.
inline constexpr int kSplitterWidth = 10;

// The share that puts the splitter's left edge at `splitter_x` in a view `width` wide, within
// the bounds the layout keeps.
int PaneShareAt(int width, int splitter_x);

ViewLayout ComputeViewLayout(int width, int height, bool file_row_visible, bool total_row_visible,
                             int pane_share = kDefaultPaneShare);

}  // namespace velmora::ui
