"""The Python floors of the template benchmarks: pandas writing the log's 100,000 rows as CSV, and
sqlite3 inserting the database step's result rows (1,000 selections x 150 channels x 2 keys: an
input channel has a value and an internal 2SE)."""
import os
import sqlite3
import tempfile
import time

import pandas

rows = [("2026-01-01 10:00:00.000", "Information", "void f(int, double)", f'Entry {i}, with a comma and "quotes"')
        for i in range(100000)]
with tempfile.TemporaryDirectory() as d:
    frame = pandas.DataFrame(rows, columns=["Time", "Message Type", "Message Origin", "Message"])
    start = time.perf_counter()
    frame.to_csv(os.path.join(d, "log.csv"), index=False)
    print(f"pandas to_csv, 100,000 log rows: {1000 * (time.perf_counter() - start):.0f} ms")

    db = sqlite3.connect(os.path.join(d, "r.sqlite"))
    db.execute("CREATE TABLE results (session_id TEXT, selection_id TEXT, channel TEXT, key TEXT, value REAL)")
    data = [("{s}", f"{{sel-{i}}}", f"c{c}", k, 1.5)
            for i in range(1000) for c in range(150) for k in ("value", "Int2SE")]
    start = time.perf_counter()
    with db:
        db.executemany("INSERT INTO results VALUES (?, ?, ?, ?, ?)", data)
    print(f"sqlite3 executemany, {len(data):,} rows: {1000 * (time.perf_counter() - start):.0f} ms")

# The calculator's ten rows with numpy on 200 channels of 1,000,000 points.
import numpy
import resource

t = numpy.arange(1000000) * 0.1
channels = [1000.0 * (1.0 + numpy.sin(t / (5.0 + c))) for c in range(200)]
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
start = time.perf_counter()
made = [channels[r] * 2 + numpy.log10(channels[r + 10] + 1) - channels[r + 20] / (channels[r + 30] + 1) for r in range(10)]
print(f"numpy, 10 rows on 200 x 1,000,000: {1000 * (time.perf_counter() - start):.0f} ms, peak "
      f"{before:.0f} -> {resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024:.0f} MB")
