#!/usr/bin/env bash
# Feeds hole_bench the raw deflated data and the plain XML of each .ods file's content.xml.
#
#   bench/hole_bench.sh build-bench/bench/hole_bench FILE.ods...
set -euo pipefail
bench=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
args=()
for ods in "$@"; do
  stem=$work/$(basename "$ods" .ods)
  python3 - "$ods" "$stem" <<'PY'
import struct, sys, zipfile
ods, stem = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(ods) as z:
    info = z.getinfo("content.xml")
    assert info.compress_type == zipfile.ZIP_DEFLATED
    plain = z.read(info)
with open(ods, "rb") as f:
    f.seek(info.header_offset)
    head = f.read(30)
    name_len, extra_len = struct.unpack("<HH", head[26:30])
    f.seek(info.header_offset + 30 + name_len + extra_len)
    raw = f.read(info.compress_size)
open(stem + ".raw", "wb").write(raw)
open(stem + ".xml", "wb").write(plain)
PY
  args+=("$stem.raw" "$stem.xml")
done
"$bench" "${args[@]}"
