#!/usr/bin/python3
"""Writes the seed corpora of the fuzz targets into a folder, one sub-folder per target, from the
fixtures of the tests (their files and the scripts that write them).

Usage: make_seeds.py <folder>

Sub-folders: libs, igor, xlsx, klb, template, flexreader, laserlog, vitesse_run, and one per importer plug-in
named as the plug-in (HDFSessionImporter for the session files; VitesseText holds ".vit" archives and
VitesseText-csv line files; see README.md).
"""

import glob
import json
import os
import shutil
import struct
import subprocess
import sys
import zipfile

TESTS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA = os.path.join(TESTS, "data")

# Importer plug-in name -> fixture folders under tests/data/importers.
IMPORTERS = {
    "AgilentImporter": ["agilent"],
    "AnalytikJenaImporter": ["analytikjena"],
    "AttomImporter": ["attom"],
    "iCAP Importer": ["icap"],
    "Neoma Importer": ["neoma"],
    "NuPlasma2Importer": ["nuplasma2"],
    "PerkinElmerImporter": ["perkinelmer"],
    "ShimadzuImporter": ["shimadzu"],
    "ThermoElementImporter": ["thermoelement"],
    "XSeriesImporter": ["xseries"],
}

NETCDF_CDL = """netcdf run {
dimensions:
points = 8 ; scans = 2 ; groups = 4 ;
variables:
double intensity_values(points) ;
double mass_values(points) ;
double scan_acquisition_time(scans) ;
double group_sampling_times(groups) ;
double group_masses(groups) ;
:experiment_title = "Zircon" ;
:netcdf_file_date_time_stamp = "20190415103000+1000" ;
:experiment_date_time_stamp = "20190415090000-0500" ;
:actual_run_time_length = 120.5 ;
:test_scan_time = 0.25 ;
data:
intensity_values = 1, 2, 3, 4, 5, 6, 7, 8 ;
mass_values = 1, 2, 3, 4, 5, 6, 7, 8 ;
scan_acquisition_time = 0, 0.5 ;
group_sampling_times = 0.01, 0.02, 0.03, 0.04 ;
group_masses = 87.9, 88.2, 203.97, 5 ;
}
"""


def files_under(folder):
    return [p for p in glob.glob(os.path.join(folder, "**", "*"), recursive=True)
            if os.path.isfile(p) and not p.endswith("README.md")]


def copy_all(sources, target):
    os.makedirs(target, exist_ok=True)
    for i, source in enumerate(sources):
        shutil.copy(source, os.path.join(target, "%03d_%s" % (i, os.path.basename(source))))


def igor_record(kind, data):
    return struct.pack("<HhI", kind, 0, len(data)) + data


def igor_seeds(target):
    os.makedirs(target, exist_ok=True)
    name = b"Packages".ljust(32, b"\0")
    history = igor_record(2, b"print 1\r")
    folders = igor_record(9, name) + igor_record(10, b"")
    variables = igor_record(1, struct.pack("<hhh", 1, 0, 1) + b"x".ljust(32, b"\0")
                            + struct.pack("<hhddi", 0, 4, 1.5, 0.0, 0))
    for n, content in enumerate([b"", history, history + folders, folders + variables]):
        with open(os.path.join(target, "igor%d.pxp" % n), "wb") as f:
            f.write(content)


def klb_seeds(target):
    os.makedirs(target, exist_ok=True)
    index = ('<?xml version="1.0" encoding="utf-8"?>\n<Experiment>\n<Drawings>\n'
             '<Drawing><Name>Spot 1</Name><PatternId>7</PatternId><OstrelMetaData><Item><SampleName>Size'
             '</SampleName><SampleValue>30</SampleValue></Item></OstrelMetaData></Drawing>\n'
             '</Drawings>\n</Experiment>\n')
    with zipfile.ZipFile(os.path.join(target, "experiment.klb"), "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("Experiment.xml", index)
        z.writestr("Data/run.csv", "Time [Sec],Pb206\n0.1,5\n0.2,6\n")
        z.writestr("Logs/laser.csv", "Timestamp,Sequence Number,SubPoint Number,Vertix Number,Comment\n")


def icptof_seeds(target, scratch):
    """icpTOF files as the tests write them: plain, optimized, with segments, and with scans."""
    os.makedirs(target, exist_ok=True)
    spots = [[0 if j == 5 else 1, 10.0 * j, 20.0 * j, 0, 0, 0] for j in range(8)]
    described = {
        "plain": {},
        "optimized": {"optimized": 1},
        "segments": {"shape": [2, 3, 2, 2], "labels": ["[24Mg]+", "BKG"]},
        "scans": {"shape": [1, 8, 1, 1], "labels": ["[27Al]+"], "optimized": 1,
                  "scans": [[0, 1, 0, 0, 2, 0], [1, 0, 0, 2, 2, 0], [2, 0, 1, 4, 2, 0], [3, 0, 0, 6, 2, 0]],
                  "spots": spots, "imageAttrs": {"SpotSizeX": 25.0, "SpotSizeY": 5.0, "SpotShape": "CIRCLE",
                                                 "Frequency": 20.0}},
    }
    for name, d in described.items():
        d = dict(d, path=os.path.join(scratch, name + ".h5"))
        layoutFile = os.path.join(scratch, name + ".json")
        with open(layoutFile, "w") as f:
            json.dump(d, f)
        run(["/usr/bin/python3", os.path.join(TESTS, "importers", "importer_h5_tof", "write_icptof.py"), layoutFile])
        shutil.copy(d["path"], os.path.join(target, name + ".h5"))


def vitesse_line(number, start_ms, timestamp="2024-03-01T10:00:00.000", rows=3):
    """One Vitesse line file: its header, the columns, and rows 100 ms apart from start_ms."""
    text = ("Timestamp:, %s\nLaser line number:, %d\nLaser line name:, Line %d\nLaser image name:, Image1\n"
            "Starting X:, 10\nStarting Y:, 5\nStarting Z:, 1\nSpot size:, 5\nSpot spacing:, 2\n"
            "Number of shots:, 100\nDirection of ablation:, 1,0\nLaser rep rate:, 20\n"
            "Cycle time [ms],x [um],y [um],238U [cps],56Fe [cps]\n") % (timestamp, number, number)
    for r in range(rows):
        text += "%g,%d,5,%d,%g\n" % (start_ms + 100 * r, 10 + 10 * r, 100 + r, 2.5 * r)
    return text


def vitesse_seeds(lines_target, archives_target):
    """Line files (".csv" inputs) and archives of them (".vit" inputs)."""
    os.makedirs(lines_target, exist_ok=True)
    os.makedirs(archives_target, exist_ok=True)
    with open(os.path.join(lines_target, "line1.csv"), "w") as f:
        f.write(vitesse_line(1, 0))
    with open(os.path.join(lines_target, "line2.csv"), "w") as f:
        f.write(vitesse_line(2, 2000, "2024-03-01T10:00:00.1234567", rows=5))
    with zipfile.ZipFile(os.path.join(archives_target, "image.vit"), "w", zipfile.ZIP_DEFLATED) as z:
        for k in range(3):
            z.writestr("Image1/line%d.csv" % (k + 1), vitesse_line(k + 1, 1000 * k))


def vitesse_run_seeds(target):
    """Inputs of fuzz_vitesse_run: a run description, "%%integ%%" and a result file of two blocks."""
    os.makedirs(target, exist_ok=True)
    info = {
        "FileVer": 1, "RunId": "r1", "AnalysisDateTime": "2024-03-01T10:00:00.000+01:00", "SampleName": "Zircon",
        "LaserImageName": "img", "FirstLaserLineNumber": 1, "MethodFile": "m", "CyclesWritten": 4,
        "TotalAcquisitions": 4, "Username": "u", "MethodRecordLength": 1, "ActualRecordLength": 1,
        "NumAccumulations1": 2, "NumAccumulations2": 5, "PeakDetectThreshold": 0, "AcquisitionMode": 0,
        "AverageSingleIonArea": 1.0, "DiscriminatorDelay": 0, "MassCalCoefficients": [0.0, 0.01],
        "BlankerUsed": 0, "BlMassCalStartCoef": [], "BlMassCalEndCoef": [],
        "SegmentInfo": [{"Label": None, "AcquisitionPeriodNs": 1e6, "AcquisitionCount": 1,
                         "AcquisitionTriggerDelayNs": 0.0, "Attenuation": 0, "Blanker1EdgeTimesNs": [],
                         "Blanker1DelayNs": 0.0, "Blanker2EdgeTimesNs": [], "Blanker2DelayNs": 0.0}],
        "IntegrationRegions": [{"Start": 1, "End": 2, "Baseline1Start": 0, "Baseline1End": 0,
                                "Baseline2Start": 0, "Baseline2End": 0}],
        "ResultFileVersions": [1],
    }
    integ = b""
    for cycle in range(2):
        # Mass (0.01 × position / 2)², so position 200 √m gives mass m.
        records = [(200.0 * m ** 0.5, 10.0 + m + cycle) for m in (24, 56)]
        integ += struct.pack("<iiii", cycle + 1, 1, 0, len(records))
        for position, value in records:
            integ += struct.pack("<ff", position, value) + b"\0" * 5
    with open(os.path.join(target, "run.bin"), "wb") as f:
        f.write(json.dumps(info).encode() + b"\n%%integ%%\n" + integ)


# Packed experiments of the previous generation, as tests/importers/ostrel3/pxpwriter.h writes them:
# folders (records 9 and 10), variables (record 1, version 2) and version-5 waves (record 3).
def pxp_record(kind, data):
    return struct.pack("<HhI", kind, 0, len(data)) + data


def pxp_name(text, width=32):
    return text.encode()[:width].ljust(width, b"\0")


def pxp_wave(name, values, dims=None):
    text = isinstance(values[0], str) if values else False
    if text:
        data = b"".join(v.encode() for v in values)
        index, end = b"", 0
        for v in values:
            end += len(v.encode())
            index += struct.pack("<i", end)
    else:
        data, index = b"".join(struct.pack("<d", v) for v in values), b""
    dims = (dims or [len(values)]) + [0] * (4 - len(dims or [len(values)]))
    head = struct.pack("<hhiiii", 5, 0, 320 + len(data), 0, 0, 0) + b"\0" * 32 + struct.pack("<iii", len(index), 0, 0)
    header = b"\0" * 12 + struct.pack("<ih", len(values), 0 if text else 4) + b"\0" * 10 + pxp_name(name) + b"\0" * 8
    header += struct.pack("<iiii", *dims)
    header += b"\0" * (320 - len(header))
    return pxp_record(3, head + header + data + index)


def pxp_folder(name, numbers=(), strings=(), waves=(), folders=()):
    out = b""
    if numbers or strings:
        v = struct.pack("<hhhhhh", 2, 0, len(numbers), len(strings), 0, 0)
        for n, x in numbers:
            v += pxp_name(n) + struct.pack("<hhddi", 0, 4, x, 0.0, 0)
        for n, t in strings:
            v += pxp_name(n) + struct.pack("<i", len(t.encode())) + t.encode()
        out += pxp_record(1, v)
    out += b"".join(waves) + b"".join(folders)
    return pxp_record(9, pxp_name(name)) + out + pxp_record(10, b"") if name else out


def ostrel3_seeds(target):
    """The experiment of the importer's tests: inputs, two selection groups, a laser log, sample
    metadata and a scheme's output (times from 2023 in the 1904 base)."""
    os.makedirs(target, exist_ok=True)
    T = 2082844800.0 + 1700000000.0
    nan = float("nan")
    inputs = pxp_folder("input", strings=[("GlobalListOfInputChannels", "TotalBeam;U238;;Pb206;")], waves=[
        pxp_wave("TotalBeam", [1, 2, 3]), pxp_wave("TotalBeam_time", [T, T + 1, T + 2]),
        pxp_wave("U238", [10, 11, 12]), pxp_wave("U238_time", [T, nan, T + 2]),
        pxp_wave("Pb206", [20, 21, 22]), pxp_wave("Pb206_time", [T, T + 1, nan]),
        pxp_wave("Dwellspans", [10, 20, 30])])
    integration = pxp_folder("integration", waves=[
        pxp_wave("m_Baseline_1", [0, T + 200, 0, 10], [2, 1, 2]),
        pxp_wave("t_Baseline_1", ["", "", "", "bl one"], [2, 1, 2]),
        pxp_wave("m_Zircons", [0, T + 50, T + 80, 0, 5, 2], [3, 1, 2]),
        pxp_wave("t_Zircons", ["", "", "", "", "z1", "z2"], [3, 1, 2])])
    laser = pxp_folder("LaserLogs", numbers=[("SpotIsSlit", 0)], waves=[
        pxp_wave("SampleNames_Extract", ["spot a", "spot b"]), pxp_wave("LaserOn_Times", [T + 10, T + 40]),
        pxp_wave("LaserOff_Times", [T + 20, T + 50]), pxp_wave("LL_TimeSquare", [T + 10, T + 15, T + 20, T + 40, T + 50]),
        pxp_wave("LaserState_OnOff", [1, 1, 0, 1, 0]), pxp_wave("SpotSize_um", [25, 30, nan, 40, 35])])
    z = [""] * 28
    z[15], z[21], z[27] = str(int(T + 5)), str(int(T + 25)), "sample one"
    metadata = pxp_folder("metadata", waves=[pxp_wave("MetadataWave_3D", z, [2, 7, 2])])
    output = pxp_folder("output", strings=[("S_currentDRS", "UPb"), ("ListOfIntermediateChannels", "A;"),
                                           ("ListOfOutputChannels", "B")], folders=[
        pxp_folder("UPb", waves=[pxp_wave("Index_Time", [T, T + 1]), pxp_wave("A", [1, 2]), pxp_wave("B", [3, 4])]),
        pxp_folder("UPb_globals", numbers=[("A", 1)], strings=[("B", "x")])])
    ostrel = pxp_folder("ostrel", folders=[inputs, integration, laser, metadata, output])
    with open(os.path.join(target, "experiment.pxp"), "wb") as f:
        f.write(pxp_folder("Packages", folders=[ostrel]))
    with open(os.path.join(target, "inputs-only.pxp"), "wb") as f:
        f.write(pxp_folder("Packages", folders=[pxp_folder("ostrel", folders=[inputs, integration])]))


# The wizard's reader: four option bytes (see fuzz_flexreader.cpp), then the text.
FLEXREADER_TEXTS = [
    b"Time,Ca44,Sr88,Notes,Ba137\n0,100,N/A,a,5\n0.5,,20,b,6\n1,300,30,c,7\n",
    b"Zeit;Ca44;Sr88\n0,0;1,5;2\n0,5;3,25;4\n1,0;5;6,75\n",
    b"Time\tA\tB\n0\t1\t2\n1\t3\t4",
    b"Index,Time,A,B,\r\n1,0,10,20,\r\n2,1,11,21,\r\n",
    b"t,A\n2024-03-01 10:00:00.000,1\n2024-03-01 10:00:02.500,2\n",
    b"# export\n# v2\nTime [s],44Ca,88Sr\n0.1,1e3,2\n0.2,-,3\n",
    b"Time,\"Ca44, raw\",\"Sr88\r\nnet\",Note\r\n0,\"1,5\",2,\"a \"\"b\"\"\"\r\n1,3,\"4\",\"c\r\nd\"\r\n",
    b"Time;A;B\n0;1.234,5;1,5\n0,5;2.234,5;2,5\n",
]
FLEXREADER_OPTIONS = [b"\x00\x00\x00\x21", b"\x03\x00\x00\x21", b"\x02\x00\x00\x21",
                      b"\x01\x00\x12\x21", b"\x00\x20\x00\x21", b"\x1c\x02\x00\x21",
                      b"\x01\x00\x00\x21", b"\x03\x00\x00\x21", b"\x5c\x02\x00\x12"]


def flexreader_seeds(target):
    os.makedirs(target, exist_ok=True)
    for i, (options, text) in enumerate(zip(FLEXREADER_OPTIONS, FLEXREADER_TEXTS + FLEXREADER_TEXTS[5:6])):
        with open(os.path.join(target, "flex%d.bin" % i), "wb") as f:
            f.write(options + text)


# The laser-log reader: one option byte (see fuzz_laserlog.cpp), then the log. The fixture logs with the
# options at zero and a few others, and logs whose quoted comments hold commas, quotes and line breaks.
LASERLOG_HEADER = (b"Timestamp, Sequence Number, SubPoint Number, Vertex Number, Comment, X(um), Y(um), "
                   b"Intended X(um), Intended Y(um), Scan Velocity (um/s), Laser State, Laser Rep. Rate (Hz), "
                   b"Spot Type, Spot Size (um), Spot Angle (deg), MFC1 (mL/min), MFC2 (mL/min), "
                   b"Cell Pressure (kPa), Z(um)\n")
LASERLOG_TEXTS = [
    LASERLOG_HEADER
    + b"2015-10-29 15:07:42.000,2,0,1,\"Zircon, grain 3\",1200,2000,0,0,10,Off,10,Spot,35,0,0.8,0.1,101.3,5\n"
    + b"2015-10-29 15:07:43.000,2,0,1,,1200,2000,0,0,10,On,10,Spot,35,0,0.8,0.1,101.3,5\n"
    + b"2015-10-29 15:08:33.000,2,0,2,,1250,2000,0,0,10,On,10,Spot,35,0,0.8,0.1,101.3,5\n"
    + b"2015-10-29 15:08:33.001,2,0,2,,1250,2000,0,0,10,Off,10,Spot,35,0,0.8,0.1,101.3,5\n",
    LASERLOG_HEADER
    + b"2020-05-01 10:00:00.000,1,0,1,\"a \"\"b\"\"\r\nc\",1000,2000,0,0,10,Off,10,50 x 25,35,15,0.8,0.1,101.3,5\r\n"
    + b"2020-05-01 10:00:01.000,1,0,1,,1000,2000,0,0,10,On,10,50 x 25,35,15,0.8,0.1,101.3,5\r\n"
    + b"2020-05-01 10:00:11.000,1,0,2,,1050,2000,0,0,,On,10,50 x 25,35,15,0.8,0.1,101.3,5\r\n"
    + b"2020-05-01 10:00:12.000,1,0,2,\"open,1050,2000,0,0,10,Off,10,Spot,35,0,0.8,0.1,101.3,5\r\n",
    # A sequence number that no 32-bit integer holds (a fault the target found), and one that is none.
    LASERLOG_HEADER
    + b"2020-05-01 10:00:00.000,6.7e45,0,1,A,1000,2000,0,0,10,Off,10,Spot,35,0,0.8,0.1,101.3,5\n"
    + b"2020-05-01 10:00:01.000,nan,0,1,,1000,2000,0,0,10,On,10,Spot,35,0,0.8,0.1,101.3,5\n"
    + b"2020-05-01 10:00:02.000,1,0,2,,1050,2000,0,0,10,Off,10,Spot,35,0,0.8,0.1,101.3,5\n",
]


def laserlog_seeds(target):
    os.makedirs(target, exist_ok=True)
    logs = [open(p, "rb").read() for p in sorted(files_under(os.path.join(DATA, "datamanager", "laserlog")))
            if p.endswith(".csv")]
    n = 0
    for text in logs + LASERLOG_TEXTS:
        for options in (b"\x00", b"\x15") if n % 2 == 0 else (b"\x00",):
            with open(os.path.join(target, "log%02d.bin" % n), "wb") as f:
                f.write(options + text)
            n += 1


def run(args, **kw):
    subprocess.run(args, check=True, **kw)


def main(folder):
    os.makedirs(folder, exist_ok=True)
    scratch = os.path.join(folder, ".scratch")
    os.makedirs(scratch, exist_ok=True)

    run(["/usr/bin/python3", os.path.join(TESTS, "core", "libs", "make_libs_files.py"), os.path.join(folder, "libs")])
    os.makedirs(os.path.join(folder, "xlsx"), exist_ok=True)
    run(["/usr/bin/python3", os.path.join(TESTS, "core", "io", "xlsx_workbooks.py"), os.path.join(folder, "xlsx")],
        stdout=subprocess.DEVNULL)
    igor_seeds(os.path.join(folder, "igor"))
    klb_seeds(os.path.join(folder, "klb"))
    flexreader_seeds(os.path.join(folder, "flexreader"))
    laserlog_seeds(os.path.join(folder, "laserlog"))
    copy_all(files_under(os.path.join(DATA, "templates")), os.path.join(folder, "template"))

    session = os.path.join(folder, "HDFSessionImporter")
    os.makedirs(session, exist_ok=True)
    run(["/usr/bin/python3", os.path.join(TESTS, "importers", "h5_session", "write_session_h5py.py"),
         os.path.join(session, "session.h5")])

    icptof_seeds(os.path.join(folder, "ICPTOFImporter"), scratch)
    vitesse_seeds(os.path.join(folder, "VitesseText-csv"), os.path.join(folder, "VitesseText"))
    vitesse_run_seeds(os.path.join(folder, "vitesse_run"))
    ostrel3_seeds(os.path.join(folder, "Ostrel 3 Importer"))

    for plugin, folders in IMPORTERS.items():
        sources = []
        for name in folders:
            sources += files_under(os.path.join(DATA, "importers", name))
        copy_all(sources, os.path.join(folder, plugin))

    netcdf = os.path.join(folder, "Perkin Elmer Importer")
    os.makedirs(netcdf, exist_ok=True)
    cdl = os.path.join(scratch, "run.cdl")
    with open(cdl, "w") as f:
        f.write(NETCDF_CDL)
    for kind in ("nc3", "nc6", "nc4"):
        run(["ncgen", "-k", kind, "-o", os.path.join(netcdf, "run_%s.nc" % kind), cdl])
    shutil.rmtree(scratch)


if __name__ == "__main__":
    main(sys.argv[1])
