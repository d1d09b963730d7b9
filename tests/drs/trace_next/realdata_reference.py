#!/usr/bin/python3
"""Independent reckoning, in numpy, of the trace-element reduction of instrument exports.

Reads a JSON description on standard input (the files in time order, the selection windows relative
to each file, the channels, the internal standards, the reference materials and the element data)
and writes the mean concentration of every channel over every reference-material and sample
selection, for four reductions, as JSON on standard output:

  next_ratios    internal standard through ratio splines
  next_noratios  internal standard applied to semi-quantitative values
  next_sq        semi-quantitative values
  classic        the classic scheme: ratio over its spline, times the internal standard in wt%

The statistics are plain means of the finite values inside a selection (both ends included); every
spline is the mean of the selection means of its group. Nothing of the program is used: the files
are read with numpy, the element data from the SQL text, the materials from their JSON files.
"""

import json
import re
import sys

import numpy as np


def read_export(path):
    """Times and counts of an export: four header lines, then time and one column per channel."""
    with open(path, encoding="utf-8", errors="replace") as f:
        lines = f.read().splitlines()
    header = lines[3].split(",")
    rows = []
    for line in lines[4:]:
        fields = line.split(",")
        if len(fields) != len(header):
            continue
        try:
            rows.append([float(x) for x in fields])
        except ValueError:
            continue
    data = np.array(rows)
    return data[:, 0], {name: data[:, k] for k, name in enumerate(header) if k > 0}


def atomic_weights(sql_path):
    weights = {}
    pattern = re.compile(r"INSERT INTO elements \(([^)]*)\) VALUES \((.*)\);")
    with open(sql_path, encoding="utf-8") as f:
        for line in f:
            m = pattern.match(line.strip())
            if not m:
                continue
            columns = [c.strip() for c in m.group(1).split(",")]
            values = [v.strip().strip("'") for v in m.group(2).split(",")]
            row = dict(zip(columns, values))
            weights[row["symbol"]] = float(row["atomic_weight"])
    return weights


# Atoms of the element and of oxygen in the oxide that an element's oxide value refers to.
OXIDES = {"Mg": (1, 1), "Al": (2, 3), "Ca": (1, 1), "Mn": (1, 1), "Sr": (1, 1), "Ba": (1, 1), "Si": (1, 2),
          "Na": (2, 1)}


class Units:
    """Mass fractions: ppm is 1e-6, wtpc 1e-2; an oxide's wtpc is the element's times its oxide factor."""

    def __init__(self, weights):
        self.weights = weights

    def oxide_factor(self, element):
        n, m = OXIDES[element]
        a = self.weights[element]
        return (n * a + m * self.weights["O"]) / (n * a)

    def fraction(self, value, units, element):
        if units == "ppm":
            return value * 1e-6
        if units == "wtpc":
            return value * 1e-2
        if units == "wtpc_oxide":
            return value * 1e-2 / self.oxide_factor(element)
        raise ValueError(units)

    def convert(self, value, units_from, units_to, element):
        x = self.fraction(value, units_from, element)
        return x / self.fraction(1.0, units_to, element)


def element_of(name):
    return re.match(r"\D+", name).group(0)


def main():
    cfg = json.load(sys.stdin)
    units = Units(atomic_weights(cfg["elements_sql"]))
    materials = {}
    for name, path in cfg["materials"].items():
        with open(path, encoding="utf-8") as f:
            materials[name] = {r["Name"]: (r["Value"], r["Units"]) for r in json.load(f)["Results"]}

    def accepted(material, element, in_units):
        value, stored = materials[material][element]
        return units.convert(value, stored, in_units, element)

    # One time line: the files one after the other; each point keeps its file and its own time.
    times, counts, files = [], {c: [] for c in cfg["channels"]}, []
    for k, path in enumerate(cfg["files"]):
        t, c = read_export(path)
        times.append(t)
        files.append(np.full(t.size, k))
        for name in cfg["channels"]:
            counts[name].append(c[name])
    t = np.concatenate(times)
    file_of = np.concatenate(files)
    counts = {name: np.concatenate(v) for name, v in counts.items()}

    selections = cfg["selections"]
    for s in selections:
        inside = (file_of == s["file"]) & (t >= s["start"]) & (t <= s["end"])
        # No point may sit at a window's end, where reading the end in or out would matter.
        near = (file_of == s["file"]) & ((np.abs(t - s["start"]) < 1e-3) | (np.abs(t - s["end"]) < 1e-3))
        assert not near.any(), s
        s["points"] = np.flatnonzero(inside)
        assert s["points"].size > 1, s

    def mean(values, s):
        v = values[s["points"]]
        return np.mean(v[np.isfinite(v)])

    def group(name):
        return [s for s in selections if s["group"] == name]

    def spline(values, group_name):
        return np.mean([mean(values, s) for s in group(group_name)])

    baselines = group(cfg["baseline_group"])
    cps = {name: counts[name] - spline(counts[name], cfg["baseline_group"]) for name in cfg["channels"]}

    standard = cfg["external_standard"]
    w = cfg["internal_standard"]
    quantified = [s for s in selections if s["group"] != cfg["baseline_group"]]
    analytes = [c for c in cfg["channels"] if c != "TotalBeam"]

    out = {"next_ratios": {}, "next_noratios": {}, "next_sq": {}, "classic": {}}

    # Semi-quantitative values of every channel at every point.
    sq = {}
    for x in analytes:
        sq[x] = cps[x] * accepted(standard, element_of(x), "ppm") / spline(cps[x], standard)

    for x in analytes:
        el = element_of(x)
        ratio = cps[x] / cps[w]
        ratio_spline = spline(ratio, standard)
        r_ratios, r_noratios, r_sq, r_classic = {}, {}, {}, {}
        for s in quantified:
            V, u = s["value"], s["units"]
            f = units.convert(1.0, u, "ppm", el)
            cx = accepted(standard, el, u)
            cw = accepted(standard, element_of(w), u)
            c = cps[x] * (f * V) * cx / (cw * ratio_spline * cps[w])
            r_ratios[s["name"]] = mean(c, s)
            g = units.convert(1.0, "ppm", u, element_of(w))
            r_noratios[s["name"]] = mean(sq[x] * V / (sq[w] * g), s)
            r_sq[s["name"]] = mean(sq[x], s)
            if x != w:
                internal_wtpc = units.convert(V, u, "wtpc", element_of(w))
                c = ratio / ratio_spline * internal_wtpc * 10000.0 * (
                    accepted(standard, el, "ppm") / accepted(standard, element_of(w), "ppm"))
                r_classic[s["name"]] = mean(c, s)
        out["next_ratios"][x + "_ppm"] = r_ratios
        out["next_noratios"][x + "_ppm"] = r_noratios
        out["next_sq"][x + "_ppm"] = r_sq
        if r_classic:
            out["classic"][x + "_ppm"] = r_classic

    out["baseline_points"] = int(sum(s["points"].size for s in baselines))
    json.dump(out, sys.stdout)


if __name__ == "__main__":
    main()
