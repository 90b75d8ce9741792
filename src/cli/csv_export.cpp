/*
 * Writes each recovered sheet to its own CSV file in two passes over content.xml. WriteSheetsAsCsv
 * first reads it with a window of no rows or columns to learn each sheet's column count, then
 * streams it again into CsvSink. The sink opens a file per sheet on OnSheetStart, pads every row
 * to that sheet's width in OnRow, buffers up to kFlushAt bytes per write, and records rows, cut
 * and overlong cells on OnSheetEnd. The first failure to create or write a file is kept as the
 * error, and the sink then ignores every later callback.
 */
#include "cli/csv_export.h"

#include <algorithm>

#include "engine/verdict/cell_reader.h"
#include "platform/ascii_case.h"
#include "platform/platform.h"
#include "platform/utf8.h"

namespace velmora::cli {
namespace {

constexpr size_t kMaxNameLength = 120;  // characters of a sheet's file name
constexpr size_t kFlushAt = 1 << 20;    // bytes buffered before a write

// Writes the rows the reader hands over into one file per sheet, each row padded to the
// sheet's width so that every record has the same number of fields.
class CsvSink : public CellRowSink {
 public:
  CsvSink(const std::wstring& folder, const std::vector<uint64_t>& widths)
      : folder_(folder), widths_(widths) {}

  void OnSheetStart(size_t sheet, const std::wstring& name) override {
    if (!error_.empty()) return;
    CsvSheetFile entry;
    entry.sheet = name;
    entry.path =
        platform::JoinPath(folder_, NativeText(SafeSheetFileName(name, sheet, taken_)) + L".csv");
    file_ = platform::File::Create(entry.path);
    if (!file_.IsOpen()) Fail(entry.path);
    files_.push_back(std::move(entry));
    // A sheet beyond those counted in the first pass gets width 0, so its rows keep their own
    // length.
    width_ = sheet < widths_.size() ? widths_[sheet] : 0;
    width_ = std::min<uint64_t>(width_, kMaxSinkColumns);
  }
  void OnRow(size_t, uint64_t, const std::vector<std::string>& cells) override {
    if (!error_.empty() || !file_.IsOpen()) return;
    // For example, width 4 with cells {a, b} writes "a,b,,", giving four fields in every record.
    for (uint64_t c = 0; c < std::max<uint64_t>(width_, cells.size()); ++c) {
      if (c > 0) buffer_ += ',';
      if (c < cells.size()) buffer_ += CsvField(cells[c]);
    }
    // Records end with CRLF, as RFC 4180 writes them.
    buffer_ += "\r\n";
    ++files_.back().rows;
    if (buffer_.size() >= kFlushAt) Flush();
  }
  void OnSheetEnd(size_t, const SheetCells& counts) override {
    if (!error_.empty() || !file_.IsOpen()) return;
    // The buffer must be written before the file closes, or the sheet's last rows are lost.
    Flush();
    files_.back().cut = counts.cut;
    files_.back().cells_too_long = counts.cells_too_long;
    file_.Close();
  }

  std::vector<CsvSheetFile>& files() { return files_; }
  const std::wstring& error() const { return error_; }

 private:
  void Flush() {
    if (!buffer_.empty() && !file_.Write(buffer_.data(), buffer_.size())) Fail(files_.back().path);
    buffer_.clear();
  }
  void Fail(const std::wstring& path) {
    // Only the first error is kept. Resetting file_ to a closed File makes OnRow and OnSheetEnd
    // return at once afterwards.
    if (error_.empty()) error_ = path + L": " + platform::SystemErrorText(platform::LastError());
    file_ = platform::File();
  }

  const std::wstring folder_;
  const std::vector<uint64_t> widths_;
  std::vector<std::wstring> taken_;
  std::vector<CsvSheetFile> files_;
  platform::File file_;
  uint64_t width_ = 0;
  std::string buffer_;
  std::wstring error_;
};

bool IsDeviceName(const std::wstring& name) {
  // The stem before the first dot, ASCII-lowered and without trailing spaces. For example, "Con
  // .txt" gives "con", a device name.
  std::wstring stem = platform::AsciiLowered(name.substr(0, name.find(L'.')));
  while (!stem.empty() && stem.back() == L' ') stem.pop_back();
  for (const wchar_t* device : {L"con", L"prn", L"aux", L"nul"})
    if (stem == device) return true;
  return stem.size() == 4 && (stem.compare(0, 3, L"com") == 0 || stem.compare(0, 3, L"lpt") == 0) &&
         stem[3] >= L'0' && stem[3] <= L'9';
}

}  // namespace

std::string CsvField(const std::string& utf8) {
  // A field without a comma, quote, CR or LF is returned unchanged, including any leading or
  // trailing spaces.
  if (utf8.find_first_of(",\"\r\n") == std::string::npos) return utf8;
  std::string out = "\"";
  for (char c : utf8) {
    // Each quote is doubled, so a"b becomes "a""b".
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::wstring SafeSheetFileName(const std::wstring& sheet, size_t index,
                               std::vector<std::wstring>& taken) {
  std::wstring name;
  for (wchar_t c : sheet) {
    // The bound counts code units, so a UTF-16 name may hold fewer characters.
    if (name.size() >= kMaxNameLength) break;
    const bool refused = static_cast<uint32_t>(c) < 0x20 || c == 0x7F ||
                         std::wstring_view(L"<>:\"/\\|?*").find(c) != std::wstring_view::npos;
    name += refused ? L'_' : c;
  }
  // A surrogate pair cut by the bound loses its first half too.
  if (!name.empty() && name.back() >= 0xD800 && name.back() <= 0xDBFF) name.pop_back();
  while (!name.empty() && (name.back() == L'.' || name.back() == L' ')) name.pop_back();
  // This also covers a name made only of dots and spaces. For example, index 0 gives "Sheet 1".
  if (name.empty()) name = L"Sheet " + std::to_wstring(index + 1);
  // Checked after trimming, so "CON." becomes "CON" and then "_CON".
  if (IsDeviceName(name)) name = L"_" + name;
  std::wstring unique = name;
  for (int n = 2;; ++n) {
    // taken holds ASCII-lowered keys, so names that differ only in ASCII case collide and get "
    // (2)", " (3)", and so on.
    const std::wstring key = platform::AsciiLowered(unique);
    if (std::find(taken.begin(), taken.end(), key) == taken.end()) {
      taken.push_back(key);
      return unique;
    }
    unique = name + L" (" + std::to_wstring(n) + L")";
  }
}

std::string Utf8Of(const std::wstring& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = static_cast<uint32_t>(text[i]);
    if (sizeof(wchar_t) == 2 && c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
      const uint32_t low = static_cast<uint32_t>(text[i + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    // A lone surrogate, or one without its partner, becomes U+FFFD.
    if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
    platform::AppendUtf8(out, c);
  }
  return out;
}

std::wstring NativeText(const std::wstring& text) {
#ifdef _WIN32
  return text;
#else
  return platform::WidenPath(Utf8Of(text));
#endif
}

CsvExport WriteSheetsAsCsv(const std::wstring& content, uint64_t cut_at,
                           const std::wstring& folder) {
  CsvExport result;
  // A first reading gives each sheet's width, so that every record of its file has as many
  // fields as the widest row.
  CellWindow counts_only;
  // No cells are kept: this pass only yields each sheet's counts, whose column_count sets the
  // widths.
  counts_only.max_rows = 0;
  counts_only.max_columns = 0;
  const RecoveredCells counted = ReadRecoveredCells(content, cut_at, counts_only);
  if (!counted.opened) {
    result.error = content + L": " + platform::SystemErrorText(platform::LastError());
    return result;
  }
  // The folder is created only when it is missing; an existing folder is written into as it is.
  if (!platform::IsDirectory(folder) && !platform::MakeDirectories(folder)) {
    result.error = folder + L": " + platform::SystemErrorText(platform::LastError());
    return result;
  }
  std::vector<uint64_t> widths;
  for (const SheetCells& sheet : counted.sheets) widths.push_back(sheet.column_count);
  CsvSink sink(folder, widths);
  const RecoveredCells read = StreamRecoveredCells(content, cut_at, counts_only, sink);
  result.files = std::move(sink.files());
  result.error = sink.error();
  // The sink's error comes first; the open failure of the second pass is reported only when the
  // sink had none.
  if (result.error.empty() && !read.opened)
    result.error = content + L": " + platform::SystemErrorText(platform::LastError());
  result.ok = result.error.empty();
  return result;
}

}  // namespace velmora::cli
