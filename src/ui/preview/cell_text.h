// The words and texts of the recovered-cells grid, kept apart from its window so that they can
// be checked on their own: column letters, the copied text, the line of the band for a sheet,
// and which sheet ends at the damage.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/job/job_window.h"
#include "engine/verdict/cell_reader.h"

namespace velmora::ui {

// The last row of a sheet that ends at the damage, drawn across the grid.
inline constexpr const wchar_t* kSheetEndsHere =
    L"The sheet ends here: the rows after this point did not come back.";

// The letters a spreadsheet program gives the column at `index` (0: "A", 25: "Z", 26: "AA").
std::wstring ColumnLetters(uint64_t index);

// The cells of `rows` (indexes into sheet.rows, ascending, each held) as tab-separated text, one
// line per row ended by "\r\n", every row as wide as the widest of them. A cell holding a tab, a
// line break or a quote is quoted as spreadsheet programs read it back ("a""b").
std::wstring CopiedText(const SheetCells& sheet, const std::vector<size_t>& rows);

// "Sheet 'Ledger': 119 rows, 7 columns", with what the grid leaves out when the sheet is larger
// than the rows and columns held ("; the first 1,000 rows shown").
std::wstring SheetLine(const SheetCells& sheet);

// The verdict names the sheets that end at the damage; the reader is given no cut point (the
// window does not know where content.xml was cut, and completion may have rewritten it), so the
// sheet the verdict names is marked here. Only the last sheet can end at the damage: salvage
// closes the sheet that was open where the part was cut, and nothing follows it. For a file
// of several documents the first document's words count, the one whose folder the grid reads.
void MarkSheetCutByVerdict(RecoveredCells& cells, const FileVerdict& verdict);

}  // namespace velmora::ui
