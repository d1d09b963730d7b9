"""Writes a small icpTOF HDF5 file as the instrument's software lays it out, from a JSON description
(the file argv[1]), and beside it what an import must give, computed here with numpy: for every label index i
the raw little-endian float64 file <path>.c<i>.f64 (the counts per second as float32 arithmetic gives
them, or the raw areas), and <path>.t.f64 with the point times of a file without scans."""
import json
import sys

import h5py
import numpy as np

with open(sys.argv[1], encoding="utf-8") as described:
    d = json.load(described)
path = d["path"]
labels = d.get("labels", ["[56Fe]+", "[63Cu]+", "[208Pb]+"])
shape = d.get("shape", [2, 3, 1, len(labels)])
d0, d1, d2, d3 = shape
attrs = d.get("attrs", {"NbrBlocks": 2, "NbrMemories": 3, "NbrSegments": d2, "NbrWaveforms": 4})
tof_period = d.get("tofPeriod", 46000)
omit = set(d.get("omit", []))

# Peak areas: distinct, fractional values (some negative), optional NaN.
values = (np.arange(d0 * d1 * d2 * d3, dtype=np.float64).reshape(shape) * 0.37 - 1.5).astype(np.float32)
for idx in d.get("nan", []):
    values[tuple(idx)] = np.nan

with h5py.File(path, "w") as f:
    if "Sample name" in d:
        f.attrs.create("Sample name", np.bytes_(d["Sample name"].encode("latin-1")))
    for k, v in attrs.items():
        f.attrs.create(k, np.int32(v))
    if d.get("optimized") is not None:
        f.attrs.create("OstrelOptimized", np.int32(d["optimized"]))
    if "TimingData" not in omit:
        g = f.create_group("TimingData")
        g.attrs.create("TofPeriod", np.int32(tof_period))
        if "BufTimes" not in omit:
            buf = np.array(d.get("bufTimes", list(np.arange(d0 * d1) * 0.5)), dtype=np.float64)
            g.create_dataset("BufTimes", data=buf.reshape(d.get("bufShape", [d0, d1])))
    log_type = np.dtype([("timestamp", "<u8"), ("timestring", "S20"), ("logtext", "S256")])
    log = np.zeros(1, dtype=log_type)
    log[0] = (d.get("tick", 132000000005000000), b"2019-04-17", b"Acquisition started")
    f.create_dataset("AcquisitionLog/Log", data=log)
    if "PeakTable" not in omit:
        if d.get("badTable"):
            table_type = np.dtype([("label", "<i4"), ("mass", "<f4"), ("lower integration limit", "<f4"),
                                   ("upper integration limit", "<f4")])
            table = np.zeros(len(labels), dtype=table_type)
        else:
            table_type = np.dtype([("label", "S64"), ("mass", "<f4"), ("lower integration limit", "<f4"),
                                   ("upper integration limit", "<f4")])
            table = np.zeros(len(labels), dtype=table_type)
            table["label"] = [l.encode("latin-1") for l in labels]
            table["mass"] = np.arange(len(labels), dtype=np.float32) + 1
        f.create_dataset("PeakData/PeakTable", data=table)
    if "PeakData" not in omit:
        kw = {}
        if d.get("chunked"):
            kw = dict(chunks=(1, d1, d2, d3), compression="gzip", compression_opts=1)
        f.create_dataset("PeakData/PeakData", data=values, **kw)
    if "scans" in d:
        g = f.create_group(d.get("imageGroup", "ImageData"))
        g.create_dataset("ScanData/Data", data=np.array(d["scans"], dtype=np.float64))
        g.create_dataset("SpotData/Data", data=np.array(d["spots"], dtype=np.float64))
        for k, v in d.get("imageAttrs", {}).items():
            if isinstance(v, str):
                g.attrs.create(k, np.bytes_(v.encode("latin-1")))
            elif isinstance(v, int):
                g.attrs.create(k, np.int32(v))
            else:
                g.attrs.create(k, np.float64(v))

# cpsPeriod: the period the import is expected to use (1 when an attribute before it is missing).
cps = d.get("cps", True)
flat = values.reshape(d0 * d1 * d2, d3)
for i in d.get("expect", list(range(d3)) if d3 <= 64 else []):
    v = flat[:, i]
    if cps:
        v = v / (np.float32(d.get("cpsPeriod", tof_period)) * np.float32(1e-9)) / np.float32(attrs.get("NbrBlocks", 1)) \
            / np.float32(attrs.get("NbrMemories", 1))
    v.astype("<f8").tofile("%s.c%d.f64" % (path, i))

# Point times of a file without scans: buffer times from the log's whole second, spread over the
# segments, never-written buffers left out.
start = float(d.get("tick", 132000000005000000) // 10000000 - 11644473600)
buf = np.array(d.get("bufTimes", list(np.arange(d0 * d1) * 0.5)), dtype=np.float64)
t = start + buf
if d2 >= 2:
    tau = tof_period * 1e-9 * attrs.get("NbrWaveforms", 1)
    spread = np.full(len(t) * d2, t[0])
    for i, ti in enumerate(t):
        if i == 0 or ti != t[0]:
            spread[i * d2:(i + 1) * d2] = [ti + tau * s for s in range(d2 - 1)] + [ti + tau * (d2 - 1)]
    t = spread
t = t[: d0 * d1 * d2]
t.astype("<f8").tofile(path + ".t.f64")
