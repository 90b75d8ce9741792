#include "ui/view/view_layout.h"

#include <algorithm>

namespace velmora::ui {
namespace {

// The width of the preview pane for a share: list and pane share the view's width less the
// margins and the splitter, each keeping its least width while there is room for both.
int PaneWidth(int w, int share) {
  const int both = w - 20 - kSplitterWidth;
  if (both < kMinPaneWidth + kMinListWidth) return std::max(both / 2, 0);
  const int pane = static_cast<int>(static_cast<long long>(both) * share / kPaneShareWhole);
  return std::clamp(pane, kMinPaneWidth, both - kMinListWidth);
}

}  // namespace

int PaneShareAt(int w, int splitter_x) {
  const int both = w - 20 - kSplitterWidth;
  if (both <= 0) return kDefaultPaneShare;
  const int pane = std::clamp(both - (splitter_x - 10), kMinPaneWidth,
                              std::max(kMinPaneWidth, both - kMinListWidth));
  // Rounded up, so that the width the layout makes of it is `pane` again.
  const long long share = (static_cast<long long>(pane) * kPaneShareWhole + both - 1) / both;
  return std::clamp(static_cast<int>(share), 1, kPaneShareWhole - 1);
}

ViewLayout ComputeViewLayout(int w, int h, bool file_row_visible, bool total_row_visible,
                             int pane_share) {
  // The log's bottom edge: above the progress rows that show, or above the footer; the rows
  // end above the footer, which starts 60 pixels up.
  const int log_bottom = file_row_visible ? h - 107 : total_row_visible ? h - 90 : h - 70;
  // The upper half (list and preview) ends at h / 2, but gives way on a low window so that the
  // log keeps kMinLogHeight; the list keeps kMinListHeight whatever happens.
  int half = h / 2;
  if (log_bottom - (half + 61) < kMinLogHeight) half = log_bottom - 61 - kMinLogHeight;
  if (half - 88 < kMinListHeight) half = 88 + kMinListHeight;
  ViewLayout l{};
  l.select = XYWH(10, 80, 100, 28);
  l.remove = XYWH(115, 80, 100, 28);
  l.repair = XYWH(220, 80, 100, 28);
  // The list and the preview share the width; the splitter stands between them.
  const int pane = PaneWidth(w, pane_share);
  const int list = w - 20 - kSplitterWidth - pane;
  const int pane_x = 10 + list + kSplitterWidth;
  l.preview_label = XYWH(pane_x, 95, 90, 16);
  l.show_cells = XYWH(pane_x + 100, 93, 60, 18);
  l.show_picture = XYWH(pane_x + 165, 93, 70, 18);
  l.file_list = XYWH(10, 113, list, half - 88);
  l.splitter = XYWH(10 + list, 113, kSplitterWidth, half - 88);
  l.preview = XYWH(pane_x, 113, pane, half - 88);
  l.list_background = {list, half - 73};
  l.save_label = XYWH(10, half + 30, 290, 26);
  l.destination = XYWH(305, half + 32, w - 585, 22);
  l.browse = XYWH(w - 275, half + 30, 50, 26);
  l.save = XYWH(w - 220, half + 30, 70, 26);
  l.media_check = XYWH(w - 145, half + 30, 135, 26);
  l.stop = XYWH(w - 130, h - 40, 60, 30);
  l.exit = XYWH(w - 65, h - 40, 55, 30);
  // The instruction box takes the footer's height and up to 480 pixels of its width (never
  // reaching Stop), so that its three lines show whole at every size: at 310 x 45 a line of
  // the text after a repair could wrap and the third line was cut off.
  l.help_box = XYWH(75, h - 58, std::clamp(w - 75 - 140, 310, 480), 56);

  const int top = half + 61;
  const int bottom = log_bottom;
  l.log = XYWH(10, top, w - 20, bottom - top);
  if (!file_row_visible && !total_row_visible) return l;
  int y = bottom + 5;
  if (file_row_visible) {
    l.file_label = XYWH(10, bottom + 5, 150, 18);
    l.file_bar = XYWH(165, bottom + 5, w - 175, 13);
    y = bottom + 28;
  }
  l.total_label = XYWH(10, y, 150, 18);
  l.total_bar = XYWH(165, y, w - 175, 13);
  return l;
}

}  // namespace velmora::ui
