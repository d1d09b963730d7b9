#!/usr/bin/python3
"""Writes the seed corpora of the fuzz targets into a folder, one sub-folder per target, from the
fixtures of the tests (their files and the scripts that write them).

Usage: make_seeds.py <folder>

Sub-folders: libs, igor, xlsx, klb, template, flexreader, session (HDFSessionImporter), and one per
importer plug-in named as the plug-in (see README.md).
"""

import glob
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


# The wizard's reader: four option bytes (see fuzz_flexreader.cpp), then the text.
FLEXREADER_TEXTS = [
    b"Time,Ca44,Sr88,Notes,Ba137\n0,100,N/A,a,5\n0.5,,20,b,6\n1,300,30,c,7\n",
    b"Zeit;Ca44;Sr88\n0,0;1,5;2\n0,5;3,25;4\n1,0;5;6,75\n",
    b"Time\tA\tB\n0\t1\t2\n1\t3\t4",
    b"Index,Time,A,B,\r\n1,0,10,20,\r\n2,1,11,21,\r\n",
    b"t,A\n2024-03-01 10:00:00.000,1\n2024-03-01 10:00:02.500,2\n",
    b"# export\n# v2\nTime [s],44Ca,88Sr\n0.1,1e3,2\n0.2,-,3\n",
]
FLEXREADER_OPTIONS = [b"\x00\x00\x00\x21", b"\x03\x00\x00\x21", b"\x02\x00\x00\x21",
                      b"\x01\x00\x12\x21", b"\x00\x20\x00\x21", b"\x1c\x02\x00\x21",
                      b"\x5c\x02\x00\x12"]


def flexreader_seeds(target):
    os.makedirs(target, exist_ok=True)
    for i, (options, text) in enumerate(zip(FLEXREADER_OPTIONS, FLEXREADER_TEXTS + FLEXREADER_TEXTS[-1:])):
        with open(os.path.join(target, "flex%d.bin" % i), "wb") as f:
            f.write(options + text)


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
    copy_all(files_under(os.path.join(DATA, "templates")), os.path.join(folder, "template"))

    session = os.path.join(folder, "HDFSessionImporter")
    os.makedirs(session, exist_ok=True)
    run(["/usr/bin/python3", os.path.join(TESTS, "importers", "h5_session", "write_session_h5py.py"),
         os.path.join(session, "session.h5")])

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
