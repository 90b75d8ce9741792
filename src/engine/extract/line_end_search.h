// Puts back the CR bytes that a text-mode transfer took out of one entry's data.
//
// A transfer that turns CR LF into LF (or a conversion back from LF -> CR LF that cannot tell a
// CR it added from one that was there) leaves an entry's data with some CRs missing, each just
// before an LF. The recorded compressed size says how many are missing; which LFs lost one is
// searched. Deflated data tells soon where it went wrong (a data error, markup that breaks,
// more output than the recorded size), so the LFs before that point are tried in turn, nearest
// first, each from a saved decoder state; a choice must decode well past the point before the
// search goes on from it, and the search backtracks when the decode fails later. Stored data
// gives no such signal: every placement is checked against the CRC-32 alone, arithmetically.
//
// A placement stands only when the whole data then has the recorded size and CRC-32 (and an
// XML part is one well-formed document), and when the whole-part checks made to find it are
// few enough that a chance CRC-32 match is ruled out (kMaxProofCandidates).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/extract/byte_repair.h"

namespace velmora {

// Whole-part CRC-32 checks a search may make: a wrong placement matches with odds of about one
// in 2^32 per check, so this many keep the chance of a false proof under one in 10,000.
inline constexpr uint64_t kMaxProofCandidates = 429'496;
// Missing CRs searched per entry at most (one level of the search each); an entry that lost
// more is left as it is. A compressed part holds CR LF about once in 65,536 bytes: 256 cover
// some 16 MB.
inline constexpr size_t kMaxMissingCrs = 256;
// Input before the point where a deflate stream goes wrong whose LFs are tried: a CR missing
// inside a stored block shows only at the block's end, up to 65,535 bytes on.
inline constexpr size_t kLineEndWindow = 66 * 1024;

struct LineEndPart {
  const uint8_t* data = nullptr;  // the entry's bytes as they stand
  size_t size = 0;
  size_t missing = 0;  // CRs to put back: recorded compressed size - size
  bool deflated = false;
  uint64_t expected_size = 0;  // recorded plain size
  uint32_t expected_crc = 0;
  bool xml = false;  // the plain data is an XML document
};

struct LineEndRepair {
  bool proven = false;
  // Offsets in `data` of the LFs a CR is put back before, ascending.
  std::vector<size_t> positions;
  // Whole-part checks made (size and CRC-32 compared).
  uint64_t candidates = 0;
  // The search ended without an answer because the budget, the candidate limit or the stop
  // flag cut it short (not proven then).
  bool cut_short = false;
};

// Searches for the LFs of `part` before which a CR must come back so that the data has its
// recorded size and CRC-32 (with `missing` 0: checks the data as it stands).
LineEndRepair FindMissingCrs(const LineEndPart& part, const RepairControl& control);

// The data with a CR put back before each of `positions`.
std::vector<uint8_t> WithCrsRestored(const uint8_t* data, size_t size,
                                     const std::vector<size_t>& positions);

}  // namespace velmora
