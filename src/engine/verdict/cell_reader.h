// The recovered cells of a document as a spreadsheet program shows them, read from its
// content.xml as a stream: per sheet its name and a window of its first rows, the rest counted.
// Memory stays bounded by the window whatever the part's size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

// How much of each sheet is held. Rows and columns past the window are counted, not kept.
struct CellWindow {
  uint32_t max_rows = 1000;
  uint32_t max_columns = 256;
  // Reading stops once this many sheets have been read (the first sheet's window can be shown
  // before the rest of a large part is read).
  uint32_t max_sheets = UINT32_MAX;
  // Reading also stops once the last sheet wanted (the max_sheets-th) holds max_rows rows; that
  // sheet's counts then cover only the rows read (SheetCells::counted_whole is false).
  bool stop_when_full = false;
};

struct SheetCells {
  std::wstring name;  // table:name
  // The first rows (at most max_rows), each its cells' shown texts from column A on (at most
  // max_columns), trailing empty cells left out; an empty row is an empty vector. Trailing
  // empty rows are left out.
  std::vector<std::vector<std::wstring>> rows;
  // Rows and columns as a spreadsheet program shows them, up to the last non-empty one, over
  // the whole sheet (not only the window).
  uint64_t row_count = 0;
  uint64_t column_count = 0;
  // The sheet ends at the damage: its end tag lies at or after the point where the salvaged
  // part was cut, so rows after the last one held did not come back.
  bool cut = false;
  // The row open where the part was cut (its end tag written by the salvage, not by the
  // document's writer) was left out: its cells are not counted or held.
  bool half_row_dropped = false;
  // The counts cover the whole sheet; false when reading stopped at the window
  // (CellWindow::stop_when_full).
  bool counted_whole = true;
  // Fewer rows are held than the window allows: the held texts reached the reader's memory
  // budget (32 MiB); the rows after them are counted only.
  bool window_short = false;
  // Cells whose text is longer than the reader holds (1 MiB): shown empty, counted here.
  uint64_t cells_too_long = 0;
};

struct RecoveredCells {
  bool opened = false;  // the file could be read
  std::vector<SheetCells> sheets;
};

// Receives every row of every sheet as it is read, for a front end that writes them all (a
// CSV). Rows come in order from the first, empty rows between others included, trailing empty
// rows not; the half row of a cut sheet never comes. A repeated row comes as often as shown,
// up to the spreadsheet limits kMaxSinkRows and kMaxSinkColumns.
class CellRowSink {
 public:
  static constexpr uint64_t kMaxSinkRows = 1048576;
  static constexpr size_t kMaxSinkColumns = 16384;
  virtual ~CellRowSink() = default;
  virtual void OnSheetStart(size_t sheet, const std::wstring& name) = 0;
  // `cells`: UTF-8 texts from column A up to the row's last non-empty cell (an empty row has
  // none); a cell longer than the reader holds is empty.
  virtual void OnRow(size_t sheet, uint64_t row, const std::vector<std::string>& cells) = 0;
  // The sheet's end tag, or the end of the part for a sheet never closed.
  virtual void OnSheetEnd(size_t sheet, const SheetCells& counts) = 0;
};

// Reads the content.xml at `path`. `cut_at` is the length of the sound prefix of a salvaged
// part (EntryOutcome::salvaged_bytes), or UINT64_MAX for a part written whole.
RecoveredCells ReadRecoveredCells(const std::wstring& path, uint64_t cut_at = UINT64_MAX,
                                  const CellWindow& window = {});

// The same over bytes held in memory, fed in pieces of `piece` bytes.
RecoveredCells ReadRecoveredCellBytes(const std::string& bytes, uint64_t cut_at = UINT64_MAX,
                                      const CellWindow& window = {}, size_t piece = 65536);

// ReadRecoveredCells that also hands every row to `sink`.
RecoveredCells StreamRecoveredCells(const std::wstring& path, uint64_t cut_at,
                                    const CellWindow& window, CellRowSink& sink);

}  // namespace velmora
