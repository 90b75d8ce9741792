#include "engine/extract/text_mode.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/extract/line_end_search.h"
#include "engine/job/recovery_observer.h"
#include "engine/job/repair_job.h"
#include "engine/job/working_folder.h"
#include "platform/platform.h"
#include "support/job_runner.h"
#include "support/raw_deflate.h"
#include "support/recording_window.h"
#include "support/scratch.h"
#include "support/zip_test_support.h"

namespace velmora::test {
namespace {

// The conversions a text-mode transfer makes.
enum class Conversion {
  kEveryLf,  // every LF becomes CR LF (an original CR LF becomes CR CR LF)
  kBareLf,   // an LF not already after a CR becomes CR LF (an original CR LF stays)
  kCrLf,     // every CR LF becomes LF
};

Bytes Convert(const Bytes& in, Conversion conversion) {
  Bytes out;
  out.reserve(in.size() + in.size() / 64);
  for (size_t i = 0; i < in.size(); ++i) {
    const uint8_t byte = in[i];
    const bool after_cr = i > 0 && in[i - 1] == '\r';
    if (conversion == Conversion::kCrLf) {
      if (byte == '\r' && i + 1 < in.size() && in[i + 1] == '\n') continue;
    } else if (byte == '\n' && (conversion == Conversion::kEveryLf || !after_cr)) {
      out.push_back('\r');
    }
    out.push_back(byte);
  }
  return out;
}

// Hands the test what the job did with its one file.
class LastRecovery : public RecoveryObserver {
 public:
  void OnFileRecovered(const FileRecovery& recovery) override { last = recovery; }
  FileRecovery last;
};

// What a repair of one file gave: the report and the bytes of every part written, by name.
struct Repair {
  FileRecovery recovery;
  std::map<std::wstring, Bytes> written;
  std::vector<std::wstring> log;
};

class TextModeTest : public ::testing::Test {
 protected:
  void SetUp() override { SetWorkingFolderOverride(scratch_.Path(L"ClcTemp")); }
  void TearDown() override { SetWorkingFolderOverride(L""); }

  Repair RunOn(const std::wstring& name, const Bytes& bytes) {
    const std::wstring path = scratch_.Path(name);
    EXPECT_TRUE(WriteBytes(path, bytes));
    RecordingWindow window;
    JobRunning running{0};
    LastRecovery observer;
    JobContext context{&running, &window};
    context.observer = &observer;
    window.AddFile(path);
    RunRepairJob(context);
    Repair repair;
    repair.recovery = observer.last;
    repair.log = window.LogTexts();
    for (size_t i = 0; i < repair.recovery.outcomes.size(); ++i) {
      const EntryOutcome& outcome = repair.recovery.outcomes[i];
      if (outcome.written)
        repair.written[repair.recovery.entries[i].name] = ReadBytes(outcome.output_path);
    }
    return repair;
  }

  ScratchFolder scratch_;
};

struct Fixture {
  const char* path;  // in the source tree
  const char* writer;
};

const Fixture kFixtures[] = {
    {"tests/interop/fixtures/formulas_sheets.ods", "LibreOffice"},
    {"tests/interop/fixtures/numbers_text.ods", "LibreOffice"},
    {"tests/interop/fixtures/pictures.ods", "LibreOffice, stored pictures"},
    {"tests/interop/fixtures/unicode_text.ods", "LibreOffice"},
    {"tests/interop/fixtures/python_zipfile.ods", "Python zipfile"},
    {"tests/interop/writers/fixtures/sheetjs.ods", "SheetJS"},
    {"tests/interop/writers/fixtures/sheetjs_deflate.ods", "SheetJS, deflated"},
    {"tests/interop/writers/fixtures/gnumeric.ods", "Gnumeric"},
    {"tests/interop/writers/fixtures/odfpy.ods", "odfpy"},
    {"tests/interop/writers/fixtures/bsdtar_stored.ods", "bsdtar, stored only"},
    {"tests/interop/writers/fixtures/python_zip64.ods", "Python zipfile, zip64"},
    {"tests/interop/writers/fixtures/python_stream64.ods", "Python zipfile, zip64 streamed"},
    {"tests/interop/writers/fixtures/infozip_template.ods", "Info-ZIP"},
    {"tests/interop/writers/fixtures/pictures_first.ods", "pictures first"},
};

Bytes FixtureBytes(const Fixture& fixture) {
  return ReadBytes(SourcePath(fixture.path));
}

// Every intact fixture of both interop sets comes back complete, nothing undone: a package
// whose headers chain is never rewritten, whatever its line feeds look like.
TEST_F(TextModeTest, IntactFixturesAreLeftAlone) {
  for (const Fixture& fixture : kFixtures) {
    SCOPED_TRACE(fixture.path);
    const Bytes original = FixtureBytes(fixture);
    ASSERT_FALSE(original.empty());
    const Repair repair = RunOn(L"intact.ods", original);
    EXPECT_EQ(repair.recovery.transfer.conversion, LineEndConversion::kNone);
    EXPECT_EQ(repair.recovery.verdict.verdict, Verdict::kComplete);
  }
}

// A package of stored parts whose text uses Windows line endings holds CR before every LF, as
// a converted file does: whole, it chains and is left alone; cut short, the parts before the
// cut are the damaged file's own bytes, and nothing is called undone.
TEST_F(TextModeTest, StoredWindowsTextIsNotTakenForATransfer) {
  std::string notes;
  for (int i = 0; i < 40; ++i) notes += "line " + std::to_string(i) + "\r\n";
  const Bytes whole = MakeZip({
      {"mimetype", "application/vnd.oasis.opendocument.spreadsheet", false},
      {"notes.txt", notes, false},
      {"content.xml", TinyContentXml(), false},
      {"styles.xml", kTinyStylesXml, false},
      {"more.txt", notes + notes, false},
  });
  {
    const Repair repair = RunOn(L"windows.ods", whole);
    EXPECT_EQ(repair.recovery.transfer.conversion, LineEndConversion::kNone);
    EXPECT_EQ(repair.recovery.verdict.verdict, Verdict::kComplete);
  }
  const Bytes cut(whole.begin(), whole.end() - 200);
  const Repair repair = RunOn(L"windows-cut.ods", cut);
  EXPECT_EQ(repair.recovery.transfer.conversion, LineEndConversion::kNone);
  ASSERT_EQ(repair.written.count(L"notes.txt"), 1u);
  EXPECT_EQ(repair.written.at(L"notes.txt"), ToBytes(notes));
}

// What the converted file must give back: every part byte for byte (whole), or, where the
// search cannot prove a part, no part that differs from the original's.
enum class Expect { kWhole, kNothingInvented };

struct TransferCase {
  const char* fixture;
  Conversion conversion;
  Expect expect;
};

const TransferCase kTransfers[] = {
    {"tests/interop/fixtures/formulas_sheets.ods", Conversion::kEveryLf, Expect::kWhole},
    {"tests/interop/fixtures/formulas_sheets.ods", Conversion::kBareLf, Expect::kWhole},
    {"tests/interop/fixtures/formulas_sheets.ods", Conversion::kCrLf, Expect::kWhole},
    {"tests/interop/fixtures/numbers_text.ods", Conversion::kEveryLf, Expect::kWhole},
    {"tests/interop/fixtures/numbers_text.ods", Conversion::kBareLf, Expect::kWhole},
    {"tests/interop/fixtures/numbers_text.ods", Conversion::kCrLf, Expect::kWhole},
    {"tests/interop/fixtures/pictures.ods", Conversion::kEveryLf, Expect::kWhole},
    {"tests/interop/fixtures/pictures.ods", Conversion::kBareLf, Expect::kWhole},
    {"tests/interop/fixtures/pictures.ods", Conversion::kCrLf, Expect::kWhole},
    {"tests/interop/fixtures/unicode_text.ods", Conversion::kEveryLf, Expect::kWhole},
    {"tests/interop/fixtures/unicode_text.ods", Conversion::kBareLf, Expect::kWhole},
    {"tests/interop/fixtures/unicode_text.ods", Conversion::kCrLf, Expect::kWhole},
    {"tests/interop/fixtures/python_zipfile.ods", Conversion::kEveryLf, Expect::kWhole},
    {"tests/interop/fixtures/python_zipfile.ods", Conversion::kBareLf, Expect::kWhole},
    {"tests/interop/fixtures/python_zipfile.ods", Conversion::kCrLf, Expect::kWhole},
    {"tests/interop/writers/fixtures/sheetjs.ods", Conversion::kEveryLf, Expect::kWhole},
    {"tests/interop/writers/fixtures/sheetjs.ods", Conversion::kBareLf, Expect::kWhole},
    {"tests/interop/writers/fixtures/sheetjs.ods", Conversion::kCrLf, Expect::kWhole},
    {"tests/interop/writers/fixtures/gnumeric.ods", Conversion::kEveryLf, Expect::kWhole},
    {"tests/interop/writers/fixtures/odfpy.ods", Conversion::kEveryLf, Expect::kWhole},
    {"tests/interop/writers/fixtures/odfpy.ods", Conversion::kBareLf, Expect::kWhole},
    {"tests/interop/writers/fixtures/odfpy.ods", Conversion::kCrLf, Expect::kWhole},
    {"tests/interop/writers/fixtures/bsdtar_stored.ods", Conversion::kEveryLf, Expect::kWhole},
    {"tests/interop/writers/fixtures/python_zip64.ods", Conversion::kEveryLf, Expect::kWhole},
    {"tests/interop/writers/fixtures/python_stream64.ods", Conversion::kEveryLf, Expect::kWhole},
    {"tests/interop/writers/fixtures/infozip_template.ods", Conversion::kEveryLf, Expect::kWhole},
    {"tests/interop/writers/fixtures/pictures_first.ods", Conversion::kEveryLf, Expect::kWhole},
    {"tests/interop/writers/fixtures/sheetjs_deflate.ods", Conversion::kEveryLf, Expect::kWhole},
};

const wchar_t* ConversionName(Conversion conversion) {
  switch (conversion) {
    case Conversion::kEveryLf:
      return L"every LF -> CR LF";
    case Conversion::kBareLf:
      return L"bare LF -> CR LF";
    case Conversion::kCrLf:
      return L"CR LF -> LF";
  }
  return L"";
}

// The names of the parts that are missing, extra or different, or "".
std::string Differences(const std::map<std::wstring, Bytes>& got,
                        const std::map<std::wstring, Bytes>& want) {
  std::string out;
  for (const auto& [name, bytes] : want) {
    const auto it = got.find(name);
    if (it == got.end()) {
      out += " missing " + ziptest::Narrow(name);
    } else if (it->second != bytes) {
      out += " different " + ziptest::Narrow(name);
    }
  }
  for (const auto& [name, bytes] : got)
    if (want.count(name) == 0) out += " extra " + ziptest::Narrow(name);
  return out;
}

TEST_F(TextModeTest, ConvertedPackagesComeBackWhole) {
  for (const TransferCase& c : kTransfers) {
    const Bytes original = ReadBytes(SourcePath(c.fixture));
    const Bytes damaged = Convert(original, c.conversion);
    ASSERT_NE(damaged, original) << c.fixture;
    SCOPED_TRACE(std::string(c.fixture) + " " + ziptest::Narrow(ConversionName(c.conversion)));
    const Repair reference = RunOn(L"original.ods", original);
    ASSERT_EQ(reference.recovery.verdict.verdict, Verdict::kComplete);
    const Repair repair = RunOn(L"converted.ods", damaged);
    if (c.expect == Expect::kWhole) {
      EXPECT_EQ(repair.recovery.transfer.conversion, c.conversion == Conversion::kCrLf
                                                         ? LineEndConversion::kCrLfToLf
                                                         : LineEndConversion::kLfToCrLf);
      EXPECT_EQ(repair.recovery.transfer.parts_proven, repair.recovery.transfer.parts);
      EXPECT_EQ(repair.recovery.verdict.verdict, Verdict::kComplete);
      EXPECT_EQ(Differences(repair.written, reference.written), "");
      bool logged = false;
      for (const std::wstring& line : repair.log)
        logged = logged ||
                 line.find(L" line endings converted by a text-mode transfer were undone....") !=
                     std::wstring::npos;
      EXPECT_TRUE(logged);
    } else {
      EXPECT_NE(repair.recovery.verdict.verdict, Verdict::kComplete);
      for (const auto& [name, bytes] : repair.written) {
        const auto it = reference.written.find(name);
        if (it == reference.written.end()) continue;
        EXPECT_EQ(bytes, it->second) << ziptest::Narrow(name);
      }
    }
  }
}

// The search itself: CRs missing before a few of many LFs in a stored part are found from the
// CRC-32 alone while the placements stay few enough to prove; beyond that nothing is tried.
TEST(LineEndSearchTest, StoredPlacementsAreBoundedByTheProof) {
  std::string original;
  for (int i = 0; i < 300; ++i)
    original += "row " + std::to_string(i) + (i % 97 == 5 ? "\r\n" : "\n");
  const Bytes whole = ToBytes(original);
  const uint32_t crc =
      static_cast<uint32_t>(crc32(0, whole.data(), static_cast<uInt>(whole.size())));
  const Bytes damaged = Convert(whole, Conversion::kCrLf);
  const size_t missing = whole.size() - damaged.size();
  ASSERT_EQ(missing, 4u);
  LineEndPart part;
  part.data = damaged.data();
  part.size = damaged.size();
  part.expected_size = whole.size();
  part.expected_crc = crc;
  // 300 LFs and 4 missing CRs: about 330 million placements, more than the proof allows.
  part.missing = missing;
  LineEndRepair repair = FindMissingCrs(part, RepairControl{});
  EXPECT_FALSE(repair.proven);
  EXPECT_EQ(repair.candidates, 0u);
  // With the first two put back by hand, two remain: 44,850 placements at most.
  Bytes half = damaged;
  size_t restored = 0;
  for (size_t i = 0; i < half.size() && restored < 2; ++i) {
    if (half[i] == '\n' && whole[i + restored] == '\r') {
      half.insert(half.begin() + static_cast<ptrdiff_t>(i), '\r');
      ++restored;
      ++i;
    }
  }
  part.data = half.data();
  part.size = half.size();
  part.missing = 2;
  repair = FindMissingCrs(part, RepairControl{});
  ASSERT_TRUE(repair.proven);
  EXPECT_LE(repair.candidates, 44'850u);
  EXPECT_EQ(WithCrsRestored(half.data(), half.size(), repair.positions), whole);
}

// Deflated XML: each missing CR shows where the decode breaks or the markup stops being XML,
// and is found there; a search cut short by the budget or the stop flag proves nothing. (Text
// of a few characters without markup can decode on soundly past a missing byte, out of step,
// to the stream's end: there only the size and CRC-32 fail, too far from the byte to find it.)
TEST(LineEndSearchTest, DeflatedXmlFindsEachMissingCrWithinItsBudget) {
  std::mt19937 random(14);  // a seed whose stream holds three CR LF pairs
  std::string text = "<?xml version=\"1.0\"?>\n<t>";
  while (text.size() < 600'000) {
    text += "<c v=\"" + std::to_string(random() % 100000) + "\">" +
            std::to_string(random() % 1000) + "</c>\n";
  }
  text += "</t>\n";
  const std::string stream = RawDeflate(text);
  const Bytes whole(stream.begin(), stream.end());
  const Bytes damaged = Convert(whole, Conversion::kCrLf);
  const size_t missing = whole.size() - damaged.size();
  ASSERT_EQ(missing, 3u);
  LineEndPart part;
  part.data = damaged.data();
  part.size = damaged.size();
  part.missing = missing;
  part.deflated = true;
  part.xml = true;
  part.expected_size = text.size();
  part.expected_crc = static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
  LineEndRepair repair = FindMissingCrs(part, RepairControl{});
  ASSERT_TRUE(repair.proven);
  EXPECT_EQ(repair.positions.size(), missing);
  EXPECT_LT(repair.candidates, kMaxProofCandidates);
  EXPECT_EQ(WithCrsRestored(damaged.data(), damaged.size(), repair.positions), whole);

  RepairBudget small{uint64_t{1} << 16};
  RepairControl control;
  control.budget = &small;
  repair = FindMissingCrs(part, control);
  EXPECT_FALSE(repair.proven);
  EXPECT_TRUE(repair.cut_short);
  EXPECT_TRUE(repair.positions.empty());

  JobRunning stopped{0};
  control = RepairControl{};
  control.running = &stopped;
  repair = FindMissingCrs(part, control);
  EXPECT_FALSE(repair.proven);
  EXPECT_TRUE(repair.cut_short);
}

// A stopped job undoes nothing and leaves no temporary file behind.
TEST_F(TextModeTest, StopFlagEndsTheUndo) {
  const Bytes damaged = Convert(ReadBytes(SourcePath("tests/interop/fixtures/numbers_text.ods")),
                                Conversion::kEveryLf);
  const std::wstring path = scratch_.Path(L"converted.ods");
  ASSERT_TRUE(WriteBytes(path, damaged));
  const std::wstring temp = scratch_.MakeFolder(L"temp");
  JobRunning running{0};
  RepairControl control;
  control.running = &running;
  platform::File file = platform::File::OpenRead(path, platform::Sharing::kNone);
  const TextModeUndo undo = UndoTextModeTransfer(file, temp, control);
  EXPECT_EQ(undo.conversion, LineEndConversion::kNone);
  EXPECT_TRUE(undo.rebuilt_path.empty());
  int left = 0;
  platform::ListDirectory(temp, [&](const platform::DirItem&) {
    ++left;
    return true;
  });
  EXPECT_EQ(left, 0);
}

}  // namespace
}  // namespace velmora::test
