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
};

struct RecoveredCells {
  bool opened = false;  // the file could be read
  std::vector<SheetCells> sheets;
};

// Reads the content.xml at `path`. `cut_at` is the length of the sound prefix of a salvaged
// part (EntryOutcome::salvaged_bytes), or UINT64_MAX for a part written whole.
RecoveredCells ReadRecoveredCells(const std::wstring& path, uint64_t cut_at = UINT64_MAX,
                                  const CellWindow& window = {});

// The same over bytes held in memory, fed in pieces of `piece` bytes.
RecoveredCells ReadRecoveredCellBytes(const std::string& bytes, uint64_t cut_at = UINT64_MAX,
                                      const CellWindow& window = {}, size_t piece = 65536);

}  // namespace velmora
