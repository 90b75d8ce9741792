#include "engine/extract/damage_start.h"

#include <algorithm>

#include "engine/extract/deflate_trace.h"

namespace velmora {

uint64_t FindRepeatedRun(const uint8_t* data, size_t size, size_t from) {
  size_t start = from;
  for (size_t i = from; i < size; ++i) {
    if (data[i] != data[start]) start = i;
    if (i + 1 - start >= kDamageRunLength) return start;
  }
  return kNoOffset;
}

uint64_t CutBeforeSign(uint64_t sign) {
  return sign > kDamageMargin ? sign - kDamageMargin : 0;
}

uint64_t OutputBefore(const uint8_t* data, size_t size, uint64_t input) {
  DeflateTrace trace(data, size);
  TraceSymbol symbol;
  for (;;) {
    const uint64_t before = trace.output();
    if (trace.Next(&symbol) != TraceStatus::kSymbol || symbol.end_bit > input * 8) return before;
  }
}

DamageStart LocateDeflateDamage(const uint8_t* data, size_t size, const DamageSigns& signs) {
  DamageStart found;
  DeflateTrace trace(data, size);
  TraceSymbol symbol;
  uint64_t run = FindRepeatedRun(data, size);
  // A stream that ended soundly, with nothing wrong in its text, shows damage only by a run:
  // an intact part without a CRC-32 is not traced.
  if (run == kNoOffset && signs.ended && !signs.ended_early && signs.xml_damage == kNoOffset) {
    return found;
  }
  uint64_t run_at = kNoOffset;
  bool sign_is_stored_byte = false;
  for (;;) {
    const uint64_t before = trace.output();
    const TraceStatus status = trace.Next(&symbol);
    if (status != TraceStatus::kSymbol) {
      const uint64_t stop = std::min<uint64_t>(trace.bit() / 8, size);
      // A run the decoder came to without reaching the code after it (a block header, or the
      // code the error lies in) is damage too.
      if (run != kNoOffset && run < stop) run_at = run;
      const bool ran_out = trace.bit() >= trace.size_bits();
      if (status == TraceStatus::kError && !(ran_out && signs.cut_short)) found.first_sign = stop;
      if (status == TraceStatus::kEnd && signs.ended_early) found.first_sign = stop;
      break;
    }
    // A symbol that reaches into the run: in a stored block the run is the data itself.
    while (run != kNoOffset && symbol.end_bit > run * 8 && symbol.stored) {
      run = FindRepeatedRun(data, size, static_cast<size_t>(symbol.end_bit / 8));
    }
    if (run != kNoOffset && symbol.end_bit > run * 8) {
      run_at = run;
      break;
    }
    if (signs.xml_damage != kNoOffset && signs.xml_damage < trace.output() &&
        signs.xml_damage >= before) {
      found.first_sign = symbol.bit / 8;
      // A stored block's bytes are the text itself: nothing runs on past its damage, and a
      // rejected byte lies where the damage shows.
      sign_is_stored_byte = symbol.stored;
      break;
    }
  }
  uint64_t start = run_at;
  // A run explains the signs at or after it: the decoder broke on it. One before it shows
  // damage earlier.
  if (found.first_sign != kNoOffset && (run_at == kNoOffset || found.first_sign < run_at)) {
    start =
        std::min(start, sign_is_stored_byte ? found.first_sign : CutBeforeSign(found.first_sign));
  }
  if (start == kNoOffset) return found;
  found.found = true;
  found.from_run = start == run_at;
  found.input = start;
  found.sound_output = OutputBefore(data, size, start);
  return found;
}

}  // namespace velmora
