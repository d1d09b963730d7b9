"""The large LIBS files of the benchmarks, and h5py's own reading of them as the floor.

  write3 <path>  layout 3: 20 patterns x 10 parts x 2 devices x 300 shots x 2,048 points (~0.5 GB)
  write2 <path>  layout 2: one device with 30,000 spectrum datasets in 100 parts of 300 shots
  read3 <path>   seconds h5py takes to read every "ShotSpectra" dataset whole
  visit2 <path>  seconds h5py takes to visit every spectrum dataset of layout 2
"""

import sys
import time

import h5py
import numpy as np

SHOT_INFO = np.dtype([("WarmupShots", "<i4"), ("AblationShots", "<i4"), ("StartX", "<f4"), ("EndX", "<f4"),
                      ("StartY", "<f4"), ("EndY", "<f4"), ("StartZ", "<f4"), ("EndZ", "<f4")])
SPOT_SIZE = np.dtype([("X", "<i4"), ("Y", "<i4")])
PATTERNS, PARTS, SHOTS, POINTS = 20, 10, 300, 2048


def write3(path):
    rng = np.random.default_rng(1)
    block = rng.integers(0, 4000, size=(SHOTS, POINTS), dtype="<u2")
    with h5py.File(path, "w") as f:
        f.create_group("Metadata").attrs["H5fileVersion"] = "3"
        for name, first in (("Avantes_A", 200.0), ("Camera", 600.0)):
            f.create_group(name).create_dataset("Wavelengths", data=first + 0.1 * np.arange(POINTS))
        info = f.create_group("PatternShotInfo")
        t = 0.0
        for p in range(PATTERNS):
            g = info.create_group(f"Pattern {p}")
            g.attrs.create("AblationPassCount", 1, dtype="<i4")
            g.attrs.create("OrderInExperiment", p, dtype="<i4")
            g.attrs.create("RepRate", 10, dtype="<i4")
            g.attrs["SpotShape"] = "circle"
            g.attrs["PatternType"] = "Line"
            g.attrs.create("SpotSize", np.array((30, 30), dtype=SPOT_SIZE), dtype=SPOT_SIZE)
            for part in range(PARTS):
                g.create_dataset(str(part), data=np.array((10, SHOTS - 10, 0, 100, 0, 0, 0, 0), dtype=SHOT_INFO))
                times = t + 0.1 * np.arange(SHOTS)
                t += 0.1 * SHOTS + 5
                for device, scale in (("Avantes_A", 1e-5), ("Camera", 1e-7)):
                    a = f.create_group(f"{device}/Ablations/Pattern {p}/Ablation_{part}")
                    ticks = times / scale + (621355968000000000 if device == "Camera" else 0)
                    a.create_dataset("Timestamps", data=ticks)
                    a.create_dataset("ShotSpectra", data=block)


def write2(path):
    with h5py.File(path, "w") as f:
        m = f.create_group("Metadata")
        m.attrs["H5fileVersion"] = "2"
        av = f.create_group("Avantes")
        av.create_dataset("wavelengths", data=200.0 + 0.1 * np.arange(64))
        spectrum = np.arange(64, dtype="<u2")
        t = 0.0
        for part in range(100):
            sub = av.create_group(str(part * 1000))  # one group per part, named by its offset in ms
            for s in range(300):
                ticks = int(round((t + 0.1 * s - part) / 1e-5))
                sub.create_dataset(str(ticks), data=spectrum)
            t += 0.1 * 300 + 5
        g = f.create_group("PatternShotInfo").create_group("Line")
        g.create_dataset("AblationPassCount", data=np.int32(1))
        g.create_dataset("OrderInExperiment", data=np.int32(1))
        g.create_dataset("RepRate", data=np.bytes_(b"10"))
        g.create_dataset("SpotShape", data=np.bytes_(b"circle"))
        g.create_dataset("SpotSize", data=np.array((30, 30), dtype=SPOT_SIZE))
        for part in range(100):
            g.create_dataset(str(part), data=np.array((0, 300, 0, 100, 0, 0, 0, 0), dtype=SHOT_INFO))


def read3(path):
    start = time.perf_counter()
    with h5py.File(path, "r") as f:
        def read(name, obj):
            if isinstance(obj, h5py.Dataset) and name.endswith("ShotSpectra"):
                obj[()]
        f.visititems(read)
    print(time.perf_counter() - start)


def visit2(path):
    start = time.perf_counter()
    count = 0
    with h5py.File(path, "r") as f:
        def visit(name, obj):
            nonlocal count
            if isinstance(obj, h5py.Dataset):
                count += 1
        f["Avantes"].visititems(visit)
    print(time.perf_counter() - start)


if __name__ == "__main__":
    {"write3": write3, "write2": write2, "read3": read3, "visit2": visit2}[sys.argv[1]](sys.argv[2])
