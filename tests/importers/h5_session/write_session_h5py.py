#!/usr/bin/python3
"""Writes a small session file to the session-file layout with h5py alone.

Usage: write_session_h5py.py <file>

The session: inputs "Mg24" and "Ca43" on an index time of 5 points (1e9 + 0..4 s), an output "Mg/Ca"
with its own time and a packed named array "Weights" = [0.5, 2.0], a sample group "Rocks" with one
selection "r1" (1e9 + 1 to 1e9 + 3 s), one mass-spectrometer file record with a sample, notes "h5py
notes", settings of a scheme "Some Scheme" and a statistics method 4 for normal groups.
"""

import base64
import json
import struct
import sys
import zlib

import h5py
import numpy as np

TEXT = h5py.string_dtype("utf-8")


def text_attr(obj, name, value):
    obj.attrs.create(name, value, dtype=TEXT)


def text_dataset(group, name, value):
    group.create_dataset(name, data=value, dtype=TEXT)


def packed(values):
    raw = struct.pack(">i%dd" % len(values), len(values), *values)
    return base64.b64encode(struct.pack(">I", len(raw)) + zlib.compress(raw)).decode("ascii")


def main():
    t0 = 1e9
    with h5py.File(sys.argv[1], "w") as f:
        f.attrs.create("FileFormatVersion", 1, dtype="<i4")
        text_attr(f, "Uuid", "{12345678-9abc-4def-8123-456789abcdef}")
        text_attr(f, "StatsMethods", json.dumps({"Baseline": 1, "Normal": 4}))
        f.create_group("Results").create_dataset("Data", shape=(0,), dtype=TEXT)
        groups = f.create_group("SelectionGroups")
        text_dataset(groups, "Rocks", json.dumps({
            "Properties": {"Name": "Rocks", "Group Type": "Sample"},
            "Selections": [{"StartTime": t0 + 1, "EndTime": t0 + 3,
                            "Properties": {"Name": "r1", "UUID": "{0f0f0f0f-0000-4000-8000-000000000001}"},
                            "LinkInfo": {"IsLinked": False, "LinkedSelection": "", "Links": []}}]}))
        files = f.create_group("Files")
        text_dataset(files, "File 1", json.dumps({
            "File Type": "MassSpec", "File Name": "run.csv", "File Path": "/data/run.csv",
            "Start Time": t0, "End Time": t0 + 4, "Samples List": ["rock"], "List of Isotopes": ["Mg24", "Ca43"],
            "Number of Data Points": 5, "Import Time": "2001-09-09 01:46:40.000", "Properties": {}}))
        files.create_group("File 1_arrays")
        text_dataset(f.create_group("Samples"), "Sample 1", json.dumps({
            "Sample Name": "rock", "File Path": "/data/run.csv", "Start Time": t0, "End Time": t0 + 4}))
        f.create_group("Laser Log Samples")
        text_attr(f, "Messages", json.dumps({"Log Entries": [
            {"Time": "2001-09-09 01:46:40.000", "Type": 1, "Origin": "h5py", "Message": "written by h5py"}]}))
        inputs = f.create_group("Inputs")
        text_attr(inputs, "Names", "Mg24;Ca43")
        for name, values in (("Mg24", [1.0, 2.0, 3.0, 4.0, 5.0]), ("Ca43", [10.0, 20.0, 30.0, 40.0, 50.0])):
            ds = inputs.create_dataset(name, data=np.array(values, dtype="<f8"))
            ds.attrs.create("UsesIndexTime", 1, dtype="<i4")
            text_attr(ds, "Properties", json.dumps({"Units": "CPS", "Mass": 24}))
        text_attr(f.create_group("Intermediates"), "Names", "")
        outputs = f.create_group("Outputs")
        text_attr(outputs, "Names", "Mg|Ca")
        ds = outputs.create_dataset("Mg|Ca", data=np.array([0.1, 0.2, 0.3], dtype="<f8"))
        ds.attrs.create("UsesIndexTime", 0, dtype="<i4")
        text_attr(ds, "Properties", json.dumps({"Units": "ratio", "Weights[QVD]": packed([0.5, 2.0])}))
        outputs.create_dataset("Mg|Ca_time", data=np.array([t0, t0 + 2, t0 + 4], dtype="<f8"))
        text_attr(f.create_group("Splines"), "Names", "")
        text_attr(f.create_group("Temp"), "Names", "")
        f.create_group("Special").create_dataset("IndexTime", data=t0 + np.arange(5.0))
        text_attr(f, "Notes", "h5py notes")
        text_attr(f, "DRS Settings", json.dumps({"Some Scheme": {"Level": 3}}))
        text_attr(f, "QAQC State", "[]")
        text_attr(f, "TimeSeries State", "{}")
        text_attr(f, "RM Data", "{}")
        f.create_group("UIPlugins")


if __name__ == "__main__":
    main()
