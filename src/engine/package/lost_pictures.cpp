#include "engine/package/lost_pictures.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace velmora {

namespace {

constexpr std::string_view kHref = "xlink:href=";
constexpr size_t kReadChunk = 256u << 10;
// How far around a reference the rewriter looks: back to the start of its tag, forward to the
// tag's end. Kept of the text already read, and waited for of the text still to come; a tag
// longer than this is left alone.
constexpr size_t kReach = 64u << 10;
constexpr size_t kMaxPath = 1024;

// The elements that embed a picture; a hyperlink (text:a, draw:a) only points at one, and
// dropping it would drop the text it holds.
bool EmbedsPicture(std::string_view name) {
  return name == "draw:image" || name == "draw:fill-image" || name == "style:background-image" ||
         name == "text:list-level-style-image";
}

bool EndsName(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '/' || c == '>';
}

struct Range {
  uint64_t begin = 0;
  uint64_t end = 0;
};

// Finds the byte ranges of the elements to drop, reading the part once.
class RangeFinder {
 public:
  RangeFinder(const std::function<bool(const std::string&)>& lost, std::set<std::string>* dropped)
      : lost_(lost), dropped_(dropped) {}

  bool Run(platform::File& file) {
    std::vector<char> chunk(kReadChunk);
    for (;;) {
      const int64_t got = file.Read(chunk.data(), chunk.size());
      if (got < 0) return false;
      const bool end = got == 0;
      window_.append(chunk.data(), static_cast<size_t>(got));
      // Everything before `limit` can be looked at with kReach of text after it in hand.
      const size_t limit =
          end ? window_.size() : (window_.size() > kReach ? window_.size() - kReach : 0);
      Scan(limit);
      if (end) return true;
      const size_t drop = pos_ > kReach ? pos_ - kReach : 0;
      window_.erase(0, drop);
      window_at_ += drop;
      pos_ -= drop;
    }
  }

  const std::vector<Range>& ranges() const { return ranges_; }

 private:
  void Scan(size_t limit) {
    while (pos_ < limit) {
      if (depth_ == 0 ? !LookForReference(limit) : !LookForEnd(limit)) return;
    }
  }

  // Moves past the next reference before `limit`; starts an element to drop when it embeds a
  // lost picture. False when there is none before `limit`.
  bool LookForReference(size_t limit) {
    const size_t at = window_.find(kHref, pos_);
    if (at == std::string::npos || at >= limit) {
      pos_ = limit;
      return false;
    }
    const size_t open = at + kHref.size();
    pos_ = at + 1;
    if (open >= window_.size() || (window_[open] != '"' && window_[open] != '\'')) return true;
    const size_t close = window_.find(window_[open], open + 1);
    if (close == std::string::npos || close - open - 1 > kMaxPath) return true;
    pos_ = close + 1;
    std::string path = window_.substr(open + 1, close - open - 1);
    if (path.compare(0, 2, "./") == 0) path.erase(0, 2);
    if (!lost_(path)) return true;
    // The tag the reference stands in: its '<' with no '>' between it and the reference.
    const size_t lt = window_.rfind('<', at);
    const size_t gt = window_.rfind('>', at);
    if (lt == std::string::npos || (gt != std::string::npos && gt > lt)) return true;
    size_t name_end = lt + 1;
    while (name_end < at && !EndsName(window_[name_end])) ++name_end;
    name_ = window_.substr(lt + 1, name_end - lt - 1);
    if (!EmbedsPicture(name_)) return true;
    const size_t tag_end = window_.find('>', close);
    if (tag_end == std::string::npos) return true;
    begin_ = window_at_ + lt;
    pos_ = tag_end + 1;
    dropped_path_ = std::move(path);
    if (window_[tag_end - 1] == '/') {
      Keep(window_at_ + tag_end + 1);
    } else {
      depth_ = 1;
    }
    return true;
  }

  // Moves past the next start or end tag of the element being dropped; the element's end
  // closes its range. False when there is none before `limit`.
  bool LookForEnd(size_t limit) {
    const size_t lt = window_.find('<', pos_);
    if (lt == std::string::npos || lt >= limit) {
      pos_ = limit;
      return false;
    }
    pos_ = lt + 1;
    const bool closing = lt + 1 < window_.size() && window_[lt + 1] == '/';
    const size_t name_at = lt + 1 + (closing ? 1 : 0);
    if (name_at + name_.size() >= window_.size() ||
        window_.compare(name_at, name_.size(), name_) != 0 ||
        !EndsName(window_[name_at + name_.size()])) {
      return true;
    }
    const size_t gt = window_.find('>', name_at);
    if (gt == std::string::npos) return true;
    pos_ = gt + 1;
    if (closing) {
      if (--depth_ == 0) Keep(window_at_ + gt + 1);
    } else if (window_[gt - 1] != '/') {
      ++depth_;
    }
    return true;
  }

  void Keep(uint64_t end) {
    ranges_.push_back({begin_, end});
    dropped_->insert(dropped_path_);
  }

  const std::function<bool(const std::string&)>& lost_;
  std::set<std::string>* dropped_;
  std::string window_;
  uint64_t window_at_ = 0;  // where window_ starts in the part
  size_t pos_ = 0;          // the next byte of window_ to look at
  int depth_ = 0;           // elements of name_ open in the one being dropped
  std::string name_;
  std::string dropped_path_;
  uint64_t begin_ = 0;
  std::vector<Range> ranges_;
};

// Copies `from` to `to` without the ranges.
bool CopyWithout(platform::File& from, platform::File& to, const std::vector<Range>& ranges) {
  std::vector<char> chunk(kReadChunk);
  uint64_t at = 0;
  size_t next = 0;
  for (;;) {
    const int64_t got = from.Read(chunk.data(), chunk.size());
    if (got < 0) return false;
    if (got == 0) return true;
    const uint64_t chunk_end = at + static_cast<uint64_t>(got);
    uint64_t copy_from = at;
    while (copy_from < chunk_end) {
      while (next < ranges.size() && ranges[next].end <= copy_from) ++next;
      uint64_t copy_to = chunk_end;
      if (next < ranges.size()) {
        if (ranges[next].begin <= copy_from) {
          copy_from = std::min(ranges[next].end, chunk_end);
          continue;
        }
        copy_to = std::min(copy_to, ranges[next].begin);
      }
      if (!to.Write(chunk.data() + (copy_from - at), static_cast<size_t>(copy_to - copy_from)))
        return false;
      copy_from = copy_to;
    }
    at = chunk_end;
  }
}

}  // namespace

bool DropLostPictures(const std::wstring& path, const std::function<bool(const std::string&)>& lost,
                      std::set<std::string>* dropped) {
  std::set<std::string> found;
  RangeFinder finder(lost, &found);
  {
    platform::File file = platform::File::OpenRead(path, platform::Sharing::kRead);
    if (!file.IsOpen() || !finder.Run(file)) return false;
  }
  if (finder.ranges().empty()) return true;

  const size_t cut = path.find_last_of(L"\\/");
  const std::wstring folder = cut == std::wstring::npos ? std::wstring(L".") : path.substr(0, cut);
  platform::File out;
  const std::wstring temp = platform::CreateTempFile(folder, L"vlm", &out);
  if (temp.empty()) return false;
  bool copied = false;
  {
    platform::File in = platform::File::OpenRead(path, platform::Sharing::kRead);
    copied = in.IsOpen() && CopyWithout(in, out, finder.ranges());
  }
  out.Close();
  if (!copied || !platform::RenameReplacing(temp, path)) {
    platform::RemoveFile(temp);
    return false;
  }
  dropped->insert(found.begin(), found.end());
  return true;
}

}  // namespace velmora
