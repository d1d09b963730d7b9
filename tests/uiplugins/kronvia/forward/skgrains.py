# Grains built forward with the common lead of Stacey & Kramers (1975, Earth Planet. Sci. Lett. 26,
# 207-221) at their age, and every self-consistent age of each for the 204Pb, 207Pb and 208Pb
# corrections and every solution of the Andersen correction, found here independently of the program:
# the equation of each scanned on a grid of 1 Ma over each stage of the model and every change of sign
# refined with scipy's brentq.
#
# The model as published: each stage grows from its own lead at its start T, ratio(t) = initial +
# mu (e^(lambda T) - e^(lambda t)); the first stage from 4570 Ma (9.307, 10.294, 29.487; 238U/204Pb 7.19,
# 232Th/204Pb 33.21), the second from 3700 Ma (11.152, 12.998, 31.23; 9.74, 36.84), 235U/204Pb the
# 238U/204Pb divided by 238U/235U 137.818; 3700 Ma belongs to the second stage.
#
# A grain of age t0 with a share f of its 206Pb common and atomic 232Th/238U thu has, per atom of 238U:
# radiogenic 206Pb R68(t0), 207Pb R75(t0)/k, 208Pb thu R82(t0); common 206Pb c6 = f/(1 - f) R68(t0),
# 204Pb c6/(206/204), 207Pb c6 (207/204)/(206/204), 208Pb c6 (208/204)/(206/204), all at t0.
#
# Self-consistent ages, the roots of each correction's equation in t (Ma):
#   204Pb: the 206Pb/238U age of (206Pb - 204Pb (206/204)(t)) / 238U is t;
#   207Pb: the line from the model's 207Pb/206Pb of t through the measurement (238U/206Pb, 207Pb/206Pb)
#          meets the concordia at t: 207Pb/206Pb = (1 - f) R76(t) + f (207/206)(t), f = 1 - R68(t)/(206/238);
#   208Pb: with the radiogenic 208Pb/206Pb of t, thu R82(t)/R68(t), the common share of 206Pb
#          f = (208/206 - that) / ((208/206)(t) - that), and the 206Pb/238U age of (1 - f) 206Pb/238U is t.
#   Andersen (2002, Chem. Geol. 192, 59-79), lead lost today (t2 = 0): the grain's 206Pb/238U y,
#          207Pb/235U x and 208Pb/232Th z are a radiogenic part of age t that kept a share 1 - l of its
#          lead, plus common lead of the model at t making a share fc of the 206Pb:
#          y = (1 - l) R68(t) + fc y, x = (1 - l) R75(t) + fc y (207/206)(t) k,
#          z = (1 - l) R82(t) + fc y (208/206)(t) (238U/232Th). The first two give fc and l at each t;
#          the solutions are the roots in t of the third.
# Searched from -1000 Ma (0 Ma for the 207Pb correction, which has no concordia below it) to 4570 Ma.
# Each root is given with the common share of 206Pb there, an Andersen solution with its lead lost too.
#
# Prints JSON: {"grains": [{"age", "f", "thu", "counts": {"204": ..., "238": ...},
#                            "roots": {"204": [[t, f], ...], "207": [...], "208": [...],
#                                      "andersen": [[t, fc, l], ...]}}]}.
# Fails (non-zero exit) if a grain's own age is not among its roots.

import json
import math
import sys

import numpy as np
from scipy.optimize import brentq

L238, L235, L232, K = 1.55125e-10, 9.8485e-10, 4.9475e-11, 137.818
# 3699.9, 3700 and 3700.1 Ma lie on either side of the model's stage boundary and on it; 4520 and 4550 Ma
# in the first stage's oldest part.
AGES = [100.0, 300.0, 500.0, 1000.0, 1500.0, 2000.0, 2500.0, 2800.0, 3000.0, 3300.0, 3500.0, 3699.9, 3700.0,
        3700.1, 3800.0, 4000.0, 4300.0, 4500.0, 4520.0, 4550.0]
SHARES = [0.1, 0.3, 0.5, 0.7, 0.8, 0.85, 0.9, 0.95]
THU = 0.5


def lead(t_ma):
    """206Pb/204Pb, 207Pb/204Pb, 208Pb/204Pb of the model at ages t (Ma, numbers or arrays)."""
    t = np.asarray(t_ma, dtype=float) * 1e6
    second = t <= 3.7e9
    T = np.where(second, 3.7e9, 4.57e9)
    mu = np.where(second, 9.74, 7.19)
    w = np.where(second, 36.84, 33.21)
    r64 = np.where(second, 11.152, 9.307) + mu * (np.exp(L238 * T) - np.exp(L238 * t))
    r74 = np.where(second, 12.998, 10.294) + mu / K * (np.exp(L235 * T) - np.exp(L235 * t))
    r84 = np.where(second, 31.23, 29.487) + w * (np.exp(L232 * T) - np.exp(L232 * t))
    return r64, r74, r84


def R(lam, t_ma):
    return np.expm1(lam * np.asarray(t_ma, dtype=float) * 1e6)


def age68(ratio):
    with np.errstate(invalid="ignore"):
        return np.log1p(ratio) / L238 / 1e6


def build(t0, f, thu):
    c64, c74, c84 = (float(v) for v in lead(t0))
    rad206, rad207, rad208 = float(R(L238, t0)), float(R(L235, t0)) / K, thu * float(R(L232, t0))
    c6 = f / (1.0 - f) * rad206
    return {"204": c6 / c64, "206": rad206 + c6, "207": rad207 + c6 * c74 / c64, "208": rad208 + c6 * c84 / c64,
            "232": thu, "238": 1.0}


def equations(c):
    """(equation, share) of each correction: functions of ages t (Ma, arrays)."""
    p68, p76 = c["206"] / c["238"], c["207"] / c["206"]
    q46, s86, thu = c["204"] / c["206"], c["208"] / c["206"], c["232"] / c["238"]

    def h204(t):
        return age68(p68 * (1.0 - lead(t)[0] * q46)) - t

    def f204(t):
        return lead(t)[0] * q46

    def f207(t):
        return 1.0 - R(L238, t) / p68

    def h207(t):
        r64, r74, _ = lead(t)
        with np.errstate(invalid="ignore", divide="ignore"):
            r76 = np.where(np.asarray(t) == 0.0, L235 / L238 / K, R(L235, t) / R(L238, t) / K)
        f = f207(t)
        return (1.0 - f) * r76 + f * r74 / r64 - p76

    def f208(t):
        r64, _, r84 = lead(t)
        with np.errstate(invalid="ignore", divide="ignore"):
            star = np.where(np.asarray(t) == 0.0, thu * L232 / L238, thu * R(L232, t) / R(L238, t))
        return (s86 - star) / (r84 / r64 - star)

    def h208(t):
        return age68((1.0 - f208(t)) * p68) - t

    def limit(lam, t):
        """R(lam, t) / R68(t), lam / L238 at 0."""
        with np.errstate(invalid="ignore", divide="ignore"):
            return np.where(np.asarray(t) == 0.0, lam / L238, R(lam, t) / R(L238, t))

    x, y, z, u = p68 * p76 * K, p68, c["208"] / c["232"], 1.0 / thu

    def fractions(t):
        r64, r74, _ = lead(t)
        q75 = limit(L235, t)
        with np.errstate(invalid="ignore", divide="ignore"):
            fc = (x - y * q75) / (y * r74 / r64 * K - y * q75)
            return fc, 1.0 - y * (1.0 - fc) / R(L238, t)

    def hAndersen(t):
        r64, _, r84 = lead(t)
        fc = fractions(t)[0]
        return y * (1.0 - fc) * limit(L232, t) + y * fc * r84 / r64 * u - z

    return {"204": (h204, f204, -1000.0), "207": (h207, f207, 0.0), "208": (h208, f208, -1000.0),
            "andersen": (hAndersen, fractions, -1000.0)}


def roots(h, youngest):
    found = []
    for lo, hi in ((youngest, 3700.0), (3700.0 + 1e-7, 4570.0)):
        grid = np.linspace(lo, hi, int(round(hi - lo)) + 1)
        v = np.asarray(h(grid), dtype=float)
        for j in range(len(grid) - 1):
            if not (np.isfinite(v[j]) and np.isfinite(v[j + 1])):
                continue
            if v[j] == 0.0:
                found.append(float(grid[j]))
            elif v[j] * v[j + 1] < 0.0:
                r = brentq(lambda x: float(h(np.array([x]))[0]), grid[j], grid[j + 1], xtol=1e-10)
                # A change of sign across a pole is no root.
                if abs(float(h(np.array([r]))[0])) < 1e-9:
                    found.append(r)
        if np.isfinite(v[-1]) and v[-1] == 0.0:
            found.append(float(grid[-1]))
    # A grain of 3700 Ma has its root on the stage boundary, where rounding can leave h a hair off
    # zero without a change of sign on either side (the model's lead steps there).
    at = float(h(np.array([3700.0]))[0])
    if abs(at) < 1e-9 and not any(abs(r - 3700.0) < 1e-6 for r in found):
        found.append(3700.0)
    return sorted(found)


grains = []
for t0 in AGES:
    for f in SHARES:
        c = build(t0, f, THU)
        entry = {"age": t0, "f": f, "thu": THU, "counts": c, "roots": {}}
        for name, (h, share, youngest) in equations(c).items():
            r = roots(h, youngest)
            if not any(abs(x - t0) < 1e-6 for x in r):
                sys.exit("%s: the grain of %g Ma with %g common has no root at its age: %s" % (name, t0, f, r))
            entry["roots"][name] = [[x] + [float(np.ravel(v)[0]) for v in np.atleast_1d(share(np.array([x])))]
                                    if name == "andersen" else [x, float(share(np.array([x]))[0])] for x in r]
        grains.append(entry)
print(json.dumps({"grains": grains}))
