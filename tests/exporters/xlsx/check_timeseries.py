"""Checks time-series sheets of an export workbook against the instrument files they came from.

Input (argument): a JSON file {"workbook": path, "checks": [{"sheet": name, "csv": path of an Agilent
export, "fileStart": seconds since the epoch of the file's first time, "ranges": [[start, end], ...]
in seconds since the epoch, "channels": [names]}]}. Each sheet must hold, from row 3, one row per
CSV row whose time falls inside a range (ranges in order): the absolute time (UTC, to the
millisecond), the time elapsed since the first of these rows, and the channels' values.
Output: JSON {"results": [{"sheet", "rows", "expectedRows", "mismatches"}]}."""
import datetime
import json
import math
import sys

import openpyxl
import pandas


def expected_rows(check):
    frame = pandas.read_csv(check["csv"], skiprows=3)
    frame = frame[pandas.to_numeric(frame["Time [Sec]"], errors="coerce").notna()]
    times = frame["Time [Sec]"].astype(float)
    rows = []
    for start, end in check["ranges"]:
        for i, t in times.items():
            absolute = check["fileStart"] + t
            if start <= absolute <= end:
                rows.append((absolute, [float(frame.at[i, c]) for c in check["channels"]]))
    return rows


def main():
    job = json.load(open(sys.argv[1]))
    wb = openpyxl.load_workbook(job["workbook"], read_only=True)
    results = []
    for check in job["checks"]:
        ws = wb[check["sheet"]]
        sheet_rows = list(ws.iter_rows(min_row=3, values_only=True))
        header = list(next(ws.iter_rows(min_row=2, max_row=2, values_only=True)))
        columns = [header.index(c) for c in check["channels"]]
        expected = expected_rows(check)
        mismatches = []
        t0 = expected[0][0] if expected else 0.0
        for k, (absolute, values) in enumerate(expected):
            if k >= len(sheet_rows):
                break
            row = sheet_rows[k]
            when = datetime.datetime.fromtimestamp(math.floor(absolute * 1000) / 1000, datetime.timezone.utc)
            text = when.strftime("%Y-%m-%d %H:%M:%S.") + "%03d" % (when.microsecond // 1000)
            if row[0] != text:
                mismatches.append("row %d: time %r, expected %r" % (k + 3, row[0], text))
            if abs(row[1] - (absolute - t0)) > 1e-6:
                mismatches.append("row %d: elapsed %r, expected %r" % (k + 3, row[1], absolute - t0))
            for c, v in zip(columns, values):
                if row[c] is None or abs(row[c] - v) > abs(v) * 1e-15:
                    mismatches.append("row %d: %s %r, expected %r" % (k + 3, header[c], row[c], v))
        results.append({"sheet": check["sheet"], "rows": len(sheet_rows), "expectedRows": len(expected),
                        "mismatches": mismatches[:10]})
    json.dump({"results": results}, sys.stdout)


if __name__ == "__main__":
    main()
