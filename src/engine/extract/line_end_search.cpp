#include "engine/extract/line_end_search.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <utility>

#include "engine/extract/xml_salvage.h"
#include "engine/zlib_stream.h"

namespace velmora {
namespace {

constexpr size_t kScratchSize = 32 * 1024;
// Work charged for a saved decoder state (zlib's state and window, about 40 KB copied), in
// bytes of output decoded that take the same time; output followed as markup costs 5 a byte.
constexpr uint64_t kStateCost = 1024;
constexpr uint64_t kTrackedCost = 5;
// Input a restored CR must carry the decode past the point where it went wrong before the
// search goes on from it: a wrong choice breaks again within a few bytes almost always.
constexpr size_t kPassMargin = 256;
// Input fed per step: where the decode breaks is known to this many bytes.
constexpr size_t kFeedStep = 256;
// Input between two saved decoder states; a candidate is decoded from the last state before it.
constexpr size_t kStateSpacing = 4096;
// Work charged per CRC-32 carried over a stretch of stored data (crc32_combine: a few dozen
// 32-bit matrix products).
constexpr uint64_t kCombineCost = 256;

// A decoding position: zlib's state with its window, the output's size and CRC-32 so far and,
// for an XML part, how far its markup has got.
class Decoder {
 public:
  enum class Step { kOk, kEnd, kBroken };

  bool Start(bool xml) {
    if (!stream_.StartInflate()) return false;
    if (xml) xml_.emplace();
    return true;
  }
  bool CopyFrom(const Decoder& other) {
    if (!stream_.CopyInflate(other.stream_)) return false;
    out_ = other.out_;
    crc_ = other.crc_;
    xml_ = other.xml_;
    return true;
  }

  // Decodes `n` bytes; `*unused` is what the stream left of them when it ended. Output past
  // `limit` bytes, a data error or markup that breaks all count as broken.
  Step Feed(const uint8_t* in, size_t n, uint64_t limit, uint8_t* scratch, uint64_t* work,
            size_t* unused) {
    z_stream& z = *stream_.get();
    z.next_in = const_cast<Bytef*>(in);  // zlib reads through it only
    z.avail_in = static_cast<uInt>(n);
    *unused = 0;
    for (;;) {
      z.next_out = scratch;
      z.avail_out = static_cast<uInt>(kScratchSize);
      const int status = inflate(&z, Z_NO_FLUSH);
      const size_t made = kScratchSize - z.avail_out;
      if (made != 0) {
        if (out_ + made > limit) return Step::kBroken;
        crc_ = static_cast<uint32_t>(crc32(crc_, scratch, static_cast<uInt>(made)));
        out_ += made;
        *work += xml_ ? made * kTrackedCost : made;
        if (xml_) {
          xml_->Feed(scratch, made);
          if (xml_->damaged()) return Step::kBroken;
        }
      }
      if (status == Z_STREAM_END) {
        *unused = z.avail_in;
        return Step::kEnd;
      }
      if (status == Z_BUF_ERROR) {
        if (z.avail_in == 0) return Step::kOk;
        if (z.avail_out != 0) return Step::kBroken;
        continue;
      }
      if (status != Z_OK) return Step::kBroken;
      if (z.avail_in == 0 && z.avail_out != 0) return Step::kOk;
    }
  }

  uint64_t out() const { return out_; }
  uint32_t crc() const { return crc_; }
  bool WholeXml() const { return !xml_ || xml_->IsWholeDocument(); }

 private:
  ZlibStream stream_;
  uint64_t out_ = 0;
  uint32_t crc_ = 0;
  std::optional<XmlTracker> xml_;
};

class DeflateSearch {
 public:
  DeflateSearch(const LineEndPart& part, const RepairControl& control, RepairBudget& budget,
                LineEndRepair& result)
      : part_(part), control_(control), budget_(budget), result_(result), scratch_(kScratchSize) {}

  bool Begin() {
    Decoder root;
    if (!root.Start(part_.xml)) {
      result_.cut_short = true;
      return false;
    }
    return Run(root, 0, part_.missing, false, 0);
  }

 private:
  bool Charge(uint64_t units) {
    if (budget_.work < units) {
      budget_.work = 0;
      result_.cut_short = true;
      return false;
    }
    budget_.work -= units;
    return true;
  }
  bool Stopped() {
    if (control_.running != nullptr && control_.running->load() == 0) result_.cut_short = true;
    return result_.cut_short;
  }

  // Decodes on from `cur`, at data offset `start`, with `left` CRs still to put back; a CR was
  // just put back before the LF at `start` when `restored_here`. A branch that breaks at or
  // before `must_pass` ends there; one that breaks later tries a CR before each LF of the
  // window before the break, nearest first, each decoded from the saved state before it.
  bool Run(Decoder& cur, size_t start, size_t left, bool restored_here, size_t must_pass) {
    const uint8_t* data = part_.data;
    const size_t size = part_.size;
    Frame frame;
    auto& saved = frame.saved;
    size_t pos = start;
    size_t broke_at = size;
    for (;;) {
      if (Stopped()) return false;
      if (pos >= size) break;  // the data ran out before the stream ended
      if (left > 0 && (saved.empty() || pos - saved.back().first >= kStateSpacing)) {
        auto state = std::make_unique<Decoder>();
        if (!Charge(kStateCost)) return false;
        if (!state->CopyFrom(cur)) {
          result_.cut_short = true;
          return false;
        }
        saved.emplace_back(pos, std::move(state));
        // Kept: the states from which every LF of a window before `pos` can be reached.
        while (saved.size() > 1 && saved[1].first + kLineEndWindow <= pos) saved.pop_front();
        Commit(pos);
      }
      const size_t next = std::min(size, pos + kFeedStep);
      uint64_t work = 0;
      size_t unused = 0;
      const Decoder::Step step =
          cur.Feed(data + pos, next - pos, part_.expected_size, scratch_.data(), &work, &unused);
      if (!Charge(work)) return false;
      if (step == Decoder::Step::kBroken) {
        broke_at = next;
        break;
      }
      if (step == Decoder::Step::kEnd) {
        broke_at = next - unused;
        if (unused == 0 && next == size && left == 0 && cur.out() == part_.expected_size) {
          ++result_.candidates;
          if (cur.crc() == part_.expected_crc && cur.WholeXml()) return true;
          if (result_.candidates >= kMaxProofCandidates) result_.cut_short = true;
        }
        break;
      }
      pos = next;
    }
    if (result_.cut_short || left == 0 || broke_at <= must_pass || saved.empty()) return false;
    const size_t first = restored_here ? start + 1 : start;
    const size_t lowest =
        std::max(first, broke_at > kLineEndWindow ? broke_at - kLineEndWindow : 0);
    for (size_t q = std::min(broke_at, size); q-- > lowest;) {
      if (data[q] != '\n') continue;
      while (!saved.empty() && saved.back().first > q) saved.pop_back();
      if (saved.empty()) break;
      const auto& [from, state] = saved.back();
      Decoder branch;
      if (!Charge(kStateCost)) return false;
      if (!branch.CopyFrom(*state)) {
        result_.cut_short = true;
        return false;
      }
      static const uint8_t kCr = '\r';
      uint64_t work = 0;
      size_t unused = 0;
      const bool sound = branch.Feed(data + from, q - from, part_.expected_size, scratch_.data(),
                                     &work, &unused) == Decoder::Step::kOk &&
                         branch.Feed(&kCr, 1, part_.expected_size, scratch_.data(), &work,
                                     &unused) == Decoder::Step::kOk;
      if (!Charge(work)) return false;
      if (!sound) continue;
      result_.positions.push_back(q);
      frame.broke_at = broke_at;
      open_.push_back(&frame);
      const bool found = Run(branch, q, left - 1, true, broke_at + kPassMargin);
      open_.pop_back();
      committed_ = std::min(committed_, open_.size());
      if (found) return true;
      result_.positions.pop_back();
      if (result_.cut_short) return false;
    }
    return false;
  }

  // The saved states of one level of the search, and where its decode broke.
  struct Frame {
    std::deque<std::pair<size_t, std::unique_ptr<Decoder>>> saved;
    size_t broke_at = 0;
  };

  // A branch that has decoded soundly far past where an earlier level broke settles that
  // level's choice: its other candidates are not tried, and its states go, so that memory
  // stays with the levels whose break is near.
  void Commit(size_t pos) {
    while (committed_ < open_.size() && open_[committed_]->broke_at + 2 * kLineEndWindow < pos) {
      open_[committed_]->saved.clear();
      ++committed_;
    }
  }

  const LineEndPart& part_;
  const RepairControl& control_;
  RepairBudget& budget_;
  std::vector<Frame*> open_;  // the levels above the one running, outermost first
  size_t committed_ = 0;      // open_[0, committed_) are settled
  LineEndRepair& result_;
  std::vector<uint8_t> scratch_;
};

bool WholeXml(const std::vector<uint8_t>& bytes) {
  XmlTracker xml;
  xml.Feed(bytes.data(), bytes.size());
  return xml.IsWholeDocument();
}

// CRC-32 is affine in its input: with P(x) the CRC-32 of data[0, x), the CRC-32 of data[a, b)
// is P(b) XOR P(a) carried over b - a bytes (crc32_combine with an empty second part).
class StoredSearch {
 public:
  StoredSearch(const LineEndPart& part, const RepairControl& control, RepairBudget& budget,
               LineEndRepair& result)
      : part_(part), control_(control), budget_(budget), result_(result) {
    prefix_crc_.reserve(1024);
    uint32_t crc = 0;
    size_t from = 0;
    for (size_t i = 0; i < part.size; ++i) {
      if (part.data[i] != '\n') continue;
      crc = static_cast<uint32_t>(crc32(crc, part.data + from, static_cast<uInt>(i - from)));
      from = i;
      lfs_.push_back(i);
      prefix_crc_.push_back(crc);
    }
    whole_crc_ =
        static_cast<uint32_t>(crc32(crc, part.data + from, static_cast<uInt>(part.size - from)));
  }

  // The number of placements, or more than the proof allows.
  uint64_t Placements() const {
    const uint64_t m = lfs_.size();
    const uint64_t k = part_.missing;
    if (k > m) return 0;
    uint64_t count = 1;
    for (uint64_t i = 0; i < k; ++i) {
      count = count * (m - i) / (i + 1);
      if (count > kMaxProofCandidates) return kMaxProofCandidates + 1;
    }
    return count;
  }

  bool Run() {
    std::vector<size_t> chosen;
    return Choose(0, 0, 0, 0, chosen);
  }

 private:
  uint32_t Segment(size_t a_index, size_t a, size_t b_crc_index, size_t b) const {
    const uint32_t pa = a_index == kStart ? 0 : prefix_crc_[a_index];
    const uint32_t pb = b_crc_index == kEnd ? whole_crc_ : prefix_crc_[b_crc_index];
    return pb ^ static_cast<uint32_t>(crc32_combine(pa, 0, static_cast<z_off_t>(b - a)));
  }

  // Places CR number `placed` at one of the LFs from index `from` on; `crc` is the CRC-32 of
  // the output up to data offset `at` (LF index `at_index`, or the start).
  bool Choose(size_t from, size_t placed, uint32_t crc, size_t at, std::vector<size_t>& chosen) {
    if (placed == part_.missing) {
      const size_t at_index = chosen.empty() ? kStart : chosen.back();
      const uint32_t rest = Segment(at_index, at, kEnd, part_.size);
      const uint32_t total =
          static_cast<uint32_t>(crc32_combine(crc, rest, static_cast<z_off_t>(part_.size - at)));
      ++result_.candidates;
      if (total != part_.expected_crc) return false;
      for (size_t index : chosen) result_.positions.push_back(lfs_[index]);
      return true;
    }
    if ((control_.running != nullptr && control_.running->load() == 0) ||
        budget_.work < kCombineCost * (lfs_.size() + 1)) {
      budget_.work = 0;
      result_.cut_short = true;
      return false;
    }
    budget_.work -= kCombineCost * (lfs_.size() + 1);
    const size_t at_index = chosen.empty() ? kStart : chosen.back();
    for (size_t j = from; j + (part_.missing - placed) <= lfs_.size(); ++j) {
      const size_t lf = lfs_[j];
      uint32_t upto = static_cast<uint32_t>(
          crc32_combine(crc, Segment(at_index, at, j, lf), static_cast<z_off_t>(lf - at)));
      static const uint8_t kCr = '\r';
      upto = static_cast<uint32_t>(crc32(upto, &kCr, 1));
      chosen.push_back(j);
      if (Choose(j + 1, placed + 1, upto, lf, chosen)) return true;
      chosen.pop_back();
      if (result_.cut_short) return false;
    }
    return false;
  }

  static constexpr size_t kStart = SIZE_MAX;
  static constexpr size_t kEnd = SIZE_MAX;
  const LineEndPart& part_;
  const RepairControl& control_;
  RepairBudget& budget_;
  LineEndRepair& result_;
  std::vector<size_t> lfs_;
  std::vector<uint32_t> prefix_crc_;  // CRC-32 of data[0, lfs_[i])
  uint32_t whole_crc_ = 0;
};

}  // namespace

std::vector<uint8_t> WithCrsRestored(const uint8_t* data, size_t size,
                                     const std::vector<size_t>& positions) {
  std::vector<uint8_t> out;
  out.reserve(size + positions.size());
  size_t from = 0;
  for (size_t at : positions) {
    out.insert(out.end(), data + from, data + at);
    out.push_back('\r');
    from = at;
  }
  out.insert(out.end(), data + from, data + size);
  return out;
}

LineEndRepair FindMissingCrs(const LineEndPart& part, const RepairControl& control) {
  LineEndRepair result;
  if (part.missing > kMaxMissingCrs) return result;
  RepairBudget own_budget;
  RepairBudget& budget = control.budget != nullptr ? *control.budget : own_budget;
  if (part.deflated) {
    DeflateSearch search(part, control, budget, result);
    result.proven = search.Begin();
  } else {
    if (part.size + part.missing != part.expected_size) return result;
    StoredSearch search(part, control, budget, result);
    if (search.Placements() > kMaxProofCandidates) return result;
    result.proven = search.Run();
    if (result.proven && part.xml) {
      result.proven = WholeXml(WithCrsRestored(part.data, part.size, result.positions));
    }
  }
  if (!result.proven) result.positions.clear();
  return result;
}

}  // namespace velmora
