#include "engine/extract/hole/after_hole.h"

#include <algorithm>
#include <memory>
#include <unordered_set>

#include "engine/extract/hole/deflate_trace.h"

namespace velmora::hole {
namespace {

uint32_t Gram(const std::string& bytes, size_t at) {
  uint32_t g = 0;
  for (size_t i = 0; i < 4; ++i) g = (g << 8) | static_cast<uint8_t>(bytes[at + i]);
  return g;
}

uint32_t Gram(std::string_view bytes, size_t at) {
  uint32_t g = 0;
  for (size_t i = 0; i < 4; ++i) g = (g << 8) | static_cast<uint8_t>(bytes[at + i]);
  return g;
}

// Windows over seams the recorded length must be checked on before it is believed.
constexpr uint64_t kMinSeams = 4;

struct Score {
  uint64_t checked = 0;
  uint64_t matched = 0;
};

// How well the bytes a hole output length `l` would fill read beside their neighbours: every
// 4-byte window of decoded and filled bytes over a seam is looked up among the 4-byte windows
// of the known text.
Score ScoreLength(std::string_view before, const IndexedAfter& after,
                  const std::vector<size_t>& reaching, int64_t l,
                  const std::unordered_set<uint32_t>& grams) {
  const int64_t base = static_cast<int64_t>(before.size()) + l;
  auto value = [&](size_t p, uint8_t* v) -> int {  // 0 unknown, 1 decoded, 2 filled
    if (after.state[p] == ByteState::kDecoded) {
      *v = static_cast<uint8_t>(after.bytes[p]);
      return 1;
    }
    const int64_t s = after.source[p];
    if (s >= -l || base + s < 0) return 0;
    *v = static_cast<uint8_t>(before[static_cast<size_t>(base + s)]);
    return 2;
  };
  Score score;
  size_t last_start = 0;  // windows already looked at start before this
  for (size_t p : reaching) {
    const int64_t s = after.source[p];
    if (s >= -l || base + s < 0) continue;
    const size_t first = std::max<size_t>(p >= 3 ? p - 3 : 0, last_start);
    for (size_t w = first; w <= p && w + 4 <= after.bytes.size(); ++w) {
      uint32_t g = 0;
      int kinds[4] = {};
      bool usable = true;
      for (size_t i = 0; i < 4 && usable; ++i) {
        uint8_t v = 0;
        kinds[i] = value(w + i, &v);
        // Numbers make new windows wherever they stand, right or wrong: only the text around
        // them is looked at.
        usable = kinds[i] != 0 && (v < '0' || v > '9');
        g = (g << 8) | v;
      }
      if (!usable) continue;
      // A window inside one copied stretch is the text before the hole whatever the length;
      // only one over a seam (a filled byte beside a decoded one, or beside a filled byte
      // from elsewhere) tells.
      bool seam = false;
      for (size_t i = 0; i + 1 < 4; ++i) {
        if (kinds[i] == 1 && kinds[i + 1] == 1) continue;
        if (kinds[i] == 2 && kinds[i + 1] == 2 &&
            after.source[w + i + 1] == after.source[w + i] + 1) {
          continue;
        }
        seam = true;
      }
      if (!seam) continue;
      ++score.checked;
      if (grams.count(g) != 0) ++score.matched;
    }
    last_start = p + 1;
  }
  return score;
}

}  // namespace

IndexedAfter DecodeIndexed(const uint8_t* data, size_t size, const Hole& hole,
                           const Restart& restart, uint64_t max_output) {
  IndexedAfter after;
  const std::unique_ptr<DeflateTrace> trace = TraceAtRestart(data, size, hole, restart);
  if (trace == nullptr) return after;
  TraceSymbol s;
  for (;;) {
    const TraceStatus status = trace->Next(&s);
    if (status == TraceStatus::kEnd) {
      after.ended = true;
      return after;
    }
    if (status == TraceStatus::kError) return after;
    const size_t q = after.bytes.size();
    const size_t length = s.copy ? s.length : 1;
    if (q + length > max_output) return after;
    if (!s.copy) {
      after.bytes.push_back(static_cast<char>(s.literal));
      after.state.push_back(ByteState::kDecoded);
      after.source.push_back(0);
      continue;
    }
    for (size_t i = 0; i < length; ++i) {
      const int64_t from = static_cast<int64_t>(q + i) - s.distance;
      if (from >= 0) {
        const size_t f = static_cast<size_t>(from);
        after.bytes.push_back(after.bytes[f]);
        after.state.push_back(after.state[f]);
        after.source.push_back(after.source[f]);
      } else {
        after.bytes.push_back('\0');
        after.state.push_back(ByteState::kUnknown);
        after.source.push_back(static_cast<int32_t>(from));
      }
    }
  }
}

bool DecodeBefore(const uint8_t* data, size_t size, const Hole& hole, uint64_t max_output,
                  std::string* before) {
  before->clear();
  DeflateTrace trace(data, size);
  const uint64_t hole_bit = hole.offset * 8;
  TraceSymbol s;
  for (;;) {
    if (trace.Next(&s) != TraceStatus::kSymbol) return false;
    if (s.end_bit > hole_bit) return true;
    if (!s.copy) {
      if (before->size() + 1 > max_output) return false;
      before->push_back(static_cast<char>(s.literal));
      continue;
    }
    if (before->size() + s.length > max_output) return false;
    // The trace refuses a distance past the output's start.
    for (size_t i = 0; i < s.length; ++i) before->push_back((*before)[before->size() - s.distance]);
  }
}

Alignment AlignAcrossHole(std::string_view before, uint64_t expected_output, IndexedAfter* after) {
  Alignment result;
  const uint64_t known = before.size() + after->bytes.size();
  if (expected_output < known) return result;
  const int64_t recorded = static_cast<int64_t>(expected_output - known);
  // The unknown bytes that could reach past the hole under one of the lengths tried.
  const int64_t shortest = std::max<int64_t>(recorded - kAlignSlack, 0);
  std::vector<size_t> reaching;
  for (size_t p = 0; p < after->bytes.size(); ++p) {
    if (after->state[p] == ByteState::kUnknown && after->source[p] < -shortest) {
      reaching.push_back(p);
    }
  }
  result.hole_output = static_cast<uint64_t>(recorded);
  if (reaching.empty()) {
    // Nothing reaches past the hole: the length fills nothing, and nothing needs it.
    result.aligned = true;
    return result;
  }
  std::unordered_set<uint32_t> grams;
  for (size_t i = 0; i + 4 <= before.size(); ++i) grams.insert(Gram(before, i));
  for (size_t i = 0; i + 4 <= after->bytes.size(); ++i) {
    if (after->state[i] == ByteState::kDecoded && after->state[i + 1] == ByteState::kDecoded &&
        after->state[i + 2] == ByteState::kDecoded && after->state[i + 3] == ByteState::kDecoded) {
      grams.insert(Gram(after->bytes, i));
    }
  }
  const Score mine = ScoreLength(before, *after, reaching, recorded, grams);
  // Too few windows say nothing either way; the true length reads true nearly everywhere (a
  // new word of the document's may stand beside a seam), one a byte off as random text.
  if (mine.checked < kMinSeams || mine.matched * 10 < mine.checked * 9) return result;
  for (int64_t l = shortest; l <= recorded + kAlignSlack; ++l) {
    if (l == recorded) continue;
    const Score other = ScoreLength(before, *after, reaching, l, grams);
    // Another length that reads nearly as well leaves the recorded one in doubt: the true one
    // reads better than any other by a tenth at least.
    if (other.checked > 0 &&
        other.matched * mine.checked * 11 >= mine.matched * other.checked * 10) {
      return result;
    }
  }
  const int64_t base = static_cast<int64_t>(before.size()) + recorded;
  for (size_t p : reaching) {
    const int64_t s = after->source[p];
    if (s >= -recorded || base + s < 0) continue;
    after->bytes[p] = before[static_cast<size_t>(base + s)];
    after->state[p] = ByteState::kAligned;
    after->source[p] = 0;
    ++result.filled;
  }
  result.aligned = true;
  return result;
}

std::vector<WholeRow> FindWholeRows(const IndexedAfter& after) {
  static constexpr std::string_view kStart = "<table:table-row";
  static constexpr std::string_view kEnd = "</table:table-row>";
  std::vector<WholeRow> rows;
  const std::string& b = after.bytes;
  auto known = [&](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
      if (after.state[i] == ByteState::kUnknown) return false;
    }
    return true;
  };
  size_t at = 0;
  for (;;) {
    const size_t start = b.find(kStart, at);
    if (start == std::string::npos) break;
    at = start + 1;
    const size_t name_end = start + kStart.size();
    // The whole name: "<table:table-rows" or "-row-group" are other elements.
    if (name_end >= b.size() || (b[name_end] != ' ' && b[name_end] != '>') ||
        !known(start, name_end + 1)) {
      continue;
    }
    const size_t end = b.find(kEnd, name_end);
    if (end == std::string::npos) break;
    const size_t next = b.find(kStart, name_end);
    if (next != std::string::npos && next < end) continue;  // a row in a row: not ours to judge
    const size_t stop = end + kEnd.size();
    if (!known(start, stop)) continue;
    rows.push_back({start, stop});
    at = stop;
  }
  return rows;
}

}  // namespace velmora::hole
