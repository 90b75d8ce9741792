// Which cell styles give a number format: a number in a cell whose style has none shows in the
// spreadsheet's general format, whatever display text the writer stored beside it.
#pragma once

#include <cstddef>
#include <map>
#include <string>

#include "engine/verdict/xml_stream.h"

namespace velmora {

class CellStyles {
 public:
  // A style:style or style:default-style element of styles.xml or of content.xml's automatic
  // styles; the attributes of other elements change nothing.
  void Add(const xml::Namespaces& namespaces, const std::string& element,
           const xml::Attribute* attributes, size_t count);
  // True when a cell of style `name` (empty: no style) may be formatted by a number style: its
  // style or one it inherits from names a data style, or the style is not known.
  bool Formats(const std::string& name) const;
  // Reads the styles of a styles.xml; false when it cannot be read (every named style is then
  // unknown, and formats).
  bool ReadFile(const std::wstring& path);

 private:
  struct Style {
    std::string parent;
    bool data_style = false;
  };
  static constexpr size_t kMaxStyles = 65536;
  std::map<std::string, Style> styles_;
  bool default_formats_ = false;  // the default cell style names a data style
};

}  // namespace velmora
