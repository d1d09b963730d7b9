"""Error correlations of each selection's points, with numpy, apart from the program.

Reads a JSON object {selection: {channel: [values, null for NaN]}} from the file named by the first
argument and prints {selection: {"wetherill": rho, "tw": rho}}: numpy.corrcoef of 206Pb/238U and
207Pb/235U, and of 207Pb/206Pb and 238U/206Pb, over the points where both of a pair are finite
(null where fewer than two such points vary).
"""
import json
import sys

import numpy as np

PAIRS = {
    "wetherill": ("Final Pb206/U238", "Final Pb207/U235"),
    "tw": ("Final Pb207/Pb206", "Final U238/Pb206"),
}


def rho(x, y):
    x = np.array([np.nan if v is None else v for v in x], dtype=float)
    y = np.array([np.nan if v is None else v for v in y], dtype=float)
    both = np.isfinite(x) & np.isfinite(y)
    if both.sum() < 2 or np.std(x[both]) == 0 or np.std(y[both]) == 0:
        return None
    return float(np.corrcoef(x[both], y[both])[0, 1])


with open(sys.argv[1], encoding="utf-8") as f:
    points = json.load(f)
out = {name: {key: rho(ch[a], ch[b]) for key, (a, b) in PAIRS.items()} for name, ch in points.items()}
json.dump(out, sys.stdout)
