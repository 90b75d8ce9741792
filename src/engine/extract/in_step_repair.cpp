#include "engine/extract/in_step_repair.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <new>
#include <utility>
#include <vector>

#include "engine/extract/crc_field.h"
#include "engine/extract/deflate_trace.h"
#include "engine/extract/xml_salvage.h"

namespace velmora {
namespace {

using crc_field::Inverse;
using crc_field::kOne;
using crc_field::Multiply;
// The damaged output kept while the candidates are tried: the 32 KiB window a copy reads, and
// room for the symbols decoded after a copy before the byte under it is looked at.
constexpr uint64_t kRing = 64 * 1024;
// Symbols kept for the bytes whose bits lie under several of them: every symbol takes at least
// one bit, so 8 of them at the most reach into a byte.
constexpr int kRecent = 16;
constexpr uint32_t kLiteral = UINT32_MAX;  // where an output byte was copied from: nowhere
// Work charged, in the budget's units (about a nanosecond each): per output byte of a trace
// (this decoder is slower than zlib's), per byte of a copy's candidate, and per output byte
// of the inflate that checks a correction (5 more when followed as markup).
constexpr uint64_t kTraceCost = 8;
constexpr uint64_t kCandidateByteCost = 4;
// In the last pass, measured there: per byte of a distance's candidate summed bit by bit, per
// byte of one looked up in the tables (and per combination of codes tried), and per byte of
// a copy whose tables are made.
constexpr uint64_t kSummedByteCost = 2;
constexpr uint64_t kLookedUpByteCost = 1;
constexpr uint64_t kTableCost = 128;
constexpr uint64_t kCheckCost = 1;
constexpr uint64_t kTrackedCost = 5;
// Symbols between two looks at the stop flag, the budget and the progress; fewer in the last
// decode, which may try some hundred thousand candidate bytes per symbol.
constexpr uint64_t kPollEvery = 1 << 14;
constexpr uint64_t kPollEveryInLastPass = 1 << 8;
// From this many distances to try for one copy, per-byte tables of the CRC-32 change of each
// value are quicker than summing each distance's bytes bit by bit.
constexpr int kTablesFrom = 24;
// More corrections than this explaining the difference: none is proved.
constexpr size_t kMaxCorrections = 8;

bool Stopped(const RepairControl& control) {
  return control.running != nullptr && control.running->load(std::memory_order_relaxed) == 0;
}

// A symbol of the stream and where its output starts.
struct Recent {
  TraceSymbol s;
  uint64_t q = 0;
};

class InStepSearch {
 public:
  InStepSearch(const DeflatedPart& part, ByteRange range, const RepairControl& control,
               RepairBudget& budget)
      : part_(part), range_(range), control_(control), budget_(budget), table_(get_crc_table()) {}

  ByteCorrection Run(uint32_t actual_crc) {
    difference_ = actual_crc ^ part_.expected_crc;
    if (difference_ == 0 || part_.expected_size == 0) return {};
    if (part_.expected_size > kMaxInStepOutput) return {};
    if (!SumFactors()) return {};
    WantLiteralFactors();
    // First every change of a literal and every one-bit change of a distance, the likeliest
    // damage; then, when none of them explains the difference, every other change of one byte
    // that keeps each code's bit count: several bits of a distance, or the codes of two or
    // more symbols at once, which are many more candidates.
    for (const bool several_bits : {false, true}) {
      corrections_.clear();
      if (!TryCandidates(several_bits)) return {};
      std::vector<ByteCorrection> proved;
      for (const ByteCorrection& fix : corrections_) {
        const int verdict = Check(fix);
        if (verdict < 0) return {};  // stopped or out of budget
        if (verdict > 0) proved.push_back(fix);
      }
      if (!proved.empty()) return proved.size() == 1 ? proved[0] : ByteCorrection();
    }
    return {};
  }

 private:
  bool Spend(uint64_t cost) {
    if (budget_.work < cost) {
      budget_.work = 0;
      return false;
    }
    budget_.work -= cost;
    return true;
  }

  bool Poll(const DeflateTrace& trace, uint64_t pass) {
    if (Stopped(control_)) return false;
    if (control_.progress) control_.progress(pass * part_.size + trace.bit() / 8, 2 * part_.size);
    const uint64_t out = trace.output();
    const bool paid = Spend((out - charged_) * kTraceCost);
    charged_ = out;
    return paid;
  }

  uint32_t TimesX8(uint32_t c) const { return crc_field::TimesX8(table_, c); }

  // Records where each output byte was copied from, then, from the end back, sums into each
  // position its own x^(8(N-1-q)) and the sums of the positions copied from it.
  bool SumFactors() {
    const uint64_t n = part_.expected_size;
    std::vector<uint32_t> source;
    try {
      source.resize(n);
    } catch (const std::bad_alloc&) {
      return false;
    }
    DeflateTrace trace(part_.data, part_.size);
    charged_ = 0;
    uint64_t q = 0;
    TraceSymbol s;
    for (uint64_t count = 0;; ++count) {
      if (count % kPollEvery == 0 && !Poll(trace, 0)) return false;
      const TraceStatus status = trace.Next(&s);
      if (status == TraceStatus::kEnd) break;
      if (status == TraceStatus::kError) return false;
      if (!s.copy) {
        if (q >= n) return false;
        source[q++] = kLiteral;
        continue;
      }
      if (q + s.length > n) return false;
      for (uint32_t i = 0; i < s.length; ++i, ++q)
        source[q] = static_cast<uint32_t>(q - s.distance);
    }
    if (q != n || !Poll(trace, 0)) return false;
    try {
      factor_.assign(n, 0);
    } catch (const std::bad_alloc&) {
      return false;
    }
    uint32_t power = kOne;
    for (uint64_t p = n; p-- > 0;) {
      factor_[p] ^= power;
      if (source[p] != kLiteral) factor_[source[p]] ^= factor_[p];
      power = TimesX8(power);
    }
    return true;
  }

  // For each change e of one byte, the factor that would explain the difference.
  void WantLiteralFactors() {
    for (int e = 1; e < 256; ++e) {
      wanted_[e - 1] = {Multiply(difference_, Inverse(static_cast<uint32_t>(table_[e]))),
                        static_cast<uint8_t>(e)};
    }
    std::sort(wanted_.begin(), wanted_.end());
  }

  bool InRange(uint64_t byte) const { return byte >= range_.first && byte < range_.end; }

  // A correction that explains the difference; one outside the range is not a candidate.
  void Add(uint64_t byte, uint8_t mask) {
    if (!InRange(byte)) return;
    ByteCorrection fix;
    fix.found = true;
    fix.offset = byte;
    fix.old_value = part_.data[byte];
    fix.new_value = static_cast<uint8_t>(fix.old_value ^ mask);
    corrections_.push_back(fix);
  }

  // The literal at q: each change whose factor explains the difference, when the corrected
  // value's code has the same length and differs from the present one within one byte.
  void TryLiteral(const DeflateTrace& trace, const TraceSymbol& s, uint64_t q) {
    if (s.end_bit <= range_.first * 8 || s.bit >= range_.end * 8) return;
    const uint32_t f = factor_[q];
    auto it = std::lower_bound(wanted_.begin(), wanted_.end(), std::make_pair(f, uint8_t{0}));
    for (; it != wanted_.end() && it->first == f; ++it) {
      const uint8_t value = static_cast<uint8_t>(s.literal ^ it->second);
      uint32_t code_now = 0;
      uint32_t code_then = 0;
      int bits_now = 0;
      int bits_then = 0;
      if (!trace.LiteralCode(s.literal, &code_now, &bits_now) ||
          !trace.LiteralCode(value, &code_then, &bits_then) || bits_now != bits_then) {
        continue;
      }
      const uint32_t flip = code_now ^ code_then;
      const uint64_t first = s.bit + static_cast<uint64_t>(__builtin_ctz(flip));
      const uint64_t last = s.bit + 31 - static_cast<uint64_t>(__builtin_clz(flip));
      if (first / 8 != last / 8) continue;  // more than one byte would have to change
      // The flipped bits placed in the bytes from the one the code starts in, then taken from
      // the one byte that holds them all.
      const uint64_t placed = uint64_t{flip} << (s.bit % 8);
      Add(first / 8, static_cast<uint8_t>(placed >> (8 * (first / 8 - s.bit / 8))));
    }
  }

  // For a position of factor f (and its copies): see crc_field::Basis.
  void Basis(uint32_t f, uint32_t* basis) const { crc_field::Basis(table_, f, basis); }

  // The CRC-32 change of XORing e into a position whose Basis() is `basis`.
  static uint32_t Summed(const uint32_t* basis, uint32_t e) {
    uint32_t sum = 0;
    for (; e != 0; e &= e - 1) sum ^= basis[7 - __builtin_ctz(e)];
    return sum;
  }

  // f * crc(e): the CRC-32 change of XORing e into a position of factor f.
  uint32_t Effect(uint32_t f, uint8_t e) const {
    uint32_t basis[8];
    Basis(f, basis);
    return Summed(basis, e);
  }

  // The CRC-32 change of the copy of `length` bytes at q reading at `distance`, from the
  // damaged output; `basis` holds Basis() of the factor of each of its bytes.
  uint32_t CopyEffect(uint64_t q, uint32_t length, uint32_t distance,
                      const std::array<uint32_t, 8>* basis) const {
    uint8_t bytes[258];
    uint32_t sum = 0;
    for (uint32_t i = 0; i < length; ++i) {
      bytes[i] = i >= distance ? bytes[i - distance] : ring_[(q + i - distance) % kRing];
      sum ^= Summed(basis[i].data(), bytes[i] ^ ring_[(q + i) % kRing]);
    }
    return sum;
  }

  // The factor of byte i of the copy `s` at q without the later bytes of the same copy that
  // read it: those read it only while the copy keeps its distance, and are counted on their own
  // when it changes.
  uint32_t Own(const TraceSymbol& s, uint64_t q, uint32_t i) const {
    return factor_[q + i] ^ (i + s.distance < s.length ? factor_[q + i + s.distance] : 0);
  }

  // How the factor of position `from`, before the copy `s` at q, changes when the copy reads
  // at `distance` instead: less the byte that read it directly (with its own copies), plus
  // the bytes that read it then, directly or through the copy's own earlier bytes.
  uint32_t ThroughCopy(uint64_t from, const TraceSymbol& s, uint64_t q, uint32_t distance) const {
    uint32_t sum = 0;
    if (from + s.distance >= q && from + s.distance - q < s.length) {
      sum ^= factor_[from + s.distance];
    }
    if (from + distance < q) return sum;
    for (uint64_t i = from + distance - q; i < s.length; i += distance) {
      sum ^= Own(s, q, static_cast<uint32_t>(i));
    }
    return sum;
  }

  // A part of a byte under one code: a literal's, a copy's length (with its extra bits) or its
  // distance (with its extra bits); each value it may take that keeps its bit count.
  struct Field {
    const Recent* symbol;
    bool literal;
    int options = 0;
    struct Option {
      uint8_t mask;       // the bits of the input byte that change
      uint8_t change;     // a literal's: the XOR of the two values
      uint32_t distance;  // a copy's: the distance read
      uint32_t effect;    // on the CRC-32, from the damaged output
    };
    Option option[255];
  };

  // The changeable parts under byte `at` of the input, from the recent symbols that cover it
  // without a gap (a block's end or header, whose bits are not followed here). False when the
  // byte is not under codes of two symbols that may change.
  bool FieldsOf(const DeflateTrace& trace, uint64_t at, Field* fields, int* n) {
    const uint64_t lo = at * 8;
    const uint64_t hi = lo + 8;
    uint64_t covered = lo;
    *n = 0;
    for (uint64_t k = decoded_ > kRecent ? decoded_ - kRecent : 0; k < decoded_; ++k) {
      const Recent& r = recent_[k % kRecent];
      if (r.s.end_bit <= lo || r.s.bit >= hi) continue;
      if (r.s.stored) return false;
      if (r.s.bit > covered) *n = 0;  // a block's end or header: its tables are gone
      covered = r.s.end_bit;
      const uint64_t from = r.s.copy ? r.s.distance_bit : r.s.bit;
      if (r.s.end_bit <= lo || from >= hi) continue;
      Field& f = fields[(*n)++];
      f.symbol = &r;
      f.literal = !r.s.copy;
      f.options = 0;
      const auto bits = static_cast<int>(r.s.end_bit - from);
      const uint32_t value = trace.Peek(from, bits);
      const uint64_t first = std::max(from, lo);
      const uint64_t last = std::min(r.s.end_bit, hi);
      const auto shift = static_cast<int>(first - from);
      const uint32_t in_byte = ((1u << (last - first)) - 1) << shift;
      for (uint32_t flip = in_byte; flip != 0; flip = (flip - 1) & in_byte) {
        Field::Option o{};
        o.mask = static_cast<uint8_t>((flip >> shift) << (first - lo));
        if (f.literal) {
          const int symbol = trace.SymbolOf(value ^ flip, bits);
          if (symbol < 0 || symbol > 255) continue;
          o.change = static_cast<uint8_t>(symbol ^ r.s.literal);
        } else {
          o.distance = trace.DistanceOf(value ^ flip, bits);
          if (o.distance == 0 || o.distance > r.q) continue;
        }
        f.option[f.options++] = o;
      }
      if (f.options == 0) --*n;
    }
    if (*n == 0 || (*n == 1 && fields[0].literal)) return false;
    // Each option's change of the CRC-32, now that it may count.
    for (int i = 0; i < *n; ++i) {
      Field& f = fields[i];
      const Recent& r = *f.symbol;
      if (f.literal) {
        uint32_t basis[8];
        Basis(factor_[r.q], basis);
        for (int k = 0; k < f.options; ++k) f.option[k].effect = Summed(basis, f.option[k].change);
        continue;
      }
      if (f.options < kTablesFrom) {
        for (uint32_t j = 0; j < r.s.length; ++j) Basis(Own(r.s, r.q, j), copy_basis_[j].data());
        for (int k = 0; k < f.options; ++k) {
          f.option[k].effect =
              CopyEffect(r.q, r.s.length, f.option[k].distance, copy_basis_.data());
        }
        if (!Spend(uint64_t{r.s.length} * (f.options + 8) * kSummedByteCost)) return false;
        continue;
      }
      // Many distances: per byte of the copy, the change of the CRC-32 for each of its 256
      // values, kept for the copy's other bytes of input.
      if (tables_for_ != r.q + 1) {
        if (!Spend(uint64_t{r.s.length} * kTableCost)) return false;
        unchanged_ = 0;
        for (uint32_t j = 0; j < r.s.length; ++j) {
          uint32_t basis[8];
          Basis(Own(r.s, r.q, j), basis);
          uint32_t* t = tables_[j].data();
          t[0] = 0;
          for (uint32_t v = 1; v < 256; ++v) t[v] = t[v & (v - 1)] ^ basis[7 - __builtin_ctz(v)];
          unchanged_ ^= t[ring_[(r.q + j) % kRing]];
        }
        tables_for_ = r.q + 1;
      }
      for (int k = 0; k < f.options; ++k) {
        const uint32_t distance = f.option[k].distance;
        uint8_t bytes[258];
        uint32_t sum = unchanged_;
        for (uint32_t j = 0; j < r.s.length; ++j) {
          bytes[j] = j >= distance ? bytes[j - distance] : ring_[(r.q + j - distance) % kRing];
          sum ^= tables_[j][bytes[j]];
        }
        f.option[k].effect = sum;
      }
      if (!Spend(uint64_t{r.s.length} * f.options * kLookedUpByteCost)) return false;
    }
    return true;
  }

  // Byte `at` of the input where its bits lie under the codes of two or more symbols: every
  // change of them that keeps each code's bit count (and a copy's length), when it changes at
  // least two; the difference is summed from each symbol's change. A changed literal that a
  // changed copy read, before or after, is counted through the copy as it reads then.
  bool TryTwoCodes(const DeflateTrace& trace, uint64_t at) {
    if (!InRange(at)) return true;
    Field fields[8];  // each takes at least one bit of the byte
    int n = 0;
    if (!FieldsOf(trace, at, fields, &n)) return budget_.work != 0;
    int pick[8] = {};  // per field: 0 unchanged, else option pick - 1
    uint64_t tried = 0;
    for (;;) {
      int i = 0;
      while (i < n && pick[i] == fields[i].options) pick[i++] = 0;
      if (i == n) break;
      ++pick[i];
      uint32_t sum = 0;
      uint8_t mask = 0;
      int changed = 0;
      int literals = 0;
      for (int a = 0; a < n; ++a) {
        if (pick[a] == 0) continue;
        const Field::Option& o = fields[a].option[pick[a] - 1];
        sum ^= o.effect;
        mask |= o.mask;
        ++changed;
        if (!fields[a].literal) continue;
        ++literals;
        // A later copy read this literal at its old distance, and may read it at its new one.
        for (int b = a + 1; b < n; ++b) {
          if (pick[b] == 0 || fields[b].literal) continue;
          const Recent& copy = *fields[b].symbol;
          const uint32_t through = ThroughCopy(fields[a].symbol->q, copy.s, copy.q,
                                               fields[b].option[pick[b] - 1].distance);
          sum ^= Effect(through, o.change);
        }
      }
      // One changed literal, or one bit of a distance, was tried in the first pass.
      if (changed == 1 && (literals > 0 || (mask & (mask - 1)) == 0)) continue;
      ++tried;
      if (sum == difference_) Add(at, mask);
    }
    return Spend(tried * kLookedUpByteCost);
  }

  // The copy at q, its output already in the ring: each one-bit change of the bits under its
  // distance that gives another distance of as many bits, its output change summed from the
  // factors of the copy's bytes.
  bool TryCopy(const DeflateTrace& trace, const TraceSymbol& s, uint64_t q) {
    if (s.end_bit <= range_.first * 8 || s.distance_bit >= range_.end * 8) return true;
    const int bits = static_cast<int>(s.end_bit - s.distance_bit);
    const uint32_t field = trace.Peek(s.distance_bit, bits);
    bool have_basis = false;
    uint64_t tried = 0;
    for (int k = 0; k < bits; ++k) {
      const uint32_t distance = trace.DistanceOf(field ^ (1u << k), bits);
      if (distance == 0 || distance == s.distance || distance > q) continue;
      ++tried;
      if (!have_basis) {
        for (uint32_t i = 0; i < s.length; ++i) Basis(Own(s, q, i), copy_basis_[i].data());
        have_basis = true;
      }
      if (CopyEffect(q, s.length, distance, copy_basis_.data()) != difference_) continue;
      const uint64_t bit = s.distance_bit + static_cast<uint64_t>(k);
      Add(bit / 8, static_cast<uint8_t>(1u << (bit % 8)));
    }
    return Spend((tried + (have_basis ? 8 : 0)) * s.length * kCandidateByteCost);
  }

  // Decodes the stream again, trying the literals and copies as it goes.
  bool TryCandidates(bool several_bits) {
    try {
      ring_.assign(kRing, 0);
    } catch (const std::bad_alloc&) {
      return false;
    }
    DeflateTrace trace(part_.data, part_.size);
    charged_ = 0;
    decoded_ = 0;
    next_byte_ = 0;
    tables_for_ = 0;
    uint64_t q = 0;
    TraceSymbol s;
    for (uint64_t count = 0;; ++count) {
      if (count % (several_bits ? kPollEveryInLastPass : kPollEvery) == 0 && !Poll(trace, 1)) {
        return false;
      }
      const TraceStatus status = trace.Next(&s);
      if (status != TraceStatus::kSymbol) break;
      recent_[decoded_++ % kRecent] = Recent{s, q};
      if (!s.copy) {
        if (!several_bits) TryLiteral(trace, s, q);
        ring_[q % kRing] = s.literal;
      } else {
        for (uint32_t i = 0; i < s.length; ++i) {
          ring_[(q + i) % kRing] = ring_[(q + i - s.distance) % kRing];
        }
        if (!several_bits && !TryCopy(trace, s, q)) return false;
      }
      q += s.copy ? s.length : 1;
      // The bytes whose last bit this symbol holds, with every earlier symbol under them known.
      for (uint64_t at = next_byte_; several_bits && (at + 1) * 8 <= s.end_bit; ++at) {
        if (!TryTwoCodes(trace, at)) return false;
      }
      next_byte_ = std::max(next_byte_, s.end_bit / 8);
      if (corrections_.size() > kMaxCorrections) return false;
      // Every byte of the range has been looked at under every symbol that covers it.
      if (s.bit >= range_.end * 8) break;
    }
    return true;
  }

  // 1 when the corrected part inflates to the recorded size and CRC-32 (and a whole XML
  // document), 0 when not, -1 when stopped or out of budget.
  int Check(const ByteCorrection& fix) {
    const uint64_t cost = part_.expected_size * (kCheckCost + (part_.xml ? kTrackedCost : 0));
    if (Stopped(control_) || !Spend(cost)) return -1;
    return Proved(part_, fix) ? 1 : 0;
  }

  const DeflatedPart& part_;
  ByteRange range_;  // the input bytes whose change is a candidate
  const RepairControl& control_;
  RepairBudget& budget_;
  const z_crc_t* table_;
  uint32_t difference_ = 0;
  std::vector<uint32_t> factor_;  // per output position
  std::array<std::pair<uint32_t, uint8_t>, 255> wanted_{};
  std::vector<uint8_t> ring_;  // the last 64 KiB of the damaged output
  std::array<Recent, kRecent> recent_{};
  std::array<std::array<uint32_t, 8>, 258> copy_basis_{};  // per byte of the copy looked at
  std::vector<std::array<uint32_t, 256>> tables_ = std::vector<std::array<uint32_t, 256>>(258);
  uint64_t tables_for_ = 0;  // 1 + the output position of the copy that tables_ are for
  uint32_t unchanged_ = 0;   // the sum of tables_ over the copy's present bytes
  uint64_t decoded_ = 0;     // symbols in recent_ so far, the last at (decoded_ - 1) % kRecent
  uint64_t next_byte_ = 0;   // the first input byte not yet looked at for codes of two symbols
  std::vector<ByteCorrection> corrections_;
  uint64_t charged_ = 0;
};

}  // namespace

ByteCorrection FindInStepCorrection(const DeflatedPart& part, uint32_t actual_crc, ByteRange range,
                                    const RepairControl& control, RepairBudget& budget) {
  if (part.size == 0 || part.size > kMaxRepairInput) return {};
  range.end = std::min<uint64_t>(range.end, part.size);
  if (range.size() == 0 || range.size() > kMaxRepairPositions) return {};
  ByteCorrection fix;
  try {
    InStepSearch search(part, range, control, budget);
    fix = search.Run(actual_crc);
  } catch (const std::bad_alloc&) {
    fix = ByteCorrection();
  }
  fix.candidates = range.size() * kCandidatesPerPosition;
  return fix;
}

}  // namespace velmora
