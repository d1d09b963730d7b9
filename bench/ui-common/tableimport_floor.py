"""pandas writing the 10,000 x 100 table of tableimport_bench.cpp as CSV: the floor of the CSV save.

Run with Debian's /usr/bin/python3 (python3-pandas)."""
import tempfile
import time

import numpy as np
import pandas as pd

rows = np.arange(10000, dtype=float)[:, None] * 100.0 + np.arange(100, dtype=float)[None, :] + 0.5
frame = pd.DataFrame(rows, columns=["C%d" % c for c in range(100)])
with tempfile.TemporaryDirectory() as folder:
    best = None
    for _ in range(3):
        start = time.perf_counter()
        frame.to_csv(folder + "/floor.csv", index=False)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
print("pandas to_csv 10,000 x 100: %.0f ms" % (best * 1000))
