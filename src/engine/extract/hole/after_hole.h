// What the output after a hole's restart is made of, byte by byte, and what of it can be known.
//
// After the restart most output bytes are copies, and a copy that reaches back past the restart
// copies a byte the hole's symbols made, which nobody has seen. Such a byte is not lost without
// trace: it is the same byte as every other copy of that lost byte, so each unknown byte here
// records which one it is (its offset from the restart's first output byte, negative, followed
// through copies of copies). Every unknown byte with the same source is one unknown value.
//
// The hole's own output has a length L that no symbol tells, but the part's recorded size does:
// the output before the hole, L, and the output after the restart make the whole part. A copy
// whose source lies more than L bytes back falls on the text before the hole, which is known:
// those bytes are "aligned". L is taken only when the aligned bytes read as the text they sit in
// (the 4-byte windows over the seams between them and the bytes beside them, numbers left out,
// occur in the known text) and no nearby length reads nearly as well, so that a wrong recorded
// size fills nothing.
//
// Bounded: the decodes are linear in the part, the alignment tries kAlignSlack lengths on each
// side over the bytes that reach past the hole, and memory stays a few bytes per output byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/extract/hole/restart.h"

namespace velmora::hole {

enum class ByteState : uint8_t {
  kUnknown,  // a copy of a byte of the hole's output
  kDecoded,  // a literal after the restart, or a copy of one
  kAligned,  // a copy of a byte before the hole, placed by the hole's output length
};

struct IndexedAfter {
  std::string bytes;  // 0 where unknown
  std::vector<ByteState> state;
  // For an unknown byte: the byte it is a copy of, as an offset from the restart's first output
  // byte (negative). 0 for the others.
  std::vector<int32_t> source;
  bool ended = false;  // the stream's end was reached soundly
};

// The output after `restart` with each unknown byte's source.
IndexedAfter DecodeIndexed(const uint8_t* data, size_t size, const Hole& hole,
                           const Restart& restart, uint64_t max_output);

// The output of the symbols wholly before the hole (restart.output_before bytes); false when the
// stream breaks before it or it would pass `max_output`.
bool DecodeBefore(const uint8_t* data, size_t size, const Hole& hole, uint64_t max_output,
                  std::string* before);

// Lengths of the hole's output tried on each side of the one the recorded size gives.
inline constexpr int64_t kAlignSlack = 64;

struct Alignment {
  bool aligned = false;      // the hole's output length was taken
  uint64_t hole_output = 0;  // that length
  uint64_t filled = 0;       // bytes that became kAligned
};

// Fills the unknown bytes of `after` whose source lies before the hole from `before`, when the
// recorded size `expected_output` gives a length of the hole's output that reads true.
Alignment AlignAcrossHole(std::string_view before, uint64_t expected_output, IndexedAfter* after);

// A table row of the output after the restart whose every byte is known (decoded or aligned):
// [begin, end) from its "<table:table-row" to the end of its "</table:table-row>".
struct WholeRow {
  size_t begin = 0;
  size_t end = 0;
};

// The table rows after the restart that came back whole. A row counts only from a known
// "<table:table-row" start tag to the known end tag that closes it, with no other row start
// in between.
std::vector<WholeRow> FindWholeRows(const IndexedAfter& after);

}  // namespace velmora::hole
