"""The floor of the end-to-end benchmark: numpy reads every generated export (pandas' C parser, one
frame per file), keeps the columns as float64 arrays, takes the mean of every channel over the rows
above the total-beam threshold (the work the selections and the scheme reduce to), and h5py writes
all arrays to one file. Prints "read <s> reduce <s> write <s> peak_MB <MB>"."""
import glob
import resource
import sys
import time

import h5py
import numpy as np
import pandas as pd

folder, out = sys.argv[1], sys.argv[2]
t0 = time.perf_counter()
arrays = []
for path in sorted(glob.glob(folder + "/*.csv")):
    frame = pd.read_csv(path, skiprows=3, engine="c")
    frame = frame.dropna()
    arrays.append(frame.to_numpy(dtype=np.float64))
t1 = time.perf_counter()
means = []
for a in arrays:
    total = a[:, 1:].sum(axis=1)
    means.append(a[total > 100000, 1:].mean(axis=0))
t2 = time.perf_counter()
with h5py.File(out, "w") as f:
    for i, a in enumerate(arrays):
        for j in range(a.shape[1]):
            f.create_dataset("f%d/c%d" % (i, j), data=a[:, j])
t3 = time.perf_counter()
peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0
print("read %.4f reduce %.4f write %.4f peak_MB %.1f" % (t1 - t0, t2 - t1, t3 - t2, peak))
