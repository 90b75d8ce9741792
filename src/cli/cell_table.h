// What `velmora show` prints for a sheet: its first rows as an aligned table under column
// letters, with row numbers, cut to the terminal's width, and the damage line where the sheet
// ends at the damage.
#pragma once

#include <cstdint>
#include <string>

#include "engine/verdict/cell_reader.h"

namespace velmora::cli {

// "The sheet ends here: the rows after this point did not come back."
extern const wchar_t* const kSheetEndsHere;

// The letters of the column at `index` from 0: A ... Z, AA ... ZZ, AAA ...
std::wstring ColumnLetters(uint64_t index);

// The columns a text takes on a terminal: 2 for the wide scripts (CJK, Hangul, full-width
// forms), 0 for combining marks, 1 for the rest.
int DisplayWidth(wchar_t c);

// The sheet's title line, then its first `rows` rows (at most what `sheet` holds) as lines of at
// most `width` columns: a cell wider than its column is cut and ends with an ellipsis, line
// breaks and tabs in a cell show as one symbol and a space; columns that do not fit are left
// out and said so. Lines end with "\n".
std::wstring SheetTable(const SheetCells& sheet, uint64_t rows, int width);

}  // namespace velmora::cli
