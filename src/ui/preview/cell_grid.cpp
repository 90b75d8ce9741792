/*
 * Runs an owner-data report list view that shows one sheet of recovered cells. SetCells stores the
 * cells and calls ShowSheet, which empties the list, rebuilds the letter columns sized from the
 * first rows, and sets the item count. The list then asks for each visible text through
 * LVN_GETDISPINFOW, which OnReflected routes to ItemText; the parent must pass WM_NOTIFY on to
 * OnReflected for any text to appear. A cut sheet gets one extra item after its rows, the marker,
 * which OnCustomDraw paints itself across the whole width. Ctrl+C, Ctrl+Insert and WM_COPY collect
 * the selected row indexes, skip the marker, and hand them to CopiedText.
 */
#include "ui/preview/cell_grid.h"

#include <algorithm>

#include "ui/preview/cell_text.h"
#include "winfw/clipboard.h"
#include "winfw/controls.h"
#include "winfw/gdi.h"

namespace velmora::ui {
namespace {

// Pixel width of column 0, the row numbers; letter columns are kept between kNarrowest and
// kWidest.
constexpr int kRowNumberWidth = 52;
constexpr int kNarrowest = 48;
constexpr int kWidest = 260;
// Rows measured to size the columns: the grid opens on them.
constexpr size_t kMeasuredRows = 200;

}  // namespace

bool CCellGrid::Create(HWND parent, int id) {
  winfw::ControlArgs args;
  args.parent = parent;
  args.id = id;
  args.class_name = winfw::kListViewClass;
  args.text = kText;
  args.style =
      WS_TABSTOP | WS_BORDER | WS_CLIPSIBLINGS | LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS;
  // When the control cannot be made, nothing else is set up and the grid stays without a window.
  if (!Attach(winfw::CreateControl(args))) return false;
  SendMessageW(hwnd(), WM_SETFONT, reinterpret_cast<WPARAM>(winfw::MessageFont()), FALSE);
  SendMessageW(hwnd(), LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
  LVCOLUMNW column{};
  column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
  column.fmt = LVCFMT_LEFT;
  column.cx = kRowNumberWidth;
  column.pszText = const_cast<wchar_t*>(L"");
  SendMessageW(hwnd(), LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
  return true;
}

const SheetCells* CCellGrid::sheet() const {
  // sheet_ can point past the sheets: ShowSheet takes any index, and SetCells with no sheets still
  // shows index 0. Callers must handle null.
  return sheet_ < cells_.sheets.size() ? &cells_.sheets[sheet_] : nullptr;
}

void CCellGrid::SetCells(RecoveredCells cells, COLORREF marker_colour) {
  // The list lets go of the rows before they go.
  SendMessageW(hwnd(), LVM_SETITEMCOUNT, 0, 0);
  cells_ = std::move(cells);
  marker_colour_ = marker_colour;
  ShowSheet(0);
}

void CCellGrid::ShowSheet(size_t index) {
  sheet_ = index;
  // Zero items while the columns are rebuilt; the real count is set only once the new columns
  // stand.
  SendMessageW(hwnd(), LVM_SETITEMCOUNT, 0, 0);
  size_t letters = 0;
  if (const SheetCells* s = sheet()) {
    // The letter count is the widest row held: rows of 3, 7 and 5 cells give 7 columns, A to G.
    for (const auto& row : s->rows) letters = std::max(letters, row.size());
  }
  // An empty sheet still shows its first column, as a spreadsheet program does.
  SetColumns(std::max<size_t>(letters, 1));
  SendMessageW(hwnd(), LVM_SETITEMCOUNT, static_cast<WPARAM>(ItemCount()), 0);
  // Scrolls back to item 0, so every sheet opens at its first row.
  SendMessageW(hwnd(), LVM_ENSUREVISIBLE, 0, FALSE);
  InvalidateRect(hwnd(), nullptr, TRUE);
}

void CCellGrid::SetColumns(size_t letters) {
  // Letter columns sit at indexes 1 to columns_. Deleting from the last one keeps column 0, the
  // row numbers, in place.
  while (columns_ > 0) {
    SendMessageW(hwnd(), LVM_DELETECOLUMN, columns_, 0);
    --columns_;
  }
  // Each column as wide as its widest text among the first rows, within bounds.
  winfw::WindowDc dc(hwnd());
  winfw::SelectObj font(dc.get(),
                        reinterpret_cast<HGDIOBJ>(SendMessageW(hwnd(), WM_GETFONT, 0, 0)));
  const SheetCells* s = sheet();
  for (size_t c = 0; c < letters; ++c) {
    int width = kNarrowest;
    if (s != nullptr) {
      // Only the first kMeasuredRows rows are measured; a wider cell further down is clipped by
      // its column.
      for (size_t r = 0; r < std::min(s->rows.size(), kMeasuredRows); ++r) {
        if (c >= s->rows[r].size() || s->rows[r][c].empty()) continue;
        const std::wstring& text = s->rows[r][c];
        SIZE size{};
        GetTextExtentPoint32W(dc.get(), text.c_str(),
                              static_cast<int>(std::min<size_t>(text.size(), 80)), &size);
        width = std::max(width, static_cast<int>(size.cx) + 14);
        // Once the column reaches the upper bound, no later row can widen it.
        if (width >= kWidest) break;
      }
    }
    const std::wstring name = ColumnLetters(c);
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT | LVCF_SUBITEM;
    column.fmt = LVCFMT_LEFT;
    column.cx = std::min(width, kWidest);
    // Subitem c + 1 is letter c, which ItemText maps back with column - 1.
    column.iSubItem = static_cast<int>(c + 1);
    column.pszText = const_cast<wchar_t*>(name.c_str());
    SendMessageW(hwnd(), LVM_INSERTCOLUMNW, c + 1, reinterpret_cast<LPARAM>(&column));
    ++columns_;
  }
}

int CCellGrid::ItemCount() const {
  const SheetCells* s = sheet();
  if (s == nullptr) return 0;
  // For example, 118 rows held on a cut sheet give 119 items, the last being the marker.
  return static_cast<int>(s->rows.size()) + (s->cut ? 1 : 0);
}

bool CCellGrid::IsMarkerRow(int item) const {
  const SheetCells* s = sheet();
  return s != nullptr && s->cut && item == static_cast<int>(s->rows.size());
}

std::wstring CCellGrid::ItemText(int item, int column) const {
  const SheetCells* s = sheet();
  if (s == nullptr || item < 0 || column < 0) return {};
  if (IsMarkerRow(item)) return column == 0 ? kSheetEndsHere : L"";
  if (static_cast<size_t>(item) >= s->rows.size()) return {};
  // Row numbers count from 1, so item 0 shows "1".
  if (column == 0) return std::to_wstring(item + 1);
  const std::vector<std::wstring>& row = s->rows[static_cast<size_t>(item)];
  const size_t c = static_cast<size_t>(column - 1);
  return c < row.size() ? row[c] : std::wstring();
}

std::wstring CCellGrid::SelectionText() const {
  const SheetCells* s = sheet();
  if (s == nullptr) return {};
  std::vector<size_t> rows;
  // Starting at -1, LVM_GETNEXTITEM yields each selected item in ascending order and then -1,
  // which ends the loop; CopiedText expects ascending indexes.
  for (int item = -1;;) {
    item = static_cast<int>(
        SendMessageW(hwnd(), LVM_GETNEXTITEM, static_cast<WPARAM>(item), LVNI_SELECTED));
    if (item < 0) break;
    // The marker is the window's words, not a row of the sheet.
    if (static_cast<size_t>(item) < s->rows.size()) rows.push_back(static_cast<size_t>(item));
  }
  return CopiedText(*s, rows);
}

bool CCellGrid::CopySelection() {
  const std::wstring text = SelectionText();
  // Empty text means no held row was selected, so the clipboard is left untouched.
  if (text.empty()) return false;
  return winfw::SetClipboardText(hwnd(), text);
}

LRESULT CCellGrid::OnCustomDraw(NMLVCUSTOMDRAW* draw) {
  switch (draw->nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
      return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT: {
      const int item = static_cast<int>(draw->nmcd.dwItemSpec);
      if (!IsMarkerRow(item)) return CDRF_NOTIFYSUBITEMDRAW;
      // The marker: one row across the grid, in the verdict's colour.
      RECT row{};
      // On input, LVM_GETITEMRECT reads from left which rectangle it is to return.
      row.left = LVIR_BOUNDS;
      SendMessageW(hwnd(), LVM_GETITEMRECT, static_cast<WPARAM>(item),
                   reinterpret_cast<LPARAM>(&row));
      RECT client{};
      GetClientRect(hwnd(), &client);
      // Widened to the client area so that the marker spans the grid even when the columns end
      // short of the right edge.
      row.left = client.left;
      row.right = std::max(row.right, client.right);
      const HDC dc = draw->nmcd.hdc;
      FillRect(dc, &row, GetSysColorBrush(COLOR_INFOBK));
      // A rule in the verdict's colour where the rows stop, then the words.
      winfw::Brush edge(CreateSolidBrush(marker_colour_));
      RECT line{row.left, row.top, row.right, row.top + 2};
      FillRect(dc, &line, edge.get());
      RECT text{row.left + 6, row.top + 2, row.right - 4, row.bottom};
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, marker_colour_);
      DrawTextW(dc, kSheetEndsHere, -1, &text,
                DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
      // Skipping the default drawing keeps the list from drawing the item's own texts over the
      // marker.
      return CDRF_SKIPDEFAULT;
    }
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM:
      // The row numbers stand on the header's grey, as a spreadsheet program shows them.
      if (draw->iSubItem == 0) {
        draw->clrTextBk = GetSysColor(COLOR_BTNFACE);
        draw->clrText = GetSysColor(COLOR_BTNTEXT);
      } else {
        draw->clrTextBk = GetSysColor(COLOR_WINDOW);
        draw->clrText = GetSysColor(COLOR_WINDOWTEXT);
      }
      // CDRF_NEWFONT makes the list draw this subitem with the colours just set.
      return CDRF_NEWFONT;
    default:
      return CDRF_DODEFAULT;
  }
}

LRESULT CCellGrid::OnReflected(UINT message, WPARAM, LPARAM lparam, bool& handled) {
  handled = false;
  if (message != WM_NOTIFY) return 0;
  auto* header = reinterpret_cast<NMHDR*>(lparam);
  switch (header->code) {
    case LVN_GETDISPINFOW: {
      auto* info = reinterpret_cast<NMLVDISPINFOW*>(lparam);
      if ((info->item.mask & LVIF_TEXT) != 0 && info->item.pszText != nullptr &&
          info->item.cchTextMax > 0) {
        const std::wstring text = ItemText(info->item.iItem, info->item.iSubItem);
        // A text longer than the buffer is cut to cchTextMax - 1 characters, leaving room for the
        // terminator: a 260-character buffer takes at most 259.
        const size_t n = std::min(text.size(), static_cast<size_t>(info->item.cchTextMax - 1));
        text.copy(info->item.pszText, n);
        info->item.pszText[n] = L'\0';
      }
      handled = true;
      return 0;
    }
    case NM_CUSTOMDRAW:
      handled = true;
      return OnCustomDraw(reinterpret_cast<NMLVCUSTOMDRAW*>(lparam));
    default:
      return 0;
  }
}

LRESULT CCellGrid::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COPY:
      CopySelection();
      return 0;
    case WM_KEYDOWN:
      // The high bit of GetKeyState is set while Ctrl is held.
      if ((GetKeyState(VK_CONTROL) & 0x8000) != 0) {
        if (wparam == 'C' || wparam == VK_INSERT) {
          CopySelection();
          return 0;
        }
        if (wparam == 'A') {
          LVITEMW all{};
          all.stateMask = LVIS_SELECTED;
          all.state = LVIS_SELECTED;
          // Item index -1 selects every item, the marker included; SelectionText drops the marker
          // again.
          SendMessageW(hwnd(), LVM_SETITEMSTATE, static_cast<WPARAM>(-1),
                       reinterpret_cast<LPARAM>(&all));
          return 0;
        }
      }
      return Default(message, wparam, lparam);
    default:
      return Default(message, wparam, lparam);
  }
}

}  // namespace velmora::ui
