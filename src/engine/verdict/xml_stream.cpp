/*
 * Small pieces of streaming XML reading shared by the verdict readers. They map namespace URIs and
 * usual prefixes to the few namespaces the counters look at, parse repeat counts, and decode
 * entity and character references in attribute values. Namespaces collects xmlns: declarations as
 * they are met and resolves a name's prefix by the latest declaration of it, falling back on the
 * usual prefix. A four-slot cache of recent lookups saves the search and is emptied whenever a new
 * declaration arrives.
 */
#include "engine/verdict/xml_stream.h"

#include "platform/utf8.h"

namespace velmora::xml {

Ns NsOfUri(std::string_view uri) {
  if (uri == "urn:oasis:names:tc:opendocument:xmlns:office:1.0") return Ns::kOffice;
  if (uri == "urn:oasis:names:tc:opendocument:xmlns:table:1.0") return Ns::kTable;
  if (uri == "urn:oasis:names:tc:opendocument:xmlns:text:1.0") return Ns::kText;
  if (uri == "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0") return Ns::kDraw;
  if (uri == "urn:oasis:names:tc:opendocument:xmlns:style:1.0") return Ns::kStyle;
  if (uri == "http://www.w3.org/1999/xlink") return Ns::kXlink;
  return Ns::kOther;
}

// The fallback for a prefix with no declaration seen.
Ns NsOfUsualPrefix(std::string_view prefix) {
  if (prefix == "office") return Ns::kOffice;
  if (prefix == "table") return Ns::kTable;
  if (prefix == "text") return Ns::kText;
  if (prefix == "draw") return Ns::kDraw;
  if (prefix == "style") return Ns::kStyle;
  if (prefix == "xlink") return Ns::kXlink;
  return Ns::kOther;
}

// Empty text, any non-digit, and zero all give 1; the value saturates at kMaxCount at each digit,
// so a very long run of digits cannot overflow. For example "3" gives 3, "0" and "-2" give 1.
uint64_t RepeatOf(const std::string& value) {
  if (value.empty()) return 1;
  uint64_t n = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return 1;
    n = std::min<uint64_t>(n * 10 + static_cast<uint64_t>(c - '0'), kMaxCount);
  }
  return n == 0 ? 1 : n;
}

std::string DecodeValue(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '&') {
      out += raw[i];
      continue;
    }
    // An '&' with no later ';' is copied with the rest of the value as it stands.
    const size_t end = raw.find(';', i);
    if (end == std::string_view::npos) {
      out += raw.substr(i);
      break;
    }
    const std::string_view ref = raw.substr(i + 1, end - i - 1);
    if (ref == "amp") {
      out += '&';
    } else if (ref == "lt") {
      out += '<';
    } else if (ref == "gt") {
      out += '>';
    } else if (ref == "quot") {
      out += '"';
    } else if (ref == "apos") {
      out += '\'';
    } else if (ref.size() > 1 && ref[0] == '#') {
      const bool hex = ref[1] == 'x';
      uint32_t code = 0;
      bool ok = ref.size() > (hex ? 2u : 1u) && ref.size() < 12;
      for (size_t k = hex ? 2 : 1; ok && k < ref.size(); ++k) {
        const char c = ref[k];
        uint32_t digit;
        if (c >= '0' && c <= '9') {
          digit = static_cast<uint32_t>(c - '0');
        } else if (hex && c >= 'a' && c <= 'f') {
          digit = static_cast<uint32_t>(c - 'a' + 10);
        } else if (hex && c >= 'A' && c <= 'F') {
          digit = static_cast<uint32_t>(c - 'A' + 10);
        } else {
          ok = false;
          break;
        }
        code = code * (hex ? 16 : 10) + digit;
      }
      if (ok && code <= 0x10FFFF) {
        platform::AppendUtf8(out, code);
      } else {
        out += raw.substr(i, end - i + 1);
      }
    } else {
      out += raw.substr(i, end - i + 1);
    }
    // The loop's increment then resumes just past the ';'.
    i = end;
  }
  return out;
}

void Namespaces::Declare(const Attribute* attributes, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const Attribute& a = attributes[i];
    // Only kept attributes count, and after 4096 declarations further ones are dropped, their
    // prefixes resolving by earlier declarations or the usual prefix.
    if (a.keep && a.name.compare(0, 6, "xmlns:") == 0 && prefixes_.size() < 4096) {
      prefixes_.emplace_back(a.name.substr(6), NsOfUri(DecodeValue(a.value)));
      for (Recent& r : recent_) r.used = false;  // a prefix may now stand for another name
    }
  }
}

// The search runs backwards so a redeclared prefix resolves to its newest URI.
Ns Namespaces::Of(std::string_view name) const {
  const std::string_view prefix = PrefixOf(name);
  for (const Recent& r : recent_)
    if (r.used && r.prefix == prefix) return r.ns;
  Ns ns = NsOfUsualPrefix(prefix);
  for (size_t i = prefixes_.size(); i-- > 0;) {
    if (prefixes_[i].first == prefix) {
      ns = prefixes_[i].second;
      break;
    }
  }
  // Slots are overwritten in turn, the oldest first.
  Recent& slot = recent_[next_recent_++ % 4];
  slot.prefix.assign(prefix);
  slot.ns = ns;
  slot.used = true;
  return ns;
}

const Attribute* Namespaces::Find(const Attribute* attributes, size_t count, Ns ns,
                                  std::string_view local) const {
  for (size_t i = 0; i < count; ++i) {
    const Attribute& a = attributes[i];
    // Matched by namespace and local name, so an attribute under any prefix bound to the wanted
    // URI is found.
    if (a.keep && Is(a.name, ns, local)) return &a;
  }
  return nullptr;
}

}  // namespace velmora::xml
