// `velmora repair --csv`: every recovered sheet as a CSV file (UTF-8, RFC 4180 quoting), all of
// its rows read as a stream, in a folder named after the package.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmora::cli {

struct CsvSheetFile {
  std::wstring sheet;  // the sheet's name
  std::wstring path;   // the file written
  uint64_t rows = 0;
  bool cut = false;             // the sheet ends at the damage
  uint64_t cells_too_long = 0;  // left empty: longer than the reader holds
};

struct CsvExport {
  bool ok = false;
  std::vector<CsvSheetFile> files;
  std::wstring error;  // why not ok: the file or folder and the system's text
};

// Writes each sheet of the content.xml at `content` (salvage cut at `cut_at`, UINT64_MAX for a
// part written whole) into `folder`, created when missing, as "<sheet name>.csv".
CsvExport WriteSheetsAsCsv(const std::wstring& content, uint64_t cut_at,
                           const std::wstring& folder);

// The field as RFC 4180 writes it: quoted when it holds a comma, a quote, CR or LF, quotes
// doubled.
std::string CsvField(const std::string& utf8);

// A file name for the sheet (without ".csv") that every file system takes: characters that
// Windows refuses in a name become "_", trailing dots and spaces go, a device name gets "_"
// in front, an empty name becomes "Sheet N", and the length is bounded. A name already in
// `taken` (ignoring ASCII case) gets " (2)", " (3)", ...; the result is added to `taken`.
std::wstring SafeSheetFileName(const std::wstring& sheet, size_t index,
                               std::vector<std::wstring>& taken);

// UTF-8 of a text of real characters (UTF-16 on Windows).
std::string Utf8Of(const std::wstring& text);
// A text of real characters as the platform layer takes it for a name or console output: as
// it is on Windows, its UTF-8 bytes one per unit on POSIX.
std::wstring NativeText(const std::wstring& text);

}  // namespace velmora::cli
