#!/usr/bin/env bash
# Undoing a text-mode transfer, timed on whole packages: for each SHEET.ods, `velmora extract`
# of the intact file (the yardstick), of the file with every LF turned into CR LF, of the file
# with only bare LFs turned (CR LF pairs of the original kept, so that their CRs must be
# searched), of the file with every CR LF turned into LF, and of a worst case: the bare
# conversion with one more byte taken out of the largest entry's data, which no placement of
# CRs can prove, so the search runs until its window, its candidate limit or the budget ends
# it. Each line gives the wall and CPU seconds and what the report says was undone.
# Usage: bench/text_mode_bench.sh VELMORA SHEET.ods...   (sheets from bench/make_large_ods.sh)
set -euo pipefail
velmora=$(realpath "${1:?usage: text_mode_bench.sh VELMORA SHEET.ods...}")
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for sheet in "$@"; do
  base=$(basename "$sheet" .ods)
  python3 - "$sheet" "$work/$base" <<'PY'
import re, sys, zipfile
src, out = sys.argv[1], sys.argv[2]
raw = open(src, "rb").read()
open(out + ".intact.ods", "wb").write(raw)
open(out + ".every.ods", "wb").write(raw.replace(b"\n", b"\r\n"))
bare = re.sub(rb"(?<!\r)\n", b"\r\n", raw)
open(out + ".bare.ods", "wb").write(bare)
open(out + ".crlf.ods", "wb").write(raw.replace(b"\r\n", b"\n"))
# The worst case: one byte of the largest entry's data (past its middle) taken out as well.
with zipfile.ZipFile(src) as z:
    big = max(z.infolist(), key=lambda i: i.compress_size)
    start = big.header_offset + 30 + len(big.filename.encode()) + len(big.extra)
at = start + big.compress_size // 2
# Offsets move by one for every LF before them in the bare conversion.
at_bare = at + raw[:at].count(b"\n") - raw[:at].count(b"\r\n")
while bare[at_bare] in (0x0A, 0x0D):
    at_bare += 1
open(out + ".worst.ods", "wb").write(bare[:at_bare] + bare[at_bare + 1:])
print("%s: %d bytes, %d LF, %d CR LF; largest entry %s, %d bytes compressed"
      % (src, len(raw), raw.count(b"\n"), raw.count(b"\r\n"), big.filename, big.compress_size))
PY
  for kind in intact every bare crlf worst; do
    file="$work/$base.$kind.ods"
    rm -rf "$work/out"
    /usr/bin/time -f "%e %U %S %M" -o "$work/time" \
      "$velmora" extract "$file" --into "$work/out" --report "$work/report.json" >/dev/null || true
    read -r wall user sys rss < <(tail -n 1 "$work/time")
    python3 - "$work/report.json" "$kind" "$wall" "$user" "$sys" "$rss" <<'PY'
import json, sys
report, kind, wall, user, sys_, rss = sys.argv[1:]
f = json.load(open(report))["files"][0]
t = f.get("transfer")
undone = ("%s, %d of %d parts proven, %d CRs restored, %d candidates"
          % (t["undone"], t["parts_proven"], t["parts"], t["crs_restored"], t["candidates"])
          if t else "nothing undone")
print("  %-7s wall %6.2f s  cpu %6.2f s  peak %7d KiB  %-9s %s"
      % (kind, float(wall), float(user) + float(sys_), int(rss), f["verdict"], undone))
PY
  done
done
