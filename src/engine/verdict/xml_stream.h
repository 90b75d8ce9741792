// The streaming parse that the sheet counter and the cell reader share: a byte-driven tag
// reader that keeps only the current tag's name and the attribute values its handler asks for,
// the office namespaces by prefix, and the value helpers (repeat counts, entities). It never
// keeps character data: the handler gets it in pieces, and only where it asks for it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::xml {

constexpr size_t kMaxName = 256;        // an element or attribute name longer than this is
                                        // no name these readers look for
constexpr size_t kMaxValue = 4096;      // attribute values kept: names, counts, values
constexpr size_t kMaxAttributes = 256;  // attributes of one tag looked at
constexpr uint64_t kMaxCount = UINT64_MAX / 2;

inline bool IsSpace(uint8_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

enum class Ns : uint8_t { kOther, kOffice, kTable, kText, kDraw, kStyle, kXlink };

Ns NsOfUri(std::string_view uri);
// The namespace an undeclared prefix stands for when the writer spelled it as office programs do.
Ns NsOfUsualPrefix(std::string_view prefix);

inline uint64_t SaturatingMul(uint64_t a, uint64_t b) {
  if (a != 0 && b > kMaxCount / a) return kMaxCount;
  return a * b;
}

// A repeat count: digits only, at least 1; anything else counts once, as readers take it.
uint64_t RepeatOf(const std::string& value);

// The five predefined entities and character references of an attribute value or of
// character data.
std::string DecodeValue(std::string_view raw);

// Whether `type` is a cell value type the format defines. A cell of any other type (a byte
// changed in "float") shows nothing in a spreadsheet program, its paragraphs included.
inline bool IsKnownValueType(std::string_view type) {
  return type == "float" || type == "percentage" || type == "currency" || type == "date" ||
         type == "time" || type == "boolean" || type == "string";
}

inline std::string_view LocalOf(std::string_view name) {
  const size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}
inline std::string_view PrefixOf(std::string_view name) {
  const size_t colon = name.find(':');
  return colon == std::string_view::npos ? std::string_view() : name.substr(0, colon);
}

struct Attribute {
  std::string name;
  std::string value;
  bool keep = false;
  bool value_cut = false;  // kept, but longer than kMaxValue: only its start is held
};

// The prefixes declared so far. Namespace declarations hold for the whole document here:
// office documents declare them all on the root element.
class Namespaces {
 public:
  void Declare(const Attribute* attributes, size_t count);
  Ns Of(std::string_view name) const;
  bool Is(std::string_view name, Ns ns, std::string_view local) const {
    return LocalOf(name) == local && Of(name) == ns;
  }
  // The value of the kept attribute `local` in namespace `ns`, or null.
  const Attribute* Find(const Attribute* attributes, size_t count, Ns ns,
                        std::string_view local) const;

 private:
  std::vector<std::pair<std::string, Ns>> prefixes_;
  // The last prefixes looked up: a document declares dozens, and uses a few all the time.
  struct Recent {
    std::string prefix;
    Ns ns = Ns::kOther;
    bool used = false;
  };
  mutable Recent recent_[4];
  mutable size_t next_recent_ = 0;
};

// Reads markup byte by byte and calls its handler:
//   bool Wanted(const std::string& attribute_name)  keep this attribute's value
//   void StartElement(const std::string& name, const Attribute* attributes, size_t count,
//                     bool empty, uint64_t tag_start)
//   void EndElement(uint64_t tag_start)
//   bool WantsText() const                          character data is wanted now
//   void Text(const char* data, size_t size)        character data as written (entities
//                                                   not decoded; CDATA content as is)
// Markup that is not well-formed is read on as far as it goes, never refused.
template <class Handler>
class TagReader {
 public:
  explicit TagReader(Handler& handler) : handler_(handler) {}

  // Reads `size` bytes at stream offset `offset_` on. Stops early once Stop() was called.
  void Feed(const uint8_t* data, size_t size) {
    size_t i = 0;
    while (i < size && !stopped_) {
      if (state_ == State::kText) {
        // Character data: passed on whole where the handler wants it, skipped otherwise.
        const void* lt = std::memchr(data + i, '<', size - i);
        const size_t end =
            lt == nullptr ? size : static_cast<size_t>(static_cast<const uint8_t*>(lt) - data);
        if (end > i && handler_.WantsText())
          handler_.Text(reinterpret_cast<const char*>(data + i), end - i);
        if (lt == nullptr) break;
        tag_start_ = offset_ + end;
        state_ = State::kLt;
        i = end + 1;
        continue;
      }
      if (state_ == State::kAttrValue) {
        Attribute& a = attributes_[attributes_used_ - 1];
        const void* q = std::memchr(data + i, quote_, size - i);
        const size_t end =
            q == nullptr ? size : static_cast<size_t>(static_cast<const uint8_t*>(q) - data);
        if (a.keep) {
          const size_t room = kMaxValue - std::min(kMaxValue, a.value.size());
          const size_t take = std::min(room, end - i);
          a.value.append(reinterpret_cast<const char*>(data + i), take);
          if (take < end - i) a.value_cut = true;
        }
        if (q == nullptr) break;
        state_ = State::kTag;
        i = end + 1;
        continue;
      }
      if (state_ == State::kStartName || state_ == State::kAttrName || state_ == State::kEndName) {
        // A name: its bytes up to the byte that ends it, taken at once.
        std::string& target =
            state_ == State::kAttrName ? attributes_[attributes_used_ - 1].name : name_;
        size_t end = i;
        while (end < size && !EndsName(data[end])) ++end;
        if (target.size() < kMaxName)
          target.append(reinterpret_cast<const char*>(data + i),
                        std::min(end - i, kMaxName - target.size()));
        if (end == size) break;
        i = end;
      }
      Step(data[i]);
      ++i;
    }
    offset_ += size;
  }

  void Stop() { stopped_ = true; }
  bool stopped() const { return stopped_; }

 private:
  // A byte that ends the name being read in the current state (or, for an end tag's name, is
  // skipped within it).
  bool EndsName(uint8_t c) const {
    if (IsSpace(c) || c == '>') return true;
    if (state_ == State::kStartName) return c == '/';
    if (state_ == State::kAttrName) return c == '=';
    return false;
  }

  enum class State : uint8_t {
    kText,
    kLt,
    kStartName,
    kTag,
    kAttrName,
    kAttrEq,
    kAttrValue,
    kEmptyEnd,
    kEndName,
    kBang,
    kComment,
    kCdata,
    kDeclaration,
    kPi,
  };

  void Step(uint8_t c) {
    switch (state_) {
      case State::kText:
      case State::kAttrValue:
        return;  // handled in Feed
      case State::kLt:
        if (c == '/') {
          name_.clear();
          state_ = State::kEndName;
        } else if (c == '!') {
          run_ = 0;
          bang_.clear();
          state_ = State::kBang;
        } else if (c == '?') {
          run_ = 0;
          state_ = State::kPi;
        } else {
          name_.assign(1, static_cast<char>(c));
          attributes_used_ = 0;
          state_ = State::kStartName;
        }
        return;
      case State::kStartName:
        if (IsSpace(c)) {
          state_ = State::kTag;
        } else if (c == '/') {
          state_ = State::kEmptyEnd;
        } else if (c == '>') {
          Start(false);
        } else if (name_.size() < kMaxName) {
          name_ += static_cast<char>(c);
        }
        return;
      case State::kTag:
        if (c == '/') {
          state_ = State::kEmptyEnd;
        } else if (c == '>') {
          Start(false);
        } else if (!IsSpace(c)) {
          Attribute& a = NewAttribute();
          a.name.assign(1, static_cast<char>(c));
          state_ = State::kAttrName;
        }
        return;
      case State::kAttrName:
        if (c == '=' || IsSpace(c)) {
          Attribute& a = attributes_[attributes_used_ - 1];
          a.keep = handler_.Wanted(a.name);
          state_ = State::kAttrEq;
        } else if (c == '>') {
          Start(false);  // not well-formed; taken as the tag's end
        } else if (attributes_[attributes_used_ - 1].name.size() < kMaxName) {
          attributes_[attributes_used_ - 1].name += static_cast<char>(c);
        }
        return;
      case State::kAttrEq:
        if (c == '"' || c == '\'') {
          quote_ = c;
          state_ = State::kAttrValue;
        } else if (c == '>') {
          Start(false);
        }
        return;
      case State::kEmptyEnd:
        if (c == '>') {
          Start(true);
        } else if (!IsSpace(c)) {
          state_ = State::kTag;
        }
        return;
      case State::kEndName:
        if (c == '>') {
          state_ = State::kText;
          handler_.EndElement(tag_start_);
        } else if (!IsSpace(c) && name_.size() < kMaxName) {
          name_ += static_cast<char>(c);
        }
        return;
      case State::kBang:
        // "<!--", "<![CDATA[" or a declaration ("<!DOCTYPE ...>").
        bang_ += static_cast<char>(c);
        if (bang_ == "--") {
          run_ = 0;
          state_ = State::kComment;
        } else if (bang_ == "[CDATA[") {
          run_ = 0;
          state_ = State::kCdata;
        } else if (std::string_view("[CDATA[").substr(0, bang_.size()) != bang_ &&
                   std::string_view("--").substr(0, std::min<size_t>(bang_.size(), 2)) != bang_) {
          depth_in_declaration_ = c == '[' ? 1 : 0;
          state_ = c == '>' ? State::kText : State::kDeclaration;
        }
        return;
      case State::kComment:
        if (c == '-') {
          ++run_;
        } else {
          if (c == '>' && run_ >= 2) state_ = State::kText;
          run_ = 0;
        }
        return;
      case State::kCdata:
        if (c == ']') {
          ++run_;
          return;
        }
        if (c == '>' && run_ >= 2) {
          // "]]>" ends the section (a longer run of brackets before it is not passed on: no
          // office writer puts CDATA in a document).
          state_ = State::kText;
        } else {
          CdataText(run_, &c);
        }
        run_ = 0;
        return;
      case State::kDeclaration:
        if (c == '[') ++depth_in_declaration_;
        if (c == ']' && depth_in_declaration_ > 0) --depth_in_declaration_;
        if (c == '>' && depth_in_declaration_ == 0) state_ = State::kText;
        return;
      case State::kPi:
        if (c == '>' && run_ == 1) state_ = State::kText;
        run_ = c == '?' ? 1 : 0;
        return;
    }
  }

  // CDATA content: `brackets` held-back "]" and then the byte `c`, if any.
  void CdataText(int brackets, const uint8_t* c) {
    if (!handler_.WantsText()) return;
    for (int k = 0; k < brackets; ++k) handler_.Text("]", 1);
    if (c != nullptr) handler_.Text(reinterpret_cast<const char*>(c), 1);
  }

  Attribute& NewAttribute() {
    // A tag with more attributes than any office document writes: the further ones share the
    // last slot, so that memory does not grow with them.
    if (attributes_used_ == kMaxAttributes) --attributes_used_;
    if (attributes_used_ == attributes_.size()) attributes_.emplace_back();
    Attribute& a = attributes_[attributes_used_++];
    a.name.clear();
    a.value.clear();
    a.keep = false;
    a.value_cut = false;
    return a;
  }

  void Start(bool empty) {
    state_ = State::kText;
    handler_.StartElement(name_, attributes_.data(), attributes_used_, empty, tag_start_);
  }

  Handler& handler_;
  uint64_t offset_ = 0;
  bool stopped_ = false;
  State state_ = State::kText;
  uint64_t tag_start_ = 0;
  std::string name_;
  std::vector<Attribute> attributes_;
  size_t attributes_used_ = 0;
  uint8_t quote_ = 0;
  int run_ = 0;
  std::string bang_;
  int depth_in_declaration_ = 0;
};

}  // namespace velmora::xml
