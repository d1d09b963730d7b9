#!/usr/bin/python3
"""Reference values of the scheme tests, computed independently of the C++ code.

Run once by hand with Debian's python3-numpy and python3-scipy; the printed numbers were pasted into
the tests. Nothing here runs during the build.

- Baseline subtraction with the default spline (automatic smoothing): a noisy baseline measured in
  eleven baseline selections; each selection gives a knot (mid time, mean, standard error of the mean).
  The smoothing factor minimises the estimated true mean square error with unit variance, found here by
  scipy.optimize.minimize_scalar over log(rho) (not by the program's bracketing search), and the spline
  is scipy.interpolate.make_smoothing_spline with lam = rho / 2 * h^3 / s^2 (h the mean knot spacing,
  s the root mean square uncertainty), as in tests/core/numerics/reference_values.py.
"""
import numpy as np
from scipy.interpolate import make_smoothing_spline
from scipy.optimize import minimize_scalar

np.set_printoptions(precision=17)

T0 = 1.7e9
u = np.arange(1200.0)


def baseline(u):
    return 100.0 + 20.0 * np.sin(2.0 * np.pi * u / 1200.0) + 0.01 * u


i = np.arange(1200)
noise = 5.0 * np.sin(0.9 * i) * np.cos(0.37 * i)
values = baseline(u) + noise  # the ablations are not among the baseline selections
windows = [(20, 80)] + [(150 + 100 * k, 190 + 100 * k) for k in range(9)] + [(1060, 1180)]

x, y, se = [], [], []
for a, b in windows:
    v = values[a:b + 1]
    x.append(T0 + (a + b) / 2.0)
    y.append(v.mean())
    se.append(v.std(ddof=1) / np.sqrt(len(v)))
x, y, se = np.array(x), np.array(y), np.array(se)


def scaled(x, sigma):
    n = len(x)
    avh = np.mean(np.diff(x))
    s = np.sqrt(np.mean(sigma ** 2))
    h = np.diff(x) / avh
    Q = np.zeros((n, n - 2))
    R = np.zeros((n - 2, n - 2))
    for j in range(n - 2):
        Q[j, j] = 1 / h[j]
        Q[j + 1, j] = -(1 / h[j] + 1 / h[j + 1])
        Q[j + 2, j] = 1 / h[j + 1]
        R[j, j] = (h[j] + h[j + 1]) / 3
        if j + 1 < n - 2:
            R[j, j + 1] = R[j + 1, j] = h[j + 1] / 6
    return avh, s, Q, R, sigma / s


def tmse(log_rho):
    rho = np.exp(log_rho)
    n = len(x)
    avh, s, Q, R, d = scaled(x, se)
    lam = rho / 2
    D2 = np.diag(d ** 2)
    ImA = lam * D2 @ Q @ np.linalg.solve(R + lam * Q.T @ D2 @ Q, Q.T)
    r = ImA @ y
    return max(np.mean((r / d) ** 2) - 2 * s * s * np.trace(ImA) / n + s * s, 0.0)


grid = np.linspace(-12, 12, 481)
start = grid[np.argmin([tmse(g) for g in grid])]
best = minimize_scalar(tmse, bounds=(start - 0.1, start + 0.1), method="bounded", options={"xatol": 1e-10})
rho = np.exp(best.x)
avh, s, *_ = scaled(x, se)
spline = make_smoothing_spline(x, y, w=1 / se ** 2, lam=rho / 2 * avh ** 3 / s ** 2)
at = np.array([60, 120, 300, 555, 777, 1010, 1100])
print("rho =", rho, "p =", rho / (1 + rho))
print("baseline at", at, "=", repr(spline(T0 + at)))
print("knot values", repr(y))
