"""Reads a converted file and the Agilent export it came from with Python's own readers and checks
the header, the columns and every value (exactly: no digit may be lost) against the export.
Usage: check_conversion.py <converted file> <original export>; prints OK or the first difference."""
import json
import sys

import pandas as pd

converted, original = sys.argv[1], sys.argv[2]
# The export's first data row as written there (time relative to the first point).
FIRST_ROW = b"0,200,300,2200.14,366.67,17809.04,8652.16,0,0,12.5"
with open(converted, "rb") as f:
    first = f.readline().decode()
    assert first.startswith("# "), first
    header = json.loads(first[2:])
    rest = f.read()
assert rest.endswith(b"\n") and not rest.endswith(b"\n\n"), "the last row does not end with one line end"
assert header["Points"] == 700, header["Points"]
assert header["Start"] == "2015-10-29 15:06:01.367", header["Start"]
assert len(header["Dwellspans"]) == 9, header["Dwellspans"]
assert rest.split(b"\n", 1)[0] == b"Time,Mg24,Mg25,Al27,Ca43,Ca44,Mn55,Sr88,Ba137,Ba138", rest[:80]
assert rest.split(b"\n")[1] == FIRST_ROW, rest.split(b"\n")[1]

out = pd.read_csv(converted, skiprows=1)
assert len(out) == 700, len(out)
# The export: three lines before the column names, then numeric rows until the first footer line.
raw = pd.read_csv(original, skiprows=3)
raw = raw[pd.to_numeric(raw.iloc[:, 0], errors="coerce").notna()].astype(float).reset_index(drop=True)
# The importer ends each sample with one point of no values just after its last measurement.
assert len(raw) == 699, len(raw)
assert out.iloc[699, 1:].isna().all(), out.iloc[699]
t0 = raw.iloc[0, 0]
for i in range(699):
    # Times are differences of instants about 1.4e9 s: the file's relative seconds agree to a microsecond.
    if abs((raw.iloc[i, 0] - t0) - out.iloc[i, 0]) > 1e-6:
        sys.exit("time differs in row %d: %r %r" % (i, raw.iloc[i, 0] - t0, out.iloc[i, 0]))
    for c in range(1, 10):
        if raw.iloc[i, c] != out.iloc[i, c]:
            sys.exit("row %d column %s: %r %r" % (i, out.columns[c], raw.iloc[i, c], out.iloc[i, c]))
print("OK")
