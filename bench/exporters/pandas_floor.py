"""pandas to_csv of the tables the text export writes (the result table of 2,000 selections × 575
columns, and 2,000 time-series tables of 20 samples × 62 columns), and openpyxl's write-only mode
on the time-series sheets of bench_export_timeseries (200 sheets of 1,000 × 52 cells), for
comparison with the exporters. Run with Debian's Python: /usr/bin/python3."""
import os
import resource
import tempfile
import time

import numpy
import openpyxl
import pandas


def text_tables(folder):
    start = time.perf_counter()
    table = pandas.DataFrame(numpy.random.rand(2000, 575) * 1000.0)
    table.to_csv(os.path.join(folder, "table.csv"), float_format="%g")
    for s in range(2000):
        frame = pandas.DataFrame(numpy.random.rand(20, 62) * 1000.0)
        frame.to_csv(os.path.join(folder, "series%d.csv" % s), float_format="%g")
    return time.perf_counter() - start


def workbook_series(folder):
    start = time.perf_counter()
    wb = openpyxl.Workbook(write_only=True)
    for s in range(200):
        ws = wb.create_sheet("S%d time series data" % s)
        ws.append(["name"])
        ws.append(["Absolute Time", "Elapsed Time"] + ["C%d" % c for c in range(50)])
        for r in range(1000):
            ws.append(["2020-09-13 12:26:40.%03d" % (100 + r % 900), r * 0.1] +
                      [r * 1000.0 + c / 7.0 + s for c in range(50)])
    wb.save(os.path.join(folder, "series.xlsx"))
    return time.perf_counter() - start


def main():
    with tempfile.TemporaryDirectory() as folder:
        print("pandas to_csv, result table and 2,000 time series: %.2f s" % text_tables(folder))
        print("openpyxl write-only, 200 time-series sheets: %.2f s, peak %.0f MB" %
              (workbook_series(folder), resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0))


if __name__ == "__main__":
    main()
