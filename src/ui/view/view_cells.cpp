// The preview pane's cells: read from the selected file's folder once its repair has ended,
// shown sheet by sheet in the grid under the tabs, the verdict and the sheet's counts in the
// band below; the "Cells"/"Picture" switch; the splitter that shares the width with the list.
#include "ui/view/velmora_view.h"

#include <algorithm>

#include "engine/job/working_folder.h"
#include "platform/platform.h"
#include "ui/frame/main_frame.h"
#include "ui/list/verdict_text.h"
#include "ui/preview/cell_text.h"
#include "ui/view/view_layout.h"

namespace velmora::ui {
namespace {

constexpr int kTabsHeight = 24;
// The band under the cells takes at most this share of the pane's height.
constexpr int kBandMostShare = 3;

void PlaceAt(HWND hwnd, const RECT& r) {
  if (hwnd != nullptr) MoveWindow(hwnd, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
}

void Show(HWND hwnd, bool show) {
  if (hwnd != nullptr) ShowWindow(hwnd, show ? SW_SHOWNA : SW_HIDE);
}

}  // namespace

void CVelmoraView::LoadCells(int position, const FileVerdict& verdict) {
  RecoveredCells cells;
  const bool judged_now =
      position >= 0 && static_cast<size_t>(position) < judged_.size() && judged_[position];
  // Only a file whose sheet data came back, and never a folder a running repair is writing.
  const bool readable =
      (verdict.verdict == Verdict::kComplete || verdict.verdict == Verdict::kPartial) &&
      (!repair_started_ || !JobBusy() || judged_now);
  if (readable) {
    const std::wstring content =
        platform::JoinPath(FileFolderPath(list_.ItemText(position), position), L"content.xml");
    if (platform::PathExists(content)) {
      cells = cell_source_ ? cell_source_(content) : ReadRecoveredCells(content);
      MarkSheetCutByVerdict(cells, verdict);
    }
  }
  if (!cells.opened) cells.sheets.clear();
  grid_.SetCells(std::move(cells), VerdictColour(verdict.verdict));
  SendMessageW(sheet_tabs_, TCM_DELETEALLITEMS, 0, 0);
  const auto& sheets = grid_.cells().sheets;
  for (size_t i = 0; i < sheets.size(); ++i) {
    TCITEMW tab{};
    tab.mask = TCIF_TEXT;
    tab.pszText = const_cast<wchar_t*>(sheets[i].name.c_str());
    SendMessageW(sheet_tabs_, TCM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&tab));
  }
  SelectSheet(0);
  ApplyPreviewMode();
}

void CVelmoraView::SelectSheet(int index) {
  const int count = static_cast<int>(grid_.cells().sheets.size());
  if (index < 0 || index >= count) index = 0;
  SendMessageW(sheet_tabs_, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
  grid_.ShowSheet(static_cast<size_t>(index));
  const SheetCells* sheet = grid_.sheet();
  picture_.SetSheetLine(sheet != nullptr ? SheetLine(*sheet) : L"");
  // The band's height follows its lines.
  PlacePreview(preview_area_);
  InvalidateRect(picture_.hwnd(), nullptr, TRUE);
}

void CVelmoraView::ChooseCells(bool cells) {
  prefer_picture_ = !cells;
  ApplyPreviewMode();
}

void CVelmoraView::ApplyPreviewMode() {
  const bool have_cells = !grid_.cells().sheets.empty();
  showing_cells_ = have_cells && !prefer_picture_;
  // Without cells there is nothing to choose: the picture shows, both are off.
  EnableWindow(show_cells_, have_cells);
  EnableWindow(show_picture_, have_cells);
  SendMessageW(show_cells_, BM_SETCHECK, showing_cells_ ? BST_CHECKED : BST_UNCHECKED, 0);
  SendMessageW(show_picture_, BM_SETCHECK, showing_cells_ ? BST_UNCHECKED : BST_CHECKED, 0);
  picture_.set_band_only(showing_cells_);
  Show(sheet_tabs_, showing_cells_);
  Show(grid_.hwnd(), showing_cells_);
  // The focus does not stay on a control that went away.
  const HWND focus = GetFocus();
  if (!showing_cells_ && (focus == grid_.hwnd() || focus == sheet_tabs_)) SetFocus(list_.hwnd());
  PlacePreview(preview_area_);
  InvalidateRect(picture_.hwnd(), nullptr, TRUE);
  // The pane drew its hint where the tabs and the grid now stand: they draw all of themselves
  // again, their children (the grid's header) too.
  if (showing_cells_) {
    for (HWND over : {sheet_tabs_, grid_.hwnd()})
      RedrawWindow(over, nullptr, nullptr,
                   RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
  }
}

void CVelmoraView::PlacePreview(const RECT& area) {
  preview_area_ = area;
  if (!showing_cells_) {
    PlaceAt(picture_.hwnd(), area);
    return;
  }
  const int width = area.right - area.left;
  const int height = area.bottom - area.top;
  const int band = std::min(picture_.BandHeight(width), height / kBandMostShare);
  const RECT tabs{area.left, area.top, area.right, area.top + kTabsHeight};
  const RECT grid{area.left, tabs.bottom, area.right, std::max(tabs.bottom, area.bottom - band)};
  const RECT under{area.left, grid.bottom, area.right, area.bottom};
  PlaceAt(sheet_tabs_, tabs);
  PlaceAt(grid_.hwnd(), grid);
  PlaceAt(picture_.hwnd(), under);
}

void CVelmoraView::OnSplitterMoved(int x, bool done) {
  RECT client{};
  GetClientRect(hwnd(), &client);
  const int share = PaneShareAt(client.right, x);
  if (share != pane_share_) {
    pane_share_ = share;
    OnSize(client.right, client.bottom);
    UpdateWindow(hwnd());
  }
  if (done) CMainFrame::settings().WriteDword(L"PreviewShare", static_cast<DWORD>(pane_share_));
}

}  // namespace velmora::ui
