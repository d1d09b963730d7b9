"""The arithmetic of a U-Pb run on the benchmark's session size, in numpy, for comparison with
bench_upb: 300,000 points, raw ratios and ages of three pairs, the down-hole correction with a
fitted exponential, the drift correction by a spline read at every point, the 207Pb/206Pb ages by
linear interpolation in a 16880-entry lookup and the 238/206 ratio. Run with /usr/bin/python3."""

import time

import numpy as np

n = 300_000
rng = np.random.default_rng(3)
bs = np.tile(np.arange(0, 50, 50 / 600), n // 600)[:n]
u238 = rng.poisson(1e4, n) / 0.01
u235 = u238 / 137.818
th232 = rng.poisson(1e3, n) / 0.01
pb206 = rng.poisson(600, n) / 0.01
pb207 = rng.poisson(32, n) / 0.01
pb208 = rng.poisson(17, n) / 0.01
spline = 1 + 0.02 * np.linspace(0, 1, n)
l238, l235, l232, U = 1.55125e-10, 9.8485e-10, 4.9475e-11, 137.818
ages = np.linspace(-5e9, 5e9, 16880)
grid = (np.expm1(l235 * ages) / U) / np.expm1(l238 * ages)

best = 1e9
for _ in range(5):
    t0 = time.perf_counter()
    for num, den, lam in ((pb206, u238, l238), (pb207, u235, l235), (pb208, th232, l232)):
        r = num / den
        a = np.log(r + 1) * 1e-6 / lam
        dc = r / (0.08 * np.exp(bs * -0.125) + 1)
        dca = np.log(dc + 1) * 1e-6 / lam
        final = (0.05 / spline) * dc
        fa = np.log(final + 1) * 1e-6 / lam
    r76 = pb207 / pb206
    a76 = np.interp(r76, grid, ages, left=np.nan, right=np.nan) * 1e-6
    f76 = (0.0532 / spline) * r76
    fa76 = np.interp(f76, grid, ages, left=np.nan, right=np.nan) * 1e-6
    u86 = 1 / dc
    f86 = ((1 / 0.0537) / spline) * u86
    best = min(best, time.perf_counter() - t0)
print("numpy, the element-wise arithmetic of both stages: %.1f ms" % (best * 1e3))

r = 0.047 + 0.5 * rng.random(1_000_000)
t0 = time.perf_counter()
np.interp(r, grid, ages, left=np.nan, right=np.nan)
print("numpy interp of 10^6 ratios in the lookup: %.1f ms" % ((time.perf_counter() - t0) * 1e3))
