#include "engine/verdict/sheet_counter.h"

#include <algorithm>
#include <set>
#include <string_view>

#include "engine/verdict/xml_stream.h"
#include "platform/platform.h"

namespace velmora {
namespace {

using xml::Attribute;
using xml::kMaxCount;
using xml::Ns;

constexpr size_t kMaxDepth = 1 << 20;    // open elements followed; deeper ones are not looked at
constexpr size_t kMaxReferences = 4096;  // distinct references kept

// A reference to a file inside the package: relative, no scheme, not "../" (outside it).
bool InsidePackage(std::string& name) {
  while (name.compare(0, 2, "./") == 0) name.erase(0, 2);
  if (name.empty() || name[0] == '/' || name[0] == '#' || name.compare(0, 3, "../") == 0)
    return false;
  const size_t colon = name.find(':');
  return colon == std::string::npos || name.find('/') < colon;
}

class PartReader {
 public:
  explicit PartReader(uint64_t cut_at) : cut_at_(cut_at), tags_(*this) {}

  void Feed(const uint8_t* data, size_t size) { tags_.Feed(data, size); }

  XmlPartSummary Finish() {
    // A sheet still open at the end was never closed: its data ends where the part does.
    if (sheet_open_) summary_.sheets.back().cut = true;
    summary_.opened = true;
    return std::move(summary_);
  }

  // The tag reader's handler.
  // The attributes whose values the count needs.
  static bool Wanted(const std::string& name) {
    if (name.compare(0, 6, "xmlns:") == 0) return true;
    const std::string_view local = xml::LocalOf(name);
    return local == "name" || local == "number-rows-repeated" ||
           local == "number-columns-repeated" || local == "value-type" || local == "formula" ||
           local == "href";
  }
  bool WantsText() const { return cell_depth_ > 0 && annotation_depth_ == 0; }
  // Character data, where a cell's text is: any but white space fills the cell.
  void Text(const char* data, size_t size) {
    if (cell_unknown_type_) return;
    for (size_t i = 0; i < size; ++i) {
      if (!xml::IsSpace(static_cast<uint8_t>(data[i]))) {
        cell_filled_ = true;
        return;
      }
    }
  }
  void StartElement(const std::string& name, const Attribute* attributes, size_t count, bool empty,
                    uint64_t tag_start) {
    namespaces_.Declare(attributes, count);
    auto value = [&](Ns ns, std::string_view local) -> const std::string* {
      const Attribute* a = namespaces_.Find(attributes, count, ns, local);
      return a != nullptr ? &a->value : nullptr;
    };
    Kind kind = Kind::kOther;
    if (namespaces_.Is(name, Ns::kTable, "table") && !sheet_open_) {
      kind = Kind::kSheet;
      SheetCount sheet;
      if (const std::string* sheet_name = value(Ns::kTable, "name"))
        sheet.name = WideFromUtf8(xml::DecodeValue(*sheet_name));
      summary_.sheets.push_back(std::move(sheet));
      sheet_open_ = true;
      rows_before_ = 0;
    } else if (sheet_open_ && cell_depth_ == 0 && !row_open_ &&
               namespaces_.Is(name, Ns::kTable, "table-row")) {
      kind = Kind::kRow;
      const std::string* repeat = value(Ns::kTable, "number-rows-repeated");
      row_repeat_ = repeat != nullptr ? xml::RepeatOf(*repeat) : 1;
      row_cells_ = 0;
      row_open_ = true;
    } else if (row_open_ && cell_depth_ == 0 &&
               (namespaces_.Is(name, Ns::kTable, "table-cell") ||
                namespaces_.Is(name, Ns::kTable, "covered-table-cell"))) {
      kind = Kind::kCell;
      const std::string* repeat = value(Ns::kTable, "number-columns-repeated");
      cell_repeat_ = repeat != nullptr ? xml::RepeatOf(*repeat) : 1;
      // A value other than text shows whatever the cell's paragraphs say; a text value shows
      // only when there is text (a cell that holds just a picture is typed "string" but blank).
      const std::string* type = value(Ns::kOffice, "value-type");
      cell_unknown_type_ = type != nullptr && !type->empty() && !xml::IsKnownValueType(*type);
      cell_filled_ =
          (type != nullptr && *type != "string" && !type->empty() && !cell_unknown_type_) ||
          value(Ns::kTable, "formula") != nullptr;
      cell_depth_ = 1;
    } else if (cell_depth_ > 0 && (namespaces_.Is(name, Ns::kOffice, "annotation") ||
                                   namespaces_.Of(name) == Ns::kDraw)) {
      // A comment's text, or a shape's or picture's anchored in the cell, is not the cell's.
      kind = Kind::kAnnotation;
      ++annotation_depth_;
    } else if (cell_depth_ > 0 && annotation_depth_ == 0 &&
               (namespaces_.Is(name, Ns::kText, "s") || namespaces_.Is(name, Ns::kText, "tab"))) {
      // An element that shows as a character.
      cell_filled_ = true;
    }
    if (cell_depth_ > 0 && kind != Kind::kCell) ++cell_depth_;
    Reference(name, value(Ns::kXlink, "href"));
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
  // What an open element is to the count.
  enum class Kind : uint8_t { kOther, kSheet, kRow, kCell, kAnnotation };  // kAnnotation: any
  // element whose text is not the cell's

  // A file the element refers to: pictures (draw:image, draw:fill-image, ...), background
  // images and embedded objects.
  void Reference(const std::string& element, const std::string* href) {
    const Ns ns = namespaces_.Of(element);
    if (ns != Ns::kDraw && !namespaces_.Is(element, Ns::kStyle, "background-image")) return;
    if (href == nullptr) return;
    std::string name = xml::DecodeValue(*href);
    if (!InsidePackage(name)) return;
    while (!name.empty() && name.back() == '/') name.pop_back();
    if (name.empty()) return;
    const bool object = namespaces_.Is(element, Ns::kDraw, "object");
    if (summary_.references.size() >= kMaxReferences || !seen_references_.insert(name).second)
      return;
    summary_.references.push_back({name, object});
  }

  void Close(Kind kind, uint64_t at) {
    if (cell_depth_ > 0 && kind != Kind::kCell) --cell_depth_;
    switch (kind) {
      case Kind::kOther:
        return;
      case Kind::kAnnotation:
        --annotation_depth_;
        return;
      case Kind::kCell:
        cell_depth_ = 0;
        if (cell_filled_) row_cells_ = std::min(row_cells_ + cell_repeat_, kMaxCount);
        return;
      case Kind::kRow: {
        row_open_ = false;
        const uint64_t first = rows_before_ + 1;
        rows_before_ = std::min(rows_before_ + row_repeat_, kMaxCount);
        if (row_cells_ == 0) return;
        SheetCount& sheet = summary_.sheets.back();
        sheet.cells =
            std::min(sheet.cells + xml::SaturatingMul(row_cells_, row_repeat_), kMaxCount);
        // A row whose end tag the salvage wrote was cut by the damage: its whole cells are
        // kept, but it is not a row that came back.
        if (at >= cut_at_) {
          sheet.partial_row = first;
          return;
        }
        sheet.rows = std::min(sheet.rows + row_repeat_, kMaxCount);
        return;
      }
      case Kind::kSheet:
        sheet_open_ = false;
        row_open_ = false;
        summary_.sheets.back().cut = at >= cut_at_;
        return;
    }
  }

  const uint64_t cut_at_;
  xml::TagReader<PartReader> tags_;
  xml::Namespaces namespaces_;
  std::vector<Kind> kinds_;
  size_t untracked_ = 0;

  bool sheet_open_ = false;
  bool row_open_ = false;
  uint64_t row_repeat_ = 1;
  uint64_t row_cells_ = 0;
  uint64_t rows_before_ = 0;  // rows of the open sheet before the open row, repeats counted
  size_t cell_depth_ = 0;     // elements open from the cell down, the cell included
  uint64_t cell_repeat_ = 1;
  bool cell_filled_ = false;
  bool cell_unknown_type_ = false;  // the cell's value type is none the format defines
  size_t annotation_depth_ = 0;
  XmlPartSummary summary_;
  std::set<std::string> seen_references_;
};

}  // namespace

XmlPartSummary ReadXmlPart(const std::wstring& path, uint64_t cut_at) {
  platform::File file = platform::File::OpenRead(path, platform::Sharing::kRead);
  if (!file.IsOpen()) return {};
  PartReader reader(cut_at);
  std::vector<uint8_t> buffer(1 << 16);
  for (;;) {
    const int64_t got = file.Read(buffer.data(), buffer.size());
    if (got < 0) return {};
    if (got == 0) break;
    reader.Feed(buffer.data(), static_cast<size_t>(got));
  }
  return reader.Finish();
}

XmlPartSummary ReadXmlBytes(const std::string& bytes, uint64_t cut_at, size_t piece) {
  PartReader reader(cut_at);
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  for (size_t i = 0; i < bytes.size(); i += piece)
    reader.Feed(data + i, std::min(piece, bytes.size() - i));
  return reader.Finish();
}

std::wstring WideFromUtf8(const std::string& text) {
  std::wstring out;
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<uint8_t>(text[i]);
    int length = b < 0x80             ? 1
                 : (b & 0xE0) == 0xC0 ? 2
                 : (b & 0xF0) == 0xE0 ? 3
                 : (b & 0xF8) == 0xF0 ? 4
                                      : 0;
    uint32_t code = length == 1 ? b : length == 2 ? b & 0x1F : length == 3 ? b & 0x0F : b & 0x07;
    bool ok = length > 0 && i + static_cast<size_t>(length) <= text.size();
    for (int k = 1; ok && k < length; ++k) {
      const auto next = static_cast<uint8_t>(text[i + static_cast<size_t>(k)]);
      if ((next & 0xC0) != 0x80) ok = false;
      code = (code << 6) | (next & 0x3F);
    }
    static constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (ok && (code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)))
      ok = false;
    if (!ok) {
      out += static_cast<wchar_t>(0xFFFD);
      ++i;
      continue;
    }
    i += static_cast<size_t>(length);
    if (sizeof(wchar_t) == 2 && code >= 0x10000) {
      code -= 0x10000;
      out += static_cast<wchar_t>(0xD800 + (code >> 10));
      out += static_cast<wchar_t>(0xDC00 + (code & 0x3FF));
    } else {
      out += static_cast<wchar_t>(code);
    }
  }
  return out;
}

}  // namespace velmora
