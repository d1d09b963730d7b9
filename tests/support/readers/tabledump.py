"""Reads a delimited text file or a workbook page with pandas and dumps its cells as JSON rows of
texts (a missing cell is null), so that a test sees what a user's pandas sees."""
import json
import sys

import pandas


def main():
    path, kind = sys.argv[1], sys.argv[2]
    if kind == "xlsx":
        frame = pandas.read_excel(path, header=None, sheet_name=0, dtype=object)
        sheet = pandas.ExcelFile(path).sheet_names[0]
    else:
        frame = pandas.read_csv(path, header=None, sep=kind, dtype=str, keep_default_na=False,
                                skip_blank_lines=False, encoding="utf-8")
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
