#include "engine/extract/text_mode.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "engine/extract/line_end_search.h"
#include "engine/extract/xml_salvage.h"
#include "engine/zip_format.h"
#include "platform/platform.h"

namespace velmora {
namespace {

constexpr size_t kChunk = size_t{1} << 20;
constexpr uint32_t kZip64EndSignature = 0x06064B50;
constexpr uint32_t kZip64LocatorSignature = 0x07064B50;

uint64_t LoadLe64(const uint8_t* p) {
  return static_cast<uint64_t>(LoadLe32(p)) | (static_cast<uint64_t>(LoadLe32(p + 4)) << 32);
}

bool Stopped(const RepairControl& control) {
  return control.running != nullptr && control.running->load() == 0;
}

// Reads exactly `n` bytes at `at`; false when the file ends first or the read fails.
bool ReadAt(platform::File& file, uint64_t at, uint8_t* out, size_t n) {
  return file.Seek(at) && file.Read(out, n) == static_cast<int64_t>(n);
}

// The record signature at `at`, or 0 when the file ends there.
uint32_t SignatureAt(platform::File& file, uint64_t at) {
  uint8_t b[4];
  return ReadAt(file, at, b, 4) ? LoadLe32(b) : 0;
}

bool FollowsData(uint32_t signature) {
  return signature == kZipLocalHeaderSignature || signature == kZipCentralHeaderSignature ||
         signature == kZipEndRecordSignature || signature == kZip64EndSignature ||
         signature == kZip64LocatorSignature;
}

// Copies `n` bytes at `at` of `in` to the end of `out`.
bool CopyRange(platform::File& in, uint64_t at, uint64_t n, platform::File& out,
               std::vector<uint8_t>& buffer) {
  if (!in.Seek(at)) return false;
  while (n > 0) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(n, buffer.size()));
    if (in.Read(buffer.data(), want) != static_cast<int64_t>(want)) return false;
    if (!out.Write(buffer.data(), want)) return false;
    n -= want;
  }
  return true;
}

// The first local header signature at or after `from`, or `size` when there is none.
uint64_t NextLocalHeader(platform::File& file, uint64_t from, uint64_t size,
                         std::vector<uint8_t>& buffer) {
  uint64_t at = from;
  while (at + 4 <= size) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(size - at, buffer.size()));
    if (!ReadAt(file, at, buffer.data(), want)) return size;
    for (size_t i = 0; i + 4 <= want; ++i) {
      if (buffer[i] == 'P' && LoadLe32(&buffer[i]) == kZipLocalHeaderSignature) return at + i;
    }
    if (want < 4) break;
    at += want - 3;
  }
  return size;
}

struct LocalHeader {
  uint64_t offset = 0;
  uint64_t data_offset = 0;
  uint16_t flags = 0;
  uint16_t method = 0;
  uint32_t crc = 0;
  uint64_t compressed = 0;
  uint64_t uncompressed = 0;
  bool zip64 = false;
  std::wstring name;
};

bool ReadLocalHeader(platform::File& file, uint64_t at, LocalHeader* header) {
  uint8_t fixed[kZipLocalHeaderSize];
  if (!ReadAt(file, at, fixed, sizeof fixed)) return false;
  header->offset = at;
  header->flags = LoadLe16(fixed + 6);
  header->method = LoadLe16(fixed + 8);
  header->crc = LoadLe32(fixed + 14);
  header->compressed = LoadLe32(fixed + 18);
  header->uncompressed = LoadLe32(fixed + 22);
  const uint16_t name_length = LoadLe16(fixed + 26);
  const uint16_t extra_length = LoadLe16(fixed + 28);
  std::vector<uint8_t> rest(size_t{name_length} + extra_length);
  if (!rest.empty() && !ReadAt(file, at + kZipLocalHeaderSize, rest.data(), rest.size()))
    return false;
  header->name.clear();
  for (size_t i = 0; i < name_length; ++i)
    header->name.push_back(rest[i] == '/' ? L'\\' : static_cast<wchar_t>(rest[i]));
  // A zip64 header keeps its sizes in the 0x0001 extra field, the plain size first.
  const uint8_t* extra = rest.data() + name_length;
  for (size_t i = 0; i + 4 <= extra_length;) {
    const uint16_t tag = LoadLe16(extra + i);
    const uint16_t length = LoadLe16(extra + i + 2);
    if (i + 4 + length > extra_length) break;
    if (tag == 0x0001) {
      header->zip64 = true;
      size_t field = i + 4;
      if (header->uncompressed == 0xFFFFFFFF && field + 8 <= i + 4 + length) {
        header->uncompressed = LoadLe64(extra + field);
        field += 8;
      }
      if (header->compressed == 0xFFFFFFFF && field + 8 <= i + 4 + length)
        header->compressed = LoadLe64(extra + field);
    }
    i += 4 + length;
  }
  header->data_offset = at + kZipLocalHeaderSize + name_length + extra_length;
  return true;
}

// Where an entry's data may end in the file as it stands: `length` bytes from its data offset,
// `missing` CRs short of the recorded compressed size, with the CRC-32 and sizes that prove it.
struct DataEnd {
  uint64_t length = 0;
  uint64_t missing = 0;
  uint32_t crc = 0;
  uint64_t compressed = 0;
  uint64_t uncompressed = 0;
};

// The places where the data of `header` may end, fewest missing CRs first, up to `max_missing`.
// Sizes in the header: the data ends where a record follows. Sizes in a descriptor (bit 3,
// sizes 0): at a signed descriptor whose compressed size is the distance plus the missing CRs,
// followed by a record; the search goes no further than the next local header.
std::vector<DataEnd> FindDataEnds(platform::File& file, uint64_t size, const LocalHeader& header,
                                  uint64_t max_missing, std::vector<uint8_t>& buffer) {
  std::vector<DataEnd> ends;
  const uint64_t start = header.data_offset;
  const bool descriptor = (header.flags & kZipFlagDescriptor) != 0;
  if (!descriptor || header.compressed != 0 || header.uncompressed != 0) {
    for (uint64_t k = 0; k <= std::min(max_missing, header.compressed); ++k) {
      const uint64_t end = start + header.compressed - k;
      const uint32_t signature = SignatureAt(file, end);
      if (descriptor && signature == kZipDescriptorSignature) {
        // A bit-3 header that carries its sizes may still leave its CRC-32 to the descriptor.
        uint8_t record[8];
        if (ReadAt(file, end, record, sizeof record))
          ends.push_back({header.compressed - k, k, LoadLe32(record + 4), header.compressed,
                          header.uncompressed});
      }
      if (FollowsData(signature) ||
          (descriptor && signature == kZipDescriptorSignature && header.crc != 0 &&
           (ends.empty() || ends.back().crc != header.crc)))
        ends.push_back(
            {header.compressed - k, k, header.crc, header.compressed, header.uncompressed});
    }
    return ends;
  }
  uint64_t at = start;
  while (at + 4 <= size && at - start <= kMaxLineEndPart) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(size - at, buffer.size()));
    if (!ReadAt(file, at, buffer.data(), want)) break;
    for (size_t i = 0; i + 4 <= want; ++i) {
      if (buffer[i] != 'P') continue;
      const uint32_t signature = LoadLe32(&buffer[i]);
      if (signature == kZipLocalHeaderSignature) return ends;
      if (signature != kZipDescriptorSignature) continue;
      const uint64_t d = at + i;
      const uint64_t distance = d - start;
      uint8_t record[24];
      if (!ReadAt(file, d, record, sizeof record) && !ReadAt(file, d, record, 16)) continue;
      // The 32-bit form, then the 64-bit one a zip64 writer uses.
      for (const bool wide : {false, true}) {
        if (wide && !header.zip64) continue;
        const uint64_t compressed = wide ? LoadLe64(record + 8) : LoadLe32(record + 8);
        const uint64_t uncompressed = wide ? LoadLe64(record + 16) : LoadLe32(record + 12);
        if (compressed < distance || compressed - distance > max_missing) continue;
        if (!FollowsData(SignatureAt(file, d + (wide ? 24 : 16)))) continue;
        ends.push_back(
            {distance, compressed - distance, LoadLe32(record + 4), compressed, uncompressed});
      }
    }
    if (want < 4) break;
    at += want - 3;
  }
  return ends;
}

// True when the local headers chain from the first to the central directory, each entry's data
// ending exactly where its sizes say: nothing in such a file was moved.
bool ChainsIntact(platform::File& file, uint64_t size, std::vector<uint8_t>& buffer,
                  const RepairControl& control) {
  uint64_t at = 0;
  if (SignatureAt(file, 0) != kZipLocalHeaderSignature) return false;
  for (;;) {
    if (Stopped(control)) return false;
    const uint32_t signature = SignatureAt(file, at);
    if (signature == kZipCentralHeaderSignature || signature == kZipEndRecordSignature) return true;
    if (signature != kZipLocalHeaderSignature) return false;
    LocalHeader header;
    if (!ReadLocalHeader(file, at, &header)) return false;
    const std::vector<DataEnd> ends = FindDataEnds(file, size, header, 0, buffer);
    if (ends.empty()) return false;
    at = header.data_offset + ends.front().length;
    if (SignatureAt(file, at) == kZipDescriptorSignature) {
      at += FollowsData(SignatureAt(file, at + 16)) ? 16 : 24;
    }
  }
}

struct LineStats {
  uint64_t line_feeds = 0;
  uint64_t after_cr = 0;  // line feeds right after a CR
};

bool CountLineFeeds(platform::File& file, std::vector<uint8_t>& buffer, LineStats* stats) {
  if (!file.Seek(0)) return false;
  uint8_t previous = 0;
  for (;;) {
    const int64_t got = file.Read(buffer.data(), buffer.size());
    if (got < 0) return false;
    if (got == 0) return true;
    for (int64_t i = 0; i < got; ++i) {
      const uint8_t byte = buffer[static_cast<size_t>(i)];
      if (byte == '\n') {
        ++stats->line_feeds;
        if (previous == '\r') ++stats->after_cr;
      }
      previous = byte;
    }
  }
}

// Writes `in` to `out` without the CR before each LF; returns how many were taken out, or
// nothing when a read or write failed.
std::optional<uint64_t> RemoveCrBeforeLf(platform::File& in, platform::File& out,
                                         std::vector<uint8_t>& buffer,
                                         const RepairControl& control) {
  if (!in.Seek(0)) return std::nullopt;
  std::vector<uint8_t> kept;
  kept.reserve(buffer.size() + 1);
  uint64_t removed = 0;
  bool pending_cr = false;  // the last byte of the previous chunk was a CR, not yet written
  for (;;) {
    if (Stopped(control)) return std::nullopt;
    const int64_t got = in.Read(buffer.data(), buffer.size());
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    kept.clear();
    for (int64_t i = 0; i < got; ++i) {
      const uint8_t byte = buffer[static_cast<size_t>(i)];
      if (pending_cr) {
        if (byte == '\n') {
          ++removed;
        } else {
          kept.push_back('\r');
        }
        pending_cr = false;
      }
      if (byte == '\r') {
        pending_cr = true;
      } else {
        kept.push_back(byte);
      }
    }
    if (!kept.empty() && !out.Write(kept.data(), kept.size())) return std::nullopt;
  }
  if (pending_cr && !out.Write("\r", 1)) return std::nullopt;
  return removed;
}

// Walks the local headers of `file` and writes the rebuilt package to `out`: each entry whose
// missing CRs are found and proven as the original had it, everything else as it stands.
bool Rebuild(platform::File& file, uint64_t size, bool stripped, platform::File& out,
             std::vector<uint8_t>& buffer, const RepairControl& control, TextModeUndo* undo) {
  uint64_t at = 0;
  while (at < size) {
    if (Stopped(control)) return false;
    const uint64_t header_at = NextLocalHeader(file, at, size, buffer);
    if (!CopyRange(file, at, header_at - at, out, buffer)) return false;
    at = header_at;
    if (at >= size) break;
    LocalHeader header;
    if (!ReadLocalHeader(file, at, &header) || header.data_offset > size) {
      // A header cut by the end of the file: kept as it is.
      if (!CopyRange(file, at, size - at, out, buffer)) return false;
      break;
    }
    if (!CopyRange(file, at, header.data_offset - at, out, buffer)) return false;
    at = header.data_offset;
    const bool known_method =
        header.method == kZipMethodStored || header.method == kZipMethodDeflate;
    const std::vector<DataEnd> ends = known_method
                                          ? FindDataEnds(file, size, header, kMaxMissingCrs, buffer)
                                          : std::vector<DataEnd>{};
    ++undo->parts;
    if (ends.empty()) continue;  // its bytes go out as they are, up to the next header
    bool proven = false;
    for (const DataEnd& end : ends) {
      if (end.length > kMaxLineEndPart) break;
      if (header.method == kZipMethodStored && end.compressed != end.uncompressed) continue;
      std::vector<uint8_t> data(static_cast<size_t>(end.length));
      if (!data.empty() && !ReadAt(file, at, data.data(), data.size())) break;
      LineEndPart part;
      part.data = data.data();
      part.size = data.size();
      part.missing = static_cast<size_t>(end.missing);
      part.deflated = header.method == kZipMethodDeflate;
      part.expected_size = end.uncompressed;
      part.expected_crc = end.crc;
      part.xml = IsSalvageableXmlPart(header.name);
      const LineEndRepair repair = FindMissingCrs(part, control);
      undo->candidates += repair.candidates;
      if (!repair.proven) continue;
      const std::vector<uint8_t> whole =
          WithCrsRestored(data.data(), data.size(), repair.positions);
      if (!whole.empty() && !out.Write(whole.data(), whole.size())) return false;
      ++undo->parts_proven;
      undo->crs_restored += repair.positions.size();
      // Whether the entry now differs from the damaged file: after LF -> CR LF when a CR taken
      // out stays out, after CR LF -> LF when one came back.
      const size_t line_feeds = static_cast<size_t>(std::count(data.begin(), data.end(), '\n'));
      if (stripped ? repair.positions.size() < line_feeds : !repair.positions.empty())
        ++undo->parts_changed;
      at += end.length;
      proven = true;
      break;
    }
    if (!proven) {
      // Left as the conversion left it; the extraction handles it as a damaged entry.
      if (!CopyRange(file, at, ends.front().length, out, buffer)) return false;
      at += ends.front().length;
    }
  }
  return true;
}

// A temporary file in `folder`, open for reading and writing.
std::wstring TempFile(const std::wstring& folder, platform::File* file) {
  return platform::CreateTempFile(folder, L"OPC", file);
}

}  // namespace

TextModeUndo UndoTextModeTransfer(platform::File& damaged, const std::wstring& folder,
                                  const RepairControl& control) {
  TextModeUndo undo;
  const int64_t length = damaged.Size();
  if (length <= 0) return undo;
  std::vector<uint8_t> buffer(kChunk);
  LineStats stats;
  if (!CountLineFeeds(damaged, buffer, &stats)) return undo;
  LineEndConversion conversion = LineEndConversion::kNone;
  if (stats.line_feeds >= kMinLineFeeds && stats.after_cr == stats.line_feeds) {
    conversion = LineEndConversion::kLfToCrLf;
  } else if (stats.line_feeds > 0 && stats.after_cr == 0) {
    conversion = LineEndConversion::kCrLfToLf;
  }
  if (conversion == LineEndConversion::kNone) return undo;
  if (ChainsIntact(damaged, static_cast<uint64_t>(length), buffer, control)) return undo;

  // The file the walk reads: the damaged one, or for LF -> CR LF a copy without the CR before
  // each LF.
  platform::File stripped;
  std::wstring stripped_path;
  platform::File* source = &damaged;
  uint64_t source_size = static_cast<uint64_t>(length);
  if (conversion == LineEndConversion::kLfToCrLf) {
    stripped_path = TempFile(folder, &stripped);
    if (stripped_path.empty()) return undo;
    const std::optional<uint64_t> removed = RemoveCrBeforeLf(damaged, stripped, buffer, control);
    const int64_t stripped_size = stripped.Size();
    if (!removed || stripped_size < 0) {
      stripped.Close();
      platform::RemoveFile(stripped_path);
      return undo;
    }
    undo.crs_removed = *removed;
    source = &stripped;
    source_size = static_cast<uint64_t>(stripped_size);
  }

  platform::File rebuilt;
  std::wstring rebuilt_path = TempFile(folder, &rebuilt);
  bool done = !rebuilt_path.empty() &&
              Rebuild(*source, source_size, conversion == LineEndConversion::kLfToCrLf, rebuilt,
                      buffer, control, &undo);
  if (stripped.IsOpen()) {
    stripped.Close();
    platform::RemoveFile(stripped_path);
  }
  rebuilt.Close();
  // Undone only when the walk proved an entry that the conversion had changed: a stored text
  // part whose every LF needs its CR back (a file with Windows line endings cut short) proves
  // nothing about a transfer.
  done = done && undo.parts_changed > 0;
  if (!done) {
    if (!rebuilt_path.empty()) platform::RemoveFile(rebuilt_path);
    const uint64_t candidates = undo.candidates;
    undo = TextModeUndo{};
    undo.candidates = candidates;
    return undo;
  }
  undo.conversion = conversion;
  undo.rebuilt_path = rebuilt_path;
  return undo;
}

std::wstring TextModeSentence(const TextModeUndo& undo) {
  if (undo.conversion == LineEndConversion::kNone) return L"";
  std::wstring text = L"line endings converted by a text-mode transfer were undone";
  if (undo.parts_proven < undo.parts) {
    text += L" in " + std::to_wstring(undo.parts_proven) + L" of " + std::to_wstring(undo.parts) +
            L" parts";
  }
  return text;
}

}  // namespace velmora
