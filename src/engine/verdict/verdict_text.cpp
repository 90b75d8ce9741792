/*
 * Turns document verdicts into the words, list data, images and colours the results show. Body
 * builds the text after the keyword for one document: for a complete or partial verdict a sheet
 * and row count followed by its notes, for any other only the notes joined by "; ".
 * DocumentSummary puts the keyword in front and the dots after. FileVerdictOf folds several
 * documents into one file verdict and, when there is more than one, numbers each document's body
 * under its own lowercased keyword.
 */
#include "engine/verdict/verdict_text.h"

namespace velmora {
namespace {

// Every verdict other than complete and partial, lost included, reads "Not repaired".
const wchar_t* Keyword(Verdict verdict) {
  switch (verdict) {
    case Verdict::kComplete:
      return L"Repaired";
    case Verdict::kPartial:
      return L"Partly repaired";
    default:
      return L"Not repaired";
  }
}

// Only exactly 1 takes the singular: 0 reads "0 rows".
std::wstring Counted(uint64_t n, const wchar_t* one, const wchar_t* many) {
  return GroupedNumber(n) + L" " + (n == 1 ? one : many);
}

// The summary without its keyword and closing dots.
std::wstring Body(const DocumentVerdict& document) {
  if (document.verdict != Verdict::kComplete && document.verdict != Verdict::kPartial) {
    std::wstring reasons;
    for (const std::wstring& note : document.notes)
      reasons += (reasons.empty() ? L"" : L"; ") + note;
    return reasons;
  }
  // Rows are summed over all sheets; if more than one sheet has a cut row, the last such sheet's
  // row is the one named.
  uint64_t rows = 0;
  uint64_t partial_row = 0;
  for (const SheetCount& sheet : document.sheets) {
    rows += sheet.rows;
    if (sheet.partial_row != 0) partial_row = sheet.partial_row;
  }
  // For example, two sheets holding 1204 rows in all give "2 sheets, 1,204 rows".
  std::wstring body =
      Counted(document.sheets.size(), L"sheet", L"sheets") + L", " + Counted(rows, L"row", L"rows");
  // The row the damage cut kept its whole cells: not counted as a row that came back.
  if (partial_row != 0) body += L" and part of row " + GroupedNumber(partial_row);
  for (const std::wstring& note : document.notes) body += L"; " + note;
  // Only a complete verdict names its picture count; a partial one with pictures short already
  // says "x of y pictures" in its notes.
  if (document.verdict == Verdict::kComplete && document.pictures_referenced > 0)
    body += L"; " + Counted(document.pictures_referenced, L"picture", L"pictures");
  return body;
}

}  // namespace

std::wstring GroupedNumber(uint64_t value) {
  std::wstring digits = std::to_wstring(value);
  // Commas go in from the right every three digits: 1234567 becomes "1234,567", then "1,234,567".
  for (size_t i = digits.size(); i > 3; i -= 3) digits.insert(i - 3, L",");
  return digits;
}

std::wstring DocumentSummary(const DocumentVerdict& document) {
  return std::wstring(Keyword(document.verdict)) + L": " + Body(document) + L"....";
}

FileVerdict FileVerdictOf(const std::vector<DocumentVerdict>& documents) {
  FileVerdict file;
  // Starts false for an empty list, so zero documents end as not repaired.
  bool all_complete = !documents.empty();
  bool packaged = false;
  bool lost = false;
  for (const DocumentVerdict& document : documents) {
    file.documents.push_back(document.verdict);
    all_complete = all_complete && document.verdict == Verdict::kComplete;
    packaged =
        packaged || document.verdict == Verdict::kComplete || document.verdict == Verdict::kPartial;
    lost = lost || document.verdict == Verdict::kLost;
  }
  // For example, one complete document and one lost one give partial; lost documents and
  // not-repaired ones together give lost.
  file.verdict = all_complete ? Verdict::kComplete
                 : packaged   ? Verdict::kPartial
                 : lost       ? Verdict::kLost
                              : Verdict::kNotRepaired;
  // A single document reads exactly as its DocumentSummary, with no "document 1" numbering.
  if (documents.size() == 1) {
    file.summary = DocumentSummary(documents[0]);
    return file;
  }
  file.summary = std::wstring(Keyword(file.verdict)) + L": ";
  for (size_t d = 0; d < documents.size(); ++d) {
    if (d > 0) file.summary += L"; ";
    std::wstring keyword = Keyword(documents[d].verdict);
    // Lowercases by arithmetic, which holds because every keyword starts with an uppercase ASCII
    // letter: "Repaired" becomes "repaired".
    keyword[0] = static_cast<wchar_t>(keyword[0] - L'A' + L'a');
    file.summary +=
        L"document " + std::to_wstring(d + 1) + L" (" + keyword + L"): " + Body(documents[d]);
  }
  file.summary += L"....";
  return file;
}

// A file verdict built from a reason alone, with an empty documents list.
FileVerdict NotRepairedVerdict(const std::wstring& reason) {
  FileVerdict file;
  file.verdict = Verdict::kNotRepaired;
  file.summary = L"Not repaired: " + reason + L"....";
  return file;
}

intptr_t ItemDataOf(const FileVerdict& verdict) {
  switch (verdict.verdict) {
    case Verdict::kComplete:
    case Verdict::kPartial:
      return kItemRepaired;
    case Verdict::kLost:
      return kItemLost;
    default:
      return kItemNotRepaired;
  }
}

int ItemImageOf(const FileVerdict& verdict) {
  switch (verdict.verdict) {
    case Verdict::kComplete:
      return kImageRepaired;
    case Verdict::kPartial:
      return kImagePartlyRepaired;
    default:
      return kImageNotRepaired;
  }
}

uint32_t VerdictColour(Verdict verdict) {
  switch (verdict) {
    case Verdict::kComplete:
      return kGreen;
    case Verdict::kPartial:
      return kOrange;
    default:
      return kRed;
  }
}

// Ends with CR LF after the dots.
std::wstring RepairCountLine(int repaired, int partly, int not_repaired) {
  return L"Repairing process completed: " + std::to_wstring(repaired) + L" repaired, " +
         std::to_wstring(partly) + L" partly repaired, " + std::to_wstring(not_repaired) +
         L" not repaired....\r\n";
}

}  // namespace velmora
