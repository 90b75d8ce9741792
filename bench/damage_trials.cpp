// Where a deflated XML part's damage shows, against where it really begins: the trials that
// chose kDamageMargin (damage_start.h), and the census of runs of one
// repeated byte in intact parts.
//
//   cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVELMORA_BENCH=ON
//   cmake --build build-bench --target damage_trials
//   build-bench/bench/damage_trials [--trials N] FILE.ods...
//
// Census: every entry of every file given (read through its central directory), the longest
// run of one repeated byte in its stored or compressed bytes; a deflated part's runs are
// counted only inside its blocks of codes.
//
// Trials: every deflated content.xml and styles.xml of the files given, N seeded trials per
// kind of damage: random bytes over a 512 B or 4 KiB stretch aligned in the file, another
// part's compressed bytes over such a stretch, 1-7 random bytes inserted, 1-7 bytes dropped,
// one bit flipped, a sector of zeros or of 0xFF. Each damaged part is inflated as the
// extractor does (zlib, to its stream's end) and checked as it does (XmlTracker; the end of a
// stream whose text is unfinished); "sign" is the distance in compressed bytes from the
// damage's true start to its first sign, "unseen" counts trials the damage never showed in
// (the decoder stayed in step and the text stayed well-formed: only the CRC-32 tells), and
// "bad" counts trials where the output kept before the located start is not the original's
// (must be 0). "kept" is the share of the sound prefix (the output before the damage's true
// start) that the cut keeps.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/extract/damage_start.h"
#include "engine/extract/deflate_trace.h"
#include "engine/extract/xml_salvage.h"

namespace velmora {
namespace {

struct Part {
  std::string file;
  std::string name;
  uint16_t method = 0;
  uint64_t offset = 0;  // of the data in the file
  std::vector<uint8_t> data;
};

uint32_t Le(const std::vector<uint8_t>& b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | b[at + i];
  return v;
}

std::vector<Part> ReadParts(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<Part> parts;
  if (b.size() < 22) return parts;
  size_t eocd = b.size() - 22;
  while (eocd > 0 && Le(b, eocd, 4) != 0x06054b50) --eocd;
  if (Le(b, eocd, 4) != 0x06054b50) return parts;
  size_t at = Le(b, eocd + 16, 4);
  const uint32_t count = Le(b, eocd + 10, 2);
  for (uint32_t i = 0; i < count && at + 46 <= b.size() && Le(b, at, 4) == 0x02014b50; ++i) {
    Part part;
    part.file = path;
    part.method = static_cast<uint16_t>(Le(b, at + 10, 2));
    const uint32_t z = Le(b, at + 20, 4);
    const uint32_t n = Le(b, at + 28, 2), m = Le(b, at + 30, 2), k = Le(b, at + 32, 2);
    const uint32_t local = Le(b, at + 42, 4);
    part.name.assign(reinterpret_cast<const char*>(&b[at + 46]), n);
    at += 46 + n + m + k;
    // Zip64 sizes and offsets are left out: no fixture's XML part needs them.
    if (z == 0xFFFFFFFFu || local == 0xFFFFFFFFu || local + 30 > b.size()) continue;
    part.offset = local + 30 + Le(b, local + 26, 2) + Le(b, local + 28, 2);
    if (part.offset + z > b.size()) continue;
    part.data.assign(b.begin() + part.offset, b.begin() + part.offset + z);
    parts.push_back(std::move(part));
  }
  return parts;
}

// Runs of one repeated byte in the compressed bytes of a deflated part, inside blocks of codes
// only: the longest, and the offset of the first of kDamageRunLength or more.
size_t LongestCodedRun(const std::vector<uint8_t>& data, uint64_t* first_long) {
  std::vector<bool> stored(data.size(), false);
  DeflateTrace trace(data.data(), data.size());
  TraceSymbol s;
  while (trace.Next(&s) == TraceStatus::kSymbol) {
    if (s.stored) stored[s.bit / 8] = true;
  }
  size_t longest = 0, start = 0;
  *first_long = kNoOffset;
  for (size_t i = 0; i < data.size(); ++i) {
    if (stored[i] || data[i] != data[start] || stored[start]) start = i;
    if (stored[i]) continue;
    longest = std::max(longest, i + 1 - start);
    if (i + 1 - start >= kDamageRunLength && *first_long == kNoOffset) *first_long = start;
  }
  return longest;
}

size_t LongestRun(const std::vector<uint8_t>& data) {
  size_t longest = 0, start = 0;
  for (size_t i = 0; i < data.size(); ++i) {
    if (data[i] != data[start]) start = i;
    longest = std::max(longest, i + 1 - start);
  }
  return longest;
}

struct Inflated {
  std::vector<uint8_t> out;
  bool ended = false;
};

Inflated InflateRaw(const std::vector<uint8_t>& data, size_t limit) {
  Inflated r;
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return r;
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  uint8_t chunk[65536];
  for (;;) {
    z.next_out = chunk;
    z.avail_out = sizeof chunk;
    const int rc = inflate(&z, Z_NO_FLUSH);
    r.out.insert(r.out.end(), chunk, chunk + (sizeof chunk - z.avail_out));
    if (rc == Z_STREAM_END) r.ended = true;
    if (rc != Z_OK || r.out.size() > limit) break;
  }
  inflateEnd(&z);
  return r;
}

// The rules tried: the cut goes back from the first sign by a margin, and at least to the start
// of the 4 KiB-aligned stretch of the file the sign lies in (or not).
struct Rule {
  uint64_t margin;
  bool sector;
};
constexpr Rule kRules[] = {{64, true},   {256, true},  {512, true},  {1024, true},
                           {2048, true}, {4096, true}, {512, false}, {4096, false}};
constexpr size_t kRuleCount = sizeof kRules / sizeof kRules[0];

uint64_t CutFor(const Rule& rule, uint64_t sign, uint64_t file_offset) {
  const uint64_t by_margin = sign > rule.margin ? sign - rule.margin : 0;
  if (!rule.sector) return by_margin;
  const uint64_t at = file_offset + sign;
  const uint64_t sector = at - at % 4096;
  return std::min(by_margin, sector > file_offset ? sector - file_offset : 0);
}

struct Tally {
  std::vector<uint64_t> signs;  // distance from the true start to the first sign
  uint64_t trials = 0, unseen = 0, by_run = 0;
  uint64_t after[kRuleCount] = {};  // the cut lies after the damage's true start
  uint64_t bad[kRuleCount] = {};    // ... and the output kept is not the original's
  double kept[kRuleCount] = {};     // sum of the kept shares of the sound prefix
  uint64_t kept_n = 0;
};

uint64_t Percentile(std::vector<uint64_t> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1)))];
}

void Trial(const Part& part, const std::vector<uint8_t>& original, std::vector<uint8_t> damaged,
           uint64_t start, Tally* tally) {
  ++tally->trials;
  const Inflated got = InflateRaw(damaged, original.size() * 4 + (1 << 20));
  XmlTracker tracker;
  tracker.Feed(got.out.data(), got.out.size());
  if (got.ended && got.out == original) {
    ++tally->unseen;  // the damage changed nothing it gives
    return;
  }
  DamageSigns signs;
  signs.ended = got.ended;
  signs.ended_early = got.ended && (!tracker.IsWholeDocument() || got.out.size() < original.size());
  signs.xml_damage = tracker.damaged() ? tracker.damage_offset() : kNoOffset;
  const DamageStart where = LocateDeflateDamage(damaged.data(), damaged.size(), signs);
  if (!where.found) {
    ++tally->unseen;
    if (std::getenv("TRIALS_DEBUG") != nullptr)
      std::printf("unseen: %s size %zu start %llu ended %d out %zu of %zu damaged %d whole %d\n",
                  part.name.c_str(), damaged.size(), (unsigned long long)start, got.ended,
                  got.out.size(), original.size(), tracker.damaged(), tracker.IsWholeDocument());
    return;
  }
  if (where.from_run) ++tally->by_run;
  if (where.first_sign != kNoOffset && where.first_sign >= start) {
    tally->signs.push_back(where.first_sign - start);
  }
  size_t same = 0;
  while (same < got.out.size() && same < original.size() && got.out[same] == original[same]) ++same;
  // The sound prefix: what the original's symbols before the true start gave.
  const uint64_t sound = OutputBefore(part.data.data(), part.data.size(), start);
  ++tally->kept_n;
  for (size_t r = 0; r < kRuleCount; ++r) {
    uint64_t cut = where.from_run ? where.input : kNoOffset;
    if (where.first_sign != kNoOffset)
      cut = std::min(cut, CutFor(kRules[r], where.first_sign, part.offset));
    const uint64_t kept = OutputBefore(damaged.data(), damaged.size(), cut);
    if (cut > start) {
      ++tally->after[r];
      if (std::getenv("TRIALS_DEBUG") != nullptr && r == 0)
        std::printf(
            "after: %s size %zu offset %llu start %llu sign %llu cut %llu kept %llu same %zu\n",
            part.name.c_str(), damaged.size(), (unsigned long long)part.offset,
            (unsigned long long)start, (unsigned long long)where.first_sign,
            (unsigned long long)cut, (unsigned long long)kept, same);
    }
    if (kept > same) ++tally->bad[r];
    tally->kept[r] +=
        sound == 0 ? 1.0 : std::min(1.0, static_cast<double>(kept) / static_cast<double>(sound));
  }
}

int Main(int argc, char** argv) {
  int per_kind = 100;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--trials") == 0 && i + 1 < argc) {
      per_kind = std::atoi(argv[++i]);
    } else {
      files.push_back(argv[i]);
    }
  }
  std::vector<Part> all;
  for (const std::string& file : files) {
    for (Part& part : ReadParts(file)) all.push_back(std::move(part));
  }

  // Census.
  uint64_t deflated = 0, stored = 0, deflated_long = 0, stored_long = 0;
  size_t deflated_max = 0;
  for (const Part& part : all) {
    if (part.method == 8) {
      ++deflated;
      uint64_t first = kNoOffset;
      const size_t longest = LongestCodedRun(part.data, &first);
      deflated_max = std::max(deflated_max, longest);
      if (first != kNoOffset) {
        ++deflated_long;
        std::printf("run in a block of codes: %s %s at %llu\n", part.file.c_str(),
                    part.name.c_str(), static_cast<unsigned long long>(first));
      }
    } else {
      ++stored;
      const size_t longest = LongestRun(part.data);
      if (longest >= kDamageRunLength) {
        ++stored_long;
        std::printf("stored run of %zu: %s %s\n", longest, part.file.c_str(), part.name.c_str());
      }
    }
  }
  std::printf(
      "census: %zu files, %llu deflated parts (longest run in blocks of codes %zu, %llu with a "
      "run of %zu+), %llu stored parts (%llu with a run of %zu+)\n",
      files.size(), static_cast<unsigned long long>(deflated), deflated_max,
      static_cast<unsigned long long>(deflated_long), kDamageRunLength,
      static_cast<unsigned long long>(stored), static_cast<unsigned long long>(stored_long),
      kDamageRunLength);

  // Trials.
  std::vector<const Part*> xml, donors;
  for (const Part& part : all) {
    if (part.method != 8) continue;
    donors.push_back(&part);
    if ((part.name == "content.xml" || part.name == "styles.xml") && part.data.size() >= 1024)
      xml.push_back(&part);
  }
  const char* kinds[] = {"random 512", "random 4K", "other part 512", "other part 4K", "inserted",
                         "dropped",    "bit flip",  "zeros 4K",       "0xFF 512"};
  std::map<std::string, Tally> tallies;
  std::mt19937_64 random(1);
  for (const Part* part : xml) {
    const Inflated intact = InflateRaw(part->data, SIZE_MAX);
    if (!intact.ended) continue;
    for (const char* kind : kinds) {
      const std::string k = kind;
      for (int t = 0; t < per_kind; ++t) {
        std::vector<uint8_t> d = part->data;
        const size_t z = d.size();
        uint64_t start = 0;
        const bool sector = k.find("512") != std::string::npos || k.find("4K") != std::string::npos;
        if (sector) {
          const uint64_t len = k.find("4K") != std::string::npos ? 4096 : 512;
          // An aligned stretch of the file that overlaps the part's data.
          const uint64_t first = part->offset / len, last = (part->offset + z - 1) / len;
          const uint64_t at = (first + random() % (last - first + 1)) * len;
          start = at > part->offset ? at - part->offset : 0;
          const uint64_t end = std::min<uint64_t>(at + len - part->offset, z);
          const Part* donor = donors[random() % donors.size()];
          const size_t from = donor->data.size() > len ? random() % (donor->data.size() - len) : 0;
          for (uint64_t i = start; i < end; ++i) {
            if (k.rfind("random", 0) == 0) d[i] = static_cast<uint8_t>(random());
            if (k.rfind("other", 0) == 0)
              d[i] = donor->data.empty() ? 0 : donor->data[(from + i - start) % donor->data.size()];
            if (k.rfind("zeros", 0) == 0) d[i] = 0;
            if (k.rfind("0xFF", 0) == 0) d[i] = 0xFF;
          }
        } else if (k == "inserted") {
          start = random() % z;
          std::vector<uint8_t> bytes(1 + random() % 7);
          for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
          d.insert(d.begin() + static_cast<ptrdiff_t>(start), bytes.begin(), bytes.end());
        } else if (k == "dropped") {
          start = random() % (z - 7);
          d.erase(d.begin() + static_cast<ptrdiff_t>(start),
                  d.begin() + static_cast<ptrdiff_t>(start + 1 + random() % 7));
        } else {
          start = random() % z;
          d[start] ^= static_cast<uint8_t>(1u << (random() % 8));
        }
        Trial(*part, intact.out, std::move(d), start, &tallies[k]);
      }
    }
  }
  std::printf("trials: %zu parts, %d per kind\n", xml.size(), per_kind);
  std::printf("%-15s %6s %6s %6s | sign past the start: %5s %5s %5s %5s %5s\n", "kind", "trials",
              "unseen", "by_run", "p50", "p90", "p99", "max", "n");
  std::vector<uint64_t> every;
  for (const char* kind : kinds) {
    const Tally& t = tallies[kind];
    every.insert(every.end(), t.signs.begin(), t.signs.end());
    std::printf("%-15s %6llu %6llu %6llu |                      %5llu %5llu %5llu %5llu %5zu\n",
                kind, static_cast<unsigned long long>(t.trials),
                static_cast<unsigned long long>(t.unseen),
                static_cast<unsigned long long>(t.by_run),
                static_cast<unsigned long long>(Percentile(t.signs, 0.5)),
                static_cast<unsigned long long>(Percentile(t.signs, 0.9)),
                static_cast<unsigned long long>(Percentile(t.signs, 0.99)),
                static_cast<unsigned long long>(Percentile(t.signs, 1.0)), t.signs.size());
  }
  std::printf("all kinds: sign p50 %llu, p99 %llu, max %llu bytes past the damage's start\n",
              static_cast<unsigned long long>(Percentile(every, 0.5)),
              static_cast<unsigned long long>(Percentile(every, 0.99)),
              static_cast<unsigned long long>(Percentile(every, 1.0)));
  std::printf(
      "\nrules (margin, 4K sector floor): cut after the start / kept text not the "
      "original's / share of the sound prefix kept, per kind\n");
  for (size_t r = 0; r < kRuleCount; ++r) {
    std::printf("margin %4llu%s:", static_cast<unsigned long long>(kRules[r].margin),
                kRules[r].sector ? " +4K" : "    ");
    for (const char* kind : kinds) {
      const Tally& t = tallies[kind];
      std::printf(" %llu/%llu/%.0f%%", static_cast<unsigned long long>(t.after[r]),
                  static_cast<unsigned long long>(t.bad[r]),
                  t.kept_n ? 100.0 * t.kept[r] / static_cast<double>(t.kept_n) : 0.0);
    }
    std::printf("\n");
  }
  return 0;
}

}  // namespace
}  // namespace velmora

int main(int argc, char** argv) {
  return velmora::Main(argc, argv);
}
