"""openpyxl's write-only mode writing the cells of the workbook export benchmark (2,001 rows of 575
columns), for comparison with bench_xlsx_export. Run with Debian's Python: /usr/bin/python3."""
import datetime
import resource
import sys
import tempfile
import time

import openpyxl
from openpyxl.cell import WriteOnlyCell
from openpyxl.styles import Font

COLUMNS = 575
SELECTIONS = 2000


def main():
    path = tempfile.mktemp(suffix=".xlsx")
    start = time.perf_counter()
    wb = openpyxl.Workbook(write_only=True)
    ws = wb.create_sheet("Data")
    bold = Font(bold=True)
    header = [None]
    for c in range(1, COLUMNS):
        cell = WriteOnlyCell(ws, value="El%d_mean" % c)
        cell.font = bold
        header.append(cell)
    ws.append(header)
    base = datetime.datetime(2020, 9, 13, 12, 26, 40)
    for r in range(1, SELECTIONS + 1):
        when = base + datetime.timedelta(milliseconds=r)
        ws.append(["Spot %d" % r, when, when] + [r * 1000.0 + c / 7.0 for c in range(3, COLUMNS)])
    wb.save(path)
    seconds = time.perf_counter() - start
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0
    print("openpyxl write-only: %.2f s, peak %.0f MB, %d cells" % (seconds, peak, COLUMNS * (SELECTIONS + 1)))


if __name__ == "__main__":
    sys.exit(main())
