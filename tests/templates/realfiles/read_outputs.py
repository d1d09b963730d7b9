"""Reads what the Agilent-day template wrote into a folder and prints it as JSON: per results column
of the workbook the value of each selection, the log's row count and column counts, and the
database's row count with the strontium of one glass spot."""
import csv
import json
import sqlite3
import sys
from pathlib import Path

import openpyxl

folder = Path(sys.argv[1])
found = {}

book = openpyxl.load_workbook(folder / "results.xlsx", read_only=True, data_only=True)
rows = [list(r) for r in book["Data"].iter_rows(values_only=True)]
header_row = next(i for i, r in enumerate(rows) if r and "Sr88_ppm_mean" in [str(c) for c in r])
header = [str(c) if c is not None else "" for c in rows[header_row]]
name_col = 0  # selection names, under the group rows
columns = {}
for r in rows[header_row + 1:]:
    if not r or r[name_col] is None:
        continue
    for i, h in enumerate(header):
        if h.endswith("_mean") and isinstance(r[i], (int, float)):
            columns.setdefault(h, {})[str(r[name_col])] = r[i]
found["workbook"] = columns
found["sheets"] = book.sheetnames

with open(folder / "log.csv", newline="") as f:
    log_rows = list(csv.reader(f))
# The file ends in two empty lines.
while log_rows and not log_rows[-1]:
    log_rows.pop()
found["log"] = {"title": log_rows[0], "header": log_rows[1], "rows": len(log_rows) - 2,
                "columns": sorted({len(r) for r in log_rows[1:]})}

db = sqlite3.connect(folder / "results.sqlite")
tables = [t for (t,) in db.execute("select name from sqlite_master where type='table'")]
found["database"] = {"tables": tables}
found["database"]["rows"] = db.execute("select count(*) from results").fetchone()[0]
for (value,) in db.execute("select value from results where selection = ? and channel = ? and key = 'value'",
                           ("Spots_17", "Sr88_ppm")):
    found["database"]["Spots_17 Sr88_ppm"] = value
db.close()

print(json.dumps(found))
