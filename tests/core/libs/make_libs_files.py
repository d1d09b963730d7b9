"""Writes the LIBS spectra files the tests read, with h5py, after the two layouts of the
acquisition software: python3 make_libs_files.py <folder>.

Layout 3: device groups with "Wavelengths" and "DarkSpectra", "PatternShotInfo" with one group
per pattern (attributes) holding one compound dataset per part, and per device, pattern and part
"<device>/Ablations/<pattern>/Ablation_<part>" with "Timestamps" and "ShotSpectra".
Layout 2: "Avantes" and "Iccd" groups with "wavelengths" and one dataset per spectrum named by its
clock reading (below groups named by millisecond offsets); "PatternShotInfo" with datasets.
"""

import datetime
import os
import sys

import h5py
import numpy as np

SHOT_INFO = np.dtype([("WarmupShots", "<i4"), ("AblationShots", "<i4"), ("StartX", "<f4"), ("EndX", "<f4"),
                      ("StartY", "<f4"), ("EndY", "<f4"), ("StartZ", "<f4"), ("EndZ", "<f4")])
SPOT_SIZE = np.dtype([("X", "<i4"), ("Y", "<i4")])

# 100 ns ticks from 0001-01-01 to 2020-01-01, the ICCD clock's reading at the start of 2020.
ICCD_2020 = int((datetime.datetime(2020, 1, 1) - datetime.datetime(1, 1, 1)).total_seconds()) * 10_000_000


def shot_info(warmup, ablation, start=(0.0, 0.0), end=(30.0, 0.0), z=(1.0, 2.0)):
    return np.array((warmup, ablation, start[0], end[0], start[1], end[1], z[0], z[1]), dtype=SHOT_INFO)


def spot(x, y):
    return np.array((x, y), dtype=SPOT_SIZE)


def fixed(text):
    """A fixed-length string, as the acquisition software writes its texts."""
    return np.bytes_(text.encode())


def metadata(f, version, start="1577836800000", end=None, version_as_dataset=False):
    m = f.create_group("Metadata")
    if version_as_dataset:
        m.create_dataset("H5fileVersion", data=fixed(version))
    else:
        m.attrs["H5fileVersion"] = version
    if start is not None:
        m.attrs["ExperimentStart"] = start
    if end is not None:
        m.create_dataset("ExperimentEnd", data=fixed(end))


def v3_pattern(info, name, order, parts, rep_rate=10, centre=True, spot_size=(30, 0), shape="circle"):
    g = info.create_group(name)
    g.attrs.create("AblationPassCount", 1, dtype="<i4")
    g.attrs.create("OrderInExperiment", order, dtype="<i4")
    g.attrs.create("RepRate", rep_rate, dtype="<i4")
    g.attrs["SpotShape"] = shape
    g.attrs["PatternType"] = "Line"
    g.attrs.create("SpotSize", spot(*spot_size), dtype=SPOT_SIZE)
    if centre:
        g.attrs.create("CenterPoint", spot(5, 6), dtype=SPOT_SIZE)
        g.attrs.create("Angle", 45, dtype="<i4")
    for part_name, value in parts.items():
        g.create_dataset(part_name, data=value)
    return g


def v3_ablation(f, device, pattern, part, times, spectra, chunked=False):
    g = f.require_group(f"{device}/Ablations/{pattern}/Ablation_{part}")
    g.create_dataset("Timestamps", data=np.asarray(times, dtype="<f8"))
    if chunked:
        g.create_dataset("ShotSpectra", data=np.asarray(spectra, dtype="<u2"), chunks=(1, spectra.shape[1]))
    else:
        g.create_dataset("ShotSpectra", data=np.asarray(spectra, dtype="<u2"))


def spectra_block(base, shots, points):
    """Shot s, point p holds base + 10 s + p."""
    return np.array([[base + 10 * s + p for p in range(points)] for s in range(shots)], dtype="<u2")


def write_v3(path):
    with h5py.File(path, "w") as f:
        metadata(f, "3", end="1577840400000")
        # Listed by name (Avantes_UV, Avantes_VIS, Camera), ordered by first wavelength (Camera first).
        cam = f.create_group("Camera")
        cam.create_dataset("Wavelengths", data=np.array([100.0, 101.0, 102.0, 103.0]))
        uv = f.create_group("Avantes_UV")
        uv.create_dataset("Wavelengths", data=np.array([200.0, 201.0, 202.0, 203.0, 204.0]))
        uv.create_dataset("DarkSpectra", data=np.array([1, 2, 3, 4, 60000], dtype="<u2"))  # clamps point 4
        vis = f.create_group("Avantes_VIS")
        vis.create_dataset("Wavelengths", data=np.array([400.0, 399.0, 398.0]))  # descending, kept so
        vis.create_dataset("DarkSpectra", data=np.array([10, 10, 10], dtype="<u2"))

        info = f.create_group("PatternShotInfo")
        v3_pattern(info, "Spot C", 3, {"1": shot_info(0, 1, start=(7.0, 8.0), end=(9.0, 9.0))})
        v3_pattern(info, "Line A", 1, {"10": shot_info(1, 3), "2": shot_info(1, 3), "1": shot_info(1, 3)})
        v3_pattern(info, "Grid B", 2, {"1": shot_info(0, 2)}, centre=False, spot_size=(20, 10))

        glimra_start = 5_000_000  # 10 us ticks: 50 s
        iccd_start = ICCD_2020
        shot = 0
        for pattern, parts, shots in (("Line A", (1, 2, 10), 4), ("Grid B", (1,), 2), ("Spot C", (1,), 1)):
            for part in parts:
                glimra_times = [glimra_start + 10_000 * (shot + s) for s in range(shots)]
                iccd_times = [iccd_start + 1_000_000 * (shot + s) for s in range(shots)]
                base = 100 * part + (1000 if pattern == "Grid B" else 0) + (2000 if pattern == "Spot C" else 0)
                cam_spectra = spectra_block(base, shots, 4)
                if pattern == "Line A" and part == 2:
                    # Rows out of time order: the shots come out sorted, each pointing at its row.
                    order = [2, 0, 1, 3]
                    iccd_times = [iccd_times[i] for i in order]
                    cam_spectra = cam_spectra[order]
                v3_ablation(f, "Camera", pattern, part, iccd_times, cam_spectra, chunked=pattern == "Line A")
                v3_ablation(f, "Avantes_UV", pattern, part, glimra_times, spectra_block(base + 10000, shots, 5))
                if pattern == "Line A" and part == 10:
                    # The last shot is missing for this device.
                    v3_ablation(f, "Avantes_VIS", pattern, part, glimra_times[:3], spectra_block(base + 20000, 3, 3))
                elif pattern != "Grid B":
                    v3_ablation(f, "Avantes_VIS", pattern, part, glimra_times, spectra_block(base + 20000, shots, 3))
                shot += shots


def write_v3_devices(path, count):
    """Devices only: half of them Avantes, each with its own axis."""
    with h5py.File(path, "w") as f:
        metadata(f, "3")
        for i in range(count):
            name = f"Avantes_{i}" if i % 2 == 0 else f"Camera_{i}"
            g = f.create_group(name)
            g.create_dataset("Wavelengths", data=np.arange(4, dtype="<f8") + 100.0 * (i + 1))


def write_v3_case(path, case):
    """Layout-3 files with one fault each (the fault named by `case`)."""
    with h5py.File(path, "w") as f:
        metadata(f, "3", start="not a number" if case == "start_text" else "1577836800000")
        good = f.create_group("Avantes_A")
        good.create_dataset("Wavelengths", data=np.array([200.0, 201.0, 202.0]))
        if case == "dark_2d":
            good.create_dataset("DarkSpectra", data=np.ones((3, 2), dtype="<u2"))
        elif case == "dark_length":
            good.create_dataset("DarkSpectra", data=np.ones(5, dtype="<u2"))
        else:
            good.create_dataset("DarkSpectra", data=np.array([5, 5, 5], dtype="<u2"))
        if case == "not_group":
            f.create_dataset("Stray", data=np.arange(3))
        elif case == "wavelengths_missing":
            f.create_group("Camera")
        elif case == "wavelengths_2d":
            f.create_group("Camera").create_dataset("Wavelengths", data=np.ones((2, 2)))
        elif case == "wavelengths_nan":
            f.create_group("Camera").create_dataset("Wavelengths", data=np.array([1.0, np.nan]))
        elif case == "empty_axes":
            f.create_group("Camera").create_dataset("Wavelengths", data=np.zeros(0))
            f.create_group("Camera2").create_dataset("Wavelengths", data=np.zeros(0))

        info = f.create_group("PatternShotInfo")
        counts = {"negative": (-1, 3), "overflow": (2**31 - 1, 2**31 - 1), "bound": (0, 1_000_001)}.get(case, (0, 3))
        part = shot_info(*counts)
        if case == "member_missing":
            short = np.dtype([("WarmupShots", "<i4"), ("AblationShots", "<i4"), ("StartX", "<f4")])
            part = np.array((0, 3, 0.0), dtype=short)
        elif case == "member_type":
            odd = np.dtype([(n, "S4" if n == "StartX" else SHOT_INFO[n]) for n in SHOT_INFO.names])
            part = np.array((0, 3, b"x", 0.0, 0.0, 0.0, 0.0, 0.0), dtype=odd)
        g = v3_pattern(info, "P", 1, {"1": part}, rep_rate=0 if case == "rep_rate" else 10)
        if case == "spot_not_compound":
            del g.attrs["SpotSize"]
            g.attrs.create("SpotSize", 30, dtype="<i4")

        times = [1000.0, 11000.0, 21000.0]
        spectra = spectra_block(7, 3, 3)
        if case == "spectra_1d":
            spectra = np.arange(9, dtype="<u2")
        elif case == "spectra_columns":
            spectra = spectra_block(7, 3, 4)
        elif case == "times_length":
            times = times[:2]
        elif case == "times_nan":
            times = [1000.0, np.nan, 21000.0]
        g = f.require_group("Avantes_A/Ablations/P/Ablation_1")
        g.create_dataset("Timestamps", data=np.asarray(times, dtype="<f8"))
        g.create_dataset("ShotSpectra", data=spectra)


V3_CASES = ["start_text", "dark_2d", "dark_length", "not_group", "wavelengths_missing", "wavelengths_2d",
            "wavelengths_nan", "empty_axes", "negative", "overflow", "bound", "member_missing", "member_type",
            "rep_rate", "spot_not_compound", "spectra_1d", "spectra_columns", "times_length", "times_nan"]


def v2_spectra(group, times, points, tick=1e-5, offset=0.0, base=0):
    """One dataset per spectrum, named by its clock reading (ticks of `tick` seconds)."""
    for i, t in enumerate(times):
        name = str(int(round((t - offset) / tick)))
        group.create_dataset(name, data=np.array([base + 10 * i + p for p in range(points)], dtype="<u2"))


def v2_pattern(info, name, order, rep_rate, parts, shape="CIRCLE", spot_size=(30, 0)):
    g = info.create_group(name)
    g.create_dataset("AblationPassCount", data=np.int32(1))
    g.create_dataset("OrderInExperiment", data=np.int32(order))
    g.create_dataset("RepRate", data=fixed(rep_rate))
    g.create_dataset("SpotShape", data=fixed(shape))
    g.create_dataset("SpotSize", data=spot(*spot_size))
    for part_name, value in parts.items():
        g.create_dataset(part_name, data=value)


def write_v2(path):
    """10 Hz: 5 warm-up spectra, a 2 s pause, 20 spectra, a 2 s pause, 4 spectra, a 2 s pause and 6
    spectra stored two groups down (offsets 1000 and 500 ms)."""
    with h5py.File(path, "w") as f:
        metadata(f, "2", version_as_dataset=True)
        av = f.create_group("Avantes")
        av.create_dataset("wavelengths", data=np.array([500.0, 501.0, 502.0]))
        first = [0.1 * i for i in range(5)]
        second = [2.4 + 0.1 * i for i in range(20)]
        third = [6.3 + 0.1 * i for i in range(4)]
        fourth = [8.6 + 0.1 * i for i in range(6)]
        v2_spectra(av, first + second + third, 3)
        v2_spectra(av.create_group("1000").create_group("500"), fourth, 3, offset=1.5, base=1000)
        info = f.create_group("PatternShotInfo")
        v2_pattern(info, "Line", 1, "10", {"1": shot_info(5, 30), "2": shot_info(0, 10), "3": shot_info(0, 6),
                                            "4": shot_info(0, 5)})


def write_v2_nopattern(path):
    with h5py.File(path, "w") as f:
        metadata(f, "2")
        av = f.create_group("Avantes")
        av.create_dataset("wavelengths", data=np.array([500.0, 501.0, 502.0]))
        v2_spectra(av, [0.1 * i for i in range(7)], 3)


def write_v2_iccd(path):
    with h5py.File(path, "w") as f:
        metadata(f, "2")
        iccd = f.create_group("Iccd")
        iccd.create_dataset("wavelengths", data=np.array([300.0, 301.0]))
        v2_spectra(iccd, [0.5 * i for i in range(3)], 2, tick=1e-6)
        info = f.create_group("PatternShotInfo")
        v2_pattern(info, "P", 1, "2", {"1": shot_info(0, 3)}, shape="rect", spot_size=(30, 5))


def write_v2_case(path, case):
    with h5py.File(path, "w") as f:
        metadata(f, "4" if case == "version4" else "2")
        av = f.create_group("Avantes")
        av.create_dataset("wavelengths", data=np.array([500.0, 501.0, 502.0]))
        v2_spectra(av, [0.1 * i for i in range(3)], 3)
        if case == "dangling":
            av["123"] = h5py.SoftLink("/nowhere")
        elif case == "wrong_length":
            av.create_dataset("25000", data=np.arange(5, dtype="<u2"))  # 0.25 s, two points too many
        elif case == "cycle":
            av["1000"] = av  # a group that holds itself
        info = f.create_group("PatternShotInfo")
        v2_pattern(info, "P", 1, "0" if case == "rep_rate" else "10", {"1": shot_info(0, 4 if case == "wrong_length" else 3)})


V2_CASES = ["version4", "dangling", "wrong_length", "cycle", "rep_rate"]


def main(folder):
    os.makedirs(folder, exist_ok=True)
    write_v3(os.path.join(folder, "v3.h5"))
    write_v3_devices(os.path.join(folder, "v3_devices8.h5"), 8)
    for case in V3_CASES:
        write_v3_case(os.path.join(folder, f"v3_{case}.h5"), case)
    write_v2(os.path.join(folder, "v2.h5"))
    write_v2_nopattern(os.path.join(folder, "v2_nopattern.h5"))
    write_v2_iccd(os.path.join(folder, "v2_iccd.h5"))
    for case in V2_CASES:
        write_v2_case(os.path.join(folder, f"v2_{case}.h5"), case)
    with open(os.path.join(folder, "not_hdf5.h5"), "w") as f:
        f.write("Timestamp,Value\n")
    with open(os.path.join(folder, "v3.h5"), "rb") as f:
        head = f.read(4096)
    with open(os.path.join(folder, "truncated.h5"), "wb") as f:
        f.write(head)
    with h5py.File(os.path.join(folder, "no_metadata.h5"), "w") as f:
        f.create_group("Avantes")
    with h5py.File(os.path.join(folder, "no_version.h5"), "w") as f:
        f.create_group("Metadata").attrs["ExperimentStart"] = "0"


if __name__ == "__main__":
    main(sys.argv[1])
