// Rows after a zeroed stretch of content.xml's compressed data: how many come back whole.
//
//   cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVELMORA_BENCH=ON
//   cmake --build build-bench --target hole_bench
//   bench/make_hole_sheets.sh /tmp/sheets   (larger LibreOffice-written sheets, optional)
//   bench/hole_bench.sh build-bench/bench/hole_bench tests/interop/fixtures/*.ods /tmp/sheets/*.ods
//
// Each argument pair is a part's raw deflated data and its plain XML (hole_bench.sh takes them
// out of .ods files). For every hole length (512 B, 4 KiB, 64 KiB) and seeded position in the
// compressed data, the hole is zeroed, the restart found, the output after it decoded with its
// unknown bytes co-indexed and aligned across the hole, and the table rows after the restart
// whose every byte is known are counted. Per case: the rows that start after the restart in
// the original, the rows that came back whole ("exact": byte for byte the original's row),
// the bytes after the restart that are known (without a restart, "rows" counts the rows after
// the last symbol before the hole), the bytes called known that differ from the
// original ("wrong", must be 0), and the seconds per MB of compressed part (finding the hole and
// the restart, both decodes and the alignment). "if_markup": the rows after the restart whose
// value bytes (text, and the attributes of a cell's value, type, formula and span) are all
// known, which a perfect rebuilding of the lost markup alone would bring back: a bound for
// that approach, measured against the original.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/extract/hole/after_hole.h"

namespace {

std::string ReadAll(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

size_t CountRows(const std::string& xml, size_t from) {
  size_t n = 0;
  for (size_t at = xml.find("<table:table-row", from); at != std::string::npos;
       at = xml.find("<table:table-row", at + 1)) {
    const char c = at + 16 < xml.size() ? xml[at + 16] : '\0';
    if (c == ' ' || c == '>') ++n;
  }
  return n;
}

// Rows of `xml` from `offset` on whose values are all known in `after` (which is the end of
// `xml`): what a perfect rebuilding of the lost markup alone would bring back. A value byte is
// text content, or the value of an attribute that gives a cell's value, type, formula or span.
size_t RowsWithKnownValues(const std::string& xml, size_t offset,
                           const velmora::hole::IndexedAfter& after) {
  static const char* const kValueAttributes[] = {"office:value",
                                                 "office:date-value",
                                                 "office:time-value",
                                                 "office:boolean-value",
                                                 "office:string-value",
                                                 "office:value-type",
                                                 "calcext:value-type",
                                                 "table:formula",
                                                 "table:number-columns-repeated",
                                                 "office:currency",
                                                 "table:number-rows-repeated"};
  size_t rows = 0;
  bool in_row = false;
  bool row_ok = false;
  bool in_tag = false;
  char quote = 0;
  bool value_attribute = false;
  std::string name;  // the attribute name being read
  for (size_t i = offset; i < xml.size(); ++i) {
    const char c = xml[i];
    bool is_value = false;
    if (!in_tag) {
      if (c == '<') {
        in_tag = true;
        name.clear();
        if (xml.compare(i, 17, "<table:table-row>") == 0 ||
            xml.compare(i, 17, "<table:table-row ") == 0) {
          in_row = true;
          row_ok = true;
        } else if (xml.compare(i, 18, "</table:table-row>") == 0 && in_row) {
          if (row_ok) ++rows;
          in_row = false;
        }
      } else {
        is_value = true;
      }
    } else if (quote != 0) {
      if (c == quote) {
        quote = 0;
      } else {
        is_value = value_attribute;
      }
    } else if (c == '"' || c == '\'') {
      quote = c;
      value_attribute = false;
      for (const char* a : kValueAttributes) value_attribute = value_attribute || name == a;
      name.clear();
    } else if (c == '>') {
      in_tag = false;
    } else if (c == ' ') {
      name.clear();
    } else if (c != '=') {
      name += c;
    }
    if (is_value && in_row && after.state[i - offset] == velmora::hole::ByteState::kUnknown) {
      row_ok = false;
    }
  }
  return rows;
}

}  // namespace

int main(int argc, char** argv) {
  using velmora::hole::ByteState;
  namespace hole = velmora::hole;
  std::printf("%-28s %6s %5s %7s %6s %6s %7s %6s %8s %9s\n", "part", "hole", "at", "restart",
              "rows", "exact", "known%", "wrong", "s_per_MB", "if_markup");
  size_t rows_4k = 0;
  size_t exact_4k = 0;
  size_t wrong_all = 0;
  double worst = 0;
  for (int a = 1; a + 1 < argc; a += 2) {
    const std::string original = ReadAll(argv[a]);
    const std::string xml = ReadAll(argv[a + 1]);
    std::string name = argv[a + 1];
    name = name.substr(name.find_last_of('/') + 1);
    for (size_t length : {size_t{512}, size_t{4096}, size_t{65536}}) {
      for (double where : {0.2, 0.35, 0.5, 0.65, 0.8}) {
        std::string data = original;
        const size_t at = static_cast<size_t>(where * static_cast<double>(data.size()));
        if (at + length + 64 > data.size()) continue;
        for (size_t i = at; i < at + length; ++i) data[i] = '\0';
        const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
        const auto start = std::chrono::steady_clock::now();
        hole::Hole h;
        hole::FindHole(bytes, data.size(), &h);
        const hole::Restart restart = hole::FindRestart(bytes, data.size(), xml.size(), h);
        size_t rows = 0;
        size_t exact = 0;
        size_t known = 0;
        size_t wrong = 0;
        size_t after_size = 0;
        size_t if_markup = 0;
        if (restart.found) {
          std::string before;
          hole::IndexedAfter after =
              hole::DecodeIndexed(bytes, data.size(), h, restart, xml.size());
          if (hole::DecodeBefore(bytes, data.size(), h, xml.size(), &before)) {
            hole::AlignAcrossHole(before, xml.size(), &after);
          }
          const std::vector<hole::WholeRow> whole = hole::FindWholeRows(after);
          after_size = after.bytes.size();
          const size_t offset = xml.size() - after_size;
          for (size_t p = 0; p < after_size; ++p) {
            if (after.state[p] == ByteState::kUnknown) continue;
            ++known;
            if (after.bytes[p] != xml[offset + p]) ++wrong;
          }
          rows = CountRows(xml, offset);
          if_markup = RowsWithKnownValues(xml, offset, after);
          for (const hole::WholeRow& r : whole) {
            if (after.bytes.compare(r.begin, r.end - r.begin, xml, offset + r.begin,
                                    r.end - r.begin) == 0) {
              ++exact;
            } else {
              ++wrong;
            }
          }
        } else {
          // The rows that begin after the last symbol before the hole, the lost ones among them.
          rows = CountRows(xml, static_cast<size_t>(restart.output_before));
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double per_mb = seconds / (static_cast<double>(data.size()) / 1e6);
        if (per_mb > worst) worst = per_mb;
        if (length == 4096) {
          rows_4k += rows;
          exact_4k += exact;
        }
        wrong_all += wrong;
        const auto share = [](size_t part, size_t whole) {
          return whole ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0;
        };
        std::printf("%-28.28s %6zu %5.2f %7s %6zu %6zu %6.1f%% %6zu %8.2f %9zu\n", name.c_str(),
                    length, where,
                    restart.found ? (restart.same_block ? "block" : "header") : "none", rows, exact,
                    share(known, after_size), wrong, per_mb, if_markup);
      }
    }
  }
  std::printf(
      "4 KiB holes: %zu of %zu rows after the hole whole (%.1f %%); wrong %zu; worst %.2f "
      "s per MB\n",
      exact_4k, rows_4k,
      rows_4k ? 100.0 * static_cast<double>(exact_4k) / static_cast<double>(rows_4k) : 0.0,
      wrong_all, worst);
  return wrong_all == 0 ? 0 : 1;
}
