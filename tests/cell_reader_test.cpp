// The cell reader: the texts a spreadsheet program shows for the cells of a content.xml, a
// window of each sheet's first rows held and the rest counted, and where a cut sheet ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/verdict/cell_reader.h"
#include "platform/platform.h"
#include "support/peak_memory.h"
#include "support/scratch.h"

namespace velmora::test {
namespace {

// The head every case starts from: it declares the office, table, text, draw and xlink prefixes
// the cells below use and opens the spreadsheet body. The cut cases add up lengths that start with
// kOpen.size() to place a cut at a chosen byte.
const std::string kOpen =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content "
    "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
    "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
    "xmlns:xlink=\"http://www.w3.org/1999/xlink\"><office:body><office:spreadsheet>";
// Closes, innermost first, the three elements kOpen leaves open, so kOpen + sheets + kClose is a
// whole document.
const std::string kClose = "</office:spreadsheet></office:body></office:document-content>";

// A string cell around paragraphs given as raw markup, so callers can pass spans, entities or
// several paragraphs. `attributes` is pasted straight after the value type and so must start with
// a space, as in " table:number-columns-spanned=\"2\"".
std::string Text(const std::string& paragraphs, const std::string& attributes = "") {
  return "<table:table-cell office:value-type=\"string\"" + attributes + ">" + paragraphs +
         "</table:table-cell>";
}
// The commonest cell: one paragraph. `text` is not escaped, so "R&amp;D" reaches the reader as
// written and must come back as "R&D".
std::string Cell(const std::string& text) {
  return Text("<text:p>" + text + "</text:p>");
}
// A number cell: its display text (none when empty) and its stored value.
std::string Num(const std::string& text, const std::string& value) {
  // With empty `text` the cell has only office:value, so what the reader shows can come only from
  // the stored value, as with Num("", "15.0") showing "15".
  return "<table:table-cell office:value-type=\"float\" office:value=\"" + value + "\">" +
         (text.empty() ? "" : "<text:p>" + text + "</text:p>") + "</table:table-cell>";
}
// As with Text, `attributes` starts with a space, for example " table:number-rows-repeated=\"2\"".
std::string Row(const std::string& cells, const std::string& attributes = "") {
  return "<table:table-row" + attributes + ">" + cells + "</table:table-row>";
}
// The name is pasted unescaped into the attribute, so case names stay plain.
std::string Sheet(const std::string& name, const std::string& rows) {
  return "<table:table table:name=\"" + name + "\">" + rows + "</table:table>";
}
// What writers put after the data: rows to the sheet's end, each a row of empty cells.
const std::string kEmptyTail =
    "<table:table-row table:number-rows-repeated=\"1048570\"><table:table-cell "
    "table:number-columns-repeated=\"1024\"/></table:table-row>";

using Rows = std::vector<std::vector<std::wstring>>;

// One sheet as the reader should report it: `rows` holds only what the window keeps, while the two
// counts cover the shown extent of the whole sheet. In the first case kEmptyTail adds 1048570
// empty rows, yet the counts stay 2 and 2.
struct Expected {
  std::wstring name;
  Rows rows;
  uint64_t row_count;
  uint64_t column_count;
  // Both flags default to false, for a sheet whose closing tag was read before any cut.
  bool cut = false;
  // Set only with `cut`, when the salvage closed a row that was open at the damage and the reader
  // left that row out.
  bool half_row_dropped = false;
};

// One document and the sheets expected from it, read the same way at every piece size.
struct ReadCase {
  const char* what;
  std::string xml;
  std::vector<Expected> sheets;
  // UINT64_MAX lies past any document, so no cut is placed. A sheet can still come back cut when
  // the bytes end with it open, as in the unclosed-sheet case.
  uint64_t cut_at = UINT64_MAX;
  // A default window, so only the cases that set `small` or `first_sheet` limit what is held.
  CellWindow window = {};
};

std::vector<ReadCase> ReadCases() {
  // One whole row (a, b) and then an open row holding c: the half row a salvage would have to
  // close. It is used twice, once closed with its own length as the cut, once left open. Both
  // times only a and b are shown, with one row counted.
  const std::string cut_sheet_head = kOpen + "<table:table table:name=\"Cut\">" +
                                     Row(Cell("a") + Cell("b")) + "<table:table-row>" + Cell("c");
  // Two rows by two columns. The third case has five repeated rows of three cells, so it holds
  // {1,2} twice but counts 5 rows and 3 columns.
  CellWindow small;
  small.max_rows = 2;
  small.max_columns = 2;
  // Only the first sheet is kept, so the case with sheets A and B returns A alone.
  CellWindow first_sheet;
  first_sheet.max_sheets = 1;
  // In the case cut between rows, cut_at adds kOpen, the whole sheet A, B's start tag and B's one
  // row. The cut falls just after that row's end tag, so B comes back cut but with no half row
  // dropped.
  return {
      {"a row repeated to the sheet's end is not held; trailing empty rows and columns not shown",
       kOpen + Sheet("Ledger", Row(Cell("a") + Cell("b")) + Row(Cell("c")) + kEmptyTail) + kClose,
       {{L"Ledger", {{L"a", L"b"}, {L"c"}}, 2, 2}}},
      {"repeated rows and columns expanded as shown; empty rows between others kept",
       kOpen +
           Sheet("S", Row("<table:table-cell table:number-columns-repeated=\"2\"/>" + Cell("x") +
                              "<table:table-cell table:number-columns-repeated=\"2\"><text:p>y"
                              "</text:p></table:table-cell>",
                          " table:number-rows-repeated=\"2\"") +
                          Row("<table:table-cell table:number-columns-repeated=\"9\"/>",
                              " table:number-rows-repeated=\"2\"") +
                          Row(Cell("z"))) +
           kClose,
       {{L"S",
         {{L"", L"", L"x", L"y", L"y"}, {L"", L"", L"x", L"y", L"y"}, {}, {}, {L"z"}},
         5,
         5}}},
      {"the window holds the first rows and columns, the counts cover the sheet",
       kOpen +
           Sheet("S", Row(Cell("1") + Cell("2") + Cell("3"), " table:number-rows-repeated=\"5\"")) +
           kClose,
       {{L"S", {{L"1", L"2"}, {L"1", L"2"}}, 5, 3}},
       UINT64_MAX,
       small},
      {"a value type the format does not define shows nothing, paragraph and all",
       kOpen +
           Sheet("S", Row(Cell("a") +
                          "<table:table-cell office:value-type=\"flpat\" "
                          "office:value=\"955.32\"><text:p>955.32</text:p>"
                          "</table:table-cell>" +
                          Cell("c"))) +
           kClose,
       {{L"S", {{L"a", L"", L"c"}}, 1, 3}}},
      {"covered cells are empty; a merged cell shows its text once",
       kOpen +
           Sheet("S", Row(Text("<text:p>wide</text:p>", " table:number-columns-spanned=\"2\"") +
                          "<table:covered-table-cell office:value-type=\"string\"><text:p>hidden"
                          "</text:p></table:covered-table-cell>" +
                          Cell("c"))) +
           kClose,
       {{L"S", {{L"wide", L"", L"c"}}, 1, 3}}},
      {"a formula shows its cached result, never the formula; a value shows where there is no "
       "paragraph",
       kOpen +
           Sheet("S", Row("<table:table-cell table:formula=\"of:=[.B1]*2\" "
                          "office:value-type=\"float\" office:value=\"84\" "
                          "table:style-name=\"ce1\"><text:p>84.00</text:p>"
                          "</table:table-cell><table:table-cell table:formula=\"of:=1\" "
                          "office:value-type=\"float\" office:value=\"1\"/>"
                          "<table:table-cell office:value-type=\"date\" "
                          "office:date-value=\"2020-01-31\"/><table:table-cell "
                          "office:value-type=\"time\" office:time-value=\"PT12H30M00S\"/>"
                          "<table:table-cell office:value-type=\"boolean\" "
                          "office:boolean-value=\"true\"/><table:table-cell "
                          "office:value-type=\"percentage\" office:value=\"0.25\"/>"
                          "<table:table-cell office:value-type=\"string\" "
                          "office:string-value=\"only a value\"/>")) +
           kClose,
       {{L"S",
         {{L"84.00", L"1", L"2020-01-31", L"PT12H30M00S", L"TRUE", L"0.25", L"only a value"}},
         1,
         7}}},
      {"a number no style formats shows in the general format; a styled cell, row or column "
       "shows its display text",
       kOpen +
           Sheet("S",
                 "<table:table-column/><table:table-column "
                 "table:default-cell-style-name=\"ce2\"/><table:table-column "
                 "table:number-columns-repeated=\"2\" table:default-cell-style-name=\"Default\"/>" +
                     Row(Num("1493.30", "1493.3") + Num("7.50", "7.5") + Num("", "15.0") +
                         Num("2.0", "-0.0")) +
                     Row(Num("3.10", "3.1"), " table:default-cell-style-name=\"ce3\"") +
                     Row(Num("12345678901.5", "12345678901.5") + Num("1E3", "1E3"))) +
           kClose,
       {{L"S", {{L"1493.3", L"7.50", L"15", L"0"}, {L"3.10"}, {L"12345678901.5", L"1E3"}}, 3, 4}}},
      {"a comment and a picture anchored in the cell are not its text",
       kOpen +
           Sheet("S", Row(Text("<office:annotation><text:p>note</text:p></office:annotation>"
                               "<text:p>kept</text:p>") +
                          Text("<draw:frame><draw:image xlink:href=\"Pictures/a.png\"><text:p>x"
                               "</text:p></draw:image></draw:frame>") +
                          Text("<office:annotation><text:p>only a note</text:p>"
                               "</office:annotation>"))) +
           kClose,
       {{L"S", {{L"kept"}}, 1, 1}}},
      {"spans, spaces, tabs, line breaks and paragraphs; white space kept as written; entities",
       kOpen +
           Sheet("S", Row(Cell("<text:span text:style-name=\"T1\">bold</text:span> and "
                               "<text:a xlink:href=\"http://x\">link</text:a>") +
                          Cell("a<text:s text:c=\"3\"/>b<text:tab/>c<text:line-break/>d") +
                          Text("<text:p>first</text:p><text:p/><text:p>third</text:p>") +
                          Cell("  spaced \n  out  ") + Cell("R&amp;D &lt;&#x2713;&gt; \xC3\xA9"))) +
           kClose,
       {{L"S",
         {{L"bold and link", L"a   b\tc\nd", L"first\n\nthird", L"  spaced \n  out  ",
           L"R&D <\x2713> \xE9"}},
         1,
         5}}},
      {"pieces of one byte split nothing: names, entities, values",
       kOpen +
           Sheet("Split", Row(Cell("x&amp;y") + "<table:table-cell office:value-type=\"float\" "
                                                "office:value=\"12.5\"/>")) +
           kClose,
       {{L"Split", {{L"x&y", L"12.5"}}, 1, 2}}},
      {"a sheet cut at the damage: its whole rows, never the half row the salvage closed",
       cut_sheet_head + "</table:table-row></table:table>" + kClose,
       {{L"Cut", {{L"a", L"b"}}, 1, 2, true, true}},
       static_cast<uint64_t>(cut_sheet_head.size())},
      {"a sheet never closed ends at the damage; its open row is not shown",
       cut_sheet_head,
       {{L"Cut", {{L"a", L"b"}}, 1, 2, true, true}}},
      {"a sheet that ended before the cut is whole; the next one is cut between rows",
       kOpen + Sheet("A", Row(Cell("1"))) + Sheet("B", Row(Cell("2"))) + kClose,
       {{L"A", {{L"1"}}, 1, 1}, {L"B", {{L"2"}}, 1, 1, true, false}},
       static_cast<uint64_t>(kOpen.size() + Sheet("A", Row(Cell("1"))).size() +
                             std::string("<table:table table:name=\"B\">").size() +
                             Row(Cell("2")).size())},
      {"max_sheets stops after the first sheet",
       kOpen + Sheet("A", Row(Cell("1"))) + Sheet("B", Row(Cell("2"))) + kClose,
       {{L"A", {{L"1"}}, 1, 1}},
       UINT64_MAX,
       first_sheet},
      {"a table inside a cell is the cell's content, not a sheet",
       kOpen +
           Sheet("Outer", Row("<table:table-cell><table:table table:name=\"Inner\">" +
                              Row(Cell("x")) + "</table:table></table:table-cell>" + Cell("y"))) +
           kClose,
       {{L"Outer", {{L"x", L"y"}}, 1, 2}}},
  };
}

// Each case runs three times, with the bytes given in pieces of 65536, 1 and 3. With pieces of 1,
// every name, entity and value is split at every byte, and all three results must match.
TEST(CellReaderTest, ReadsTheTextsAsShown) {
  for (const ReadCase& c : ReadCases()) {
    SCOPED_TRACE(c.what);
    for (size_t piece : {65536, 1, 3}) {
      SCOPED_TRACE(piece);
      // Takes the document from memory. The arguments are the cut offset, the window and the piece
      // size.
      const RecoveredCells cells = ReadRecoveredCellBytes(c.xml, c.cut_at, c.window, piece);
      EXPECT_TRUE(cells.opened);
      ASSERT_EQ(cells.sheets.size(), c.sheets.size());
      for (size_t i = 0; i < c.sheets.size(); ++i) {
        const SheetCells& got = cells.sheets[i];
        const Expected& want = c.sheets[i];
        EXPECT_EQ(got.name, want.name);
        EXPECT_EQ(got.rows, want.rows);
        EXPECT_EQ(got.row_count, want.row_count);
        EXPECT_EQ(got.column_count, want.column_count);
        EXPECT_EQ(got.cut, want.cut);
        EXPECT_EQ(got.half_row_dropped, want.half_row_dropped);
        // True in every case here, because none of these windows sets stop_when_full. The next
        // test shows the case where it is false.
        EXPECT_TRUE(got.counted_whole);
      }
    }
  }
}

// A sheet of 100 rows with a ten-row window that stops when full: the reader returns rows 0 to 9,
// the last holding "9", and reads no further.
TEST(CellReaderTest, StopsWhenTheFirstWindowIsFull) {
  std::string rows;
  for (int i = 0; i < 100; ++i) rows += Row(Cell(std::to_string(i)));
  CellWindow window;
  window.max_rows = 10;
  window.max_sheets = 1;
  window.stop_when_full = true;
  // Sheet B follows A but is never reached, because the reader stops as soon as A's window is
  // full.
  const RecoveredCells cells = ReadRecoveredCellBytes(
      kOpen + Sheet("A", rows) + Sheet("B", Row(Cell("b"))) + kClose, UINT64_MAX, window, 64);
  ASSERT_EQ(cells.sheets.size(), 1u);
  EXPECT_EQ(cells.sheets[0].rows.size(), 10u);
  EXPECT_EQ(cells.sheets[0].rows[9], std::vector<std::wstring>{L"9"});
  // The rows after the tenth were never counted, so row_count cannot claim to cover the whole
  // sheet.
  EXPECT_FALSE(cells.sheets[0].counted_whole);
  EXPECT_FALSE(cells.sheets[0].cut);  // stopped by the reader, not by the damage
}

// Every row comes to the sink in order, the empty ones between others too, all of them (not
// only the window's), and the half row of a cut sheet never does.
TEST(CellReaderTest, SinkGetsEveryRowOfEverySheet) {
  // Records every callback as one line, so the whole order of calls is checked by a single
  // comparison.
  struct Sink : CellRowSink {
    std::vector<std::string> log;
    void OnSheetStart(size_t sheet, const std::wstring& name) override {
      // The sheet names here are plain ASCII, so narrowing each wide character keeps them intact.
      log.push_back("sheet " + std::to_string(sheet) + " " + std::string(name.begin(), name.end()));
    }
    // Cells arrive as narrow strings and row numbers start at 0 within each sheet. An empty row
    // logs as "3:" with nothing after the colon.
    void OnRow(size_t, uint64_t row, const std::vector<std::string>& cells) override {
      std::string line = std::to_string(row) + ":";
      for (const std::string& cell : cells) line += "[" + cell + "]";
      log.push_back(line);
    }
    void OnSheetEnd(size_t, const SheetCells& counts) override {
      // One line per sheet: its row_count, with " cut" added when the sheet ended at the damage.
      log.push_back("end " + std::to_string(counts.row_count) + (counts.cut ? " cut" : ""));
    }
  } sink;
  ScratchFolder scratch;
  const std::wstring path = scratch.Path(L"content.xml");
  // Sheet A is row "1" repeated three times, a row holding one empty cell, a row with an empty
  // cell then "2", and kEmptyTail. Sheet B has one row "b" and then an open row holding "half".
  const std::string head =
      kOpen +
      Sheet("A", Row(Cell("1"), " table:number-rows-repeated=\"3\"") + Row("<table:table-cell/>") +
                     Row("<table:table-cell/>" + Cell("2")) + kEmptyTail) +
      "<table:table table:name=\"B\">" + Row(Cell("b")) + "<table:table-row>" + Cell("half");
  // The file closes the half row and the document, but the cut passed below is head.size(), so
  // everything past the open row lies beyond the damage.
  ASSERT_TRUE(WriteText(path, head + "</table:table-row></table:table>" + kClose));
  CellWindow window;
  // Only one row is held per sheet, yet the sink still gets rows 0 to 4 of A. The repeated rows
  // come expanded, the empty tail is neither passed on nor counted (so A ends at 5), and B's half
  // row is never passed on.
  window.max_rows = 1;
  // Streams from the file with head.size() as the cut, calling the sink for each sheet start, row
  // and sheet end.
  const RecoveredCells cells = StreamRecoveredCells(path, head.size(), window, sink);
  EXPECT_EQ(sink.log,
            (std::vector<std::string>{"sheet 0 A", "0:[1]", "1:[1]", "2:[1]", "3:", "4:[][2]",
                                      "end 5", "sheet 1 B", "0:[b]", "end 1 cut"}));
  ASSERT_EQ(cells.sheets.size(), 2u);
  EXPECT_EQ(cells.sheets[0].rows.size(), 1u);
}

// Named cell styles come from styles.xml beside content.xml, automatic ones from content.xml:
// a number whose style names a data style, itself or through its parents, keeps its display
// text; one whose style names none shows in the general format.
TEST(CellReaderTest, NumberStylesFromBothParts) {
  ScratchFolder scratch;
  // Spliced into the root element of both parts so the style: prefix is declared in each.
  const std::string style_ns = " xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\"";
  // Default names no data style, and money inherits from Default, so money has none either. euro
  // names N1, and child gets N1 through euro.
  ASSERT_TRUE(WriteText(
      scratch.Path(L"styles.xml"),
      "<office:document-styles xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\"" +
          style_ns +
          "><office:styles><style:style style:name=\"Default\" style:family=\"table-cell\"/>"
          "<style:style style:name=\"money\" style:family=\"table-cell\" "
          "style:parent-style-name=\"Default\"/><style:style style:name=\"euro\" "
          "style:family=\"table-cell\" style:data-style-name=\"N1\"/><style:style "
          "style:name=\"child\" style:family=\"table-cell\" style:parent-style-name=\"euro\"/>"
          "</office:styles></office:document-styles>"));
  std::string content = kOpen;
  // Puts the declaration just before the '>' of the document-content start tag, after the
  // namespaces kOpen already declares.
  content.insert(content.find('>', content.find("<office:document-content")), style_ns);
  // Automatic styles: ce8 inherits from money and so has no data style, while ce9 names N2 itself.
  content.insert(content.find("<office:body>"),
                 "<office:automatic-styles><style:style style:name=\"ce8\" "
                 "style:family=\"table-cell\" style:parent-style-name=\"money\"/><style:style "
                 "style:name=\"ce9\" style:family=\"table-cell\" style:parent-style-name=\"money\" "
                 "style:data-style-name=\"N2\"/></office:automatic-styles>");
  // The four columns take money, euro, child and "other", a name neither part defines. The second
  // row's cells carry ce8 and ce9 directly.
  content += Sheet("S",
                   "<table:table-column table:default-cell-style-name=\"money\"/>"
                   "<table:table-column table:default-cell-style-name=\"euro\"/>"
                   "<table:table-column table:default-cell-style-name=\"child\"/>"
                   "<table:table-column table:default-cell-style-name=\"other\"/>" +
                       Row(Num("1.50", "1.5") + Num("2.50", "2.5") + Num("3.50", "3.5") +
                           Num("4.50", "4.5")) +
                       Row("<table:table-cell table:style-name=\"ce8\" "
                           "office:value-type=\"float\" office:value=\"5.5\"><text:p>5.50"
                           "</text:p></table:table-cell><table:table-cell "
                           "table:style-name=\"ce9\" office:value-type=\"float\" "
                           "office:value=\"6.5\"><text:p>6.50</text:p></table:table-cell>")) +
             kClose;
  const std::wstring path = scratch.Path(L"content.xml");
  ASSERT_TRUE(WriteText(path, content));
  // Given only the path of content.xml, the reader also uses the styles.xml in the same folder.
  const RecoveredCells cells = ReadRecoveredCells(path);
  ASSERT_EQ(cells.sheets.size(), 1u);
  // 1.5 is shown in the general format because money names no data style, while 2.50 and 3.50 keep
  // their display text. 4.50 is expected with its display text too, though "other" is defined
  // nowhere. In the second row, ce8 shows 5.5 and ce9 shows 6.50.
  EXPECT_EQ(cells.sheets[0].rows, (Rows{{L"1.5", L"2.50", L"3.50", L"4.50"}, {L"5.5", L"6.50"}}));
}

// A 140 MB content.xml read in a memory bounded by the window, not by the part; a cell longer
// than the reader holds is shown empty and counted, never cut.
TEST(CellReaderTest, LargePartsInBoundedMemory) {
  ScratchFolder scratch;
  const std::wstring big = scratch.Path(L"big.xml");
  // One block of 1000 rows, each "value i" and "x", written again and again until the file passes
  // 140 MB.
  const std::string rows = [] {
    std::string r;
    for (int i = 0; i < 1000; ++i) r += Row(Cell("value " + std::to_string(i)) + Cell("x"));
    return r;
  }();
  uint64_t blocks = 0;
  {
    platform::File file = platform::File::Create(big);
    ASSERT_TRUE(file.IsOpen());
    // The first row holds one cell of 1 MiB + 1 characters and then "after": longer than the
    // reader keeps, so that cell must come back empty.
    const std::string head = kOpen + "<table:table table:name=\"Big\">" +
                             Row(Cell(std::string((1 << 20) + 1, 'w')) + Cell("after"));
    ASSERT_TRUE(file.Write(head.data(), head.size()));
    // `blocks` counts the copies written, so the expected row count follows from the file itself
    // rather than from a fixed number.
    for (uint64_t written = head.size(); written < 140u * 1000 * 1000;
         written += rows.size(), ++blocks)
      ASSERT_TRUE(file.Write(rows.data(), rows.size()));
    const std::string tail = "</table:table>" + kClose;
    ASSERT_TRUE(file.Write(tail.data(), tail.size()));
  }
  // Created just before the read, so GrowthKiB measures what the read itself adds.
  const PeakMemory peak;
  const RecoveredCells cells = ReadRecoveredCells(big);
  ASSERT_EQ(cells.sheets.size(), 1u);
  const SheetCells& sheet = cells.sheets[0];
  // One row for the head plus 1000 per block.
  EXPECT_EQ(sheet.row_count, blocks * 1000 + 1);
  EXPECT_EQ(sheet.column_count, 2u);
  // The default window holds 1000 rows: the head row and the first 999 of the first block. So
  // rows[999] is block row 998, "value 998".
  EXPECT_EQ(sheet.rows.size(), 1000u);
  EXPECT_EQ(sheet.rows[0], (std::vector<std::wstring>{L"", L"after"}));
  // The one over-long cell is counted here rather than cut short.
  EXPECT_EQ(sheet.cells_too_long, 1u);
  EXPECT_EQ(sheet.rows[999], (std::vector<std::wstring>{L"value 998", L"x"}));
  if (!peak.available()) GTEST_SKIP() << "the peak memory cannot be measured here";
  // 16 * 1024 KiB is 16 MiB, a bound well below the 140 MB the part takes on disk.
  EXPECT_LT(peak.GrowthKiB(), 16 * 1024) << "peak memory grew by 16 MB";
}

}  // namespace
}  // namespace velmora::test
