// The verdict per document: what the sheet counter reads from a content.xml, and what the repair
// job says of each kind of file it meets (whole, short of a part, cut, failing its check, with no
// sheet data, another format's package).
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "engine/job/job_texts.h"
#include "engine/job/repair_job.h"
#include "engine/job/working_folder.h"
#include "engine/verdict/sheet_counter.h"
#include "engine/verdict/verdict_text.h"
#include "platform/platform.h"
#include "support/job_runner.h"
#include "support/peak_memory.h"
#include "support/recording_window.h"
#include "support/scratch.h"

namespace velmora::test {
namespace {

// Tests how spreadsheet content is counted and judged. ReadXmlBytes and ReadXmlPart turn a
// content.xml into row and cell counts for each sheet, plus the references it makes inside the
// package. The repair job turns packages built here in memory, some damaged byte by byte, into log
// lines, item images, data states and verdicts. kOpen and kClose wrap the sheets that Cell, Row
// and Sheet assemble, and Ods packs a content.xml with the usual parts. The job tests add every
// file to the recording window before one run, then read each file's lines between its closing
// line and the asterisk line.
const std::string kOpen =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content "
    "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
    "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
    "xmlns:xlink=\"http://www.w3.org/1999/xlink\"><office:body><office:spreadsheet>";
const std::string kClose = "</office:spreadsheet></office:body></office:document-content>";

// A string-typed cell with one paragraph; the text goes in unescaped, so callers pass text that is
// already valid markup.
std::string Cell(const std::string& text) {
  return "<table:table-cell office:value-type=\"string\"><text:p>" + text +
         "</text:p></table:table-cell>";
}
// Attributes must carry their own leading space, as the repeated-rows cases pass them; the default
// adds none.
std::string Row(const std::string& cells, const std::string& attributes = "") {
  return "<table:table-row" + attributes + ">" + cells + "</table:table-row>";
}
// The name goes into the attribute unescaped, so a name holding quotes or ampersands must come
// escaped already.
std::string Sheet(const std::string& name, const std::string& rows) {
  return "<table:table table:name=\"" + name + "\">" + rows + "</table:table>";
}

// A text of ASCII characters as bytes (others as "?"): the fixtures' sheet names, and paths
// for messages.
std::string Ascii(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

// One counting case: its label for the trace, the content.xml text, and the sheets it must yield,
// compared whole, so order and every field matter.
struct CountCase {
  const char* what;
  std::string xml;
  std::vector<SheetCount> sheets;
  // Byte offset where the damage begins; the default lies beyond any text, so only a text's own
  // end cuts it.
  uint64_t cut_at = UINT64_MAX;
};

// Worked counts: one row of a cell repeated three times, shown four times, gives 4 rows and 4 × 3
// = 12 cells. In the row-cut case, row 1 and the twice-shown row 2 are whole, with 1 + 2 cells.
// The next row loses its end tag but keeps cells 3 and 4, giving 3 rows, 5 cells and the cut row
// numbered 4.
std::vector<CountCase> CountCases() {
  // Empty rows and cells with very large repeat counts, as a writer pads a sheet; none of them
  // counts, so the case expects only the two rows and three cells before them.
  const std::string empty_tail =
      "<table:table-row table:number-rows-repeated=\"1048570\"><table:table-cell "
      "table:number-columns-repeated=\"1024\"/></table:table-row>";
  // The fourth value of a SheetCount marks a sheet that ends at the damage, and the fifth, when
  // given, is the number of the row the damage cut. A row of only blank cells counts as no row; a
  // nested table, or a table whose prefix is bound to another namespace, is no sheet.
  return {
      {"rows with cells, then the empty rows a writer adds to the end",
       kOpen + Sheet("Ledger", Row(Cell("a") + Cell("b")) + Row(Cell("c")) + empty_tail) + kClose,
       {{L"Ledger", 2, 3, false}}},
      {"a value type the format does not define shows nothing, paragraph and all",
       kOpen +
           Sheet("S", Row(Cell("a") + "<table:table-cell office:value-type=\"flpat\" "
                                      "office:value=\"955.32\"><text:p>955.32</text:p>"
                                      "</table:table-cell>")) +
           kClose,
       {{L"S", 1, 1, false}}},
      {"repeated rows and columns count as often as shown",
       kOpen +
           Sheet("S", Row("<table:table-cell office:value-type=\"float\" office:value=\"1\" "
                          "table:number-columns-repeated=\"3\"><text:p>1</text:p>"
                          "</table:table-cell>",
                          " table:number-rows-repeated=\"4\"")) +
           kClose,
       {{L"S", 4, 12, false}}},
      {"blank cells: an empty text, a comment, a picture anchored in the cell",
       kOpen +
           Sheet("S", Row("<table:table-cell office:value-type=\"string\"><text:p/>"
                          "</table:table-cell><table:table-cell><office:annotation><text:p>"
                          "note</text:p></office:annotation></table:table-cell>"
                          "<table:table-cell office:value-type=\"string\"><text:p/><draw:frame>"
                          "<draw:image xlink:href=\"Pictures/a.png\"><text:p>x</text:p>"
                          "</draw:image></draw:frame></table:table-cell>") +
                          Row(Cell("kept"))) +
           kClose,
       {{L"S", 1, 1, false}}},
      {"a formula or a value shows even without text; a space element is text",
       kOpen +
           Sheet("S", Row("<table:table-cell table:formula=\"of:=1\"/><table:table-cell "
                          "office:value-type=\"date\" office:date-value=\"2020-01-01\"/>"
                          "<table:table-cell><text:p><text:s/></text:p></table:table-cell>")) +
           kClose,
       {{L"S", 1, 3, false}}},
      {"a table inside a cell is the cell's content, not a sheet",
       kOpen +
           Sheet("Outer", Row("<table:table-cell><table:table table:name=\"Inner\">" +
                              Row(Cell("x") + Cell("y")) + "</table:table></table:table-cell>")) +
           kClose,
       {{L"Outer", 1, 1, false}}},
      {"names with references and other scripts; a prefix bound to another name",
       "<o:document-content xmlns:o=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
       "xmlns:t=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
       "xmlns:table=\"urn:other\"><o:body><t:table t:name=\"R&amp;D &#x2713; "
       "\xE6\x97\xA5\"><t:table-row><t:table-cell o:value-type=\"float\"/></t:table-row>"
       "</t:table><table:table table:name=\"not a sheet\"/></o:body></o:document-content>",
       {{L"R&D \x2713 \x65E5", 1, 1, false}}},
      {"a sheet whose end tag lies past the cut ends at the damage",
       kOpen + Sheet("A", Row(Cell("1"))) + Sheet("B", Row(Cell("2"))) + kClose,
       {{L"A", 1, 1, false}, {L"B", 0, 1, true, 1}},
       static_cast<uint64_t>(kOpen.size() + Sheet("A", Row(Cell("1"))).size() + 10)},
      {"a row the damage cut keeps its whole cells but is not counted as a row",
       kOpen +
           Sheet("A", Row(Cell("1")) + Row(Cell("2"), " table:number-rows-repeated=\"2\"") +
                          Row(Cell("3") + Cell("4"))) +
           kClose,
       {{L"A", 3, 5, true, 4}},
       static_cast<uint64_t>(kOpen.size() + ("<table:table table:name=\"A\">" + Row(Cell("1")) +
                                             Row(Cell("2"), " table:number-rows-repeated=\"2\"") +
                                             "<table:table-row>" + Cell("3") + Cell("4"))
                                                .size())},
      {"a sheet never closed ends at the damage",
       kOpen + "<table:table table:name=\"A\">" + Row(Cell("1")),
       {{L"A", 1, 1, true}}},
      {"no sheet", kOpen + kClose, {}},
  };
}

TEST(SheetCounterTest, CountsRowsAndCellsAsShown) {
  for (const CountCase& c : CountCases()) {
    SCOPED_TRACE(c.what);
    // Without a piece size the text goes in at once; the sheets must equal the case's list
    // exactly, order included.
    EXPECT_EQ(ReadXmlBytes(c.xml, c.cut_at).sheets, c.sheets);
    // Names, values and tags split across pieces change nothing.
    for (size_t piece : {1, 2, 5}) EXPECT_EQ(ReadXmlBytes(c.xml, c.cut_at, piece).sheets, c.sheets);
  }
}

TEST(SheetCounterTest, ReferencesInsideThePackageOnlyOnce) {
  // Six frames and a text link: href values must become package paths without a leading "./",
  // duplicates must merge, and anything outside the package must be skipped.
  const XmlPartSummary part =
      ReadXmlBytes(kOpen +
                   "<draw:frame><draw:image xlink:href=\"./Pictures/a.png\"/></draw:frame>"
                   "<draw:frame><draw:image xlink:href=\"Pictures/a.png\"/></draw:frame>"
                   "<draw:frame><draw:object xlink:href=\"./Object 1\"/><draw:image "
                   "xlink:href=\"./ObjectReplacements/Object 1\"/></draw:frame>"
                   "<draw:frame><draw:image xlink:href=\"https://example.org/b.png\"/></draw:frame>"
                   "<draw:frame><draw:image xlink:href=\"../outside.png\"/></draw:frame>"
                   "<text:a xlink:href=\"Pictures/link.png\">a link is no picture</text:a>" +
                   kClose);
  // Order is first appearance; only the draw:object reference carries the flag, and neither the
  // external address, the path climbing out with "..", nor the text:a link appears.
  EXPECT_EQ(part.references, (std::vector<PartReference>{{"Pictures/a.png", false},
                                                         {"Object 1", true},
                                                         {"ObjectReplacements/Object 1", false}}));
}

// A 140 MB content.xml, and one whose sheet name is a 32 MB attribute value: read as a stream,
// the peak memory stays far below either.
TEST(SheetCounterTest, LargePartsInBoundedMemory) {
  ScratchFolder scratch;
  const std::wstring big = scratch.Path(L"big.xml");
  // One block of 1000 two-cell rows, written again and again so the file grows without a 140 MB
  // string in memory.
  const std::string rows = [] {
    std::string r;
    for (int i = 0; i < 1000; ++i) r += Row(Cell("value " + std::to_string(i)) + Cell("x"));
    return r;
  }();
  {
    platform::File file = platform::File::Create(big);
    ASSERT_TRUE(file.IsOpen());
    const std::string head = kOpen + "<table:table table:name=\"Big\">";
    ASSERT_TRUE(file.Write(head.data(), head.size()));
    // written counts the bytes so far; blocks counts the row blocks written, which fixes the
    // expected totals.
    uint64_t written = head.size();
    uint64_t blocks = 0;
    // Stops at the first block that brings the file to 140,000,000 bytes or more, so the sheet
    // holds blocks × 1000 rows and blocks × 2000 cells.
    for (; written < 140u * 1000 * 1000; written += rows.size(), ++blocks)
      ASSERT_TRUE(file.Write(rows.data(), rows.size()));
    const std::string tail = "</table:table>" + kClose;
    ASSERT_TRUE(file.Write(tail.data(), tail.size()));
    file.Close();
    // Sampling starts here, so only the growth during the read is measured.
    const PeakMemory peak;
    const XmlPartSummary part = ReadXmlPart(big);
    EXPECT_EQ(part.sheets,
              (std::vector<SheetCount>{{L"Big", blocks * 1000, blocks * 2000, false}}));
    // Where peak memory cannot be measured this check is just left out; the second half skips the
    // test instead.
    if (peak.available()) {
      EXPECT_LT(peak.GrowthKiB(), 8 * 1024) << "peak memory grew by 8 MB";
    }
  }
  // 32 << 20 is 33,554,432 bytes of name inside one attribute value.
  const std::string huge_name = kOpen + "<table:table table:name=\"" + std::string(32 << 20, 'n') +
                                "\">" + Row(Cell("a")) + "</table:table>" + kClose;
  // Overwrites the same scratch file that held the large document.
  ASSERT_TRUE(WriteText(big, huge_name));
  const PeakMemory peak;
  const XmlPartSummary part = ReadXmlPart(big);
  ASSERT_EQ(part.sheets.size(), 1u);
  EXPECT_EQ(part.sheets[0].rows, 1u);
  EXPECT_EQ(part.sheets[0].name.size(), 4096u);  // the name is kept short, never whole
  // The skip comes after the count checks, so those still run where memory cannot be measured.
  if (!peak.available()) GTEST_SKIP() << "the peak memory cannot be measured here";
  EXPECT_LT(peak.GrowthKiB(), 8 * 1024) << "peak memory grew by 8 MB";
}

// The fixtures' sheets hold exactly the non-empty rows and cells LibreOffice reads back from
// them (tests/interop/expected, one CSV per sheet).
TEST(SheetCounterTest, FixtureCountsMatchWhatLibreOfficeReadsBack) {
  struct Fixture {
    const char* name;
    std::vector<SheetCount> sheets;
  };
  // Expected non-empty rows and cells for each sheet of each fixture, matched below against the
  // CSV files.
  const Fixture fixtures[] = {
      {"numbers_text", {{L"Ledger", 201, 804, false}}},
      {"formulas_sheets",
       {{L"Inputs", 25, 125, false}, {L"Totals", 25, 125, false}, {L"Summary", 7, 14, false}}},
      {"pictures", {{L"Catalogue", 49, 148, false}, {L"Gallery", 4, 8, false}}},
  };
  for (const Fixture& f : fixtures) {
    SCOPED_TRACE(f.name);
    // The CSV files of expected/ say the same as the table above.
    for (const SheetCount& sheet : f.sheets) {
      // The CSV file is named after the sheet, with characters outside ASCII turned to '?'.
      const Bytes bytes = ReadBytes(SourcePath("tests/interop/expected/" + std::string(f.name) +
                                               "/" + Ascii(sheet.name) + ".csv"));
      ASSERT_FALSE(bytes.empty());
      std::istringstream csv(std::string(bytes.begin(), bytes.end()));
      uint64_t rows = 0;
      uint64_t cells = 0;
      // Fields separated by commas, text in quotes with doubled quotes inside (no fixture cell
      // of these holds a line break).
      for (std::string line; std::getline(csv, line);) {
        uint64_t in_line = 0;
        bool quoted = false;
        size_t field_length = 0;
        for (size_t i = 0; i <= line.size(); ++i) {
          // One past the end stands a virtual comma, so the last field closes like the others. For
          // example, a,,"b" gives the fields a, empty and "b": 2 cells, 1 row.
          const char c = i < line.size() ? line[i] : ',';
          if (quoted) {
            // A doubled quote inside quotes is one literal quote: both characters are consumed and
            // the field stays open.
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
              ++i;
            } else if (c == '"') {
              quoted = false;
            }
            ++field_length;
          } else if (c == '"') {
            quoted = true;
            ++field_length;
          } else if (c == ',') {
            // Only a field with at least one character counts as a cell; consecutive commas add
            // nothing.
            in_line += field_length > 0 ? 1 : 0;
            field_length = 0;
          } else {
            ++field_length;
          }
        }
        cells += in_line;
        rows += in_line > 0 ? 1 : 0;
      }
      EXPECT_EQ(rows, sheet.rows) << Ascii(sheet.name);
      EXPECT_EQ(cells, sheet.cells) << Ascii(sheet.name);
    }
  }
}

class VerdictJobTest : public ::testing::Test {
 protected:
  // Points the repair job's working folder into this test's scratch folder, so its output lands
  // there.
  void SetUp() override { SetWorkingFolderOverride(scratch_.Path(L"ClcTemp")); }
  // Undoes the override SetUp made.
  void TearDown() override { SetWorkingFolderOverride(L""); }

  // Writes the parts as a ZIP file in the scratch folder; a failed write is reported, but the path
  // is still returned.
  std::wstring Package(const std::wstring& name, const std::vector<ZipPart>& parts) {
    std::wstring path = scratch_.Path(name);
    EXPECT_TRUE(WriteBytes(path, MakeZip(parts)));
    return path;
  }
  // Runs the job once over every file added to the window so far; the run must report itself
  // completed.
  void Run() { EXPECT_TRUE(RunRepairJob(context_).completed); }
  // The log lines of the file at `path` after its " file is closed...." line.
  std::vector<LogLine> VerdictLines(const std::wstring& path) {
    std::vector<LogLine> lines;
    bool in = false;
    for (const LogLine& line : window_.log) {
      // The path's first closing line starts the collection; that line itself is left out.
      if (line.text == path + L" file is closed....\r\n") {
        in = true;
        continue;
      }
      // The asterisk line ends the file's block; if the path has no closing line, nothing is
      // collected.
      if (in && line.text == kAsteriskLine) break;
      if (in) lines.push_back(line);
    }
    return lines;
  }

  ScratchFolder scratch_;
  RecordingWindow window_;
  JobRunning running_{0};
  // Passes the window to the job, so the lines and item states the run reports are read back from
  // window_.
  JobContext context_{&running_, &window_};
};

const std::string kStyles =
    "<office:document-styles xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\"/>";

// mimetype comes first and stored, and content.xml comes second, deflated and with a data
// descriptor. Then follow styles.xml unless left out, a thumbnail and a manifest. The tests below
// rely on content.xml being index 1 and on mimetype standing at the start.
std::vector<ZipPart> Ods(const std::string& content, bool styles = true) {
  std::vector<ZipPart> parts = {
      {"mimetype", "application/vnd.oasis.opendocument.spreadsheet", false},
      {"content.xml", content, true, true},
  };
  if (styles) parts.push_back({"styles.xml", kStyles, true});
  parts.push_back({"Thumbnails/thumbnail.png", "\x89PNG picture", false});
  parts.push_back({"META-INF/manifest.xml", "<manifest:manifest/>", true});
  return parts;
}

TEST_F(VerdictJobTest, EachVerdictHasItsLineImageDataAndSummary) {
  const std::string two_rows =
      kOpen + Sheet("Ledger", Row(Cell("a") + Cell("b")) + Row(Cell("c"))) + kClose;
  // A cell anchoring a picture that the package does not carry unless a case adds it.
  const std::string with_picture =
      kOpen +
      Sheet("Ledger", Row(Cell("a") + "<table:table-cell><draw:frame><draw:image "
                                      "xlink:href=\"Pictures/p.png\"/></draw:frame>"
                                      "</table:table-cell>")) +
      kClose;
  std::vector<ZipPart> crc_failed = Ods(two_rows);
  // Without a descriptor the CRC-32 goes into content.xml's local header, where the flipped bytes
  // below can reach it.
  crc_failed[1].descriptor = false;
  Bytes crc_failed_zip = MakeZip(crc_failed);
  // content.xml's CRC-32 in its local header (after mimetype's 30 + 8 + 46 bytes): the data
  // still inflates to a well-formed document of the right size, so only the check tells.
  crc_failed_zip[84 + 14] ^= 0x5A;
  // Two of the CRC's bytes are flipped, so the stored check value no longer matches the data.
  crc_failed_zip[84 + 15] ^= 0xA5;
  const std::wstring crc_path = scratch_.Path(L"crc.ods");
  ASSERT_TRUE(WriteBytes(crc_path, crc_failed_zip));
  // Finds the first occurrence in the raw ZIP bytes; a local header's name comes before its
  // central-directory copy, so this is the local one.
  const auto offset_of = [](const Bytes& zip, const std::string& text) {
    const size_t at = std::string(zip.begin(), zip.end()).find(text);
    EXPECT_NE(at, std::string::npos) << text;
    return at;
  };
  // The referenced picture's CRC-32 damaged in its local header: its bytes are written as found,
  // but nothing proves them, so the picture is not counted as recovered.
  std::vector<ZipPart> bad_picture = Ods(with_picture);
  bad_picture.push_back({"Pictures/p.png", "\x89PNG picture", false});
  Bytes bad_picture_zip = MakeZip(bad_picture);
  // The fixed part of a local header is 30 bytes and ends just before the file name; the CRC-32
  // starts 14 bytes into it.
  bad_picture_zip[offset_of(bad_picture_zip, "Pictures/p.png") - 30 + 14] ^= 0x5A;
  const std::wstring bad_picture_path = scratch_.Path(L"bad-picture.ods");
  ASSERT_TRUE(WriteBytes(bad_picture_path, bad_picture_zip));
  // content.xml written with bit 3, its descriptor destroyed: the stream still ends and inflates
  // to the whole document, but there is no CRC-32 left to prove it.
  Bytes unchecked_zip = MakeZip(Ods(two_rows));
  // The first descriptor signature follows content.xml, since only mimetype, without a descriptor,
  // comes before it.
  const size_t descriptor = offset_of(unchecked_zip, "PK\x07\x08");
  // Sixteen zero bytes cover the signature, the CRC-32 and both sizes.
  std::fill_n(unchecked_zip.begin() + static_cast<ptrdiff_t>(descriptor), 16, uint8_t{0});
  const std::wstring unchecked_path = scratch_.Path(L"unchecked.ods");
  ASSERT_TRUE(WriteBytes(unchecked_path, unchecked_zip));
  // A stored content.xml cut after its sheet's end tag, before the document's end: every sheet
  // is whole, the document is not.
  const std::string sheet_end = "</table:table>";
  // content.xml is last and stored, so the cut falls in its plain text and takes the central
  // directory with it.
  const Bytes cut_zip =
      MakeZip({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet", false},
               {"styles.xml", kStyles, true},
               {"Thumbnails/thumbnail.png", "\x89PNG picture", false},
               {"content.xml", two_rows, false}});
  // Five bytes past the first sheet end tag, inside the closing tags that follow it.
  const size_t cut_at = offset_of(cut_zip, sheet_end) + sheet_end.size() + 5;
  const std::wstring cut_path = scratch_.Path(L"cut-after-sheet.ods");
  ASSERT_TRUE(WriteBytes(cut_path,
                         Bytes(cut_zip.begin(), cut_zip.begin() + static_cast<ptrdiff_t>(cut_at))));

  struct Case {
    std::wstring path;
    std::vector<LogLine> lines;  // after " file is closed....", before the asterisks
    int image;
    intptr_t data;
    Verdict verdict;
  };
  const std::wstring whole = Package(L"whole.ods", Ods(two_rows));
  const std::wstring no_styles = Package(L"no-styles.ods", Ods(two_rows, false));
  const std::wstring no_picture = Package(L"no-picture.ods", Ods(with_picture));
  const std::wstring no_content = Package(
      L"no-content.ods", {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet", false},
                          {"styles.xml", kStyles, true},
                          {"Thumbnails/thumbnail.png", "\x89PNG picture", false}});
  const std::wstring no_table = Package(L"no-table.ods", Ods(kOpen + kClose));
  // Parts of another package format in a file with the .ods name; its case logs no preview line.
  const std::wstring workbook = Package(
      L"renamed.ods",
      {{"[Content_Types].xml",
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
        "content-types\"/>",
        true},
       {"_rels/.rels", "<Relationships/>", true},
       {"xl/workbook.xml", "<workbook><sheets><sheet name=\"Sheet1\"/></sheets></workbook>", true},
       {"xl/worksheets/sheet1.xml",
        "<worksheet><sheetData><row><c><v>1</v></c></row></sheetData>"
        "</worksheet>",
        true}});
  // The black line that each file with a preview logs before its verdict.
  const auto preview = [](const std::wstring& path) {
    return LogLine{path + L" preview of file is available....\r\n", kBlack};
  };
  // For each file: its lines after the closing line, the item image, the data state and the
  // verdict. The counted rows come from two_rows (2) or with_picture (1).
  const Case cases[] = {
      {whole,
       {preview(whole), {whole + L"  Repaired....\r\n", kGreen}},
       kImageRepaired,
       kItemRepaired,
       Verdict::kComplete},
      {no_styles,
       {preview(no_styles),
        {no_styles + L"  Partly repaired: 1 sheet, 2 rows; styles.xml is missing....\r\n",
         kOrange}},
       kImagePartlyRepaired,
       kItemRepaired,
       Verdict::kPartial},
      {no_picture,
       {preview(no_picture),
        {no_picture + L"  Partly repaired: 1 sheet, 1 row; 0 of 1 pictures....\r\n", kOrange}},
       kImagePartlyRepaired,
       kItemRepaired,
       Verdict::kPartial},
      {crc_path,
       {preview(crc_path),
        {crc_path +
             L"  Partly repaired: 1 sheet, 2 rows; content.xml failed its check: a value in it "
             L"may be wrong....\r\n",
         kOrange}},
       kImagePartlyRepaired,
       kItemRepaired,
       Verdict::kPartial},
      {bad_picture_path,
       {preview(bad_picture_path),
        {bad_picture_path + L"  Partly repaired: 1 sheet, 1 row; 0 of 1 pictures....\r\n",
         kOrange}},
       kImagePartlyRepaired,
       kItemRepaired,
       Verdict::kPartial},
      {unchecked_path,
       {preview(unchecked_path),
        {unchecked_path +
             L"  Partly repaired: 1 sheet, 2 rows; content.xml could not be checked (its CRC-32 "
             L"was lost): a value in it may be wrong....\r\n",
         kOrange}},
       kImagePartlyRepaired,
       kItemRepaired,
       Verdict::kPartial},
      {cut_path,
       {preview(cut_path),
        {cut_path +
             L"  Partly repaired: 1 sheet, 2 rows; content.xml ends at the damage after sheet "
             L"'Ledger'....\r\n",
         kOrange}},
       kImagePartlyRepaired,
       kItemRepaired,
       Verdict::kPartial},
      // The thumbnail came back: there is a picture to look at, though no data.
      {no_content,
       {preview(no_content),
        {no_content + L"  Not repaired: no sheet data came back (content.xml is missing)....\r\n",
         kRed}},
       kImageNotRepaired,
       kItemLost,
       Verdict::kLost},
      {no_table,
       {preview(no_table),
        {no_table + L"  Not repaired: no sheet data came back (content.xml holds no sheet)....\r\n",
         kRed}},
       kImageNotRepaired,
       kItemLost,
       Verdict::kLost},
      {workbook,
       {{workbook + L"  Not repaired: it holds a workbook of another format....\r\n", kRed}},
       kImageNotRepaired,
       kItemNotRepaired,
       Verdict::kNotRepaired},
  };
  // The order of adding fixes the index, so window_.files[i] belongs to cases[i].
  for (const Case& c : cases) window_.AddFile(c.path);
  Run();
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(Ascii(c.path));
    const std::vector<LogLine> lines = VerdictLines(c.path);
    // On a mismatch ASSERT_EQ ends the whole test before the lines are indexed.
    ASSERT_EQ(lines.size(), c.lines.size());
    for (size_t k = 0; k < lines.size(); ++k) {
      EXPECT_EQ(lines[k].text, c.lines[k].text);
      EXPECT_EQ(lines[k].colour, c.lines[k].colour);
    }
    EXPECT_EQ(window_.files[i].image, c.image);
    EXPECT_EQ(window_.files[i].data, c.data);
    EXPECT_EQ(window_.files[i].verdict.verdict, c.verdict);
    // Each file here holds one document, so its list of document verdicts is that one verdict.
    EXPECT_EQ(window_.files[i].verdict.documents, std::vector<Verdict>{c.verdict});
    // The item's summary is the log's line without the path (a whole file's says what it holds).
    const std::wstring& line = lines.back().text;
    // A log line is path, two spaces, summary and "\r\n". The substring starts past the path and
    // the spaces and takes the length less path and 4 characters. A complete file's log line holds
    // no counts, so its summary is given in full.
    const std::wstring expected_summary =
        c.verdict == Verdict::kComplete
            ? L"Repaired: 1 sheet, 2 rows...."
            : line.substr(c.path.size() + 2, line.size() - c.path.size() - 4);
    EXPECT_EQ(window_.files[i].verdict.summary, expected_summary);
  }
  const std::vector<std::wstring> log = window_.LogTexts();
  ASSERT_GE(log.size(), 2u);
  // Six partial cases, the two lost files and the other-format file; lost files count among the
  // not repaired.
  EXPECT_EQ(log[log.size() - 2],
            L"Repairing process completed: 1 repaired, 6 partly repaired, 3 not repaired....\r\n");
  EXPECT_EQ(log.back(), kUnderscoreLine);
}

// A file cut through its content.xml: the sheet's rows that came back are counted, it ends at
// the damage, and no cell is written with a part of its text; the same file whole is complete.
TEST_F(VerdictJobTest, CutSheetIsPartialWithItsWholeRowsAndCells) {
  std::string rows;
  // 400 rows of two cells, numbered 0 to 399 in the first cell's text.
  for (int r = 0; r < 400; ++r)
    rows += Row(Cell("T\xC3\xBCr-D\xC3\xA4mmung " + std::to_string(r)) + Cell("x"));
  const std::string content = kOpen + Sheet("Ledger", rows) + kClose;
  // Stored, so that the cut lies at a known place in the text: inside the text of row 300's
  // first cell.
  const std::vector<ZipPart> parts = {
      {"mimetype", "application/vnd.oasis.opendocument.spreadsheet", false},
      {"styles.xml", kStyles, false},
      {"content.xml", content, false},
  };
  const Bytes zip = MakeZip(parts);
  const std::string marker = "D\xC3\xA4mmung 300";
  const std::string bytes(zip.begin(), zip.end());
  // Three bytes into row 300's marker, inside its first cell's paragraph; rows only go up to 399,
  // so the first match is row 300.
  const size_t cut = bytes.find(marker) + 3;
  ASSERT_NE(bytes.find(marker), std::string::npos);
  const std::wstring path = scratch_.Path(L"cut.ods");
  // Only the bytes before the cut are written: no end tags and no central directory.
  ASSERT_TRUE(WriteBytes(path, Bytes(zip.begin(), zip.begin() + static_cast<ptrdiff_t>(cut))));
  window_.AddFile(path);
  Run();
  const std::vector<LogLine> lines = VerdictLines(path);
  ASSERT_FALSE(lines.empty());
  // Rows 0 to 299 came back whole, which makes 300 rows.
  EXPECT_EQ(
      lines.back().text,
      path + L"  Partly repaired: 1 sheet, 300 rows; sheet 'Ledger' ends at the damage....\r\n");
  EXPECT_EQ(lines.back().colour, kOrange);
  // The job's output for the file's first document, in the folder FileFolderPath gives under the
  // working folder set in SetUp.
  const Bytes kept = ReadBytes(FileFolderPath(path, 0) + platform::kSeparator + L"content.xml");
  const std::string text(kept.begin(), kept.end());
  // The first place where either prefix of the marker appears is row 0's whole text, so no shorter
  // fragment stands earlier in the output.
  EXPECT_EQ(text.find("D\xC3\xA4m"), text.find("D\xC3\xA4mmung 0"));
  EXPECT_EQ(text.find("D\xC3"), text.find("D\xC3\xA4mmung 0"));
  EXPECT_NE(text.find("D\xC3\xA4mmung 299"), std::string::npos);
  // Row 300 is gone whole: no cell of it, and no stray piece of its first cell's text.
  EXPECT_EQ(text.find("mmung 300"), std::string::npos);
  // Near the end, no paragraph stops partway through the cell's text.
  EXPECT_EQ(text.substr(text.size() - 200).find("<text:p>T\xC3\xBCr-D\xC3\xA4<"),
            std::string::npos);
}

TEST(VerdictTextTest, FilesOfSeveralDocumentsAndNumbers) {
  // Digits are grouped in threes from the right with commas: 1234567 gives 1,234,567; up to 999
  // there is no comma.
  EXPECT_EQ(GroupedNumber(0), L"0");
  EXPECT_EQ(GroupedNumber(999), L"999");
  EXPECT_EQ(GroupedNumber(1612), L"1,612");
  EXPECT_EQ(GroupedNumber(1234567), L"1,234,567");
  DocumentVerdict complete;
  complete.verdict = Verdict::kComplete;
  complete.sheets = {{L"A", 3, 6, false}};
  DocumentVerdict lost;
  lost.verdict = Verdict::kLost;
  lost.notes = {L"no sheet data came back (content.xml is missing)"};
  // One document with a package, one without: partly repaired, and saved.
  const FileVerdict mixed = FileVerdictOf({complete, lost});
  EXPECT_EQ(mixed.verdict, Verdict::kPartial);
  EXPECT_EQ(mixed.documents, (std::vector<Verdict>{Verdict::kComplete, Verdict::kLost}));
  // After a single "Partly repaired", the file summary numbers each document and gives its own
  // verdict.
  EXPECT_EQ(mixed.summary,
            L"Partly repaired: document 1 (repaired): 1 sheet, 3 rows; document 2 (not "
            L"repaired): no sheet data came back (content.xml is missing)....");
  // One document's data came back, so the item counts as repaired data with a partly repaired
  // image.
  EXPECT_EQ(ItemDataOf(mixed), kItemRepaired);
  EXPECT_EQ(ItemImageOf(mixed), kImagePartlyRepaired);
  EXPECT_EQ(FileVerdictOf({complete, complete}).verdict, Verdict::kComplete);
  const FileVerdict none = FileVerdictOf({lost, lost});
  // All documents lost make the file lost.
  EXPECT_EQ(none.verdict, Verdict::kLost);
  EXPECT_EQ(ItemDataOf(none), kItemLost);
  // The row the damage cut is not counted as a row that came back.
  DocumentVerdict cut;
  cut.verdict = Verdict::kPartial;
  // 1000 + 119 = 1,119 whole rows; the fifth value, 1120, is the row the damage cut, shown as part
  // of a row.
  cut.sheets = {{L"A", 1000, 2000, false}, {L"Ledger", 119, 240, true, 1120}};
  cut.notes = {L"sheet 'Ledger' ends at the damage"};
  EXPECT_EQ(DocumentSummary(cut),
            L"Partly repaired: 2 sheets, 1,119 rows and part of row 1,120; "
            L"sheet 'Ledger' ends at the damage....");
}

}  // namespace
}  // namespace velmora::test
