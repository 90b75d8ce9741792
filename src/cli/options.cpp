/*
 * Turns the command line (the words after the program name) into an Options record, and holds the
 * help text and the short hint shown after a wrong command line. ParseOptions reads the first word
 * as the command. Help and version return at once. The remaining words are then walked left to
 * right: plain words become files, and each option is accepted only for the commands it belongs
 * to. Option values are taken through one shared lambda, and numbers are checked by ParseRows and
 * ParseJobs. The first problem found fills Options::error and ends the parse, so at most one
 * message comes back.
 */
#include "cli/options.h"

namespace velmora::cli {

const wchar_t* const kSeeHelp = L"Try 'velmora --help' for more information.\n";

// Only text: the option names and limits it states must be kept in step with ParseOptions by hand,
// e.g. its "at most 1000" is kMaxRows.
const wchar_t* const kUsage =
    L"Usage:\n"
    L"  velmora extract FILE... [--into DIR] [--jobs N] [--report JSON]\n"
    L"  velmora repair FILE... --out DEST [--no-media] [--overwrite] [--work DIR]\n"
    L"                 [--keep-work] [--csv] [--jobs N] [--report JSON]\n"
    L"  velmora show FILE... [--rows N] [--sheet NAME] [--jobs N]\n"
    L"  velmora --help | --version\n"
    L"\n"
    L"Repairs damaged OpenDocument spreadsheets (.ods). Each FILE is read as raw bytes and\n"
    L"searched for ZIP local headers (the central directory is never trusted); every entry\n"
    L"that can be read is extracted.\n"
    L"\n"
    L"  extract   Scan and extract each FILE into DIR/<name><i>/, where <name> is the file's\n"
    L"            name and <i> its position in the list (0, 1, ...). DIR defaults to the\n"
    L"            current folder and is created when missing; existing files are replaced.\n"
    L"  repair    Scan and extract each FILE, then write the repaired package\n"
    L"            DEST/VONDRELREP_<name> (DEST is created when missing) and copy the\n"
    L"            pictures of each file into DEST/<name>_MediaContent/. A file that\n"
    L"            holds several documents gives one package per document, the further\n"
    L"            ones named DEST/VONDRELREP_<name>~2.ods, ~3.ods, ... Two FILEs of the\n"
    L"            same name are saved as VONDRELREP_<name> and VONDRELREP_<stem> (2).<ext>\n"
    L"            (media folder <stem> (2).<ext>_MediaContent); nothing the run wrote is\n"
    L"            replaced. A package that was in DEST before the run is kept, and the file\n"
    L"            is saved under the next free name, unless --overwrite is given; the log\n"
    L"            names every package written. A file of which no sheet data came back gets\n"
    L"            no package; its pictures are still copied out.\n"
    L"  show      Repair each FILE in a private working folder, as repair does, and print\n"
    L"            its verdict and the first rows of each sheet as they came back: the\n"
    L"            cells' texts as a spreadsheet program shows them, under the column\n"
    L"            letters, with row numbers, wide cells cut with an ellipsis to the\n"
    L"            terminal's width (80 columns when the output is not a terminal). Where a\n"
    L"            sheet ends at the damage, a last line says so: \"The sheet ends here: the\n"
    L"            rows after this point did not come back.\" Nothing is written anywhere\n"
    L"            else; the working folder is removed at the end.\n"
    L"\n"
    L"Options:\n"
    L"  --into DIR    extract: folder for the extracted files (default: current folder)\n"
    L"  --out DEST    repair: folder for the repaired packages (required)\n"
    L"  --no-media    repair: do not copy the pictures out\n"
    L"  --overwrite   repair: replace a package of the same name that was in DEST before\n"
    L"                the run (without it the file gets the next free name)\n"
    L"  --work DIR    repair: keep the working folder in DIR/ClcTemp instead of a private\n"
    L"                folder under the temporary-files folder (DIR/ClcTemp is emptied first)\n"
    L"  --keep-work   repair: leave the working folder in place at the end\n"
    L"  --csv         repair: also write each recovered sheet, every row of it, as\n"
    L"                DEST/<package stem>/<sheet name>.csv beside the package (UTF-8,\n"
    L"                fields quoted as RFC 4180 says, characters a file name cannot hold\n"
    L"                replaced by '_'). The CSV holds the data alone: where a sheet ends at\n"
    L"                the damage, the log says so, and the row the damage cut is left out\n"
    L"  --rows N      show: print the first N rows of each sheet (default 20, at most 1000)\n"
    L"  --sheet NAME  show: print only the sheets named NAME\n"
    L"  --jobs N      handle N files at once (default: one per processor core). The\n"
    L"                lines of each file are shown together and the files in the\n"
    L"                order given, whatever N is\n"
    L"  --report JSON write a report to the file JSON (replaced if it exists): for each FILE,\n"
    L"                its verdict and its documents' (sheets with their rows and cells,\n"
    L"                pictures, the parts lost), every entry found (offsets, sizes and where\n"
    L"                they came from, method, whether its CRC-32 matched, whether it was\n"
    L"                written or salvaged) and the package parts written to complete it; a\n"
    L"                summary of the run. It is written at the end of the run, also after\n"
    L"                Ctrl+C; when it cannot be written the exit status is 1\n"
    L"  --help        show this text\n"
    L"  --version     show the version\n"
    L"\n"
    L"The log goes to standard output, one line per event; messages and the progress line\n"
    L"go to standard error; a system message about a file starts with 'velmora: FILE: '.\n"
    L"Ctrl+C stops the run: the files not yet handled are reported as not repaired (or not\n"
    L"saved) and the working folder is removed.\n"
    L"\n"
    L"Each file gets a verdict from what came back: \"Repaired....\" (complete: every part\n"
    L"that holds data came back whole), \"Partly repaired: ...\" (sheet data came back, not\n"
    L"all of it: the line says what is missing) or \"Not repaired: ...\" with the reason (no\n"
    L"sheet data came back, so no package is written; or another format's workbook).\n"
    L"\n"
    L"Exit status: 0 when every file came back complete (and, for repair, was saved with all\n"
    L"its pictures); 3 when every file came back with sheet data (and was saved) but some only\n"
    L"in part; 1 when any file was not repaired or not saved, or its pictures could not all\n"
    L"be copied out; 2 for a wrong command line.\n";

namespace {

// ParseJobs accepts at most three digits, so this cap cannot rise above 999 unless that length
// limit changes too.
constexpr unsigned kMaxJobs = 256;
// Needs four digits, which is exactly ParseRows' length cap.
constexpr uint32_t kMaxRows = 1000;

bool ParseRows(const std::wstring& text, uint32_t* rows) {
  // The four-digit cap keeps the value at or below 9999, so the uint32_t cannot overflow; "0020"
  // (four characters) is read as 20, while "00020" is rejected on length alone.
  if (text.empty() || text.size() > 4) return false;
  uint32_t value = 0;
  for (wchar_t c : text) {
    // Signs, spaces and any other non-digit make the whole text invalid; *rows is left as it was.
    if (c < L'0' || c > L'9') return false;
    value = value * 10 + static_cast<uint32_t>(c - L'0');
  }
  // "0" passes the digit check and is turned away here, as is "1001".
  if (value < 1 || value > kMaxRows) return false;
  *rows = value;
  return true;
}

bool ParseJobs(const std::wstring& text, unsigned* jobs) {
  // Three characters at most, so "256" passes but "0256" is rejected even though it names the same
  // number.
  if (text.empty() || text.size() > 3) return false;
  unsigned value = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return false;
    value = value * 10 + static_cast<unsigned>(c - L'0');
  }
  // "257" is rejected here; on any failure *jobs keeps its previous value.
  if (value < 1 || value > kMaxJobs) return false;
  *jobs = value;
  return true;
}

}  // namespace

// An empty error in the result means the line was accepted. Options given twice keep the last
// value; repeated files are all kept.
Options ParseOptions(const std::vector<std::wstring>& args) {
  Options options;
  // The result's command stays kNone here.
  if (args.empty()) {
    options.error = L"no command given";
    return options;
  }
  const std::wstring& command = args[0];
  // Help has three spellings; the version has only the long one.
  if (command == L"--help" || command == L"-h" || command == L"help") {
    options.command = Command::kHelp;
    return options;
  }
  if (command == L"--version") {
    options.command = Command::kVersion;
    return options;
  }
  if (command == L"extract") {
    options.command = Command::kExtract;
  } else if (command == L"repair") {
    options.command = Command::kRepair;
  } else if (command == L"show") {
    options.command = Command::kShow;
  } else {
    options.error = L"unknown command '" + command + L"'";
    return options;
  }
  // These two flags, together with "neither", decide which options the current command accepts.
  const bool repair = options.command == Command::kRepair;
  const bool show = options.command == Command::kShow;
  // Set by "--": from then on every word is a file, even one that starts with '-'; "extract --
  // --odd.ods" lists "--odd.ods" as a file.
  bool only_files = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::wstring& arg = args[i];
    // An empty word and a lone "-" count as files, not options.
    if (only_files || arg.empty() || arg[0] != L'-' || arg == L"-") {
      options.files.push_back(arg);
      continue;
    }
    // Takes the next word as the option's value and advances i past it, so the value is not read
    // again as a file. A missing or empty next word sets an error such as "--into needs a folder".
    // A value that starts with '-' is still taken: "--out --csv" sets out to "--csv".
    auto value = [&](std::wstring* target, const wchar_t* what = L"a folder") {
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        options.error = arg + L" needs " + what;
        return;
      }
      *target = args[++i];
    };
    // The "--" marker itself is not stored.
    if (arg == L"--") {
      only_files = true;
    } else if (arg == L"--help" || arg == L"-h") {
      options.command = Command::kHelp;
      return options;
    } else if (arg == L"--into" && !repair && !show) {
      value(&options.into);
    } else if (arg == L"--out" && repair) {
      value(&options.out);
    } else if (arg == L"--work" && repair) {
      value(&options.work);
    } else if (arg == L"--report" && !show) {
      value(&options.report, L"a file");
    } else if (arg == L"--no-media" && repair) {
      options.no_media = true;
    } else if (arg == L"--overwrite" && repair) {
      options.overwrite = true;
    } else if (arg == L"--keep-work" && repair) {
      options.keep_work = true;
    } else if (arg == L"--csv" && repair) {
      options.csv = true;
    } else if (arg == L"--sheet" && show) {
      value(&options.sheet, L"a sheet name");
    } else if (arg == L"--rows" && show) {
      std::wstring count;
      value(&count, L"a number");
      // The empty-error test keeps the "needs a number" message from a missing value instead of
      // replacing it with a range message about an empty text.
      if (options.error.empty() && !ParseRows(count, &options.rows)) {
        options.error = L"--rows needs a number from 1 to " + std::to_wstring(kMaxRows) +
                        L", not '" + count + L"'";
      }
    } else if (arg == L"--jobs") {
      std::wstring count;
      value(&count, L"a number");
      if (options.error.empty() && !ParseJobs(count, &options.jobs)) {
        options.error = L"--jobs needs a number from 1 to " + std::to_wstring(kMaxJobs) +
                        L", not '" + count + L"'";
      }
    } else {
      // Options that exist but belong to another command also land here, e.g. "extract a.ods --out
      // x" gives "unknown option '--out' for extract".
      options.error = L"unknown option '" + arg + L"' for " + command;
    }
    // Stops at the first error, so later words, including a later --help, are never looked at.
    if (!options.error.empty()) return options;
  }
  // Checked only after the whole line is read; a repair with neither files nor --out reports the
  // missing files first.
  if (options.files.empty())
    options.error = L"no FILE given";
  else if (repair && options.out.empty())
    options.error = L"repair needs --out DEST";
  return options;
}

}  // namespace velmora::cli
