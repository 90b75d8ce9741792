// Exact repair of one changed byte in an entry's data, proved by the entry's CRC-32.
//
// A bit flipped on a disk or in a transfer leaves an entry whose recorded CRC-32 says what the
// whole data must give. For deflated data the damage shows where decoding first goes wrong (a
// data error, output that stops being XML, a stream that ends too early or runs on too long):
// the changed byte lies a little before that point, so every other value at every position of a
// bounded window before it is tried, each decoded from a copy of the decoder's state just
// before the position. Candidates are pruned early by a short decode that must stay free of
// errors (and, for an XML part, well-formed); only one whose whole output has the entry's size
// and CRC-32 (and, for an XML part, is a whole well-formed document) is accepted. Many wrong
// candidates decode cleanly into wrong text for a while, so nothing but the CRC-32 decides.
//
// A CRC-32 match is proof only when chance cannot explain it: each candidate tried is a
// 1 in 2^32 chance of a false match, so a part's searches together may try at most
// kMaxRepairCandidates (odds under 1 in 10,000). A candidate is one other value of one byte at
// one position, 255 per position; the positions a part's searches cover are counted once
// (RepairCoverage), however many searches look at them. So the searches look where the damage
// shows: the window before the point where decoding goes wrong, or, in a stored XML part, the
// positions before the first byte that breaks the markup. When the damage shows nowhere (the
// right size, well-formed, only the CRC-32 fails) a part is searched whole only when it is no
// longer than kMaxRepairPositions; a part that is not XML (a picture) is never searched whole.
//
// Time and memory are bounded whatever the input: the data searched is held in memory only up
// to kMaxRepairInput bytes, the window is kSearchWindow positions, a candidate that survives its
// short decode costs at most one decode of the rest, and the searches of one file share a budget
// of work (RepairBudget). The stop flag is read before every position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "engine/job/job_context.h"

namespace velmora {

// Deflated data longer than this is not searched (it is held whole in memory while searched).
inline constexpr size_t kMaxRepairInput = size_t{16} << 20;
// Positions tried before the point where decoding goes wrong.
inline constexpr size_t kSearchWindow = 512;
// The candidates a part's searches may try together: a false CRC-32 match among N candidates
// has odds of about N / 2^32, and this keeps them under 1 in 10,000.
inline constexpr uint64_t kMaxRepairCandidates = (uint64_t{1} << 32) / 10000;  // 429,496
// Candidates per byte position searched: every other value of the byte.
inline constexpr uint64_t kCandidatesPerPosition = 255;
// The byte positions a part's searches may cover together: 1,684.
inline constexpr uint64_t kMaxRepairPositions = kMaxRepairCandidates / kCandidatesPerPosition;
// Deflated data up to this size is swept whole when the damage shows nowhere: a larger part
// would take more candidates than a CRC-32 match can prove.
inline constexpr size_t kSweepLimit = kMaxRepairPositions;

// What the searches of one damaged file may spend together, so that a file of many damaged
// entries, or of streams that make much output from little input, costs a bounded amount of
// work. The unit is the time it takes to inflate one byte of output and take its CRC-32 (about
// a nanosecond on one core of this kind of machine); output that is also followed as markup
// costs 5, and each candidate 1024 more for the copy of the decoder state it starts from. The
// default, 8 GiB, is ten seconds of one core at the most: a window before a data error takes a
// small part of it, the sweep of a part of kSweepLimit bytes up to all of it.
inline constexpr uint64_t kDefaultRepairWork = uint64_t{8} << 30;

// The work a RepairBudget starts with; kDefaultRepairWork unless set. The fuzzing harness sets
// less, so that an input that spends a whole budget stays within its time limit under the
// sanitizers.
uint64_t RepairWorkPerFile();
void SetRepairWorkPerFile(uint64_t work);

struct RepairBudget {
  uint64_t work = RepairWorkPerFile();
};

struct ByteCorrection {
  bool found = false;
  uint64_t offset = 0;  // in the entry's data
  uint8_t old_value = 0;
  uint8_t new_value = 0;
  // The candidates the part's searches covered (positions times 255), found or not: the odds of
  // a false match are about candidates / 2^32. Never more than kMaxRepairCandidates.
  uint64_t candidates = 0;
};

// The byte positions [first, end) a search covers.
struct ByteRange {
  uint64_t first = 0;
  uint64_t end = 0;
  uint64_t size() const { return end > first ? end - first : 0; }
};

// The positions the searches of one part have covered, each counted once however many
// searches look at it, held to kMaxRepairPositions.
class RepairCoverage {
 public:
  // Counts the positions of `range` not counted yet; false, counting nothing, when that would
  // take the part past kMaxRepairPositions.
  bool Cover(ByteRange range);
  uint64_t positions() const;
  uint64_t candidates() const { return positions() * kCandidatesPerPosition; }

 private:
  std::vector<std::pair<uint64_t, uint64_t>> ranges_;  // disjoint, sorted
};

// What a search may look at while it runs: the stop flag, a progress callback (positions done
// of positions to try) and the budget it shares with the other entries of its file; all
// optional (without a budget a search gets a RepairBudget of its own).
struct RepairControl {
  const JobRunning* running = nullptr;
  std::function<void(uint64_t done, uint64_t total)> progress;
  RepairBudget* budget = nullptr;
};

// The deflated data of one entry, its recorded size and CRC-32, and whether its output is an
// XML document (which lets the search prune on text that stops being XML).
struct DeflatedPart {
  const uint8_t* data = nullptr;
  size_t size = 0;
  uint32_t expected_size = 0;
  uint32_t expected_crc = 0;
  bool xml = false;
};

// Searches for the one byte whose change makes the part inflate to exactly its size and CRC-32
// (and, for an XML part, to a whole well-formed document). Not found when the part is intact
// already, larger than kMaxRepairInput, damaged otherwise, damaged where no search within
// kMaxRepairCandidates reaches, or the search was stopped.
ByteCorrection FindDeflateCorrection(const DeflatedPart& part, const RepairControl& control);

// For `size` bytes whose CRC-32 is `actual_crc` where `expected_crc` was recorded: the one
// position of `range` and the value XORed into it there that explain the difference, when
// exactly one position and value do (found.offset, found.new_value = the XOR mask; old_value is
// 0). Not found when none does, several do, or `range` holds more than kMaxRepairPositions
// positions (then nothing is searched and candidates is 0).
ByteCorrection FindSingleByteError(uint64_t size, uint32_t actual_crc, uint32_t expected_crc,
                                   ByteRange range, const RepairControl& control);

// Whether `fix` makes the part inflate to its recorded size and CRC-32 and, for an XML part,
// to a whole well-formed document: the last word on any match a search found.
bool Proved(const DeflatedPart& part, const ByteCorrection& fix);

// Inflates the whole raw DEFLATE stream in `data` and hands the output to `sink` in pieces.
// False when it does not end cleanly or the sink refuses.
bool InflateAll(const uint8_t* data, size_t size,
                const std::function<bool(const uint8_t*, size_t)>& sink);

}  // namespace velmora
