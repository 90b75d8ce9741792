// The symbol decoder that the repairs reason with, held against zlib; and one changed literal
// found from the CRC-32 alone in deflated XML parts far larger than the sweep's limit, where
// the change leaves the XML well-formed and the size right.
#include "engine/extract/in_step_repair.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/extract/deflate_trace.h"
#include "engine/extract/xml_salvage.h"
#include "extraction_fixtures.h"

namespace velmora {
namespace {

using extraction_test::NoiseBytes;
using extraction_test::RawDeflate;
using extraction_test::VariedSheetXml;

uint32_t Crc(const std::string& data) {
  return static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// What the trace's symbols make, or "<error>".
std::string Traced(const std::string& stream) {
  DeflateTrace trace(reinterpret_cast<const uint8_t*>(stream.data()), stream.size());
  std::string out;
  TraceSymbol s;
  for (;;) {
    const TraceStatus status = trace.Next(&s);
    if (status == TraceStatus::kEnd) return out;
    if (status == TraceStatus::kError) return "<error>";
    if (!s.copy) {
      out += static_cast<char>(s.literal);
      continue;
    }
    for (int i = 0; i < s.length; ++i) out += out[out.size() - s.distance];
  }
}

std::string Inflated(const std::string& stream) {
  std::string out;
  const bool ended = InflateAll(reinterpret_cast<const uint8_t*>(stream.data()), stream.size(),
                                [&](const uint8_t* data, size_t n) {
                                  out.append(reinterpret_cast<const char*>(data), n);
                                  return true;
                                });
  return ended ? out : "<broken>";
}

std::string Deflated(const std::string& data, int level, int strategy) {
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy);
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

TEST(DeflateTrace, DecodesWhatZlibWrote) {
  const std::string xml = VariedSheetXml(3000, 5);
  const std::string noise = NoiseBytes(70000, 3);
  struct Case {
    const char* what;
    std::string plain;
    int level;
    int strategy;
  };
  const Case cases[] = {
      {"dynamic blocks", xml, 6, Z_DEFAULT_STRATEGY},
      {"best compression", xml, 9, Z_DEFAULT_STRATEGY},
      {"fixed codes", xml, 6, Z_FIXED},
      {"stored blocks", xml, 0, Z_DEFAULT_STRATEGY},
      {"runs only", xml, 6, Z_RLE},
      {"literals only", xml, 6, Z_HUFFMAN_ONLY},
      {"noise", noise, 6, Z_DEFAULT_STRATEGY},
      {"empty", "", 6, Z_DEFAULT_STRATEGY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string stream = Deflated(c.plain, c.level, c.strategy);
    EXPECT_TRUE(Traced(stream) == c.plain);
  }
  // Cut short, or with a broken header: an error, never output past the damage.
  const std::string stream = Deflated(xml, 6, Z_DEFAULT_STRATEGY);
  EXPECT_EQ(Traced(stream.substr(0, stream.size() / 2)), "<error>");
  EXPECT_EQ(Traced(std::string(1, '\x07') + stream.substr(1)), "<error>");  // block type 3
}

// A bit flip near `from` (or after it) whose damage stays invisible: the stream decodes to the
// recorded size as XML that stays sound, only the CRC-32 differs. -1 when none is found soon.
long FindInvisibleFlip(const std::string& stream, const std::string& plain, size_t from,
                       uint8_t* mask) {
  for (size_t at = from; at < stream.size() && at < from + 400; ++at) {
    for (int bit = 0; bit < 8; ++bit) {
      std::string damaged = stream;
      damaged[at] = static_cast<char>(damaged[at] ^ (1 << bit));
      const std::string out = Inflated(damaged);
      if (out.size() != plain.size() || out == plain) continue;
      XmlTracker xml;
      xml.Feed(reinterpret_cast<const uint8_t*>(out.data()), out.size());
      if (!xml.IsWholeDocument()) continue;
      *mask = static_cast<uint8_t>(1 << bit);
      return static_cast<long>(at);
    }
  }
  return -1;
}

// The deflated `stream` with `mask` XORed into byte `at`.
std::string Damaged(const std::string& stream, size_t at, uint8_t mask) {
  std::string damaged = stream;
  damaged[at] = static_cast<char>(damaged[at] ^ mask);
  return damaged;
}

// `damaged` as an XML part that records the size and CRC-32 of `xml`.
DeflatedPart XmlPart(const std::string& damaged, const std::string& xml) {
  DeflatedPart part;
  part.data = reinterpret_cast<const uint8_t*>(damaged.data());
  part.size = damaged.size();
  part.expected_size = static_cast<uint32_t>(xml.size());
  part.expected_crc = Crc(xml);
  part.xml = true;
  return part;
}

// The widest range of positions a search may cover, with `at` inside it, 1000 positions in.
ByteRange Around(size_t at) {
  const uint64_t first = at > 1000 ? at - 1000 : 0;
  return {first, first + kMaxRepairPositions};
}

// `mask` XORed into byte `at` of the deflated `xml`, where the damage shows nowhere: the
// in-step search over positions around it finds that very byte and gives it back its value.
// The general entry point, which cannot know where it lies, does not search a part this large
// (a search over all of it would be a false match with odds of several in a thousand).
void ExpectUndone(const std::string& stream, const std::string& xml, size_t at, uint8_t mask) {
  const std::string damaged = Damaged(stream, at, mask);
  const DeflatedPart part = XmlPart(damaged, xml);
  RepairBudget budget;
  const ByteCorrection fix =
      FindInStepCorrection(part, Crc(Inflated(damaged)), Around(at), RepairControl(), budget);
  ASSERT_TRUE(fix.found);
  EXPECT_EQ(fix.offset, uint64_t{at});
  EXPECT_EQ(fix.new_value, static_cast<uint8_t>(stream[at]));
  EXPECT_EQ(fix.candidates, kMaxRepairPositions * 255);
  const ByteCorrection general = FindDeflateCorrection(part, RepairControl());
  EXPECT_FALSE(general.found);
  EXPECT_LE(general.candidates, kMaxRepairCandidates);
}

// Parts of about 60 KB and 230 KB compressed, each with invisible damage at several places:
// every one is undone exactly by the in-step search over the positions around it.
TEST(InStepRepair, AnInvisibleChangeInALargePartIsUndone) {
  for (size_t rows : {2000u, 8000u}) {
    const std::string xml = VariedSheetXml(rows, static_cast<uint32_t>(rows));
    const std::string stream = RawDeflate(xml);
    ASSERT_GT(stream.size(), kSweepLimit);
    for (double where : {0.05, 0.5, 0.93}) {
      SCOPED_TRACE(std::to_string(rows) + " rows, at " + std::to_string(where));
      uint8_t mask = 0;
      const long at =
          FindInvisibleFlip(stream, xml, static_cast<size_t>(where * stream.size()), &mask);
      ASSERT_GE(at, 0);
      ExpectUndone(stream, xml, static_cast<size_t>(at), mask);
    }
  }
}

// Where each symbol's codes lie in the stream, where its output starts and what a copy reads:
// two streams whose lists are equal but for the distances decode in step.
struct CodeAt {
  uint64_t bit;
  uint64_t end_bit;
  uint64_t distance_bit;
  bool copy;
  uint16_t length;
  uint64_t q;
  uint16_t distance;
  bool operator==(const CodeAt& o) const {
    return bit == o.bit && end_bit == o.end_bit && distance_bit == o.distance_bit &&
           copy == o.copy && length == o.length && q == o.q;
  }
};

std::vector<CodeAt> CodesOf(const std::string& stream) {
  DeflateTrace trace(reinterpret_cast<const uint8_t*>(stream.data()), stream.size());
  std::vector<CodeAt> codes;
  TraceSymbol s;
  uint64_t q = 0;
  while (trace.Next(&s) == TraceStatus::kSymbol) {
    const uint16_t length = s.copy ? s.length : uint16_t{1};
    codes.push_back({s.bit, s.end_bit, s.distance_bit, s.copy, length, q, s.distance});
    q += length;
  }
  return codes;
}

// How many symbols' codes the set bits of `mask` at byte `at` fall under; `last` gets the
// index of the last of them.
int SymbolsUnder(const std::vector<CodeAt>& codes, size_t at, uint8_t mask, size_t* last) {
  int count = 0;
  *last = SIZE_MAX;
  for (int j = 0; j < 8; ++j) {
    if ((mask >> j & 1) == 0) continue;
    const uint64_t bit = uint64_t{at} * 8 + static_cast<uint64_t>(j);
    auto it = std::upper_bound(codes.begin(), codes.end(), bit,
                               [](uint64_t b, const CodeAt& c) { return b < c.bit; });
    if (it == codes.begin()) return 0;
    const auto index = static_cast<size_t>(it - codes.begin() - 1);
    if (bit >= codes[index].end_bit) return 0;  // a block's end or header
    if (index != *last) ++count;
    *last = index;
  }
  return count;
}

// A whole byte replaced (a seeded value XORed in) at or after `from`, whose bits fall under
// the codes of two or more symbols while every symbol keeps its place: the stream decodes in
// step to the recorded size as XML that stays sound, only the CRC-32 differs. -1 when none is
// found soon. With `through_copy`, only a change of a literal and of the distance of the copy
// just after it that reads the literal, before or after the change.
long FindTwoCodeChange(const std::string& stream, const std::string& plain, size_t from,
                       uint32_t seed, uint8_t* mask, bool through_copy = false) {
  const std::vector<CodeAt> codes = CodesOf(stream);
  for (size_t at = from; at < stream.size() && at < from + (through_copy ? 50000 : 2000); ++at) {
    for (int attempt = 0; attempt < 8; ++attempt) {
      seed = seed * 1103515245u + 12345u;
      const auto value = static_cast<uint8_t>(1 + (seed >> 16) % 255);
      size_t last = 0;
      if (SymbolsUnder(codes, at, value, &last) < 2) continue;
      size_t first = 0;
      SymbolsUnder(codes, at, static_cast<uint8_t>(value & -value), &first);
      if (through_copy && (!codes[last].copy || first + 1 != last || codes[first].copy)) continue;
      std::string damaged = stream;
      damaged[at] = static_cast<char>(damaged[at] ^ value);
      const std::string out = Inflated(damaged);
      if (out.size() != plain.size() || out == plain) continue;
      XmlTracker xml;
      xml.Feed(reinterpret_cast<const uint8_t*>(out.data()), out.size());
      const std::vector<CodeAt> now = CodesOf(damaged);
      if (!xml.IsWholeDocument() || now != codes) continue;
      if (through_copy &&
          (now[last].distance == codes[last].distance ||
           std::min(now[last].distance, codes[last].distance) > codes[last].length)) {
        continue;
      }
      *mask = value;
      return static_cast<long>(at);
    }
  }
  return -1;
}

// Whole bytes replaced across the codes of two symbols, at several places of parts of about
// 60 KB and 230 KB compressed: each is undone exactly, and nothing else is ever written.
TEST(InStepRepair, AByteAcrossTwoSymbolsIsUndone) {
  struct Case {
    size_t rows;
    double where;
    uint32_t seed;
  };
  const Case cases[] = {
      {2000, 0.05, 1}, {2000, 0.3, 2}, {2000, 0.6, 3}, {2000, 0.9, 4},
      {8000, 0.05, 5}, {8000, 0.4, 6}, {8000, 0.7, 7}, {8000, 0.95, 8},
  };
  std::string xml;
  std::string stream;
  size_t rows = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + " rows, at " + std::to_string(c.where));
    if (c.rows != rows) {
      rows = c.rows;
      xml = VariedSheetXml(rows, static_cast<uint32_t>(rows));
      stream = RawDeflate(xml);
    }
    uint8_t mask = 0;
    const long at =
        FindTwoCodeChange(stream, xml, static_cast<size_t>(c.where * stream.size()), c.seed, &mask);
    ASSERT_GE(at, 0);
    ExpectUndone(stream, xml, static_cast<size_t>(at), mask);
  }
}

// A literal and the distance of the copy just after it changed by one byte, where the copy
// reads the literal: the literal's change reaches the output through the copy as it reads
// after the correction, not as it read before.
TEST(InStepRepair, ALiteralReadByAChangedCopyIsCountedThroughIt) {
  // Cells of short patterns repeated: the last literal of the first, then a copy that reads it.
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-content "
      "xmlns:office=\"urn:o\" xmlns:table=\"urn:t\" xmlns:text=\"urn:x\"><office:body>";
  uint32_t state = 5;
  for (int cell = 0; cell < 12000; ++cell) {
    std::string pattern;
    state = state * 1103515245u + 12345u;
    const uint32_t period = 1 + (state >> 24) % 4;
    for (uint32_t i = 0; i < period; ++i) {
      state = state * 1103515245u + 12345u;
      pattern += static_cast<char>('a' + (state >> 16) % 26);
    }
    std::string text;
    while (text.size() < 16) text += pattern;
    text.resize(16);
    xml += "<table:table-cell><text:p>" + std::to_string(cell) + " " + text +
           "</text:p></table:table-cell>";
  }
  xml += "</office:body></office:document-content>";
  const std::string stream = RawDeflate(xml);
  for (const double where : {0.1, 0.35, 0.6}) {
    SCOPED_TRACE("at " + std::to_string(where));
    uint8_t mask = 0;
    const long at = FindTwoCodeChange(stream, xml, static_cast<size_t>(where * stream.size()),
                                      static_cast<uint32_t>(where * 100), &mask, true);
    ASSERT_GE(at, 0);
    ExpectUndone(stream, xml, static_cast<size_t>(at), mask);
  }
}

// Without budget, when stopped, and where the CRC-32 recorded is not the data's at all: nothing.
TEST(InStepRepair, NothingIsFoundWithoutProof) {
  const std::string xml = VariedSheetXml(2000, 9);
  const std::string stream = RawDeflate(xml);
  uint8_t mask = 0;
  const long at = FindInvisibleFlip(stream, xml, stream.size() / 2, &mask);
  ASSERT_GE(at, 0);
  const std::string damaged = Damaged(stream, static_cast<size_t>(at), mask);
  DeflatedPart part = XmlPart(damaged, xml);
  const uint32_t actual = Crc(Inflated(damaged));

  const ByteRange around = Around(static_cast<size_t>(at));
  RepairBudget none;
  none.work = 0;
  EXPECT_FALSE(FindInStepCorrection(part, actual, around, {}, none).found);
  JobRunning stopped{0};
  RepairControl stop;
  stop.running = &stopped;
  RepairBudget budget;
  EXPECT_FALSE(FindInStepCorrection(part, actual, around, stop, budget).found);
  // Not among the positions searched (they start just after it), or a range wider than the
  // bound.
  const auto next = static_cast<uint64_t>(at) + 1;
  EXPECT_FALSE(
      FindInStepCorrection(part, actual, {next, next + kMaxRepairPositions}, {}, budget).found);
  EXPECT_FALSE(FindInStepCorrection(part, actual, {0, part.size}, {}, budget).found);
  // Two literals changed: no one byte explains the difference.
  const long second = FindInvisibleFlip(damaged, xml, stream.size() / 5, &mask);
  ASSERT_GE(second, 0);
  std::string twice = damaged;
  twice[second] = static_cast<char>(twice[second] ^ mask);
  part.data = reinterpret_cast<const uint8_t*>(twice.data());
  EXPECT_FALSE(FindInStepCorrection(part, Crc(Inflated(twice)), around, {}, budget).found);
  // Progress moves over both passes, within their total.
  part.data = reinterpret_cast<const uint8_t*>(damaged.data());
  uint64_t last_done = 0;
  uint64_t last_total = 0;
  RepairControl watched;
  watched.progress = [&](uint64_t done, uint64_t total) {
    EXPECT_LE(done, total);
    last_done = done;
    last_total = total;
  };
  RepairBudget fresh;
  EXPECT_TRUE(FindInStepCorrection(part, actual, around, watched, fresh).found);
  EXPECT_EQ(last_total, 2 * part.size);
  EXPECT_GT(last_done, part.size);
}

}  // namespace
}  // namespace velmora
