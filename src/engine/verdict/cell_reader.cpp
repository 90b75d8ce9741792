#include "engine/verdict/cell_reader.h"

#include <algorithm>
#include <string_view>

#include "engine/verdict/cell_styles.h"
#include "engine/verdict/sheet_counter.h"
#include "engine/verdict/xml_stream.h"
#include "platform/platform.h"

namespace velmora {
namespace {

using xml::Attribute;
using xml::kMaxCount;
using xml::Ns;

constexpr size_t kMaxDepth = 1 << 20;        // open elements followed
constexpr size_t kMaxCellText = 1 << 20;     // bytes of one cell's text held
constexpr size_t kMaxHeldBytes = 32u << 20;  // bytes of text held in all the windows
constexpr uint64_t kMaxSpaces = 1 << 16;     // spaces one text:s gives at most (its text:c)
constexpr size_t kMaxColumnRuns = 4096;      // column descriptions followed per sheet

// A cell's text is collected while its paragraphs are read: character data as written
// (spreadsheet programs keep a cell's spaces and line ends as they are, unlike a text
// document's), text:s, text:tab and text:line-break as the characters they stand for, and the
// paragraphs joined by line breaks.
class CellText {
 public:
  void StartCell() {
    text_.clear();
    raw_.clear();
    paragraphs_ = 0;
    too_long_ = false;
  }
  void StartParagraph() {
    Flush();
    if (paragraphs_++ > 0) Append("\n", 1);
  }
  void Raw(const char* data, size_t size) {
    if (too_long_) return;
    if (raw_.size() + size > kMaxCellText) {
      too_long_ = true;
      return;
    }
    raw_.append(data, size);
  }
  // A character that an element stands for (text:s, text:tab, text:line-break).
  void Literal(char c, uint64_t count) {
    Flush();
    for (uint64_t i = 0; i < count && !too_long_; ++i) Append(&c, 1);
  }
  // Character data ends at any tag: its entities are whole.
  void Flush() {
    if (raw_.empty()) return;
    const std::string decoded = xml::DecodeValue(raw_);
    raw_.clear();
    Append(decoded.data(), decoded.size());
  }
  bool has_paragraph() const { return paragraphs_ > 0; }
  bool too_long() const { return too_long_; }
  std::string& text() { return text_; }

 private:
  void Append(const char* data, size_t size) {
    if (too_long_ || text_.size() + size > kMaxCellText) {
      too_long_ = true;
      return;
    }
    text_.append(data, size);
  }

  std::string text_;
  std::string raw_;
  uint32_t paragraphs_ = 0;
  bool too_long_ = false;
};

class CellParser {
 public:
  CellParser(uint64_t cut_at, const CellWindow& window, CellRowSink* sink, CellStyles styles)
      : cut_at_(cut_at), window_(window), sink_(sink), styles_(std::move(styles)), tags_(*this) {
    hold_columns_ = window_.max_columns;
    if (sink_ != nullptr) hold_columns_ = std::max(hold_columns_, CellRowSink::kMaxSinkColumns);
  }

  void Feed(const uint8_t* data, size_t size) { tags_.Feed(data, size); }
  bool stopped() const { return tags_.stopped(); }

  RecoveredCells Finish() {
    if (sheet_open_) {
      // Reading stopped at the window, or the sheet was never closed: then its data ends
      // where the part does.
      if (stopped_at_window_) {
        result_.sheets.back().counted_whole = false;
      } else {
        result_.sheets.back().cut = true;
        if (row_open_) result_.sheets.back().half_row_dropped = true;
      }
      EndSheet();
    }
    result_.opened = true;
    return std::move(result_);
  }

  // The tag reader's handler.
  static bool Wanted(const std::string& name) {
    if (name.compare(0, 6, "xmlns:") == 0) return true;
    const std::string_view local = xml::LocalOf(name);
    return local == "name" || local == "number-rows-repeated" ||
           local == "number-columns-repeated" || local == "value-type" || local == "value" ||
           local == "date-value" || local == "time-value" || local == "boolean-value" ||
           local == "string-value" || local == "c" || local == "style-name" ||
           local == "default-cell-style-name" || local == "family" ||
           local == "parent-style-name" || local == "data-style-name";
  }
  bool WantsText() const { return paragraph_depth_ > 0 && ignored_depth_ == 0; }
  void Text(const char* data, size_t size) { text_.Raw(data, size); }

  void StartElement(const std::string& name, const Attribute* attributes, size_t count, bool empty,
                    uint64_t tag_start) {
    namespaces_.Declare(attributes, count);
    auto find = [&](Ns ns, std::string_view local) {
      return namespaces_.Find(attributes, count, ns, local);
    };
    Kind kind = Kind::kOther;
    if (cell_depth_ > 0) {
      if (ignored_depth_ > 0 || namespaces_.Is(name, Ns::kOffice, "annotation") ||
          namespaces_.Of(name) == Ns::kDraw) {
        // A comment's text, or a shape's or picture's anchored in the cell, is not the cell's.
        kind = Kind::kIgnored;
        ++ignored_depth_;
      } else if (paragraph_depth_ == 0 &&
                 (namespaces_.Is(name, Ns::kText, "p") || namespaces_.Is(name, Ns::kText, "h"))) {
        kind = Kind::kParagraph;
        text_.StartParagraph();
      } else if (paragraph_depth_ > 0) {
        text_.Flush();
        if (namespaces_.Is(name, Ns::kText, "s")) {
          const Attribute* c = find(Ns::kText, "c");
          text_.Literal(' ', std::min(c != nullptr ? xml::RepeatOf(c->value) : 1, kMaxSpaces));
        } else if (namespaces_.Is(name, Ns::kText, "tab")) {
          text_.Literal('\t', 1);
        } else if (namespaces_.Is(name, Ns::kText, "line-break")) {
          text_.Literal('\n', 1);
        }
      }
      if (paragraph_depth_ > 0 || kind == Kind::kParagraph) ++paragraph_depth_;
    } else if (!sheet_open_ && namespaces_.Of(name) == Ns::kStyle) {
      styles_.Add(namespaces_, name, attributes, count);  // the automatic styles
    } else if (!sheet_open_ && namespaces_.Is(name, Ns::kTable, "table")) {
      kind = Kind::kSheet;
      StartSheet(find(Ns::kTable, "name"));
    } else if (sheet_open_ && !row_open_ && namespaces_.Is(name, Ns::kTable, "table-column")) {
      const Attribute* repeat = find(Ns::kTable, "number-columns-repeated");
      AddColumns(repeat != nullptr ? xml::RepeatOf(repeat->value) : 1,
                 Styled(find(Ns::kTable, "default-cell-style-name")));
    } else if (sheet_open_ && !row_open_ && namespaces_.Is(name, Ns::kTable, "table-row")) {
      kind = Kind::kRow;
      const Attribute* repeat = find(Ns::kTable, "number-rows-repeated");
      row_repeat_ = repeat != nullptr ? xml::RepeatOf(repeat->value) : 1;
      row_styled_ = Styled(find(Ns::kTable, "default-cell-style-name"));
      row_cells_.clear();
      row_position_ = 0;
      row_width_ = 0;
      row_open_ = true;
    } else if (row_open_ && (namespaces_.Is(name, Ns::kTable, "table-cell") ||
                             namespaces_.Is(name, Ns::kTable, "covered-table-cell"))) {
      kind = Kind::kCell;
      StartCell(name, attributes, count);
    }
    if (cell_depth_ > 0 && kind != Kind::kCell) ++cell_depth_;
    if (empty) {
      Close(kind, tag_start);
    } else if (kinds_.size() < kMaxDepth) {
      kinds_.push_back(kind);
    } else {
      ++untracked_;
    }
  }

  void EndElement(uint64_t tag_start) {
    if (untracked_ > 0) {
      --untracked_;
      return;
    }
    if (kinds_.empty()) return;
    const Kind kind = kinds_.back();
    kinds_.pop_back();
    Close(kind, tag_start);
  }

 private:
  enum class Kind : uint8_t { kOther, kSheet, kRow, kCell, kParagraph, kIgnored };

  void StartSheet(const Attribute* name) {
    SheetCells sheet;
    if (name != nullptr) sheet.name = WideFromUtf8(xml::DecodeValue(name->value));
    result_.sheets.push_back(std::move(sheet));
    sheet_open_ = true;
    pending_empty_rows_ = 0;
    sink_rows_ = 0;
    columns_.clear();
    columns_known_ = true;
    if (sink_ != nullptr)
      sink_->OnSheetStart(result_.sheets.size() - 1, result_.sheets.back().name);
  }

  void StartCell(const std::string& name, const Attribute* attributes, size_t count) {
    auto find = [&](Ns ns, std::string_view local) {
      return namespaces_.Find(attributes, count, ns, local);
    };
    const Attribute* repeat = find(Ns::kTable, "number-columns-repeated");
    cell_repeat_ = repeat != nullptr ? xml::RepeatOf(repeat->value) : 1;
    cell_covered_ = namespaces_.Is(name, Ns::kTable, "covered-table-cell");
    cell_value_.clear();
    cell_value_cut_ = false;
    cell_typed_ = false;
    text_.StartCell();
    const Attribute* type = find(Ns::kOffice, "value-type");
    if (type != nullptr && !type->value.empty() && type->value != "string") cell_typed_ = true;
    cell_unknown_type_ =
        type != nullptr && !type->value.empty() && !xml::IsKnownValueType(type->value);
    // The value a cell without display text shows, by its type.
    const char* value_name = nullptr;
    if (type != nullptr) {
      const std::string& t = type->value;
      if (t == "float" || t == "percentage" || t == "currency") value_name = "value";
      if (t == "date") value_name = "date-value";
      if (t == "time") value_name = "time-value";
      if (t == "boolean") value_name = "boolean-value";
      if (t == "string") value_name = "string-value";
    }
    if (value_name != nullptr) {
      if (const Attribute* value = find(Ns::kOffice, value_name)) {
        cell_value_ = xml::DecodeValue(value->value);
        cell_value_cut_ = value->value_cut;
        if (type->value == "boolean") {
          // Shown as a spreadsheet program shows a truth value.
          if (cell_value_ == "true") cell_value_ = "TRUE";
          if (cell_value_ == "false") cell_value_ = "FALSE";
        }
      }
    }
    // A number in a cell that no style formats shows as the spreadsheet's general format
    // shows its value, whatever display text the writer stored.
    cell_general_ = type != nullptr && type->value == "float" && !cell_value_cut_ &&
                    !Styled(find(Ns::kTable, "style-name")) && !row_styled_ &&
                    !ColumnStyled(row_position_);
    cell_depth_ = 1;
  }

  // A number style may format the cells of this style (a cell's, row's or column's).
  bool Styled(const Attribute* style) const {
    return style != nullptr && styles_.Formats(xml::DecodeValue(style->value));
  }

  // The sheet's columns, as runs of those with and without a default cell style.
  void AddColumns(uint64_t repeat, bool styled) {
    const uint64_t start = columns_.empty() ? 0 : columns_.back().first;
    if (columns_.size() >= kMaxColumnRuns) {
      columns_known_ = false;
      return;
    }
    columns_.emplace_back(std::min(start + repeat, kMaxCount), styled);
  }
  bool ColumnStyled(uint64_t column) const {
    if (!columns_known_) return true;
    for (const auto& [end, styled] : columns_)
      if (column < end) return styled;
    return false;
  }

  // The general format's text of a stored number: its digits without trailing zeros after
  // the point. Empty for a number that format would show otherwise (many digits, exponents).
  static std::string GeneralNumber(const std::string& value) {
    if (value.empty()) return {};
    size_t i = value[0] == '-' ? 1 : 0;
    size_t digits = 0;
    size_t point = std::string::npos;
    for (size_t k = i; k < value.size(); ++k) {
      if (value[k] >= '0' && value[k] <= '9') {
        ++digits;
      } else if (value[k] == '.' && point == std::string::npos) {
        point = k;
      } else {
        return {};
      }
    }
    if (digits == 0 || digits > 10) return {};
    size_t end = value.size();
    if (point != std::string::npos) {
      while (value[end - 1] == '0') --end;
      if (value[end - 1] == '.') --end;
    }
    if (end == i + 1 && value[i] == '0') return "0";  // "-0" too
    return value.substr(0, end);
  }

  void Close(Kind kind, uint64_t at) {
    if (cell_depth_ > 0 && kind != Kind::kCell) --cell_depth_;
    switch (kind) {
      case Kind::kOther:
        if (paragraph_depth_ > 0) {
          text_.Flush();
          --paragraph_depth_;
        }
        return;
      case Kind::kIgnored:
        if (paragraph_depth_ > 0) --paragraph_depth_;
        --ignored_depth_;
        return;
      case Kind::kParagraph:
        text_.Flush();
        paragraph_depth_ = 0;
        return;
      case Kind::kCell:
        cell_depth_ = 0;
        paragraph_depth_ = 0;
        ignored_depth_ = 0;
        EndCell();
        return;
      case Kind::kRow:
        row_open_ = false;
        if (at >= cut_at_) {
          // The salvage closed this row: the cells after its last whole one did not come back.
          result_.sheets.back().half_row_dropped = true;
          return;
        }
        EndRow();
        return;
      case Kind::kSheet:
        if (at >= cut_at_) result_.sheets.back().cut = true;
        if (row_open_ && at >= cut_at_) result_.sheets.back().half_row_dropped = true;
        row_open_ = false;
        EndSheet();
        if (++sheets_done_ >= window_.max_sheets) tags_.Stop();
        return;
    }
  }

  void EndCell() {
    text_.Flush();
    bool too_long = text_.too_long();
    std::string* shown = &text_.text();
    if (cell_covered_ || cell_unknown_type_) {
      shown->clear();
      too_long = false;
    } else if (cell_general_ && !cell_value_.empty() && !GeneralNumber(cell_value_).empty()) {
      cell_value_ = GeneralNumber(cell_value_);
      shown = &cell_value_;
      too_long = false;
    } else if (shown->empty() && (!text_.has_paragraph() || cell_typed_)) {
      // No display text: the value shows (a formula's cached result included).
      shown = &cell_value_;
      too_long = cell_value_cut_;
    }
    if (too_long) {
      // Part of the text only would be a value the cell never had: the cell shows empty.
      shown->clear();
      result_.sheets.back().cells_too_long =
          std::min(result_.sheets.back().cells_too_long + cell_repeat_, kMaxCount);
    }
    const uint64_t first = row_position_;
    row_position_ = std::min(row_position_ + cell_repeat_, kMaxCount);
    if (shown->empty() && !too_long) return;
    row_width_ = row_position_;
    while (row_cells_.size() < hold_columns_ && row_cells_.size() < first)
      row_cells_.emplace_back();
    for (uint64_t i = 0; i < cell_repeat_ && row_cells_.size() < hold_columns_; ++i)
      row_cells_.push_back(*shown);
  }

  void EndRow() {
    if (row_width_ == 0) {
      pending_empty_rows_ = std::min(pending_empty_rows_ + row_repeat_, kMaxCount);
      return;
    }
    SheetCells& sheet = result_.sheets.back();
    const uint64_t first = std::min(sheet.row_count + pending_empty_rows_, kMaxCount);
    const uint64_t end = std::min(first + row_repeat_, kMaxCount);
    pending_empty_rows_ = 0;
    sheet.row_count = end;
    sheet.column_count = std::max(sheet.column_count, row_width_);
    const size_t shown_columns =
        static_cast<size_t>(std::min<uint64_t>(row_cells_.size(), window_.max_columns));
    const uint64_t hold_end = std::min<uint64_t>(end, window_.max_rows);
    if (!sheet.window_short && sheet.rows.size() < hold_end) {
      std::vector<std::wstring> wide;
      size_t bytes = 0;
      for (size_t i = 0; i < shown_columns; ++i) {
        bytes += row_cells_[i].size() + 1;
        wide.push_back(WideFromUtf8(row_cells_[i]));
      }
      while (sheet.rows.size() < hold_end) {
        const bool empty = sheet.rows.size() < first;
        const size_t cost = empty ? 1 : bytes;
        if (held_bytes_ + cost > kMaxHeldBytes) {
          sheet.window_short = true;
          break;
        }
        held_bytes_ += cost;
        sheet.rows.push_back(empty ? std::vector<std::wstring>() : wide);
      }
    }
    if (sink_ != nullptr) {
      static const std::vector<std::string> kEmpty;
      const uint64_t sink_end = std::min(end, CellRowSink::kMaxSinkRows);
      for (; sink_rows_ < sink_end; ++sink_rows_)
        sink_->OnRow(result_.sheets.size() - 1, sink_rows_,
                     sink_rows_ < first ? kEmpty : row_cells_);
    }
    if (window_.stop_when_full && result_.sheets.size() >= window_.max_sheets &&
        sheet.rows.size() >= window_.max_rows) {
      stopped_at_window_ = true;
      tags_.Stop();
    }
  }

  void EndSheet() {
    sheet_open_ = false;
    if (sink_ != nullptr) sink_->OnSheetEnd(result_.sheets.size() - 1, result_.sheets.back());
  }

  const uint64_t cut_at_;
  const CellWindow window_;
  CellRowSink* const sink_;
  CellStyles styles_;
  xml::TagReader<CellParser> tags_;
  xml::Namespaces namespaces_;
  std::vector<Kind> kinds_;
  size_t untracked_ = 0;
  size_t hold_columns_ = 0;  // cells of a row kept: the window's, or the sink's limit

  bool sheet_open_ = false;
  bool stopped_at_window_ = false;
  uint32_t sheets_done_ = 0;
  uint64_t pending_empty_rows_ = 0;                 // empty rows since the last non-empty one
  uint64_t sink_rows_ = 0;                          // rows of the sheet handed to the sink
  std::vector<std::pair<uint64_t, bool>> columns_;  // (end column, has a default style) runs
  bool columns_known_ = true;
  size_t held_bytes_ = 0;

  bool row_open_ = false;
  uint64_t row_repeat_ = 1;
  std::vector<std::string> row_cells_;  // from column A to the last non-empty cell, kept ones
  uint64_t row_position_ = 0;           // columns read
  uint64_t row_width_ = 0;              // columns up to the last non-empty cell

  size_t cell_depth_ = 0;  // elements open from the cell down, the cell included
  size_t paragraph_depth_ = 0;
  size_t ignored_depth_ = 0;
  uint64_t cell_repeat_ = 1;
  bool cell_covered_ = false;
  bool cell_typed_ = false;         // a value type other than text
  bool cell_unknown_type_ = false;  // a value type the format does not define: shows nothing
  bool cell_general_ = false;       // a number no style formats
  bool row_styled_ = false;         // the row gives its cells a default style
  std::string cell_value_;
  bool cell_value_cut_ = false;
  CellText text_;

  RecoveredCells result_;
};

RecoveredCells ReadFile(const std::wstring& path, uint64_t cut_at, const CellWindow& window,
                        CellRowSink* sink) {
  platform::File file = platform::File::OpenRead(path, platform::Sharing::kRead);
  if (!file.IsOpen()) return {};
  // The named styles are in styles.xml beside content.xml; without it they count as formatting.
  CellStyles styles;
  const size_t slash = path.rfind(platform::kSeparator);
  styles.ReadFile(path.substr(0, slash == std::wstring::npos ? 0 : slash + 1) + L"styles.xml");
  CellParser parser(cut_at, window, sink, std::move(styles));
  std::vector<uint8_t> buffer(1 << 16);
  while (!parser.stopped()) {
    const int64_t got = file.Read(buffer.data(), buffer.size());
    if (got < 0) return {};
    if (got == 0) break;
    parser.Feed(buffer.data(), static_cast<size_t>(got));
  }
  return parser.Finish();
}

}  // namespace

RecoveredCells ReadRecoveredCells(const std::wstring& path, uint64_t cut_at,
                                  const CellWindow& window) {
  return ReadFile(path, cut_at, window, nullptr);
}

RecoveredCells StreamRecoveredCells(const std::wstring& path, uint64_t cut_at,
                                    const CellWindow& window, CellRowSink& sink) {
  return ReadFile(path, cut_at, window, &sink);
}

RecoveredCells ReadRecoveredCellBytes(const std::string& bytes, uint64_t cut_at,
                                      const CellWindow& window, size_t piece) {
  CellParser parser(cut_at, window, nullptr, CellStyles());
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  piece = std::max<size_t>(piece, 1);
  for (size_t i = 0; i < bytes.size() && !parser.stopped(); i += piece)
    parser.Feed(data + i, std::min(piece, bytes.size() - i));
  return parser.Finish();
}

}  // namespace velmora
