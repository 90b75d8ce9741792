// Undoes a text-mode transfer of a whole package, before the scan.
//
// A transfer in text mode (an FTP client in ASCII mode, a mail gateway, a tool that "fixes"
// line endings) rewrites every LF byte of the file, headers and compressed data alike:
//   - LF -> CR LF: every 0x0A gets a 0x0D before it. A package holds 0x0A about once in 256
//     bytes and 0x0D 0x0A about once in 65,536, so a file whose every LF (at least
//     kMinLineFeeds of them) follows a CR went through it. Taking out the CR before each LF
//     gives the original back, except where the original itself held CR LF and the converter
//     left such pairs alone: there a CR must come back.
//   - CR LF -> LF: every CR LF pair lost its CR. A file without a single CR LF pair may have
//     gone through it (for a large compressed file nothing else explains that); the CRs must
//     come back before some of its LFs.
// Either way what is left is the original with CRs missing before some LFs. The package is
// walked entry by entry: each local header's recorded sizes (or its descriptor's) say where its
// data must end and so how many CRs its data lost, and FindMissingCrs finds which, proved by
// the CRC-32. The rebuilt file holds every proven entry as the original had it and every other
// byte as the conversion left it; the scan and extraction then read it in place of the damaged
// file, and an entry that was not proven is handled there as any damaged entry is.
//
// An intact package (its local headers chain from record to record) is never touched, nor is a
// file in which no entry needed a change to be proven.
#pragma once

#include <cstdint>
#include <string>

#include "engine/extract/byte_repair.h"
#include "engine/extract/text_mode_undo.h"
#include "platform/platform.h"

namespace velmora {

// Line feeds that must all follow a CR before a file counts as converted LF -> CR LF: in an
// untouched file each does so with odds of 1 in 256, so four give 1 in 2^32.
inline constexpr uint64_t kMinLineFeeds = 4;
// An entry's data is held in memory while its missing CRs are searched; a larger one is left
// as the conversion left it.
inline constexpr uint64_t kMaxLineEndPart = uint64_t{64} << 20;

// Looks at the damaged file (open for reading; read from its start, the position is left
// anywhere) and, when it went through a text-mode transfer and at least one entry is proven
// that the transfer had changed, rebuilds it as a temporary file in `folder`. The searches
// spend `control`'s budget and end when its stop flag is cleared (nothing is then undone). A
// file that cannot be read or positioned (a pipe) gives kNone.
TextModeUndo UndoTextModeTransfer(platform::File& damaged, const std::wstring& folder,
                                  const RepairControl& control);

}  // namespace velmora
