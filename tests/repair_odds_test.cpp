// A CRC-32 match proves a one-byte repair only when chance cannot explain it: parts of 1 KB to
// 8 MB with damage that no one byte explains are never called repaired, and no search counts
// more candidates than the bound allows. A match that would change a byte where the damage does
// not show, or give XML that is not a whole document, is not taken.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/extract/byte_repair.h"
#include "engine/extract/entry_extractor.h"
#include "extraction_fixtures.h"

namespace velmora {
namespace {

using extraction_test::NoiseBytes;
using extraction_test::RawDeflate;
using extraction_test::ReadBytes;
using extraction_test::ScratchFolder;
using extraction_test::TempFolderRedirect;
using extraction_test::VariedSheetXml;
using extraction_test::WriteBytes;

uint32_t Crc(const std::string& data) {
  return static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// A sheet's XML of about `size` bytes, a whole document.
std::string SheetOfSize(size_t size) {
  return VariedSheetXml(size / 420 + 1, static_cast<uint32_t>(size));
}

enum class Damage { kZeroedTail, kRandomStretch };

// `data` with its bytes from 10 % on zeroed (a picture whose last 945 KB of 1 MB were zeros),
// or with a stretch of random bytes at 40 % (4 KiB, or a quarter of a small part).
std::string Damaged(const std::string& data, Damage damage) {
  std::string out = data;
  if (damage == Damage::kZeroedTail) {
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(out.size() / 10), out.end(), '\0');
    return out;
  }
  const size_t at = out.size() * 2 / 5;
  const size_t n = std::min<size_t>(4096, out.size() / 4);
  out.replace(at, n, NoiseBytes(n, static_cast<uint32_t>(data.size())));
  return out;
}

// Extracts `stored` as a stored entry named `name` whose recorded size and CRC-32 are those of
// `plain`.
EntryOutcome ExtractStored(const std::wstring& name, const std::string& stored,
                           uint32_t recorded_crc) {
  ScratchFolder scratch;
  const std::wstring temp = scratch.Path(L"temp");
  platform::MakeDirectory(temp);
  TempFolderRedirect redirect(temp);
  const std::string lead = "PK\x03\x04 header and name bytes";
  const std::wstring file = scratch.Path(L"damaged.ods");
  EXPECT_TRUE(WriteBytes(file, lead + stored));
  RecoveredEntry entry;
  entry.name = name;
  entry.method = 0;
  entry.compressed_size = static_cast<uint32_t>(stored.size());
  entry.uncompressed_size = static_cast<uint32_t>(stored.size());
  entry.data_offset = lead.size();
  entry.crc32 = recorded_crc;
  return ExtractEntry(file, scratch.Path(L"out.bin"), entry);
}

// Every kind of part at every size, with either damage: no repair, and what the searches
// counted stays under the bound. The stored parts go through the extractor, which chooses the
// positions searched from where the damage shows.
TEST(RepairOdds, DamageNoOneByteExplainsIsNeverRepaired) {
  const size_t sizes[] = {1024, 64 * 1024, 1024 * 1024, 8 * 1024 * 1024};
  for (const size_t size : sizes) {
    const std::string xml = SheetOfSize(size);
    const std::string picture = NoiseBytes(size, static_cast<uint32_t>(size) + 1);
    for (const Damage damage : {Damage::kZeroedTail, Damage::kRandomStretch}) {
      const std::string what = std::to_string(size) + " bytes, " +
                               (damage == Damage::kZeroedTail ? "zeroed tail" : "random stretch");
      SCOPED_TRACE(what);
      struct Deflated {
        const char* kind;
        const std::string& plain;
        bool xml;
      };
      for (const Deflated& d :
           {Deflated{"deflated xml", xml, true}, Deflated{"deflated picture", picture, false}}) {
        SCOPED_TRACE(d.kind);
        const std::string stream = Damaged(RawDeflate(d.plain), damage);
        DeflatedPart part;
        part.data = reinterpret_cast<const uint8_t*>(stream.data());
        part.size = stream.size();
        part.expected_size = static_cast<uint32_t>(d.plain.size());
        part.expected_crc = Crc(d.plain);
        part.xml = d.xml;
        const ByteCorrection fix = FindDeflateCorrection(part, {});
        EXPECT_FALSE(fix.found);
        EXPECT_LE(fix.candidates, kMaxRepairCandidates);
      }
      for (const auto& [name, plain] :
           {std::pair<std::wstring, const std::string&>{L"content.xml", xml},
            {L"Pictures/p.jpg", picture}}) {
        SCOPED_TRACE(name == L"content.xml" ? "stored xml" : "stored picture");
        const std::string damaged = Damaged(plain, damage);
        const EntryOutcome outcome = ExtractStored(name, damaged, Crc(plain));
        EXPECT_FALSE(outcome.repaired);
        EXPECT_FALSE(outcome.crc_matched);
        // A search over the whole part is not made at all once it passes the bound.
        const ByteCorrection whole =
            FindSingleByteError(plain.size(), Crc(damaged), Crc(plain), {0, plain.size()}, {});
        EXPECT_FALSE(whole.found);
        EXPECT_LE(whole.candidates, kMaxRepairCandidates);
      }
    }
  }
}

// Damaged parts whose recorded CRC-32 is, by chance, that of the damaged bytes with one other
// byte changed, far from where the damage shows: the chance match a search over the whole part
// took for proof (a 7 MB part changed where it was not damaged; a 1 MB JPEG with 945 KB of
// zeros "repaired" by one byte). Nothing is repaired: the XML part keeps its sound beginning,
// the picture, failing its CRC-32, gives no file.
TEST(RepairOdds, AChanceMatchAwayFromTheDamageIsNotTaken) {
  struct Case {
    const char* what;
    std::wstring name;
    std::string plain;
    bool xml;
  };
  const Case cases[] = {
      {"stored content.xml", L"content.xml", SheetOfSize(2 << 20), true},
      {"stored picture", L"Pictures/p.jpg", NoiseBytes(1 << 20, 5), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string damaged = Damaged(c.plain, Damage::kZeroedTail);
    std::string chance = damaged;
    const size_t elsewhere = c.plain.size() / 20;
    chance[elsewhere] = static_cast<char>(chance[elsewhere] ^ 0x21);
    const EntryOutcome outcome = ExtractStored(c.name, damaged, Crc(chance));
    EXPECT_FALSE(outcome.repaired);
    EXPECT_FALSE(outcome.crc_matched);
    EXPECT_EQ(outcome.salvaged, c.xml);
    EXPECT_EQ(outcome.written, c.xml);
  }
}

// A byte whose change gives the recorded size and CRC-32 but XML that is not a whole document
// (the part recorded was cut, or its damage lies elsewhere): no repair, stored or deflated.
TEST(RepairOdds, AMatchThatLeavesTheXmlBrokenIsNotTaken) {
  const std::string xml = SheetOfSize(20000);
  // The recorded part ends inside its sheet: its CRC-32 matches, its markup is not whole.
  const std::string cut = xml.substr(0, xml.rfind("<table:table-row>"));
  const std::string intact = RawDeflate(cut);
  DeflatedPart part;
  part.expected_size = static_cast<uint32_t>(cut.size());
  part.expected_crc = Crc(cut);
  // The first change from the middle on that a search over the same bytes taken as data (the
  // CRC-32 alone decides) finds and undoes: the damage shows near it.
  std::string stream;
  for (size_t at = intact.size() / 2; stream.empty() && at < intact.size() / 2 + 40; ++at) {
    std::string changed = intact;
    changed[at] = static_cast<char>(changed[at] ^ 0x04);
    part.data = reinterpret_cast<const uint8_t*>(changed.data());
    part.size = changed.size();
    part.xml = false;
    const ByteCorrection fix = FindDeflateCorrection(part, {});
    if (fix.found && fix.offset == at) stream = changed;
  }
  ASSERT_FALSE(stream.empty());
  part.data = reinterpret_cast<const uint8_t*>(stream.data());
  part.xml = true;
  EXPECT_FALSE(FindDeflateCorrection(part, {}).found);

  // Stored: a NUL where the markup breaks, and the recorded CRC-32 that of the bytes with one
  // byte changed just before it, the NUL left. The change explains the CRC-32, not the markup.
  std::string damaged = xml;
  const size_t nul = xml.size() / 2;
  damaged[nul] = '\0';
  std::string recorded = damaged;
  recorded[nul - 10] = static_cast<char>(recorded[nul - 10] ^ 0x01);
  const EntryOutcome outcome = ExtractStored(L"content.xml", damaged, Crc(recorded));
  EXPECT_FALSE(outcome.repaired);
  EXPECT_TRUE(outcome.salvaged);
}

}  // namespace
}  // namespace velmora
