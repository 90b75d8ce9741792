// One changed byte found from the CRC-32 alone, in a deflated part of any size, when the
// damaged stream still decodes to the recorded size (often as well-formed XML).
//
// Such a change kept the decoder in step: every code under the byte kept its bit count. It
// turned a literal's code into another code of the same length, or a copy's distance into
// another distance of as many bits, or did both to the codes of two or more symbols whose bits
// share the byte (a whole byte replaced across a symbol boundary: literal and literal, a
// literal and the next copy's distance, a distance's extra bits and the next literal...). The
// output then differs from the original in those literals, or in the bytes of those copies,
// and in every later copy of them (copies of copies included). The CRC-32 is linear: the
// difference of two CRC-32 values of equal-length data is the CRC of their XOR, with the
// initial and final terms cancelled, and a change e at output position q with its copies at
// q2, q3, ... changes the CRC-32 of N bytes by
//   crc(e) * (x^(8(N-1-q)) + x^(8(N-1-q2)) + ...)   modulo the CRC polynomial.
// One decode records where each output byte was copied from; one pass backwards sums the
// bracket, the position's "factor", for every output position. Then, in a second decode:
// - a literal: the polynomial is irreducible, so for each of the 255 changes e the factor that
//   would explain the observed difference is found by one division; literals with that factor
//   are looked up, and the code of the corrected value must have the same length and differ
//   from the present one within one byte;
// - a copy: each one-bit change under its distance that gives another distance of the same
//   number of bits; its difference is summed from the factors of the copy's bytes (less those
//   of the copy's own later bytes that read them, which are summed on their own) without
//   decoding anything again.
// When none of these explains the difference, a third decode tries every other change of one
// input byte that keeps each code's bit count and each copy's length: several bits of one
// distance, or the codes of two or more symbols at once. Each symbol's change is summed as
// above and the sums added; a changed literal that a changed copy just after it reads is
// counted through the copy as it reads after the change.
// Each correction that explains the difference is checked by inflating the corrected stream
// whole: only a unique one that gives the recorded size and CRC-32 (and, for an XML part, XML
// that stays sound) is accepted. Not searched here: a change of a copy's length (which moves
// all later output), a code that changes its bit count and a later one that brings the stream
// back in step, and a change of a literal into a copy or back.
//
// A wrong correction matches the CRC-32 by chance with odds of about (candidates) / 2^32. Every
// candidate changes one input byte, so the search takes only corrections of the bytes of one
// range, at most kMaxRepairPositions of them (255 candidates each, whatever the codes under
// them allow: odds under 1 in 10,000), where the caller saw the damage; the whole stream is
// still decoded, since a change's effect on the CRC-32 depends on all the output after it. A
// match is accepted only when it is the only one and the markup stays sound.
//
// Memory: 8 bytes per output byte while the factors are summed, 4 after, and some 340 KiB of
// tables and window; parts whose output is larger than kMaxInStepOutput are not searched.
#pragma once

#include <cstdint>

#include "engine/extract/byte_repair.h"

namespace velmora {

inline constexpr uint64_t kMaxInStepOutput = uint64_t{64} << 20;

// The one byte of `part` within `range` whose change explains why its stream decodes to the
// recorded size with CRC-32 `actual_crc` rather than the recorded one. Not found when none or
// several do, the range holds more than kMaxRepairPositions positions, the budget runs out, or
// the search stops. `candidates` is the range's positions times 255.
ByteCorrection FindInStepCorrection(const DeflatedPart& part, uint32_t actual_crc, ByteRange range,
                                    const RepairControl& control, RepairBudget& budget);

}  // namespace velmora
