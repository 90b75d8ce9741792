#!/usr/bin/env bash
# Makes the LibreOffice-written sheets hole_bench.sh measures beside tests/interop/fixtures:
# numbers (6000 rows), text (4000 rows, some not ASCII), dates (5000 rows), formulas (4000
# rows) from CSV, and three sheets of numbers, texts, dates and formulas from FODS; 70 KB to
# 215 KB each, seeded. Usage: bench/make_hole_sheets.sh OUTDIR
set -euo pipefail
out=${1:?usage: make_hole_sheets.sh OUTDIR}
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$work" <<'PY'
import csv, random, sys
work = sys.argv[1]
r = random.Random(22)
def write(name, rows):
    with open("%s/%s" % (work, name), "w", newline="") as f:
        csv.writer(f).writerows(rows)
words = "alpha beta gamma delta north south east west ledger invoice paid open closed pending Tür Dämmung".split()
write("numbers.csv", [["id", "a", "b", "c", "d"]] + [
    [i, r.randint(0, 99999), round(r.uniform(-1000, 1000), 2), r.randint(1, 9), round(r.random(), 4)]
    for i in range(6000)])
write("text.csv", [["name", "city", "note"]] + [
    [" ".join(r.choice(words) for _ in range(2)), r.choice(words).title(),
     " ".join(r.choice(words) for _ in range(r.randint(1, 6)))] for i in range(4000)])
write("dates.csv", [["date", "amount", "who"]] + [
    ["2026-%02d-%02d" % (r.randint(1, 12), r.randint(1, 28)), round(r.uniform(0, 500), 2),
     r.choice(words)] for i in range(5000)])
write("formulas.csv", [["x", "y", "sum", "prod"]] + [
    [r.randint(1, 999), r.randint(1, 999), "=A%d+B%d" % (i + 2, i + 2), "=A%d*B%d" % (i + 2, i + 2)]
    for i in range(4000)])
r = random.Random(7)
ns = ('xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
      'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
      'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
      'xmlns:of="urn:oasis:names:tc:opendocument:xmlns:of:1.2"')
def number(v):
    return ('<table:table-cell office:value-type="float" office:value="%s"><text:p>%s</text:p>'
            '</table:table-cell>' % (v, v))
def text(t):
    return '<table:table-cell office:value-type="string"><text:p>%s</text:p></table:table-cell>' % t
def date(d):
    return ('<table:table-cell office:value-type="date" office:date-value="%s"><text:p>%s</text:p>'
            '</table:table-cell>' % (d, d))
def formula(f):
    return '<table:table-cell table:formula="of:=%s"/>' % f
words = "north south Tür Dämmung ledger paid open pending".split()
sheets = []
for name in ["Alpha", "Beta", "Gamma"]:
    rows = []
    for i in range(1500):
        rows.append("<table:table-row>" + number(r.randint(0, 99999)) +
                    text(" ".join(r.choice(words) for _ in range(3))) +
                    date("2025-%02d-%02d" % (r.randint(1, 12), r.randint(1, 28))) +
                    formula("[.A%d]*2" % (i + 1)) + "</table:table-row>")
    sheets.append('<table:table table:name="%s">%s</table:table>' % (name, "".join(rows)))
with open("%s/sheets3.fods" % work, "w") as f:
    f.write('<?xml version="1.0" encoding="UTF-8"?><office:document %s office:version="1.2" '
            'office:mimetype="application/vnd.oasis.opendocument.spreadsheet"><office:body>'
            '<office:spreadsheet>%s</office:spreadsheet></office:body></office:document>'
            % (ns, "".join(sheets)))
PY
soffice -env:UserInstallation=file://"$work"/profile --headless --convert-to ods --outdir "$out" \
  "$work"/numbers.csv "$work"/text.csv "$work"/dates.csv "$work"/formulas.csv \
  "$work"/sheets3.fods >/dev/null 2>&1
ls -l "$out"/*.ods
