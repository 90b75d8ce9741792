/*
 * Decodes a raw DEFLATE stream symbol by symbol, recording where each code lies but producing no
 * bytes, only their count in out_. Next runs a state machine: in kHeader it reads a block header,
 * which either sets a stored block's byte count or builds the literal/length and distance
 * PrefixCodes. It then yields stored bytes or decoded symbols until the block's end returns it to
 * kHeader, or to kDone after the final block. All bits come through Peek, lowest first. The lookup
 * methods read the current block's tables, and ResumeAt and HeaderAt move the trace to a new bit
 * inside a stream.
 */
#include "engine/extract/deflate_trace.h"

#include <algorithm>
#include <iterator>

namespace velmora {
namespace {

// Indexed by length symbol minus 257: symbol 266 gives base 13 with one extra bit, so a length of
// 13 or 14.
constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                      15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                      67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// Indexed by distance symbol: symbol 4 has base 5 and one extra bit, so a distance of 5 or 6.
constexpr uint16_t kDistanceBase[30] = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                        6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which the code lengths of the code-length code are sent.
constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                          11, 4,  12, 3, 13, 2, 14, 1, 15};

// Codes are sent most significant bit first while Peek returns the first bit lowest, so each code
// is reversed to stream order: Reverse(0b011, 3) is 0b110.
uint32_t Reverse(uint32_t code, int bits) {
  uint32_t r = 0;
  for (int i = 0; i < bits; ++i) r |= ((code >> i) & 1u) << (bits - 1 - i);
  return r;
}

}  // namespace

bool PrefixCode::Build(const uint8_t* lengths, int n) {
  std::fill(std::begin(count_), std::end(count_), uint16_t{0});
  std::fill(std::begin(fast_), std::end(fast_), uint16_t{0});
  std::fill(std::begin(length_), std::end(length_), uint8_t{0});
  for (int s = 0; s < n; ++s) {
    length_[s] = lengths[s];
    ++count_[lengths[s]];
  }
  // Unused symbols take no code space.
  count_[0] = 0;
  // left counts the codes still free at each length. It only has to stay non-negative, so an
  // incomplete code is accepted and its unused codes decode as -1.
  int left = 1;
  for (int len = 1; len < 16; ++len) {
    left = (left << 1) - count_[len];
    if (left < 0) return false;  // over-subscribed
  }
  // Where each length's symbols start in the list sorted by length, and its first code.
  uint16_t at[16] = {};
  uint32_t next_code[16] = {};
  uint32_t code = 0;
  for (int len = 1; len < 16; ++len) {
    if (len > 1) at[len] = static_cast<uint16_t>(at[len - 1] + count_[len - 1]);
    // Canonical first codes: with count_[0] at 0, length 1 starts at 0, and each later length
    // starts just past the previous length's codes, doubled.
    code = (code + count_[len - 1]) << 1;
    next_code[len] = code;
  }
  for (int s = 0; s < n; ++s) {
    const int len = lengths[s];
    if (len == 0) continue;
    sorted_[at[len]++] = static_cast<uint16_t>(s);
    code_[s] = Reverse(next_code[len]++, len);
    if (len <= kFastBits) {
      // A short code fills every fast_ index whose low len bits are its reversed code, stepping by
      // 1 << len: a 3-bit code fills 1024 / 8 = 128 entries. Longer codes leave 0 there and take
      // the slow path.
      for (uint32_t fill = code_[s]; fill < (1u << kFastBits); fill += 1u << len) {
        fast_[fill] = static_cast<uint16_t>((s << 4) | len);
      }
    }
  }
  return true;
}

int PrefixCode::Decode(uint32_t next15, int* bits) const {
  const uint16_t entry = fast_[next15 & ((1u << kFastBits) - 1)];
  if (entry != 0) {
    *bits = entry & 15;
    return entry >> 4;
  }
  // Canonical decoding one bit at a time: codes of one length are consecutive numbers.
  int code = 0;
  int first = 0;
  int index = 0;
  for (int len = 1; len < 16; ++len) {
    code |= static_cast<int>((next15 >> (len - 1)) & 1u);
    const int count = count_[len];
    // Bits are gathered most significant first. code - first below count means the code is one of
    // this length's consecutive codes, found in sorted_ at index plus that difference.
    if (code - first < count) {
      *bits = len;
      return sorted_[index + code - first];
    }
    index += count;
    first = (first + count) << 1;
    code <<= 1;
  }
  // No code of 15 bits or fewer begins here, which only an incomplete code allows.
  return -1;
}

uint32_t DeflateTrace::Peek(uint64_t at, int n) const {
  const uint64_t byte = at >> 3;
  uint64_t v = 0;
  // Five bytes cover a start anywhere in a byte plus 32 bits. Bytes at or past size_ stay zero.
  for (uint64_t i = 0; i < 5 && byte + i < size_; ++i) v |= uint64_t{data_[byte + i]} << (8 * i);
  return static_cast<uint32_t>((v >> (at & 7)) & ((uint64_t{1} << n) - 1));
}

int DeflateTrace::DecodeWith(const PrefixCode& code) {
  int bits = 0;
  const int symbol = code.Decode(Peek(bit_, 15), &bits);
  // Bits are consumed only on a match, so a failed decode leaves bit_ at the code's start.
  if (symbol >= 0) bit_ += static_cast<uint64_t>(bits);
  return symbol;
}

bool DeflateTrace::ReadDynamicTables() {
  const int nlen = static_cast<int>(Take(5)) + 257;
  const int ndist = static_cast<int>(Take(5)) + 1;
  const int ncode = static_cast<int>(Take(4)) + 4;
  // The 5-bit fields allow up to 288 and 32, past the symbols DEFLATE defines.
  if (nlen > 286 || ndist > 30) return false;
  uint8_t lengths[320] = {};
  for (int i = 0; i < ncode; ++i) lengths[kCodeLengthOrder[i]] = static_cast<uint8_t>(Take(3));
  PrefixCode code_lengths;
  if (!code_lengths.Build(lengths, 19)) return false;
  std::fill(std::begin(lengths), std::end(lengths), uint8_t{0});
  int index = 0;
  while (index < nlen + ndist) {
    const int symbol = DecodeWith(code_lengths);
    if (symbol < 0) return false;
    if (symbol < 16) {
      lengths[index++] = static_cast<uint8_t>(symbol);
      continue;
    }
    uint8_t value = 0;
    int repeat = 0;
    // 16 repeats the previous length 3 to 6 times, 17 writes 3 to 10 zeros, and 18 writes 11 to
    // 138. One array holds both tables, so a run may cross from literal lengths into distance
    // lengths.
    if (symbol == 16) {
      if (index == 0) return false;
      value = lengths[index - 1];
      repeat = 3 + static_cast<int>(Take(2));
    } else if (symbol == 17) {
      repeat = 3 + static_cast<int>(Take(3));
    } else {
      repeat = 11 + static_cast<int>(Take(7));
    }
    if (index + repeat > nlen + ndist) return false;
    while (repeat-- > 0) lengths[index++] = value;
  }
  if (lengths[256] == 0) return false;  // no end-of-block code
  return literals_.Build(lengths, nlen) && distances_.Build(lengths + nlen, ndist);
}

bool DeflateTrace::ReadHeader() {
  final_ = Take(1) != 0;
  const uint32_t type = Take(2);
  if (type == 0) {
    bit_ = (bit_ + 7) & ~uint64_t{7};
    const uint32_t len = Take(16);
    const uint32_t nlen = Take(16);
    // NLEN must be LEN's complement: LEN 5 needs NLEN 0xFFFA.
    if ((len ^ 0xFFFFu) != nlen) return false;
    stored_left_ = len;
    state_ = State::kStored;
    return true;
  }
  if (type == 1) {
    uint8_t lengths[320];
    // The format's fixed code lengths. Build's result is not checked, as these lengths never
    // over-subscribe.
    std::fill(lengths, lengths + 144, uint8_t{8});
    std::fill(lengths + 144, lengths + 256, uint8_t{9});
    std::fill(lengths + 256, lengths + 280, uint8_t{7});
    std::fill(lengths + 280, lengths + 288, uint8_t{8});
    std::fill(lengths + 288, lengths + 318, uint8_t{5});
    literals_.Build(lengths, 288);
    distances_.Build(lengths + 288, 30);
    state_ = State::kCodes;
    return true;
  }
  if (type == 2 && ReadDynamicTables()) {
    state_ = State::kCodes;
    return true;
  }
  return false;
}

TraceStatus DeflateTrace::Next(TraceSymbol* s) {
  for (;;) {
    // Bits past the end read as zero, so a decode may run past it. bit_ beyond size_bits means
    // some of its bits were not in the input.
    if (bit_ > size_bits()) return TraceStatus::kError;  // read past the input's end
    switch (state_) {
      case State::kDone:
        return TraceStatus::kEnd;
      case State::kHeader:
        if (!ReadHeader()) return TraceStatus::kError;
        continue;
      case State::kStored:
        if (stored_left_ == 0) {
          state_ = final_ ? State::kDone : State::kHeader;
          continue;
        }
        // Checked before Take, so a stored byte is never read from past the input.
        if (bit_ + 8 > size_bits()) return TraceStatus::kError;
        *s = TraceSymbol();
        s->bit = bit_;
        s->stored = true;
        s->literal = static_cast<uint8_t>(Take(8));
        s->end_bit = bit_;
        --stored_left_;
        ++out_;
        return TraceStatus::kSymbol;
      case State::kCodes: {
        *s = TraceSymbol();
        s->bit = bit_;
        const int symbol = DecodeWith(literals_);
        // Symbols 286 and 287 have codes in the fixed table but no meaning.
        if (symbol < 0 || symbol > 285) return TraceStatus::kError;
        if (symbol < 256) {
          s->literal = static_cast<uint8_t>(symbol);
          s->end_bit = bit_;
          if (bit_ > size_bits()) return TraceStatus::kError;
          ++out_;
          return TraceStatus::kSymbol;
        }
        if (symbol == 256) {
          state_ = final_ ? State::kDone : State::kHeader;
          continue;
        }
        const int l = symbol - 257;
        const uint64_t length_end = bit_ + kLengthExtra[l];
        const uint32_t length = kLengthBase[l] + Take(kLengthExtra[l]);
        // The distance code starts right after the length's extra bits.
        s->distance_bit = length_end;
        const int d = DecodeWith(distances_);
        if (d < 0 || d >= 30) return TraceStatus::kError;
        const uint32_t distance = kDistanceBase[d] + Take(kDistanceExtra[d]);
        // A copy reaching before the first output byte cannot belong to this stream.
        if (distance > out_ || bit_ > size_bits()) return TraceStatus::kError;
        s->copy = true;
        s->length = static_cast<uint16_t>(length);
        s->distance = static_cast<uint16_t>(distance);
        s->end_bit = bit_;
        out_ += length;
        return TraceStatus::kSymbol;
      }
    }
  }
}

uint32_t DeflateTrace::DistanceOf(uint32_t field, int bits) const {
  int code_bits = 0;
  const int d = distances_.Decode(field & 0x7FFF, &code_bits);
  // A valid distance is never 0, so 0 answers no match. Code bits plus extra bits must equal
  // `bits` exactly.
  if (d < 0 || d >= 30 || code_bits + kDistanceExtra[d] != bits) return 0;
  const uint32_t extra = (field >> code_bits) & ((1u << kDistanceExtra[d]) - 1);
  return kDistanceBase[d] + extra;
}

int DeflateTrace::SymbolOf(uint32_t field, int bits) const {
  if (state_ != State::kCodes) return -1;
  int code_bits = 0;
  const int symbol = literals_.Decode(field & 0x7FFF, &code_bits);
  return symbol >= 0 && symbol <= 285 && code_bits == bits ? symbol : -1;
}

bool DeflateTrace::ResumeAt(uint64_t bit) {
  if (state_ != State::kCodes) return false;
  bit_ = bit;
  // 32768 is the largest distance, so with out_ at least this, every copy passes Next's distance
  // check.
  out_ = std::max<uint64_t>(out_, 32768);
  return true;
}

bool DeflateTrace::HeaderAt(uint64_t bit) {
  bit_ = bit;
  out_ = std::max<uint64_t>(out_, 32768);
  state_ = State::kHeader;
  // Also false when reading the header's own fields went past the input.
  return ReadHeader() && bit_ <= size_bits();
}

bool DeflateTrace::LiteralCode(uint8_t value, uint32_t* code, int* bits) const {
  if (state_ == State::kStored) {
    *code = value;
    *bits = 8;
    return true;
  }
  *bits = literals_.length_of(value);
  *code = literals_.stream_code_of(value);
  // A length of 0 means the current literal table gives this byte no code.
  return *bits != 0;
}

}  // namespace velmora
