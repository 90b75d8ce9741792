// The output after a hole's restart, byte by byte: every byte called decoded or aligned is the
// original's byte at that place, every unknown byte is a copy of the original's byte at the
// place its source names (so that unknown bytes sharing a source are one value), and every row
// called whole is the original's row.
#include "engine/extract/hole/after_hole.h"

#include <gtest/gtest.h>

#include <string>

#include "extraction_fixtures.h"

namespace velmora {
namespace {

using extraction_test::RawDeflate;
using extraction_test::VariedSheetXml;

struct Damaged {
  std::string xml;
  std::string data;
  hole::Hole hole;
  hole::Restart restart;
  std::string before;
  hole::IndexedAfter after;
};

void Damage(size_t rows, double where, size_t length, Damaged* d) {
  d->xml = VariedSheetXml(rows, 4);
  d->data = RawDeflate(d->xml);
  const size_t at = static_cast<size_t>(where * static_cast<double>(d->data.size()));
  ASSERT_LT(at + length, d->data.size());
  for (size_t i = at; i < at + length; ++i) d->data[i] = '\0';
  const auto* bytes = reinterpret_cast<const uint8_t*>(d->data.data());
  ASSERT_TRUE(hole::FindHole(bytes, d->data.size(), &d->hole));
  d->restart = hole::FindRestart(bytes, d->data.size(), d->xml.size(), d->hole);
  ASSERT_TRUE(d->restart.found);
  ASSERT_TRUE(hole::DecodeBefore(bytes, d->data.size(), d->hole, d->xml.size(), &d->before));
  ASSERT_EQ(d->before.size(), d->restart.output_before);
  d->after = hole::DecodeIndexed(bytes, d->data.size(), d->hole, d->restart, d->xml.size());
  ASSERT_TRUE(d->after.ended);
  ASSERT_LE(d->before.size() + d->after.bytes.size(), d->xml.size());
}

// Bytes of `after` against the original: wrong known bytes, and unknown bytes whose source is
// not the same byte.
struct Check {
  size_t decoded = 0;
  size_t aligned = 0;
  size_t unknown = 0;
  size_t wrong = 0;
  size_t bad_source = 0;
};

Check Compare(const Damaged& d) {
  Check c;
  const size_t offset = d.xml.size() - d.after.bytes.size();
  for (size_t p = 0; p < d.after.bytes.size(); ++p) {
    const char original = d.xml[offset + p];
    switch (d.after.state[p]) {
      case hole::ByteState::kDecoded:
        ++c.decoded;
        if (d.after.bytes[p] != original) ++c.wrong;
        break;
      case hole::ByteState::kAligned:
        ++c.aligned;
        if (d.after.bytes[p] != original) ++c.wrong;
        break;
      case hole::ByteState::kUnknown: {
        ++c.unknown;
        const int64_t at = static_cast<int64_t>(offset) + d.after.source[p];
        if (d.after.source[p] >= 0 || at < 0 || d.xml[static_cast<size_t>(at)] != original) {
          ++c.bad_source;
        }
        break;
      }
    }
  }
  return c;
}

TEST(HoleAfter, EveryByteIsTheOriginalsOrNamesItsSource) {
  struct Case {
    size_t rows;
    double where;
    size_t length;
    bool fills;  // the hole's output is shorter than the window: copies reach past it
  };
  const Case cases[] = {
      {600, 0.2, 512, true},    {600, 0.5, 512, true},    {600, 0.35, 4096, false},
      {600, 0.65, 4096, false}, {8000, 0.3, 4096, false}, {8000, 0.5, 65536, false},
      {3000, 0.4, 256, false},  {3000, 0.7, 1024, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.rows) + " rows, " + std::to_string(k.length) + " at " +
                 std::to_string(k.where));
    Damaged d;
    Damage(k.rows, k.where, k.length, &d);
    if (HasFatalFailure()) return;
    const hole::Alignment alignment = hole::AlignAcrossHole(d.before, d.xml.size(), &d.after);
    EXPECT_TRUE(alignment.aligned);
    EXPECT_EQ(d.before.size() + alignment.hole_output + d.after.bytes.size(), d.xml.size());
    if (k.fills) {
      EXPECT_GT(alignment.filled, 0u);
    }
    const Check c = Compare(d);
    EXPECT_EQ(c.aligned, alignment.filled);
    EXPECT_GT(c.decoded, 0u);
    EXPECT_EQ(c.wrong, 0u);
    EXPECT_EQ(c.bad_source, 0u);

    const size_t offset = d.xml.size() - d.after.bytes.size();
    for (const hole::WholeRow& row : hole::FindWholeRows(d.after)) {
      const std::string got = d.after.bytes.substr(row.begin, row.end - row.begin);
      ASSERT_EQ(got, d.xml.substr(offset + row.begin, got.size()));
      ASSERT_EQ(got.rfind("<table:table-row>", 0), 0u);
    }
  }
}

TEST(HoleAfter, AWrongRecordedSizeFillsNothing) {
  Damaged d;
  Damage(600, 0.5, 512, &d);
  if (HasFatalFailure()) return;
  for (int64_t off : {-7, -1, 1, 3, 40}) {
    SCOPED_TRACE(off);
    hole::IndexedAfter after = d.after;
    const hole::Alignment alignment =
        hole::AlignAcrossHole(d.before, static_cast<uint64_t>(int64_t(d.xml.size()) + off), &after);
    EXPECT_FALSE(alignment.aligned);
    EXPECT_EQ(alignment.filled, 0u);
    for (hole::ByteState s : after.state) ASSERT_NE(s, hole::ByteState::kAligned);
  }
  // Smaller than what was decoded: no length at all.
  hole::IndexedAfter after = d.after;
  EXPECT_FALSE(hole::AlignAcrossHole(d.before, d.before.size(), &after).aligned);
}

// Rows are whole only from a known start tag to the known end tag that closes them: a row with
// one unknown byte, a cut row, another element whose name begins alike, and a row holding a
// row are not.
TEST(HoleAfter, WholeRowsAreKnownFromStartToEnd) {
  const std::string text =
      "ll></table:table-row>"                                          // cut: no start
      "<table:table-row><table:table-cell/></table:table-row>"         // whole
      "<table:table-rows><table:table-row a=\"1\"></table:table-row>"  // whole, after -rows
      "<table:table-row><text:p>X</text:p></table:table-row>"          // X unknown
      "<table:table-row><table:table-row></table:table-row>"           // a row in a row
      "<table:table-row><table:table-cell/>";                          // cut: no end
  hole::IndexedAfter after;
  after.bytes = text;
  after.state.assign(text.size(), hole::ByteState::kDecoded);
  after.source.assign(text.size(), 0);
  const size_t x = text.find('X');
  after.bytes[x] = '\0';
  after.state[x] = hole::ByteState::kUnknown;
  after.source[x] = -5;
  // An aligned byte is as known as a decoded one.
  after.state[text.find("cell/")] = hole::ByteState::kAligned;

  std::vector<std::string> rows;
  for (const hole::WholeRow& row : hole::FindWholeRows(after)) {
    rows.push_back(text.substr(row.begin, row.end - row.begin));
  }
  const std::vector<std::string> want = {
      "<table:table-row><table:table-cell/></table:table-row>",
      "<table:table-row a=\"1\"></table:table-row>",
      "<table:table-row></table:table-row>",  // the inner row of the two, whole in itself
  };
  EXPECT_EQ(rows, want);
}

// Streams broken in every other way after the hole, and sizes that lie: whatever the decodes
// find, they stay within the sizes they are given and call no byte known that they did not
// decode.
TEST(HoleAfter, BrokenStreamsAndLyingSizesStayBounded) {
  const std::string xml = VariedSheetXml(600, 9);
  const std::string clean = RawDeflate(xml);
  uint32_t seed = 77;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    std::string data = clean;
    const size_t at = next() % (data.size() - 200);
    const size_t length = 32 + next() % 600;
    for (size_t i = at; i < std::min(data.size(), at + length); ++i) data[i] = '\0';
    // A few changed bytes after the hole, most rounds.
    for (int k = round % 4; k > 0; --k) {
      const size_t p = at + length + next() % 4000;
      if (p < data.size()) data[p] = static_cast<char>(next());
    }
    const uint64_t sizes[] = {0, 10, xml.size() / 2, xml.size(), uint64_t{1} << 40};
    const uint64_t expected = sizes[next() % 5];
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
    hole::Hole hole;
    if (!hole::FindHole(bytes, data.size(), &hole)) continue;
    const hole::Restart restart = hole::FindRestart(bytes, data.size(), expected, hole);
    std::string before;
    const uint64_t limit = std::min<uint64_t>(expected, 1 << 22);
    if (hole::DecodeBefore(bytes, data.size(), hole, limit, &before)) {
      ASSERT_LE(before.size(), limit);
    }
    hole::IndexedAfter after = hole::DecodeIndexed(bytes, data.size(), hole, restart, limit);
    ASSERT_LE(after.bytes.size(), limit);
    ASSERT_EQ(after.state.size(), after.bytes.size());
    ASSERT_EQ(after.source.size(), after.bytes.size());
    if (!restart.found) {
      ASSERT_TRUE(after.bytes.empty());
    }
    hole::AlignAcrossHole(before, expected, &after);
    for (const hole::WholeRow& row : hole::FindWholeRows(after)) {
      ASSERT_LT(row.begin, row.end);
      ASSERT_LE(row.end, after.bytes.size());
    }
  }
}

}  // namespace
}  // namespace velmora
