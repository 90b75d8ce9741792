// What undoing a text-mode transfer did with one file (UndoTextModeTransfer), on its own so
// that the recovery report can hold it without the search behind it.
#pragma once

#include <cstdint>
#include <string>

namespace velmora {

enum class LineEndConversion : uint8_t {
  kNone,      // no conversion found, or none undone
  kLfToCrLf,  // every LF had become CR LF
  kCrLfToLf,  // every CR LF had become LF
};

struct TextModeUndo {
  LineEndConversion conversion = LineEndConversion::kNone;
  // The rebuilt package, a temporary file the caller deletes once the file is done; empty when
  // nothing was undone.
  std::wstring rebuilt_path;
  uint32_t parts = 0;          // entries walked
  uint32_t parts_proven = 0;   // entries whose data came back with their size and CRC-32
  uint32_t parts_changed = 0;  // ... of them, those whose bytes differ from the damaged file's
  uint64_t crs_removed = 0;    // CRs the LF -> CR LF conversion had added, taken out
  uint64_t crs_restored = 0;   // CRs of the original put back
  uint64_t candidates = 0;     // whole-part checks the searches made
};

// The sentence the log and the report give for an undone conversion, or "" for kNone:
// "line endings converted by a text-mode transfer were undone" (with how many parts came back
// when not all did).
std::wstring TextModeSentence(const TextModeUndo& undo);

}  // namespace velmora
