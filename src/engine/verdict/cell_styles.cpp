/*
 * Records which table-cell styles carry a data style, so that a number in a cell can be judged
 * formatted or not. Add takes style:style and style:default-style elements of family table-cell,
 * whether from content.xml's automatic styles or from a styles.xml that ReadFile streams through
 * StyleReader. Both feed one map, so a later definition of a name replaces an earlier one. Formats
 * then walks a style's parent chain through that map.
 */
#include "engine/verdict/cell_styles.h"

#include <vector>

#include "platform/platform.h"

namespace velmora {

void CellStyles::Add(const xml::Namespaces& namespaces, const std::string& element,
                     const xml::Attribute* attributes, size_t count) {
  const bool named = namespaces.Is(element, xml::Ns::kStyle, "style");
  if (!named && !namespaces.Is(element, xml::Ns::kStyle, "default-style")) return;
  const xml::Attribute* family = namespaces.Find(attributes, count, xml::Ns::kStyle, "family");
  if (family == nullptr || family->value != "table-cell") return;
  // Only the attribute's presence counts: a data-style-name with an empty value still marks the
  // style as formatting.
  const bool data_style =
      namespaces.Find(attributes, count, xml::Ns::kStyle, "data-style-name") != nullptr;
  if (!named) {
    // Sticky: once any default cell style names a data style, later default styles cannot clear
    // it.
    default_formats_ = default_formats_ || data_style;
    return;
  }
  const xml::Attribute* name = namespaces.Find(attributes, count, xml::Ns::kStyle, "name");
  // Names past kMaxStyles are dropped; Formats then treats them as unknown, which counts as
  // formatting unless the name is "Default".
  if (name == nullptr || styles_.size() >= kMaxStyles) return;
  const xml::Attribute* parent =
      namespaces.Find(attributes, count, xml::Ns::kStyle, "parent-style-name");
  styles_[xml::DecodeValue(name->value)] = {
      parent != nullptr ? xml::DecodeValue(parent->value) : std::string(), data_style};
}

bool CellStyles::Formats(const std::string& name) const {
  std::string at = name;
  // Parents are followed a few steps: a longer chain, or a loop, counts as formatting.
  for (int step = 0; step < 16; ++step) {
    // An empty name, or the end of a parent chain, falls back to the default cell style.
    if (at.empty()) return default_formats_;
    const auto it = styles_.find(at);
    // A style never defined, such as an automatic style whose definition was lost, counts as
    // formatting; only "Default" defers to the default style.
    if (it == styles_.end()) return at != "Default" || default_formats_;
    if (it->second.data_style) return true;
    at = it->second.parent;
  }
  return true;
}

namespace {

// Reads the style elements of a styles.xml.
class StyleReader {
 public:
  explicit StyleReader(CellStyles& styles) : styles_(styles), tags_(*this) {}
  void Feed(const uint8_t* data, size_t size) { tags_.Feed(data, size); }

  static bool Wanted(const std::string& name) {
    if (name.compare(0, 6, "xmlns:") == 0) return true;
    const std::string_view local = xml::LocalOf(name);
    return local == "name" || local == "family" || local == "parent-style-name" ||
           local == "data-style-name";
  }
  bool WantsText() const { return false; }
  void Text(const char*, size_t) {}
  void StartElement(const std::string& name, const xml::Attribute* attributes, size_t count, bool,
                    uint64_t) {
    namespaces_.Declare(attributes, count);
    // Every element goes to Add, which keeps only the cell style elements.
    styles_.Add(namespaces_, name, attributes, count);
  }
  void EndElement(uint64_t) {}

 private:
  CellStyles& styles_;
  xml::Namespaces namespaces_;
  xml::TagReader<StyleReader> tags_;
};

}  // namespace

bool CellStyles::ReadFile(const std::wstring& path) {
  platform::File file = platform::File::OpenRead(path, platform::Sharing::kRead);
  if (!file.IsOpen()) return false;
  StyleReader reader(*this);
  std::vector<uint8_t> buffer(1 << 16);
  for (;;) {
    const int64_t got = file.Read(buffer.data(), buffer.size());
    // On a read error, the styles already added stay in place.
    if (got < 0) return false;
    if (got == 0) return true;
    reader.Feed(buffer.data(), static_cast<size_t>(got));
  }
}

}  // namespace velmora
