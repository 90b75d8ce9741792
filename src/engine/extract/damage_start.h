// Where the damage in a part's data begins, and how much of what the part gives comes before it.
//
// A damaged stretch of a deflated part does not stop the decoder where it begins. Its bits
// decode as something: a run of zero bits as one symbol over and over (a digit, or a copy of the
// text just before), random bits as text drawn from the block's own alphabet. The markup breaks
// later, sometimes hundreds of rows later, and everything between is invented. So the part is
// cut where the damage begins in its compressed bytes, not where the text broke:
// - a run of kDamageRunLength or more of one repeated byte inside a block of codes is damage
//   (a sector of zeros or 0xFF, a stretch of one filler byte): compressed text never holds one,
//   since a code that repeats that often would have been a copy;
// - otherwise the damage leaves no mark of its own, and the cut goes back from the first sign
//   of it (the decoder's error, the first byte the XML check rejects, an end of stream where
//   the part had more to give) by more than the decoder was seen to run past the damage's
//   start in the trials of bench/damage_trials: kDamageMargin bytes of compressed input.
//   Random bytes show within 81 bytes, bytes inserted or dropped within 495, but another
//   part's compressed data reads on as text for up to 3,690 bytes, its copies and literals
//   being text too. Going back only to the start of the 4 KiB sector the sign lies in does not
//   do: the sign often lies past the end of the damaged sector.
//   A flipped bit that keeps the decoder in step shows nowhere until a later break, thousands
//   of bytes on (2 of 2,200 trials ran past any margin): no margin is sound there, and only the
//   CRC-32 or a repair tells.
// The deflate trace then gives the first output byte that any symbol at or after that point
// produced: the text before it is what the sound bytes gave.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora {

constexpr size_t kDamageRunLength = 16;
// How far back from the first sign of damage, in compressed bytes, its start may lie: more
// than the decoder ran past it in any trial but those of a flipped bit kept in step.
constexpr uint64_t kDamageMargin = 4096;

constexpr uint64_t kNoOffset = UINT64_MAX;

// Offset of the first run of kDamageRunLength or more of one repeated byte in
// `data[from, size)`, or kNoOffset.
uint64_t FindRepeatedRun(const uint8_t* data, size_t size, size_t from = 0);

// What was seen of a deflated part that did not come out sound.
struct DamageSigns {
  // The compressed bytes end before the stream does because the file ended there (or the
  // volume's margin cut the output): an end, not a sign of damage.
  bool cut_short = false;
  // The stream ended before the part was whole (its text unfinished, or short of its recorded
  // size): its end is a sign.
  bool ended_early = false;
  // The stream reached its end without error (the decoder then shows nothing more).
  bool ended = false;
  // The first output byte the XML check rejected, or kNoOffset.
  uint64_t xml_damage = kNoOffset;
};

struct DamageStart {
  bool found = false;     // the damage was located (otherwise nothing shows it)
  bool from_run = false;  // ... by a run of one repeated byte
  uint64_t input = 0;     // offset in the compressed bytes where the damage begins at the latest
  uint64_t sound_output = 0;  // output bytes that symbols wholly before `input` produced
  // The first sign of damage in the compressed bytes (kNoOffset when none): where the
  // decoder's error, the rejected byte's symbol or the early end lies.
  uint64_t first_sign = kNoOffset;
};

// Locates the damage in the deflated part `data[0, size)`. Runs only count inside blocks of codes
// the decoder reached (a stored block may hold any bytes).
DamageStart LocateDeflateDamage(const uint8_t* data, size_t size, const DamageSigns& signs);

// The output that the symbols of the deflated `data[0, size)` wholly before byte `input`
// produce: up to the first symbol with a bit at or after it.
uint64_t OutputBefore(const uint8_t* data, size_t size, uint64_t input);

// Where the cut goes back to from the first sign of damage at `sign` (an offset in the part's
// data): kDamageMargin before it, 0 when that is before the part.
uint64_t CutBeforeSign(uint64_t sign);

}  // namespace velmora
