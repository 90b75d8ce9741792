/*
 * Renders a sheet's first rows as a text table that fits a terminal width. SheetTable flattens
 * each cell with OneLine, sizes each column from its letters and its widest cell (capped at
 * kMaxColumn), then narrows the widest columns one step at a time and drops trailing columns until
 * a line fits. Fit cuts or pads every cell to its column using DisplayWidth, so widths are counted
 * in terminal columns rather than characters. After the table come notes on rows not shown,
 * overlong cells and a sheet cut by the damage.
 */
#include "cli/cell_table.h"

#include <algorithm>
#include <vector>

#include "engine/verdict/verdict_text.h"

namespace velmora::cli {

const wchar_t* const kSheetEndsHere =
    L"The sheet ends here: the rows after this point did not come back.";

namespace {

constexpr int kMinColumn = 3;   // a column is never cut narrower than this
constexpr int kMaxColumn = 40;  // nor shown wider
constexpr wchar_t kEllipsis = 0x2026;
constexpr wchar_t kLineBreak = 0x21B5;  // a line break inside a cell

// The cell as one line: a line break shows as a symbol, a tab and other control characters as
// a space.
std::wstring OneLine(const std::wstring& text) {
  std::wstring out;
  out.reserve(text.size());
  for (wchar_t c : text) {
    if (c == L'\n') {
      out += kLineBreak;
    } else if (static_cast<uint32_t>(c) < 0x20 || c == 0x7F) {
      out += L' ';
    } else {
      out += c;
    }
  }
  return out;
}

int WidthOf(const std::wstring& text) {
  int width = 0;
  // Counts each unit on its own: in UTF-16, a high surrogate gives 2 and its low surrogate 0, so a
  // pair takes two columns.
  for (wchar_t c : text) width += DisplayWidth(c);
  return width;
}

// The text in exactly `width` columns: cut with an ellipsis, or padded with spaces.
std::wstring Fit(const std::wstring& text, int width, bool pad) {
  const int full = WidthOf(text);
  std::wstring out;
  if (full <= width) {
    out = text;
    if (pad) out.append(static_cast<size_t>(width - full), L' ');
    return out;
  }
  int used = 0;
  for (wchar_t c : text) {
    const int w = DisplayWidth(c);
    // One column is kept back for the ellipsis. For example, "abcdef" in width 4 keeps "abc" and
    // becomes "abc…". A wide character that would overrun stops the loop, and the padding then
    // fills the gap.
    if (used + w > width - 1) break;
    out += c;
    used += w;
  }
  // A surrogate pair cut in two loses its first half too.
  if (!out.empty() && out.back() >= 0xD800 && out.back() <= 0xDBFF) {
    out.pop_back();
    --used;
  }
  out += kEllipsis;
  ++used;
  // Clamped at 0 so that a width too small for even the ellipsis gives no negative padding count.
  if (pad) out.append(static_cast<size_t>(std::max(0, width - used)), L' ');
  return out;
}

std::wstring RightAligned(const std::wstring& text, size_t width) {
  return std::wstring(width > text.size() ? width - text.size() : 0, L' ') + text;
}

}  // namespace

std::wstring ColumnLetters(uint64_t index) {
  std::wstring letters;
  // Bijective base 26. For example, index 27 gives n = 28, so (28-1)%26 = 1 gives 'B'; then n = 1
  // gives 'A', and the result is "AB".
  for (uint64_t n = index + 1; n > 0; n = (n - 1) / 26)
    letters.insert(letters.begin(), static_cast<wchar_t>(L'A' + (n - 1) % 26));
  return letters;
}

int DisplayWidth(wchar_t c) {
  const uint32_t u = static_cast<uint32_t>(c);
  // Combining marks, zero-width space and joiner, variation selectors and low surrogates take no
  // column.
  if ((u >= 0x300 && u <= 0x36F) || u == 0x200B || u == 0x200D || (u >= 0xFE00 && u <= 0xFE0F) ||
      (u >= 0xDC00 && u <= 0xDFFF))
    return 0;
  // High surrogates count 2 so that a UTF-16 pair for an emoji or supplementary ideograph takes
  // two columns, as the same code point ≥ 0x1F300 or ≥ 0x20000 does with 32-bit wchar_t.
  if ((u >= 0x1100 && u <= 0x115F) || (u >= 0x2E80 && u <= 0xA4CF && u != 0x303F) ||
      (u >= 0xAC00 && u <= 0xD7A3) || (u >= 0xF900 && u <= 0xFAFF) ||
      (u >= 0xFE30 && u <= 0xFE4F) || (u >= 0xFF00 && u <= 0xFF60) ||
      (u >= 0xFFE0 && u <= 0xFFE6) || (u >= 0xD800 && u <= 0xDBFF) ||
      (u >= 0x1F300 && u <= 0x1FAFF) || u >= 0x20000)
    return 2;
  return 1;
}

std::wstring SheetTable(const SheetCells& sheet, uint64_t rows, int width) {
  std::wstring out = L"Sheet '" + sheet.name + L"': " + GroupedNumber(sheet.row_count) +
                     (sheet.row_count == 1 ? L" row, " : L" rows, ") +
                     GroupedNumber(sheet.column_count) +
                     (sheet.column_count == 1 ? L" column\n" : L" columns\n");
  const size_t shown_rows = static_cast<size_t>(std::min<uint64_t>(rows, sheet.rows.size()));
  size_t columns = 0;
  for (size_t r = 0; r < shown_rows; ++r) columns = std::max(columns, sheet.rows[r].size());
  std::vector<std::vector<std::wstring>> cells(shown_rows);
  std::vector<int> widths(columns, 0);
  for (size_t c = 0; c < columns; ++c) widths[c] = std::max(kMinColumn, WidthOf(ColumnLetters(c)));
  for (size_t r = 0; r < shown_rows; ++r) {
    for (size_t c = 0; c < sheet.rows[r].size(); ++c) {
      cells[r].push_back(OneLine(sheet.rows[r][c]));
      // The cap keeps one long cell from claiming the line; Fit later cuts that cell with an
      // ellipsis.
      widths[c] = std::max(widths[c], std::min(kMaxColumn, WidthOf(cells[r].back())));
    }
  }
  // Sized for the largest row number; max with 1 keeps one column even when no rows are shown.
  const size_t number_width = std::to_wstring(std::max<size_t>(shown_rows, 1)).size();
  // The row numbers, then each column after two spaces; the widest columns give way first, and
  // the columns that still do not fit are left out.
  const int fixed = static_cast<int>(number_width);
  auto total = [&](size_t count) {
    int sum = fixed;
    for (size_t c = 0; c < count; ++c) sum += 2 + widths[c];
    return sum;
  };
  // Each pass takes one column off the first widest column. For example, widths {10,10} at width
  // 20 with a 1-wide number column total 25, and they shrink to {7,8}, which totals 20. No column
  // is shrunk once the widest is at 5.
  while (columns > 0 && total(columns) > width) {
    auto widest = std::max_element(widths.begin(), widths.begin() + static_cast<long>(columns));
    if (*widest <= kMinColumn + 2) break;
    --*widest;
  }
  size_t fitting = columns;
  const int more_mark = 3;  // "  …" where columns are left out
  while (fitting > 0 && total(fitting) + (fitting < columns ? more_mark : 0) > width) --fitting;
  // At least one column is always shown, even when that line overruns the width.
  if (fitting == 0 && columns > 0) fitting = 1;
  const bool cut_columns = fitting < columns;

  if (shown_rows == 0) {
    out += L"  (no cells)\n";
  } else {
    std::wstring header(number_width, L' ');
    for (size_t c = 0; c < fitting; ++c)
      header += L"  " + Fit(ColumnLetters(c), widths[c], c + 1 < fitting || cut_columns);
    if (cut_columns) header += std::wstring(L"  ") + kEllipsis;
    out += header + L"\n";
    for (size_t r = 0; r < shown_rows; ++r) {
      std::wstring line = RightAligned(std::to_wstring(r + 1), number_width);
      for (size_t c = 0; c < fitting; ++c) {
        const std::wstring text = c < cells[r].size() ? cells[r][c] : std::wstring();
        line += L"  " + Fit(text, widths[c], true);
      }
      while (!line.empty() && line.back() == L' ') line.pop_back();
      out += line + L"\n";
    }
  }
  // row_count is the sheet's whole count, so it may exceed the rows held and shown.
  if (sheet.row_count > shown_rows) {
    const uint64_t more = sheet.row_count - shown_rows;
    out += std::wstring(number_width, L' ') + L"  " + kEllipsis + L" " + GroupedNumber(more) +
           (more == 1 ? L" more row\n" : L" more rows\n");
  }
  if (sheet.cells_too_long > 0)
    out += L"  " + GroupedNumber(sheet.cells_too_long) +
           L" cells hold more text than can be shown; they show empty.\n";
  if (sheet.cut) out += std::wstring(L"  ") + kSheetEndsHere + L"\n";
  if (sheet.half_row_dropped)
    out += L"  The row after it was cut by the damage: its cells are not shown.\n";
  return out;
}

}  // namespace velmora::cli
