// The recovered cells in the preview pane, read back as an automation tool reads them: the
// grid's texts through the list view's messages for a complete and a partly repaired file, the
// sheets' tabs, the row that says where the damage cut a sheet, Ctrl+C's clipboard text, the
// "Cells"/"Picture" switch, the keys, and the splitter's share kept across a restart. The
// cells come from a reader the test puts in place of the file's (a real repair still makes the
// file's folder and verdict); the words of the grid are checked on their own as a table.

#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/job/working_folder.h"
#include "platform/platform.h"
#include "support/gui_harness.h"
#include "ui/list/verdict_text.h"
#include "ui/preview/cell_text.h"
#include "ui/resource_ids.h"
#include "ui/view/view_layout.h"
#include "winfw/clipboard.h"
#include "winfw/controls.h"
#include "winfw/gdi.h"

namespace velmora::ui::test {
namespace {

SheetCells Sheet(std::wstring name, std::vector<std::vector<std::wstring>> rows, uint64_t row_count,
                 uint64_t column_count) {
  SheetCells sheet;
  sheet.name = std::move(name);
  sheet.rows = std::move(rows);
  sheet.row_count = row_count;
  sheet.column_count = column_count;
  return sheet;
}

// Two sheets: an empty row in the first, a multi-line cell, quotes and a tab in the second.
RecoveredCells Workbook() {
  RecoveredCells cells;
  cells.opened = true;
  cells.sheets.push_back(Sheet(
      L"Budget", {{L"Item", L"Cost"}, {L"Paper", L"3.50"}, {}, {L"Ink", L"12", L"note"}}, 4, 3));
  cells.sheets.push_back(Sheet(L"Notes", {{L"two\nlines", L"say \"hi\""}, {L"tab\there"}}, 2, 2));
  return cells;
}

using Rows = std::vector<std::vector<std::wstring>>;

std::wstring ItemText(HWND grid, int item, int column) {
  wchar_t buffer[512] = {};
  LVITEMW lv{};
  lv.iSubItem = column;
  lv.pszText = buffer;
  lv.cchTextMax = 512;
  SendMessageW(grid, LVM_GETITEMTEXTW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&lv));
  return buffer;
}

std::vector<std::wstring> Headers(HWND grid) {
  std::vector<std::wstring> names;
  for (int i = 0;; ++i) {
    wchar_t buffer[64] = {};
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT;
    column.pszText = buffer;
    column.cchTextMax = 64;
    if (!SendMessageW(grid, LVM_GETCOLUMNW, static_cast<WPARAM>(i),
                      reinterpret_cast<LPARAM>(&column)))
      break;
    names.push_back(buffer);
  }
  return names;
}

// Every row of the grid as its texts, the row number first.
Rows GridRows(HWND grid) {
  const int columns = static_cast<int>(Headers(grid).size());
  Rows rows;
  const int count = static_cast<int>(SendMessageW(grid, LVM_GETITEMCOUNT, 0, 0));
  for (int item = 0; item < count; ++item) {
    std::vector<std::wstring> row;
    for (int c = 0; c < columns; ++c) row.push_back(ItemText(grid, item, c));
    rows.push_back(row);
  }
  return rows;
}

std::vector<std::wstring> TabNames(HWND tabs) {
  std::vector<std::wstring> names;
  const int count = static_cast<int>(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    wchar_t buffer[128] = {};
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = buffer;
    item.cchTextMax = 128;
    SendMessageW(tabs, TCM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    names.push_back(buffer);
  }
  return names;
}

bool IsOrange(COLORREF c) {
  const int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
  return r > 150 && r - b > 110 && g > b + 30 && r > g + 40;
}

// Pixels of `window` in `area` (its client coordinates) as it is on the screen, that `match`.
template <class Match>
int CountOnScreen(HWND window, const RECT& area, Match match) {
  winfw::WindowDc dc(window);
  int n = 0;
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x) n += match(GetPixel(dc.get(), x, y));
  return n;
}

class WindowCellsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    view().set_cell_source([this](const std::wstring& path) {
      read_.push_back(path);
      return source_;
    });
  }
  // A file repaired as a user does it (its folder and verdict are real), then selected.
  void RepairAndSelect() {
    path_ = h_.temp() / L"first.ods";
    ASSERT_TRUE(CopyInto(SourceFile("tests/interop/fixtures/pictures.ods"), path_));
    h_.dialogs().Open({path_});
    h_.Click(ID_TARVIK_BTN_SELECT_FILES);
    h_.Click(ID_TARVIK_BTN_RECOVER_FILES);
    ASSERT_TRUE(h_.WaitIdle());
    PumpPending();
    Select(0);
  }
  void Select(int item) {
    SendMessageW(view().hwnd(), kPreviewRequest, static_cast<WPARAM>(item), 0);
    PumpPending();
  }
  // A tab clicked: the control selects it and tells its parent.
  void ClickTab(int index) {
    SendMessageW(view().sheet_tabs(), TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
    NMHDR header{view().sheet_tabs(), ID_PREVIEW_SHEET_TABS, static_cast<UINT>(TCN_SELCHANGE)};
    SendMessageW(view().hwnd(), WM_NOTIFY, ID_PREVIEW_SHEET_TABS,
                 reinterpret_cast<LPARAM>(&header));
  }
  void SelectRows(const std::vector<int>& items) {
    LVITEMW none{};
    none.stateMask = LVIS_SELECTED;
    SendMessageW(grid(), LVM_SETITEMSTATE, static_cast<WPARAM>(-1),
                 reinterpret_cast<LPARAM>(&none));
    for (int item : items) {
      LVITEMW one{};
      one.stateMask = LVIS_SELECTED;
      one.state = LVIS_SELECTED;
      SendMessageW(grid(), LVM_SETITEMSTATE, static_cast<WPARAM>(item),
                   reinterpret_cast<LPARAM>(&one));
    }
  }
  CVelmoraView& view() { return h_.view(); }
  HWND grid() { return view().grid().hwnd(); }
  CPictureBox& pane() { return view().preview(); }

  GuiHarness h_;
  std::wstring path_;
  RecoveredCells source_ = Workbook();
  std::vector<std::wstring> read_;
};

// A file that came back whole: its cells by default, from its folder's content.xml, with
// column letters and row numbers; each tab shows its sheet, the band counts the sheet's rows.
TEST_F(WindowCellsTest, TheGridShowsEachSheetAsASpreadsheetDoes) {
  RepairAndSelect();
  ASSERT_EQ(view().file_list().ItemVerdict(0).verdict, Verdict::kComplete);
  ASSERT_EQ(read_.size(), 1u);
  EXPECT_EQ(read_[0], platform::JoinPath(FileFolderPath(path_, 0), L"content.xml"));
  EXPECT_TRUE(view().showing_cells());
  EXPECT_TRUE(Visible(grid()));
  EXPECT_TRUE(Visible(view().sheet_tabs()));
  EXPECT_EQ(SendMessageW(view().Child(ID_PREVIEW_SHOW_CELLS), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(TabNames(view().sheet_tabs()), (std::vector<std::wstring>{L"Budget", L"Notes"}));

  struct Case {
    int tab;
    std::vector<std::wstring> headers;
    Rows rows;
    std::wstring line;
  };
  const Case cases[] = {
      {0,
       {L"", L"A", L"B", L"C"},
       {{L"1", L"Item", L"Cost", L""},
        {L"2", L"Paper", L"3.50", L""},
        {L"3", L"", L"", L""},
        {L"4", L"Ink", L"12", L"note"}},
       L"Sheet 'Budget': 4 rows, 3 columns"},
      {1,
       {L"", L"A", L"B"},
       {{L"1", L"two\nlines", L"say \"hi\""}, {L"2", L"tab\there", L""}},
       L"Sheet 'Notes': 2 rows, 2 columns"},
      {0, {L"", L"A", L"B", L"C"}, {}, L"Sheet 'Budget': 4 rows, 3 columns"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tab);
    ClickTab(c.tab);
    EXPECT_EQ(view().grid().sheet_index(), c.tab);
    EXPECT_EQ(Headers(grid()), c.headers);
    if (!c.rows.empty()) {
      EXPECT_EQ(GridRows(grid()), c.rows);
    }
    EXPECT_EQ(pane().sheet_line(), c.line);
    EXPECT_EQ(pane().verdict_line().rfind(L"Repaired: ", 0), 0u) << "the verdict stays in the band";
  }
  // The band stands under the grid, the tabs above it, all inside the pane's place.
  const RECT tabs = winfw::ChildRect(view().sheet_tabs());
  const RECT cells = winfw::ChildRect(grid());
  const RECT band = winfw::ChildRect(pane().hwnd());
  EXPECT_EQ(tabs.bottom, cells.top);
  EXPECT_EQ(cells.bottom, band.top);
  EXPECT_GT(band.bottom - band.top, 20);
  EXPECT_GT(cells.bottom - cells.top, 100);
}

// A partly repaired file whose last sheet ends at the damage: that sheet's grid ends in a row
// of the verdict's colour that says so; the other sheet has none; a verdict that names
// another sheet (or another document's) marks nothing.
TEST_F(WindowCellsTest, ASheetCutByTheDamageEndsInTheMarkerRow) {
  RepairAndSelect();
  view().SetFileVerdict(0, {Verdict::kPartial,
                            L"2 sheets, 6 rows; sheet 'Notes' ends at the damage",
                            {Verdict::kPartial}});
  Select(0);
  ASSERT_TRUE(view().showing_cells());
  EXPECT_EQ(SendMessageW(grid(), LVM_GETITEMCOUNT, 0, 0), 4) << "no marker under 'Budget'";
  ClickTab(1);
  const Rows expected = {
      {L"1", L"two\nlines", L"say \"hi\""}, {L"2", L"tab\there", L""}, {kSheetEndsHere, L"", L""}};
  EXPECT_EQ(GridRows(grid()), expected);

  // Drawn across the grid in the verdict's orange.
  UpdateWindow(h_.frame().hwnd());
  RedrawWindow(grid(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
  PumpPending();
  RECT row{};
  row.left = LVIR_BOUNDS;
  SendMessageW(grid(), LVM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&row));
  EXPECT_GT(CountOnScreen(grid(), row, IsOrange), 20);

  struct Case {
    const char* what;
    FileVerdict verdict;
  };
  const Case unmarked[] = {
      {"another sheet named",
       {Verdict::kPartial, L"2 sheets; sheet 'Budget' ends at the damage", {Verdict::kPartial}}},
      {"the second document's sheet",
       {Verdict::kPartial,
        L"Partly repaired: document 1 (repaired): 2 sheets, 6 rows; document 2 (partly repaired): "
        L"1 sheet, 2 rows; sheet 'Notes' ends at the damage....",
        {Verdict::kComplete, Verdict::kPartial}}},
      {"complete", {Verdict::kComplete, L"2 sheets, 6 rows", {Verdict::kComplete}}},
  };
  for (const Case& c : unmarked) {
    SCOPED_TRACE(c.what);
    view().SetFileVerdict(0, c.verdict);
    Select(0);
    ClickTab(1);
    EXPECT_EQ(SendMessageW(grid(), LVM_GETITEMCOUNT, 0, 0), 2);
  }
}

// Ctrl+C (the accelerator's copy, sent to the focused control) puts the selected rows' cells on
// the clipboard as tab-separated text, as wide as the widest row; cells with a line break, a
// tab or a quote are quoted; the marker row is not copied.
TEST_F(WindowCellsTest, CtrlCCopiesTheSelectedCellsAsTabSeparatedText) {
  RepairAndSelect();
  view().SetFileVerdict(0, {Verdict::kPartial,
                            L"2 sheets, 6 rows; sheet 'Notes' ends at the damage",
                            {Verdict::kPartial}});
  Select(0);
  struct Case {
    int tab;
    std::vector<int> rows;
    std::wstring text;
  };
  const Case cases[] = {
      {0, {1, 3}, L"Paper\t3.50\t\r\nInk\t12\tnote\r\n"},
      {0, {0, 2}, L"Item\tCost\r\n\t\r\n"},
      {1, {0, 1, 2}, L"\"two\nlines\"\t\"say \"\"hi\"\"\"\r\n\"tab\there\"\t\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "tab " << c.tab << ", " << c.rows.size() << " rows");
    ClickTab(c.tab);
    SelectRows(c.rows);
    SetFocus(grid());
    ASSERT_TRUE(winfw::SetClipboardText(h_.frame().hwnd(), L"before"));
    h_.Command(ID_EDIT_COPY);
    EXPECT_EQ(winfw::ClipboardText(h_.frame().hwnd()), c.text);
  }
  // Only the marker selected: nothing to copy, the clipboard keeps what it had.
  SelectRows({2});
  ASSERT_TRUE(winfw::SetClipboardText(h_.frame().hwnd(), L"before"));
  h_.Command(ID_EDIT_COPY);
  EXPECT_EQ(winfw::ClipboardText(h_.frame().hwnd()), L"before");
}

// "Picture" shows the stored picture in the whole pane with today's band; "Cells" brings the
// grid back; the choice holds for the next file selected. Where the cells cannot be read the
// picture shows and "Cells" cannot be chosen; a file that did not come back is not read.
TEST_F(WindowCellsTest, PictureAndCellsSwitch) {
  RepairAndSelect();
  const RECT whole = [&] {
    const RECT tabs = winfw::ChildRect(view().sheet_tabs());
    const RECT band = winfw::ChildRect(pane().hwnd());
    return RECT{tabs.left, tabs.top, band.right, band.bottom};
  }();
  h_.Click(ID_PREVIEW_SHOW_PICTURE);
  EXPECT_FALSE(view().showing_cells());
  EXPECT_FALSE(Visible(grid()));
  EXPECT_FALSE(Visible(view().sheet_tabs()));
  EXPECT_FALSE(pane().band_only());
  EXPECT_TRUE(pane().has_picture());
  RECT now = winfw::ChildRect(pane().hwnd());
  EXPECT_TRUE(EqualRect(&now, &whole)) << "the picture takes the whole pane";
  Select(0);
  EXPECT_FALSE(view().showing_cells()) << "the choice holds";

  h_.Click(ID_PREVIEW_SHOW_CELLS);
  EXPECT_TRUE(view().showing_cells());
  EXPECT_TRUE(Visible(grid()));
  EXPECT_TRUE(pane().band_only());
  EXPECT_EQ(SendMessageW(view().Child(ID_PREVIEW_SHOW_PICTURE), BM_GETCHECK, 0, 0), BST_UNCHECKED);

  source_ = RecoveredCells{};  // content.xml cannot be read
  Select(0);
  EXPECT_FALSE(view().showing_cells());
  EXPECT_FALSE(Enabled(view().Child(ID_PREVIEW_SHOW_CELLS)));
  EXPECT_FALSE(Enabled(view().Child(ID_PREVIEW_SHOW_PICTURE))) << "nothing to choose";
  EXPECT_EQ(SendMessageW(view().Child(ID_PREVIEW_SHOW_PICTURE), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_TRUE(pane().has_picture());

  source_ = Workbook();
  read_.clear();
  view().SetFileVerdict(0, {Verdict::kLost, L"no sheet data came back", {Verdict::kLost}});
  Select(0);
  EXPECT_TRUE(read_.empty());
  EXPECT_FALSE(view().showing_cells());

  // Another state of the pane (the list emptied, a repair starting) takes the cells away.
  view().SetFileVerdict(0, {Verdict::kComplete, L"2 sheets", {Verdict::kComplete}});
  Select(0);
  ASSERT_TRUE(view().showing_cells());
  view().ShowPreview(L"", kPreviewSelectFile);
  EXPECT_FALSE(view().showing_cells());
  EXPECT_EQ(SendMessageW(grid(), LVM_GETITEMCOUNT, 0, 0), 0);
}

// The grid takes the focus in the Tab order after the list; page and arrow keys scroll it.
TEST_F(WindowCellsTest, TheGridIsInTheTabOrderAndScrollsByKeys) {
  source_.sheets[0].rows.resize(400, {L"x"});
  source_.sheets[0].row_count = 400;
  RepairAndSelect();
  SetFocus(view().file_list().hwnd());
  bool reached = false;
  for (int step = 0; step < 8 && !reached; ++step) {
    MSG tab{GetFocus(), WM_KEYDOWN, VK_TAB, 0, 0, {0, 0}};
    ASSERT_TRUE(view().PreTranslateMessage(tab));
    reached = GetFocus() == grid();
  }
  ASSERT_TRUE(reached);
  EXPECT_EQ(SendMessageW(grid(), LVM_GETTOPINDEX, 0, 0), 0);
  SendMessageW(grid(), WM_KEYDOWN, VK_NEXT, 0);
  SendMessageW(grid(), WM_KEYDOWN, VK_NEXT, 0);
  PumpPending();
  EXPECT_GT(SendMessageW(grid(), LVM_GETTOPINDEX, 0, 0), 0);
  SendMessageW(grid(), WM_KEYDOWN, VK_END, 0);
  PumpPending();
  EXPECT_GT(SendMessageW(grid(), LVM_GETTOPINDEX, 0, 0), 300);
  SendMessageW(grid(), WM_KEYDOWN, VK_HOME, 0);
  PumpPending();
  EXPECT_EQ(SendMessageW(grid(), LVM_GETTOPINDEX, 0, 0), 0);
}

// The user drags the splitter: the list and the pane share the width anew, the share is kept
// in the settings, and a new start lays the window out with it.
TEST(WindowSplitter, TheShareIsKeptAcrossARestart) {
  const DWORD before =
      CMainFrame::settings().ReadDword(L"PreviewShare", static_cast<DWORD>(kDefaultPaneShare));
  RECT list_after{}, pane_after{};
  {
    GuiHarness h;
    MoveWindow(h.view().hwnd(), 0, 0, 1000, 700, TRUE);
    const HWND splitter = h.view().splitter();
    const RECT list = winfw::ChildRect(h.view().file_list().hwnd());
    const RECT bar = winfw::ChildRect(splitter);
    EXPECT_EQ(bar.left, list.right);
    // Pressed at its middle, dragged 150 pixels to the left, let go.
    SendMessageW(splitter, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 40));
    SendMessageW(splitter, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(static_cast<WORD>(5 - 80), 40));
    SendMessageW(splitter, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(static_cast<WORD>(5 - 70), 40));
    SendMessageW(splitter, WM_LBUTTONUP, 0, MAKELPARAM(5, 40));
    list_after = winfw::ChildRect(h.view().file_list().hwnd());
    pane_after = winfw::ChildRect(h.view().preview().hwnd());
    EXPECT_EQ(list_after.right, list.right - 150);
    EXPECT_EQ(winfw::ChildRect(splitter).left, list_after.right);
    EXPECT_EQ(pane_after.left, list_after.right + kSplitterWidth);
    EXPECT_EQ(pane_after.right, 990);
    EXPECT_EQ(CMainFrame::settings().ReadDword(L"PreviewShare", 0),
              static_cast<DWORD>(h.view().pane_share()));
    // Dragged far to the right: the pane keeps its least width.
    SendMessageW(splitter, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 40));
    SendMessageW(splitter, WM_LBUTTONUP, 0, MAKELPARAM(900, 40));
    const RECT narrow = winfw::ChildRect(h.view().preview().hwnd());
    EXPECT_EQ(narrow.right - narrow.left, kMinPaneWidth);
    // And back where it was.
    SendMessageW(splitter, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 40));
    const int back = list_after.right - winfw::ChildRect(splitter).left;
    SendMessageW(splitter, WM_LBUTTONUP, 0, MAKELPARAM(static_cast<WORD>(5 + back), 40));
  }
  {
    GuiHarness again;
    MoveWindow(again.view().hwnd(), 0, 0, 1000, 700, TRUE);
    const RECT list = winfw::ChildRect(again.view().file_list().hwnd());
    const RECT pane = winfw::ChildRect(again.view().preview().hwnd());
    EXPECT_TRUE(EqualRect(&list, &list_after));
    EXPECT_TRUE(EqualRect(&pane, &pane_after));
  }
  CMainFrame::settings().WriteDword(L"PreviewShare", before);
}

// The words of the grid: column letters, the copied text's quoting, the band's line for a
// sheet larger than the grid holds, and which sheet the verdict marks as cut.
TEST(CellTexts, LettersLinesAndTheCutSheet) {
  const std::pair<uint64_t, const wchar_t*> letters[] = {
      {0, L"A"},   {25, L"Z"},   {26, L"AA"},   {51, L"AZ"},
      {52, L"BA"}, {701, L"ZZ"}, {702, L"AAA"}, {16383, L"XFD"}};
  for (const auto& [index, text] : letters) EXPECT_EQ(ColumnLetters(index), text) << index;

  struct LineCase {
    SheetCells sheet;
    std::wstring line;
  };
  const LineCase lines[] = {
      {Sheet(L"One", {{L"a"}}, 1, 1), L"Sheet 'One': 1 row, 1 column"},
      {Sheet(L"Big", {{L"a", L"b"}, {L"c"}}, 120000, 2),
       L"Sheet 'Big': 120,000 rows, 2 columns; the first 2 rows shown"},
      {Sheet(L"Wide", {{L"a", L"b"}}, 1, 300),
       L"Sheet 'Wide': 1 row, 300 columns; the first 2 columns shown"},
      {Sheet(L"Both", {{L"a"}}, 5000, 400),
       L"Sheet 'Both': 5,000 rows, 400 columns; the first 1 row and 1 column shown"},
      {Sheet(L"Empty", {}, 0, 0), L"Sheet 'Empty': 0 rows, 0 columns"},
  };
  for (const LineCase& c : lines) EXPECT_EQ(SheetLine(c.sheet), c.line);

  struct CutCase {
    const char* what;
    FileVerdict verdict;
    bool cut;
  };
  const CutCase cuts[] = {
      {"the last sheet named",
       {Verdict::kPartial,
        L"Partly repaired: 2 sheets, 3 rows; sheet 'Notes' ends at the damage....",
        {Verdict::kPartial}},
       true},
      {"a sheet before it named",
       {Verdict::kPartial, L"sheet 'Budget' ends at the damage", {Verdict::kPartial}},
       false},
      {"cut between sheets",
       {Verdict::kPartial,
        L"content.xml ends at the damage after sheet 'Notes'",
        {Verdict::kPartial}},
       false},
      {"complete",
       {Verdict::kComplete, L"sheet 'Notes' ends at the damage", {Verdict::kComplete}},
       false},
      {"the first of two documents",
       {Verdict::kPartial,
        L"Partly repaired: document 1 (partly repaired): 2 sheets; sheet 'Notes' ends at the "
        L"damage; document 2 (repaired): 1 sheet....",
        {Verdict::kPartial, Verdict::kComplete}},
       true},
  };
  for (const CutCase& c : cuts) {
    SCOPED_TRACE(c.what);
    RecoveredCells cells = Workbook();
    MarkSheetCutByVerdict(cells, c.verdict);
    EXPECT_FALSE(cells.sheets[0].cut);
    EXPECT_EQ(cells.sheets[1].cut, c.cut);
    EXPECT_EQ(cells.sheets[1].rows.size(), 2u);
  }

  // The row the damage cut, counted apart by the verdict, does not show as a row that came back:
  // the grid and the band agree with the verdict's count.
  RecoveredCells cut = Workbook();
  MarkSheetCutByVerdict(cut, {Verdict::kPartial,
                              L"Partly repaired: 2 sheets, 5 rows and part of row 2; sheet "
                              L"'Notes' ends at the damage....",
                              {Verdict::kPartial}});
  EXPECT_TRUE(cut.sheets[1].cut);
  EXPECT_TRUE(cut.sheets[1].half_row_dropped);
  EXPECT_EQ(cut.sheets[1].rows, (Rows{{L"two\nlines", L"say \"hi\""}}));
  EXPECT_EQ(SheetLine(cut.sheets[1]), L"Sheet 'Notes': 1 row, 2 columns");
  EXPECT_EQ(cut.sheets[0].rows.size(), 4u);
}

}  // namespace
}  // namespace velmora::ui::test
