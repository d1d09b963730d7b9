#!/usr/bin/python3
"""Writes the shipped reference-material files (src/resources/ReferenceMaterials/*.json).

Run once by hand. Accepted values are taken unchanged from two published tables:
  SRM_GeoRem_Preferred_170622.csv   NIST SRM 610, 612 and 614 by element, each value with its
                                    uncertainty (95% confidence limits), unit and literature reference.
  laicpms_stds_tidy.xlsx            values and standard deviations of glass reference materials.
The NIST 610 and 612 rows of the workbook follow an older compilation than the CSV and are left out.
Every file names the table and the references its values come from in "Data Source".

Usage: tools/make_reference_materials.py [table-folder] [output-folder]
"""

import csv
import json
import math
import os
import re
import sys
import xml.etree.ElementTree as ET
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, ".."))
DEFAULT_TABLES = os.path.normpath(os.path.join(ROOT, "..", "shared", "testdata", "outside", "reference-materials"))
DEFAULT_OUT = os.path.join(ROOT, "src", "resources", "ReferenceMaterials")

CSV_NAME = "SRM_GeoRem_Preferred_170622.csv"
XLSX_NAME = "laicpms_stds_tidy.xlsx"
SHEET_NS = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
OXIDE = re.compile(r"^([A-Z][a-z]?)(\d*)O(\d*)$")


def safe_file_name(name):
    """A file name made from a material name: no path separators, no "..", nothing hidden."""
    text = re.sub(r"[^A-Za-z0-9._ -]", "_", name).strip()
    text = re.sub(r"\.{2,}", "_", text).lstrip(".")
    return text or "material"


def number(text):
    if text is None or text.strip() == "":
        return None
    value = float(text)
    return value if math.isfinite(value) else None


def value_entry(name, value, uncertainty, units):
    return {
        "Name": name,
        "Value": value,
        # Written as the program writes a figure that is not available.
        "Uncertainty": uncertainty if uncertainty is not None else "NULL",
        "Units": units,
    }


def nist_materials(path):
    with open(path, newline="", encoding="utf-8") as f:
        rows = list(csv.DictReader(f))
    materials = {}
    for row in rows:
        srm = row["SRM"].strip()
        item = row["Item"].strip()
        unit = row["Unit"].strip()
        value = number(row["Value"])
        if value is None:
            continue
        if unit == "ug/g":
            name, units = item, "ppm"
        elif unit == "%m/m":
            match = OXIDE.match(item)
            if not match or match.group(1) == "H":
                # Water is not the oxide of an element that the oxide conversion knows.
                materials.setdefault(srm, {"values": [], "refs": {}, "skipped": []})["skipped"].append(item)
                continue
            name, units = match.group(1), "wtpc_oxide"
        else:
            raise SystemExit("unexpected unit %r in %s" % (unit, path))
        entry = materials.setdefault(srm, {"values": [], "refs": {}, "skipped": []})
        entry["values"].append(value_entry(name, value, number(row["Uncertainty"]), units))
        reference = "%s (%s)" % (row["Reference"].strip(), row["GeoReM_bibcode"].strip())
        entry["refs"].setdefault(reference, []).append(name)

    out = []
    for srm, entry in sorted(materials.items()):
        refs = sorted(entry["refs"].items(), key=lambda kv: -len(kv[1]))
        parts = []
        for i, (reference, names) in enumerate(refs):
            if i == 0 and len(refs) > 1:
                others = sorted(set(n for _, ns in refs[1:] for n in ns))
                parts.append("%s: all values except %s" % (reference, ", ".join(others)))
            elif i == 0:
                parts.append("%s: all values" % reference)
            else:
                parts.append("%s: %s" % (reference, ", ".join(names)))
        notes = ("Values and uncertainties as published; uncertainties are 95% confidence limits. "
                 "Oxides are given as weight percent of the element's oxide under the element's name. "
                 "A value without a published uncertainty carries NULL.")
        if entry["skipped"]:
            notes += " Not included: %s." % ", ".join(sorted(set(entry["skipped"])))
        number_text = srm.replace("NIST", "")
        out.append({
            "Properties": {
                "Name": srm,
                "Matrix": "Glass",
                "Description": "NIST SRM %s glass" % number_text,
                "Data Source": "%s (preferred values by element): %s" % (CSV_NAME, "; ".join(parts)),
                "Notes": notes,
            },
            "Results": entry["values"],
        })
    return out


def sheet_rows(path):
    with zipfile.ZipFile(path) as z:
        strings = [
            "".join(t.text or "" for t in si.iter(SHEET_NS + "t"))
            for si in ET.fromstring(z.read("xl/sharedStrings.xml")).findall(SHEET_NS + "si")
        ]
        sheet = ET.fromstring(z.read("xl/worksheets/sheet1.xml"))
    rows = []
    for r in sheet.find(SHEET_NS + "sheetData").findall(SHEET_NS + "row"):
        row = {}
        for c in r.findall(SHEET_NS + "c"):
            column = re.match(r"[A-Z]+", c.get("r")).group()
            v = c.find(SHEET_NS + "v")
            if v is None:
                continue
            row[column] = strings[int(v.text)] if c.get("t") == "s" else v.text
        rows.append(row)
    header = rows[0]
    return [{header[col]: val for col, val in row.items() if col in header} for row in rows[1:]]


def glass_materials(path):
    out = []
    for row in sheet_rows(path):
        name = row["Standard"].strip()
        if name in ("NIST-610", "NIST-612"):
            continue
        if name.startswith("NIST-"):
            name = name.replace("-", "")
        values = []
        elements = sorted(k for k in row if re.fullmatch(r"[A-Z][a-z]?", k))
        for element in elements:
            value = number(row.get(element))
            if value is None or value == 0.0:
                continue
            values.append(value_entry(element, value, number(row.get(element + "_std")), "ppm"))
        out.append({
            "Properties": {
                "Name": name,
                "Matrix": "Glass",
                "Description": "%s glass reference material" % name,
                "Data Source": "%s (glass reference-material values with standard deviations); "
                               "the table names no reference per value" % XLSX_NAME,
                "Notes": "Values in ppm (ug/g) of the element and uncertainties as the table's standard "
                         "deviations, both as given; empty or zero cells and the oxide columns are left out. "
                         "A value without a standard deviation carries NULL.",
            },
            "Results": values,
        })
    return out


def main():
    tables = sys.argv[1] if len(sys.argv) > 1 else DEFAULT_TABLES
    out_dir = sys.argv[2] if len(sys.argv) > 2 else DEFAULT_OUT
    os.makedirs(out_dir, exist_ok=True)
    materials = nist_materials(os.path.join(tables, CSV_NAME)) + glass_materials(os.path.join(tables, XLSX_NAME))
    names = set()
    for material in materials:
        name = material["Properties"]["Name"]
        if name in names:
            raise SystemExit("duplicate material %s" % name)
        names.add(name)
        target = os.path.join(out_dir, safe_file_name(name) + ".json")
        with open(target, "w", encoding="utf-8", newline="\n") as f:
            f.write(json.dumps(material, indent=4, sort_keys=True, ensure_ascii=False) + "\n")
    print("%d reference materials written to %s" % (len(materials), out_dir))


if __name__ == "__main__":
    main()
