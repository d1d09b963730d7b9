#!/usr/bin/python3
"""The arithmetic of a trace-element run in numpy, on data of the size of bench_trace_schemes:
64 channels of 250,000 points, 2,000 selections of 100 points (200 baselines, 300 of the reference
material, 1,500 samples). It times what the compiled run does with the numbers alone: the baseline
means and subtraction, the ratios to the internal standard, the material's selection means, the
concentrations at every point, and the means of every channel over every selection.

Run by hand: /usr/bin/python3 bench/drs/trace_schemes_numpy.py
"""

import time

import numpy as np

POINTS, SLOTS, CHANNELS = 250_000, 2_000, 64
SLOT = POINTS // SLOTS


def main():
    rng = np.random.default_rng(11)
    kind = np.array([0 if r in (0, 10) else 1 if r in (1, 7, 14) else 2 for r in (np.arange(SLOTS) % 20)])
    starts = np.arange(SLOTS) * SLOT + 10
    t = 0.2 * np.arange(POINTS)
    signal_rm = np.zeros(POINTS)
    signal_sample = np.zeros(POINTS)
    for k in np.flatnonzero(kind == 1):
        signal_rm[k * SLOT + 5:k * SLOT + 116] = 1.0
    for k in np.flatnonzero(kind == 2):
        signal_sample[k * SLOT + 5:k * SLOT + 116] = 1.0
    c = np.arange(CHANNELS)[:, None]
    raw = (50.0 + c + 5.0 * np.sin(t / 5000.0 + c) + 3.0 * rng.standard_normal((CHANNELS, POINTS))
           + signal_rm * (2.0e4 + 100.0 * c) * (1.0 - t / 1.0e6) + signal_sample * (5.0e3 + 50.0 * c))
    internal = 10  # Ca43

    # The points of every selection, as one index array per kind, for means by reduceat.
    index = (starts[:, None] + np.arange(100)[None, :])

    def selection_means(values, which):
        idx = index[which].ravel()
        return values[..., idx].reshape(values.shape[:-1] + (int(which.sum()), 100)).mean(axis=-1)

    stages = {}
    start = time.perf_counter()
    baseline = selection_means(raw, kind == 0).mean(axis=-1)
    cps = raw - baseline[:, None]
    stages["baseline"] = time.perf_counter() - start

    start = time.perf_counter()
    ratio = cps / cps[internal]
    spline = selection_means(ratio, kind == 1).mean(axis=-1)
    value = np.full(POINTS, np.nan)
    value[index[kind == 1].ravel()] = 10.0
    value[index[kind == 2].ravel()] = 25.0
    cx, cw, f = 100.0e-4, 10.0, 1.0e4
    concentration = cps * (f * value) * cx / (cw * spline[:, None] * cps[internal])
    concentration = np.where(np.isnan(concentration), 0.0, concentration)
    stages["ratios_and_concentrations"] = time.perf_counter() - start

    start = time.perf_counter()
    everything = np.concatenate([raw, cps, concentration])
    means = selection_means(everything, np.ones(SLOTS, dtype=bool))
    stages["means_over_selections"] = time.perf_counter() - start

    data_mb = 3 * raw.nbytes / 2**20
    print("numpy, %d channels x %d points, %d selections (%.0f MB of channel data):" % (CHANNELS, POINTS, SLOTS, data_mb))
    for name, seconds in stages.items():
        print("  %-28s %8.3f s" % (name, seconds))
    print("  %-28s %8.3f s" % ("total", sum(stages.values())))
    assert np.isfinite(means).any()


if __name__ == "__main__":
    main()
