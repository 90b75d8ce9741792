// CCellGrid: the recovered cells of one sheet as a spreadsheet program shows them, in a list
// view in report mode with owner data (it asks for the texts on screen only, and UI
// automation reads them as any list view's): the row numbers in the first column, then a column
// per letter. A sheet that ends at the damage ends in a row across the grid in the verdict's
// colour. Ctrl+C (WM_COPY) copies the selected rows' cells as tab-separated text.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <string>
#include <vector>

#include "engine/verdict/cell_reader.h"
#include "winfw/subclassed_window.h"

namespace velmora::ui {

class CCellGrid : public winfw::SubclassedWindow {
 public:
  // The window text, which outside tools and the status bar read.
  static constexpr const wchar_t* kText = L"Recovered cells";

  bool Create(HWND parent, int id);

  // The cells shown from now on; the first sheet is shown. `marker_colour` is the colour of
  // the row that ends a sheet cut at the damage.
  void SetCells(RecoveredCells cells, COLORREF marker_colour);
  void Clear() { SetCells({}, 0); }
  const RecoveredCells& cells() const { return cells_; }
  // Shows sheet `index` (out of range: none), from its first row.
  void ShowSheet(size_t index);
  int sheet_index() const { return static_cast<int>(sheet_); }
  const SheetCells* sheet() const;

  // Rows in the list: the rows held, and the marker row after them for a cut sheet.
  int ItemCount() const;
  bool IsMarkerRow(int item) const;
  // What the list shows at (item, column): column 0 the row number (the marker's text on the
  // marker row), column c the cell of column c - 1.
  std::wstring ItemText(int item, int column) const;
  // The selected rows' cells as they go onto the clipboard.
  std::wstring SelectionText() const;
  // Puts them on the clipboard; false when nothing is selected or the clipboard refused.
  bool CopySelection();

  // WM_NOTIFY from the list, passed back by the parent: the texts and the marker's drawing.
  LRESULT OnReflected(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) override;

 protected:
  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) override;

 private:
  void SetColumns(size_t letters);
  LRESULT OnCustomDraw(NMLVCUSTOMDRAW* draw);

  RecoveredCells cells_;
  size_t sheet_ = 0;
  COLORREF marker_colour_ = 0;
  size_t columns_ = 0;  // letter columns in the list now
};

}  // namespace velmora::ui
