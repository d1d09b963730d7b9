"""Floors of the conversion benchmark: pandas writing the generated export's arrays with "%g" (as the
conversion writes them) and cat reading the converted file. Run after bench_gui_conversion."""
import os
import subprocess
import tempfile
import time

import pandas

folder = os.path.join(tempfile.gettempdir(), "ostrel-conversion-bench")
frame = pandas.read_csv(os.path.join(folder, "Big-1.csv"), skiprows=3)
frame.iloc[:, 0] -= frame.iloc[0, 0]
target = os.path.join(folder, "Big-1.pandas.csv")
start = time.perf_counter()
frame.to_csv(target, index=False, float_format="%g")
print(f"pandas to_csv %g, {frame.shape[0]:,} rows x {frame.shape[1]} columns: {1000 * (time.perf_counter() - start):.0f} ms")
start = time.perf_counter()
subprocess.run(["cat", os.path.join(folder, "Big-1.converted.csv")], stdout=subprocess.DEVNULL, check=True)
print(f"cat of the converted file: {1000 * (time.perf_counter() - start):.0f} ms")
