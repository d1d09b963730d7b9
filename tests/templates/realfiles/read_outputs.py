"""Reads what the Agilent-day template wrote into a folder and prints it as JSON: per results column
of the workbook and of the delimited-text export the value of each selection, what the QA/QC report
holds, the log's row count and column counts, and the database's row count with the strontium of
one glass spot."""
import base64
import csv
import io
import json
import os
import re
import sqlite3
import sys
from html.parser import HTMLParser
from pathlib import Path

import openpyxl
import pandas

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

# The delimited-text export: the result table ends at the first empty line, the sections follow.
text = (folder / "results.csv").read_text(encoding="utf-8")
table = pandas.read_csv(io.StringIO(text.split("\n\n")[0]), header=0, dtype=str, keep_default_na=False)
text_columns = {}
for _, r in table.iterrows():
    name = r.iloc[0]
    for h in table.columns[1:]:
        if not h.endswith("_mean"):
            continue
        try:
            text_columns.setdefault(h, {})[name] = float(r[h])
        except ValueError:
            pass
found["text"] = text_columns



class Verdict(HTMLParser):
    """The verdict paragraph above a QA/QC report and the findings listed under it."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.inside = 0
        self.tags = []
        self.verdict = ""
        self.findings = []

    def handle_starttag(self, tag, attrs):
        if tag == "div" and dict(attrs).get("id") == "verdict":
            self.inside = 1
        elif self.inside and tag == "div":
            self.inside += 1
        if self.inside:
            self.tags.append(tag)
            if tag == "li":
                self.findings.append("")

    def handle_endtag(self, tag):
        if not self.inside:
            return
        while self.tags and self.tags.pop() != tag:
            pass
        if tag == "div":
            self.inside -= 1

    def handle_data(self, data):
        if "li" in self.tags:
            self.findings[-1] += data
        elif "p" in self.tags:
            self.verdict += data


# The QA/QC report saved by its step: its verdict and findings, its tables and its figures as
# embedded PNG images.
report = (folder / "qaqc.html").read_text(encoding="utf-8")
images = re.findall(r'src="data:image/png;base64,([^"]+)"', report)
verdict = Verdict()
verdict.feed(report)
found["qaqc"] = {
    "verdict": verdict.verdict,
    "findings": verdict.findings,
    "names NIST612": "NIST612" in report,
    "rgb cells": len(re.findall(r'<td style="color:rgb\(', report)),
    "black cells": report.count('<td style="color:black">'),
    "figures": len(images),
    "png": all(base64.b64decode(i)[:8] == b"\x89PNG\r\n\x1a\n" for i in images),
}

with open(folder / "log.csv", newline="") as f:
    log_rows = list(csv.reader(f))
# The file ends in two empty lines.
while log_rows and not log_rows[-1]:
    log_rows.pop()
found["log"] = {"title": log_rows[0], "header": log_rows[1], "rows": len(log_rows) - 2,
                "columns": sorted({len(r) for r in log_rows[1:]})}

db = sqlite3.connect(folder / "results.sqlite")
tables = [t for (t,) in db.execute("select name from sqlite_master where type='table'")]
found["database"] = {"tables": sorted(tables)}
found["database"]["rows"] = db.execute("select count(*) from results").fetchone()[0]
found["database"]["selections"] = db.execute("select count(*) from selections").fetchone()[0]
found["database"]["results count"] = db.execute("select results_count from sessions").fetchone()[0]
found["database"]["data files"] = sorted(os.path.basename(p) for (p,) in db.execute("select path from session_files"))
for (value,) in db.execute("select r.value from results r join selections s on r.selection_id = s.selection_id "
                           "where s.name = ? and r.channel = ? and r.key = 'value'", ("Spots_17", "Sr88_ppm")):
    found["database"]["Spots_17 Sr88_ppm"] = value
db.close()

print(json.dumps(found))
