#include "ui/preview/cell_text.h"

#include <algorithm>

#include "engine/verdict/verdict_text.h"

namespace velmora::ui {

std::wstring ColumnLetters(uint64_t index) {
  std::wstring letters;
  uint64_t n = index + 1;
  while (n > 0) {
    const uint64_t digit = (n - 1) % 26;
    letters.insert(letters.begin(), static_cast<wchar_t>(L'A' + digit));
    n = (n - 1) / 26;
  }
  return letters;
}

namespace {

std::wstring Counted(uint64_t n, const wchar_t* one, const wchar_t* many) {
  return GroupedNumber(n) + L" " + (n == 1 ? one : many);
}

std::wstring Quoted(const std::wstring& cell) {
  if (cell.find_first_of(L"\t\r\n\"") == std::wstring::npos) return cell;
  std::wstring quoted = L"\"";
  for (wchar_t c : cell) {
    if (c == L'"') quoted += L'"';
    quoted += c;
  }
  return quoted + L"\"";
}

}  // namespace

std::wstring CopiedText(const SheetCells& sheet, const std::vector<size_t>& rows) {
  size_t width = 0;
  for (size_t r : rows)
    if (r < sheet.rows.size()) width = std::max(width, sheet.rows[r].size());
  std::wstring text;
  for (size_t r : rows) {
    if (r >= sheet.rows.size()) continue;
    const std::vector<std::wstring>& row = sheet.rows[r];
    for (size_t c = 0; c < width; ++c) {
      if (c > 0) text += L'\t';
      if (c < row.size()) text += Quoted(row[c]);
    }
    text += L"\r\n";
  }
  return text;
}

std::wstring SheetLine(const SheetCells& sheet) {
  std::wstring line = L"Sheet '" + sheet.name + L"': " + Counted(sheet.row_count, L"row", L"rows") +
                      L", " + Counted(sheet.column_count, L"column", L"columns");
  size_t held_columns = 0;
  for (const auto& row : sheet.rows) held_columns = std::max(held_columns, row.size());
  const bool fewer_rows = sheet.rows.size() < sheet.row_count;
  const bool fewer_columns = held_columns < sheet.column_count;
  if (fewer_rows || fewer_columns) {
    line += L"; the first ";
    if (fewer_rows) line += Counted(sheet.rows.size(), L"row", L"rows");
    if (fewer_rows && fewer_columns) line += L" and ";
    if (fewer_columns) line += Counted(held_columns, L"column", L"columns");
    line += L" shown";
  }
  return line;
}

void MarkSheetCutByVerdict(RecoveredCells& cells, const FileVerdict& verdict) {
  if (cells.sheets.empty() || verdict.verdict != Verdict::kPartial) return;
  std::wstring words = verdict.summary;
  if (verdict.documents.size() > 1) {
    // "...: document 1 (partly repaired): ...; document 2 (...): ...": the first one's part.
    const size_t first = words.find(L"document 1 (");
    if (first == std::wstring::npos) return;
    const size_t second = words.find(L"; document 2 (", first);
    words = words.substr(first, second == std::wstring::npos ? std::wstring::npos : second - first);
  }
  SheetCells& last = cells.sheets.back();
  if (words.find(L"sheet '" + last.name + L"' ends at the damage") == std::wstring::npos) return;
  last.cut = true;
  // "118 rows and part of row 119": the row the damage cut is the sheet's last one read, kept
  // in the package for its whole cells but not a row that came back; shown as the command
  // line shows it, left out. Only when every row is held, so that the last one held is it.
  if (words.find(L" and part of row ") == std::wstring::npos || last.rows.empty() ||
      last.rows.size() != last.row_count) {
    return;
  }
  last.rows.pop_back();
  last.row_count = last.rows.size();
  size_t widest = 0;
  for (const auto& row : last.rows) widest = std::max(widest, row.size());
  last.column_count = std::min<uint64_t>(last.column_count, widest);
  last.half_row_dropped = true;
}

}  // namespace velmora::ui
