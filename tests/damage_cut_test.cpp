// A damaged content.xml is cut where its damage begins, not where its text broke: over the
// kinds of damage disks and transfers make, every cell the part keeps is the original's cell at
// the same row and column, and the verdict counts only the rows kept whole.
#include <gtest/gtest.h>
#include <zlib.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "engine/extract/damage_start.h"
#include "engine/extract/entry_extractor.h"
#include "engine/verdict/sheet_counter.h"
#include "extraction_fixtures.h"
#include "support/scratch.h"

namespace velmora {
namespace {

using extraction_test::NoiseBytes;
using extraction_test::RawDeflate;
using extraction_test::ReadBytes;
using extraction_test::ScratchFolder;
using extraction_test::TempFolderRedirect;
using extraction_test::WriteBytes;

// Bytes in front of the part's data in the damaged file (a local header would be there); the
// data starts at this offset, so sectors of the file fall across it.
const std::string kLead(70, 'h');

// A ledger of `rows` rows that compresses as a real one does, over several deflate blocks.
std::string LedgerXml(int rows) {
  static const char* kCities[] = {"São Paulo", "Malmö", "Köln", "Zürich", "Lyon", "Porto"};
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-content "
      "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
      "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
      "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body>"
      "<office:spreadsheet><table:table table:name=\"Ledger\">";
  uint32_t seed = 7;
  for (int r = 1; r <= rows; ++r) {
    seed = seed * 1103515245u + 12345u;
    const uint32_t v = seed >> 16;
    const std::string amount = std::to_string(v % 5000) + "." + std::to_string(v % 100);
    xml +=
        "<table:table-row table:style-name=\"ro1\"><table:table-cell office:value-type=\"float\" "
        "office:value=\"" +
        std::to_string(r) + "\"><text:p>" + std::to_string(r) +
        "</text:p></table:table-cell><table:table-cell office:value-type=\"string\"><text:p>" +
        kCities[v % 6] +
        "</text:p></table:table-cell><table:table-cell office:value-type=\"float\" "
        "office:value=\"" +
        amount + "\"><text:p>" + amount + "</text:p></table:table-cell></table:table-row>";
  }
  return xml + "</table:table></office:spreadsheet></office:body></office:document-content>";
}

// content.xml's compressed data and its text, from a package another writer made.
bool OtherWriterPart(std::string* stream, std::string* text) {
  const std::string zip =
      ReadBytes(test::SourcePath("tests/interop/writers/fixtures/gnumeric.ods"));
  const size_t at = zip.find(std::string("PK\x03\x04", 4));
  for (size_t h = at; h != std::string::npos; h = zip.find(std::string("PK\x03\x04", 4), h + 4)) {
    const auto u16 = [&](size_t o) {
      return static_cast<uint32_t>(static_cast<uint8_t>(zip[o]) | static_cast<uint8_t>(zip[o + 1])
                                                                      << 8);
    };
    const uint32_t z = u16(h + 18) | u16(h + 20) << 16;
    const uint32_t n = u16(h + 26), m = u16(h + 28);
    if (zip.compare(h + 30, n, "content.xml") != 0 || n != 11) continue;
    *stream = zip.substr(h + 30 + n + m, z);
    *text = test::RawInflate(*stream, 1 << 24).data;
    return !text->empty();
  }
  return false;
}

// The cells of a sheet's XML, by (sheet, row, column), each as its whole element; and the rows
// whose end tag lies before `end`.
struct Cells {
  std::map<std::tuple<int, uint64_t, uint64_t>, std::string> cells;
  uint64_t whole_rows = 0;  // rows with a non-empty cell whose end tag lies before `end`
};

uint64_t RepeatIn(const std::string& tag, const char* attribute) {
  const size_t at = tag.find(attribute);
  if (at == std::string::npos) return 1;
  return std::stoull(tag.substr(at + std::string(attribute).size() + 2));
}

Cells ReadCells(const std::string& xml, size_t end) {
  Cells out;
  int sheet = -1;
  uint64_t row = 0, column = 0;
  bool row_has_cell = false;
  for (size_t at = xml.find('<'); at != std::string::npos && at < xml.size();
       at = xml.find('<', at + 1)) {
    const size_t close = xml.find('>', at);
    if (close == std::string::npos) break;
    const std::string tag = xml.substr(at, close + 1 - at);
    const bool empty = tag[tag.size() - 2] == '/';
    if (tag.rfind("<table:table ", 0) == 0 || tag == "<table:table>") {
      ++sheet;
      row = 0;
    } else if (tag.rfind("<table:table-row", 0) == 0 && tag.rfind("<table:table-rows", 0) != 0) {
      column = 0;
      row_has_cell = false;
      if (empty) row += RepeatIn(tag, "table:number-rows-repeated");
    } else if (tag == "</table:table-row>") {
      if (row_has_cell && at < end) ++out.whole_rows;
      ++row;
    } else if (tag.rfind("<table:table-cell", 0) == 0 ||
               tag.rfind("<table:covered-table-cell", 0) == 0) {
      const uint64_t repeat = RepeatIn(tag, "table:number-columns-repeated");
      if (!empty) {
        const bool covered = tag[7] == 'c';
        const std::string end_tag = covered ? "</table:covered-table-cell>" : "</table:table-cell>";
        const size_t cell_end = xml.find(end_tag, close);
        if (cell_end == std::string::npos) break;
        const std::string element = xml.substr(at, cell_end + end_tag.size() - at);
        if (element.find("<text:p") != std::string::npos ||
            element.find("office:value=") != std::string::npos) {
          out.cells[{sheet, row, column}] = element;
          row_has_cell = true;
        }
        at = cell_end;
      }
      column += repeat;
    }
  }
  return out;
}

struct Fixture {
  const char* name;
  std::string text;
  std::string stream;
};

struct Damage {
  const char* kind;
  // Damages `stream`, whose first byte lies at file offset `offset`, near `where` (a fraction
  // of its length); gives the damaged stream.
  std::string (*apply)(const std::string& stream, uint64_t offset, double where,
                       const std::string& donor);
};

// A stretch of `length` bytes aligned in the file, near `where`.
std::pair<size_t, size_t> Sector(const std::string& stream, uint64_t offset, double where,
                                 size_t length) {
  const uint64_t at = offset + static_cast<uint64_t>(static_cast<double>(stream.size()) * where);
  const uint64_t start = at - at % length;
  const size_t from = start > offset ? static_cast<size_t>(start - offset) : 0;
  return {from, std::min(stream.size(), static_cast<size_t>(start + length - offset))};
}

std::string Fill(const std::string& stream, uint64_t offset, double where, size_t length,
                 const std::string& with) {
  std::string d = stream;
  const auto [from, to] = Sector(stream, offset, where, length);
  for (size_t i = from; i < to; ++i) d[i] = with[(i - from) % with.size()];
  return d;
}

const Damage kDamages[] = {
    {"zeros, 4 KiB", [](const std::string& s, uint64_t o, double w,
                        const std::string&) { return Fill(s, o, w, 4096, std::string(1, '\0')); }},
    {"0xFF, 512 B", [](const std::string& s, uint64_t o, double w,
                       const std::string&) { return Fill(s, o, w, 512, std::string(1, '\xFF')); }},
    {"random bytes, 512 B",
     [](const std::string& s, uint64_t o, double w, const std::string&) {
       return Fill(s, o, w, 512, NoiseBytes(512, static_cast<uint32_t>(w * 1000)));
     }},
    {"another part's compressed bytes, 4 KiB",
     [](const std::string& s, uint64_t o, double w, const std::string& donor) {
       return Fill(s, o, w, 4096, donor.substr(donor.size() / 3));
     }},
    {"3 bytes inserted",
     [](const std::string& s, uint64_t, double w, const std::string&) {
       std::string d = s;
       d.insert(static_cast<size_t>(static_cast<double>(s.size()) * w), "\x5A\xC3\x11", 3);
       return d;
     }},
    {"3 bytes dropped",
     [](const std::string& s, uint64_t, double w, const std::string&) {
       std::string d = s;
       d.erase(static_cast<size_t>(static_cast<double>(s.size()) * w), 3);
       return d;
     }},
    {"one bit flipped",
     [](const std::string& s, uint64_t, double w, const std::string&) {
       std::string d = s;
       d[static_cast<size_t>(static_cast<double>(s.size()) * w)] ^= 0x10;
       return d;
     }},
};

class DamageCutTest : public ::testing::Test {
 protected:
  DamageCutTest() : temp_(scratch_.Path(L"temp")), redirect_(temp_) {
    platform::MakeDirectory(temp_);
  }
  ScratchFolder scratch_;
  std::wstring temp_;
  TempFolderRedirect redirect_;
};

TEST_F(DamageCutTest, KeptCellsAreTheOriginalsAndTheVerdictCountsWholeRows) {
  std::vector<Fixture> fixtures;
  const std::string ledger = LedgerXml(3000);
  fixtures.push_back({"ledger of 3,000 rows", ledger, RawDeflate(ledger)});
  Fixture other{"Gnumeric's content.xml", "", ""};
  ASSERT_TRUE(OtherWriterPart(&other.stream, &other.text));
  fixtures.push_back(other);

  for (size_t f = 0; f < fixtures.size(); ++f) {
    const Fixture& fixture = fixtures[f];
    const Cells original = ReadCells(fixture.text, fixture.text.size());
    ASSERT_GT(original.whole_rows, 100u) << fixture.name;
    const std::string& donor = fixtures[(f + 1) % fixtures.size()].stream;
    for (const Damage& damage : kDamages) {
      for (const double where : {0.3, 0.55, 0.8}) {
        // With its CRC-32 and sizes, and with its data descriptor lost (nothing to compare).
        for (const bool described : {true, false}) {
          SCOPED_TRACE(std::string(fixture.name) + ", " + damage.kind + " at " +
                       std::to_string(where) + (described ? "" : ", no descriptor"));
          const std::string damaged = damage.apply(fixture.stream, kLead.size(), where, donor);
          const std::wstring file = scratch_.Path(L"damaged.ods");
          ASSERT_TRUE(WriteBytes(file, kLead + damaged));
          RecoveredEntry entry;
          entry.name = L"content.xml";
          entry.method = 8;
          entry.data_offset = kLead.size();
          if (described) {
            entry.compressed_size = static_cast<uint32_t>(damaged.size());
            entry.uncompressed_size = static_cast<uint32_t>(fixture.text.size());
            entry.crc32 = crc32(0, reinterpret_cast<const Bytef*>(fixture.text.data()),
                                static_cast<uInt>(fixture.text.size()));
            entry.size_source = RecoveredEntry::SizeSource::kDescriptor;
          } else {
            entry.crc_known = false;
            entry.size_source = RecoveredEntry::SizeSource::kNone;
          }
          const std::wstring target = scratch_.Path(L"content.xml");
          // The one-byte searches are tested on their own; a small budget keeps this table
          // quick (a part they do not repair is cut like one without a CRC-32).
          RepairBudget budget;
          budget.work = 1;
          RepairControl control;
          control.budget = &budget;
          const EntryOutcome outcome = ExtractEntry(file, target, entry, UINT64_MAX, control);
          if (!outcome.written) continue;  // nothing kept: nothing invented
          const std::string kept = ReadBytes(target);
          platform::RemoveFile(target);
          if (outcome.repaired) {
            EXPECT_EQ(kept, fixture.text);
            continue;
          }
          if (!outcome.salvaged) {
            // Kept whole: only a flipped bit that left the decoder in step and the text
            // well-formed, which only a CRC-32 tells (and the verdict then says a value in it
            // may be wrong, or that it could not be checked).
            if (kept == fixture.text) continue;
            EXPECT_FALSE(outcome.crc_matched);
            EXPECT_EQ(std::string(damage.kind), "one bit flipped");
            continue;
          }
          const Cells got = ReadCells(kept, outcome.salvaged_bytes);
          for (const auto& [at, cell] : got.cells) {
            const auto it = original.cells.find(at);
            ASSERT_TRUE(it != original.cells.end() && it->second == cell)
                << "row " << std::get<1>(at) + 1 << " column " << std::get<2>(at) + 1 << " holds "
                << cell;
          }
          const XmlPartSummary summary = ReadXmlBytes(kept, outcome.salvaged_bytes);
          uint64_t rows = 0;
          for (const SheetCount& sheet : summary.sheets) rows += sheet.rows;
          EXPECT_EQ(rows, got.whole_rows);
        }
      }
    }
  }
}

TEST(DamageStartTest, RunsOfOneRepeatedByte) {
  struct Case {
    const char* what;
    std::string data;
    uint64_t run;
  } const cases[] = {
      {"none", "abcabcabc", kNoOffset},
      {"15 alike are not yet a run", std::string("ab").append(15, '\0').append("cd"), kNoOffset},
      {"16 alike are", std::string("ab").append(16, '\0').append("cd"), 2},
      {"the first of two", std::string("x").append(20, '\xFF').append("y").append(30, 'a'), 1},
      {"at the very end", std::string("xyz").append(16, 'q'), 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FindRepeatedRun(reinterpret_cast<const uint8_t*>(c.data.data()), c.data.size()),
              c.run);
  }
}

}  // namespace
}  // namespace velmora
