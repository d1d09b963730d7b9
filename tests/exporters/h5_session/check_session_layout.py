#!/usr/bin/python3
"""Checks a session file against the session-file layout with h5py, independently of the program.

Usage: check_session_layout.py <file>

Prints one line per packed vector it decodes ("QVD <group>/<channel> <key> <values...>") and per
channel ("CHANNEL <group>/<stored name> <points> <uses index time>"), then "OK". Any departure from the
layout ends it with exit code 1 and a message naming the object.
"""

import base64
import json
import re
import struct
import sys
import zlib

import h5py
import numpy as np

TIME_UNITS = "s since 1970-01-01T00:00:00Z"
CHANNEL_GROUPS = ["Inputs", "Intermediates", "Outputs", "Splines", "Temp"]
ROOT_TEXT = ["Uuid", "Overview", "StatsMethods", "Messages", "Notes", "DRS Settings", "QAQC State",
             "TimeSeries State", "RM Data"]
ROOT_JSON_OBJECTS = ["Overview", "StatsMethods", "Messages", "DRS Settings", "TimeSeries State", "RM Data"]
DATE_TIME = re.compile(r"^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}$")
UUID = re.compile(r"^\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\}$")
LASER_ARRAYS = ["Laser State", "Laser Log Time", "Laser X", "Laser Y", "Laser Z", "Laser Spot Shape",
                "Laser Spot Height", "Laser Spot Width", "Laser Slit Angle", "Laser Rep Rate"]


class LayoutError(Exception):
    pass


def require(condition, text):
    if not condition:
        raise LayoutError(text)


def is_vlen_utf8(dtype):
    info = h5py.check_string_dtype(dtype)
    return info is not None and info.length is None and info.encoding == "utf-8"


def scalar_text_attribute(obj, name):
    require(name in obj.attrs, "missing attribute %s on %s" % (name, obj.name))
    attr = obj.attrs.get_id(name)
    require(is_vlen_utf8(attr.dtype), "attribute %s on %s is not variable-length UTF-8 text" % (name, obj.name))
    require(attr.shape == (), "attribute %s on %s is not scalar" % (name, obj.name))
    value = obj.attrs[name]
    return value.decode("utf-8") if isinstance(value, bytes) else str(value)


def scalar_int32_attribute(obj, name):
    require(name in obj.attrs, "missing attribute %s on %s" % (name, obj.name))
    attr = obj.attrs.get_id(name)
    require(attr.dtype == np.dtype("<i4"), "attribute %s on %s is %s, not a 32-bit integer" % (name, obj.name, attr.dtype))
    require(attr.shape == (), "attribute %s on %s is not scalar" % (name, obj.name))
    return int(obj.attrs[name])


def scalar_text_dataset(ds):
    require(isinstance(ds, h5py.Dataset), "%s is not a dataset" % ds.name)
    require(is_vlen_utf8(ds.dtype), "%s is not variable-length UTF-8 text" % ds.name)
    require(ds.shape == (), "%s is not scalar" % ds.name)
    value = ds[()]
    return value.decode("utf-8") if isinstance(value, bytes) else str(value)


def json_object(text, what):
    try:
        value = json.loads(text)
    except ValueError as e:
        raise LayoutError("%s is not JSON: %s" % (what, e))
    require(isinstance(value, dict), "%s is not a JSON object" % what)
    return value


def check_doubles(ds, contiguous=True):
    require(isinstance(ds, h5py.Dataset), "%s is not a dataset" % ds.name)
    require(ds.dtype == np.dtype("<f8"), "%s holds %s, not doubles" % (ds.name, ds.dtype))
    require(len(ds.shape) == 1, "%s is not one-dimensional" % ds.name)
    if contiguous:
        require(ds.chunks is None and ds.compression is None, "%s is not contiguous and unfiltered" % ds.name)


def check_one_chunk_deflate(ds):
    require(len(ds.shape) == 1 and ds.shape[0] > 0, "%s is not a one-dimensional array with elements" % ds.name)
    require(ds.chunks == ds.shape, "%s is not one chunk of its whole length" % ds.name)
    require(ds.compression == "gzip" and ds.compression_opts == 1, "%s is not deflated at level 1" % ds.name)


def unpack_vector(text):
    """Base64 of [32-bit BE length][zlib stream of: 32-bit BE count, count BE doubles]."""
    packed = base64.b64decode(text, validate=True)
    stated = struct.unpack(">I", packed[:4])[0]
    raw = zlib.decompress(packed[4:])
    require(len(raw) == stated, "a packed vector does not decompress to its stated length")
    count = struct.unpack(">i", raw[:4])[0]
    require(len(raw) == 4 + 8 * count, "a packed vector's count does not match its bytes")
    return struct.unpack(">%dd" % count, raw[4:])


def check(path):
    out = []
    with h5py.File(path, "r") as f:
        require(scalar_int32_attribute(f, "FileFormatVersion") == 1, "FileFormatVersion is not 1")
        texts = {name: scalar_text_attribute(f, name) for name in ROOT_TEXT}
        require(UUID.match(texts["Uuid"]), "Uuid %r is not a braced lower-case UUID" % texts["Uuid"])
        objects = {name: json_object(texts[name], name) for name in ROOT_JSON_OBJECTS}
        require(isinstance(json.loads(texts["QAQC State"]), list), "QAQC State is not a JSON array")
        overview = objects["Overview"]
        for key in ("FileName", "FilePath", "StartTime", "EndTime"):
            require(key in overview, "Overview lacks %s" % key)
        require(DATE_TIME.match(overview["StartTime"]) and DATE_TIME.match(overview["EndTime"]),
                "Overview times are not date-time texts")
        require(set(objects["StatsMethods"]) == {"Baseline", "Normal"}, "StatsMethods keys")
        require("Log Entries" in objects["Messages"], "Messages lacks Log Entries")

        data = f["Results"]["Data"]
        require(is_vlen_utf8(data.dtype) and len(data.shape) == 1, "Results/Data is not a 1-D text dataset")
        for element in data[()]:
            record = json_object(element.decode("utf-8") if isinstance(element, bytes) else element, "a result")
            for key in ("SelectionID", "SessionID", "Name", "Comment", "StartTime", "EndTime", "SpotSize",
                        "RepRate", "Results", "AssociatedResultNames"):
                require(key in record, "a result lacks %s" % key)
            require(record["SessionID"] == texts["Uuid"], "a result's SessionID is not the session's")
            require(DATE_TIME.match(record["StartTime"]), "a result's StartTime")

        for name, ds in f["SelectionGroups"].items():
            group = json_object(scalar_text_dataset(ds), "selection group " + name)
            require("Name" not in group, "selection group %s has a top-level Name" % name)
            properties = group.get("Properties", {})
            require(properties.get("Name", "").replace("/", "|") == name, "group %s is named otherwise" % name)
            require(properties.get("Group Type") in ("Baseline", "Reference Material", "Sample"),
                    "group %s has no group type" % name)

        files = f["Files"]
        records = [n for n in files if not n.endswith("arrays")]
        require(sorted(records, key=lambda n: int(n.split(" ")[1])) ==
                ["File %d" % i for i in range(1, len(records) + 1)], "file records are not File 1..n")
        for name in records:
            record = json_object(scalar_text_dataset(files[name]), name)
            require(record.get("File Type") in ("MassSpec", "Laser"), "%s has no file type" % name)
            arrays = files[name + "_arrays"]
            require(isinstance(arrays, h5py.Group), "%s_arrays is not a group" % name)
            for array in arrays.values():
                check_one_chunk_deflate(array)
            if record["File Type"] == "Laser":
                present = [a for a in LASER_ARRAYS if a in arrays]
                require(present and list(arrays) == sorted(present), "%s lacks its laser arrays" % name)
                for a in present:
                    require(arrays[a].dtype == np.dtype("<f8"), "%s/%s is not doubles" % (name, a))
        for group in ("Samples", "Laser Log Samples"):
            names = list(f[group])
            require(sorted(names, key=lambda n: int(n.split(" ")[1])) ==
                    ["Sample %d" % i for i in range(1, len(names) + 1)], "%s are not Sample 1..n" % group)
            for name in names:
                json_object(scalar_text_dataset(f[group][name]), group + "/" + name)

        for group_name in CHANNEL_GROUPS:
            group = f[group_name]
            listed = scalar_text_attribute(group, "Names")
            names = listed.split(";") if listed else []
            for stored in names:
                ds = group[stored]
                check_doubles(ds)
                uses = scalar_int32_attribute(ds, "UsesIndexTime")
                require(uses in (0, 1), "%s UsesIndexTime is %d" % (ds.name, uses))
                if uses == 0:
                    time = group[stored + "_time"]
                    check_doubles(time)
                    require(time.shape == ds.shape, "%s_time differs in length" % ds.name)
                    require(scalar_text_attribute(time, "time_units") == TIME_UNITS,
                            "%s has no time units" % time.name)
                else:
                    require(stored + "_time" not in group or stored + "_time" in names,
                            "%s uses the index time yet has a time dataset" % ds.name)
                properties = json_object(scalar_text_attribute(ds, "Properties"), ds.name + " Properties")
                # The plain units attribute says what the properties say.
                require(scalar_text_attribute(ds, "units") == properties.get("Units", ""),
                        "%s: units attribute %r, properties %r" % (ds.name, scalar_text_attribute(ds, "units"),
                                                                   properties.get("Units")))
                for key, value in sorted(properties.items()):
                    if key.endswith("[QVD]"):
                        values = unpack_vector(value)
                        out.append("QVD %s/%s %s %s" % (group_name, stored, key[:-5], " ".join(repr(v) for v in values)))
                        require(key[:-5] not in properties or not isinstance(properties[key[:-5]], list),
                                "%s keeps a vector property under its own name too" % ds.name)
                out.append("CHANNEL %s/%s %d %d" % (group_name, stored, ds.shape[0], uses))
        require(list(f["Special"].attrs) == [], "Special has attributes")
        check_doubles(f["Special"]["IndexTime"])
        require(scalar_text_attribute(f["Special"]["IndexTime"], "time_units") == TIME_UNITS,
                "the index time has no time units")
        require(isinstance(f["UIPlugins"], h5py.Group), "UIPlugins is not a group")
        for name in f["UIPlugins"]:
            require(isinstance(f["UIPlugins"][name], h5py.Group), "UIPlugins/%s is not a group" % name)
            out.append("UIPLUGIN %s %s" % (name, " ".join(sorted(f["UIPlugins"][name]))))
    out.append("OK")
    return out


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    try:
        print("\n".join(check(sys.argv[1])))
    except (LayoutError, KeyError) as e:
        print("LAYOUT ERROR: %s" % e)
        sys.exit(1)


if __name__ == "__main__":
    main()
