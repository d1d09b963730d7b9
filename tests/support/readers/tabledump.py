"""Reads a delimited text file (its first lines only when a count is given) or a workbook page with
pandas and dumps its cells as JSON rows of texts (a missing cell is null), so that a test sees what
a user's pandas sees."""
import csv
import json
import sys

import pandas


def main():
    path, kind = sys.argv[1], sys.argv[2]
    rows_to_read = int(sys.argv[3]) if len(sys.argv) > 3 else None
    if kind == "xlsx":
        frame = pandas.read_excel(path, header=None, sheet_name=0, dtype=object)
        sheet = pandas.ExcelFile(path).sheet_names[0]
    else:
        # Files may hold tables of several widths one after the other: name as many columns as the
        # widest line has (lines counted as RFC 4180 does), so that pandas reads every line.
        with open(path, newline="", encoding="utf-8") as f:
            width = max((len(r) for r in csv.reader(f, delimiter=kind)), default=1)
        frame = pandas.read_csv(path, header=None, names=list(range(width)), sep=kind, dtype=str,
                                keep_default_na=False, skip_blank_lines=False, encoding="utf-8",
                                nrows=rows_to_read)
        sheet = None
    rows = []
    for values in frame.itertuples(index=False):
        row = []
        for v in values:
            if v is None or (isinstance(v, float) and v != v):
                row.append(None)
            elif isinstance(v, float):
                row.append(v if v not in (float("inf"), float("-inf")) else str(v))
            else:
                row.append(v if isinstance(v, (int, str)) else str(v))
        rows.append(row)
    json.dump({"sheet": sheet, "rows": rows}, sys.stdout, ensure_ascii=False, allow_nan=False)


if __name__ == "__main__":
    main()
