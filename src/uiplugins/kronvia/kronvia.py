# Kronvia calculations on the final U-Pb channels of the session: the 204Pb, 207Pb and 208Pb common-lead
# corrections, the Andersen correction, the alpha dose and the discordance, each with its option dialog
# and clear function.
#
# The tool evaluates this file in a fresh module at every call, with three names placed in it:
#   data    - the scripting interface to the session
#   log     - the application log (not used here)
#   options - the options tree, a dictionary of dictionaries, read back by the tool after the call
#
# Units: ages inside exponentials are in years; ages read from and written to channels are in Ma.

import math

import numpy as np

# ---------------------------------------------------------------------------------------------------
# Option values. The tree comes from the settings store, which an edited preferences file can fill with
# values of the wrong type; every read goes through these conversions.


def _num(value, default=float("nan")):
    """A number from a stored option: numbers as they are, texts parsed, anything else the default."""
    if isinstance(value, bool):
        return float(value)
    if isinstance(value, (int, float)):
        return float(value)
    if isinstance(value, str):
        try:
            return float(value.strip())
        except ValueError:
            return default
    return default


def _flag(value, default=True):
    """A switch from a stored option: booleans and numbers as they are, the texts true/false."""
    if isinstance(value, bool):
        return value
    if isinstance(value, (int, float)):
        return value != 0
    if isinstance(value, str):
        text = value.strip().lower()
        if text in ("true", "1", "yes"):
            return True
        if text in ("false", "0", "no"):
            return False
    return default


def _section(name):
    """The options section of that name, made an empty dictionary when missing or not a dictionary."""
    section = options.get(name)
    if not isinstance(section, dict):
        section = {}
        options[name] = section
    return section


_global = _section("Global")
l235 = _num(_global.get("l235"), 9.8485e-10)
l238 = _num(_global.get("l238"), 1.55125e-10)
l232 = _num(_global.get("l232"), 4.9475e-11)
k = _num(_global.get("k"), 137.818)

# ---------------------------------------------------------------------------------------------------
# Stacey-Kramers two-stage common-lead model; t in Ma.


def SK64(t):
    T = np.asarray(t, dtype=float) / 1000.0
    return 0.023 * T**3 - 0.359 * T**2 - 1.008 * T + 19.04


def SK74(t):
    T = np.asarray(t, dtype=float) / 1000.0
    return -0.034 * T**4 + 0.181 * T**3 - 0.448 * T**2 + 0.334 * T + 15.64


def SK84(t):
    T = np.asarray(t, dtype=float) / 1000.0
    return -2.200 * T + 39.47


# ---------------------------------------------------------------------------------------------------
# Decay and age functions; t in years, r a radiogenic ratio.


def R68(t):
    return np.exp(l238 * np.asarray(t, dtype=float)) - 1.0


def R75(t):
    return np.exp(l235 * np.asarray(t, dtype=float)) - 1.0


def R82(t):
    return np.exp(l232 * np.asarray(t, dtype=float)) - 1.0


def R76(t):
    return (1.0 / k) * R75(t) / R68(t)


def _ratioAge(r, decay):
    with np.errstate(invalid="ignore", divide="ignore"):
        return np.log(np.asarray(r, dtype=float) + 1.0) / decay


def A68(r):
    return _ratioAge(r, l238)


def A75(r):
    return _ratioAge(r, l235)


def A82(r):
    return _ratioAge(r, l232)


A76t = np.linspace(1e5, 4500e6, 50000)
A76lu = R76(A76t)


def A76(r):
    """The 207Pb/206Pb age (years) of a ratio by interpolation over the table: below the first table
    ratio NaN, above the last the last age."""
    r = np.asarray(r, dtype=float)
    ages = np.interp(r, A76lu, A76t, left=np.nan, right=A76t[-1])
    return np.where(np.isnan(r), np.nan, ages)


# ---------------------------------------------------------------------------------------------------
# Channels.


def _values(name):
    return np.array(data.timeSeries(name).data(), dtype=float)


def _output(name, values, source=None):
    """Makes the output channel on the index time; with a source channel its properties are copied.
    The source is looked up first, so a missing source stops before the new channel exists."""
    properties = data.timeSeries(source).properties() if source else None
    channel = data.createTimeSeries(name, data.Output, None, np.ascontiguousarray(values, dtype=float))
    if properties:
        channel.setProperties(properties)
    return channel


def _intermediate(name, values):
    return data.createTimeSeries(name, data.Intermediate, None, np.ascontiguousarray(values, dtype=float))


def _byMass(mass):
    return np.array(data.timeSeriesByMass(data.Intermediate, mass, 0.5).data(), dtype=float)


def _removeContaining(fragment, types):
    for name in list(data.timeSeriesNames(types)):
        if fragment in name:
            data.removeTimeSeries(name)


def _channelMean(names):
    """The point-by-point mean of the channels named in a ';'-separated list, in Ma."""
    parts = names.split(";")
    total = None
    for part in parts:
        values = _values(part)
        total = values.copy() if total is None else total + values
    return total / len(parts)


def _guessAge(value, digitTexts=False):
    """The guess age in Ma: a channel list (text) averaged point by point, or a fixed number. With
    digitTexts a text made only of decimal digits is that number (the 208Pb correction's rule)."""
    if isinstance(value, str):
        if digitTexts and value.isdigit():
            return float(value)
        return _channelMean(value)
    return _num(value)


def _commons(section, guess):
    C64 = _num(section.get("Common 206/204"))
    C74 = _num(section.get("Common 207/204"))
    C84 = _num(section.get("Common 208/204"))
    if _flag(section.get("Use Stacey-Kramers", True)):
        C64, C74, C84 = SK64(guess), SK74(guess), SK84(guess)
    return C64, C74, C84


def _allSelections():
    selections = []
    for group in data.selectionGroupList():
        selections.extend(group.selections())
    return selections


def _fromMetadata(name, key, selections, fallback):
    """The intermediate channel of a selection property: the property inside selections that have it,
    the fallback (a number or an array) inside the others; NaN outside every selection."""
    channel = data.createTimeSeriesFromMetadata(name, key, selections, np.nan, -1)
    values = np.array(channel.data(), dtype=float)
    fallback = np.broadcast_to(np.asarray(fallback, dtype=float), values.shape)
    with np.errstate(invalid="ignore"):
        negative = values < 0
    values[negative] = fallback[negative]
    channel.setData(values)
    return values


def _smooth(values):
    kernel = np.array([0.006, 0.061, 0.242, 0.383, 0.242, 0.061, 0.006])
    return np.convolve(values, kernel, mode="same")


# ---------------------------------------------------------------------------------------------------
# 204Pb correction.


def calculate_204Pb():
    print("calculate_204Pb - start")
    section = _section("204Pb")
    ageOption = section.get("Age", "Final Pb206/U238 age")
    print("Guess age was a string..." if isinstance(ageOption, str) else "Guess age was a float...")
    guess = _guessAge(ageOption)
    C64, C74, C84 = _commons(section, guess)

    f68 = _values("Final Pb206/U238")
    f75 = _values("Final Pb207/U235")
    f76 = _values("Final Pb207/Pb206")
    try:
        f82 = _values("Final Pb208/Th232")
    except Exception:
        f82 = None

    with np.errstate(invalid="ignore", divide="ignore"):
        i204 = _byMass(204)
        s64 = _smooth(_byMass(206) / i204)
        s74 = _smooth(_byMass(207) / i204)
        s84 = _smooth(_byMass(208) / i204) if f82 is not None else None

        c68 = f68 * (s64 - C64) / s64
        c75 = f75 * (s74 - C74) / s74
        c76 = (s64 * f76 - C74) / (s64 - C64)
        c82 = f82 * (s84 - C84) / s84 if f82 is not None else None

        _output("Final Pb206/U238 (204Pb-corr)", c68, "Final Pb206/U238")
        _output("Final U238/Pb206 (204Pb-corr)", 1.0 / c68, "Final U238/Pb206")
        _output("Final Pb207/U235 (204Pb-corr)", c75, "Final Pb207/U235")
        _output("Final Pb207/Pb206 (204Pb-corr)", c76, "Final Pb207/Pb206")
        if f82 is not None:
            _output("Final Pb208/Th232 (204Pb-corr)", c82, "Final Pb208/Th232")

        _output("Final Pb206/U238 age (204Pb-corr)", A68(c68) * 1e-6, "Final Pb206/U238 age")
        _output("Final Pb207/U235 age (204Pb-corr)", A75(c75) * 1e-6, "Final Pb207/U235 age")
        _output("Final Pb207/Pb206 age (204Pb-corr)", A76(c76) * 1e-6, "Final Pb207/Pb206 age")
        if f82 is not None:
            _output("Final Pb208/Th232 age (204Pb-corr)", A82(c82) * 1e-6, "Final Pb208/Th232 age")
    print("calculate_204Pb - end")


def clear_204Pb():
    _removeContaining("(204Pb-corr)", data.Output | data.Intermediate)


# ---------------------------------------------------------------------------------------------------
# 207Pb correction.

# The concordia in Tera-Wasserburg space at the table ages.
_twX = 1.0 / R68(A76t)
_twY = R76(A76t)


def _firstTrue(test, lo, hi):
    """Per element, the smallest j in [lo, hi] with test(j) true, for a test that is false and then
    true along j (hi + 1 when it never is); all elements searched together by bisection."""
    lo = lo.copy()
    hi = hi + 1
    while True:
        open_ = lo < hi
        if not open_.any():
            return lo
        mid = (lo + hi) // 2
        t = test(np.where(open_, mid, 0))
        hi = np.where(open_ & t, mid, hi)
        lo = np.where(open_ & ~t, mid + 1, lo)


def f206_207_many(p76, p68, c, chunk=100000, report=None):
    """The fraction of common 206Pb of each measurement (p76 = 207Pb/206Pb, p68 = 206Pb/238U) on its
    mixing line towards the common lead (0, c): among the line's crossings with the concordia table
    (sign changes of line - concordia between neighbouring table ages) whose fraction lies in [0, 1],
    the one nearest the measurement; NaN when there is none.

    The Tera-Wasserburg concordia is convex, so line - concordia rises and then falls along the
    table: it has one peak and at most two crossings, one on each side of the peak. Bisection finds
    the peak and the two crossings for all points together; the rule then picks among them."""
    p76 = np.asarray(p76, dtype=float).ravel()
    p68 = np.asarray(p68, dtype=float).ravel()
    c = np.broadcast_to(np.asarray(c, dtype=float), p76.shape).ravel()
    out = np.full(p76.shape, np.nan)
    with np.errstate(invalid="ignore", divide="ignore"):
        usable = np.nonzero(np.isfinite(p76) & np.isfinite(p68) & np.isfinite(c) & (p68 > 0))[0]
    M = len(_twX)
    for begin in range(0, len(usable), chunk):
        idx = usable[begin:begin + chunk]
        xm = 1.0 / p68[idx]
        slope = (p76[idx] - c[idx]) / xm
        cc, pp = c[idx], p76[idx]
        n = len(idx)

        def d(j):
            return slope * _twX[j] + cc - _twY[j]

        zero = np.zeros(n, dtype=np.int64)
        end = np.full(n, M - 1, dtype=np.int64)
        # The peak: the first j whose next step no longer rises.
        peak = _firstTrue(lambda j: d(np.minimum(j + 1, M - 1)) <= d(j), zero, end - 1)
        peak = np.minimum(peak, M - 1)
        positive = d(peak) > 0
        # Rising side: first j in [0, peak] with d > 0; falling side: first j in [peak, M-1] with d <= 0.
        lo = _firstTrue(lambda j: d(j) > 0, zero, peak)
        hi = _firstTrue(lambda j: d(j) <= 0, peak, end)
        result = np.full(n, np.nan)
        best = np.full(n, np.inf)
        for pair, exists in ((lo - 1, positive & (lo > 0)), (hi - 1, positive & (hi <= M - 1))):
            j = np.clip(pair, 0, M - 1)
            with np.errstate(invalid="ignore", divide="ignore"):
                f = (pp - _twY[j]) / (cc - _twY[j])
            ok = exists & np.isfinite(f) & (f >= 0.0) & (f <= 1.0)
            distance = np.abs(_twX[j] - xm)
            take = ok & (distance < best)
            result[take] = f[take]
            best[take] = distance[take]
        out[idx] = result
        if report:
            report(begin + n, len(p76))
    return out


def f206_207(p76, p68, c):
    """f206_207_many for one measurement."""
    return float(f206_207_many(np.array([p76]), np.array([p68]), np.array([c]))[0])


def calculate_207Pb():
    print("calculate_207Pb - start")
    from ostrel.ui import ProgressIndicator

    progress = ProgressIndicator("207Pb-based correction")
    section = _section("207Pb")
    ageOption = section.get("Age", "Final Pb206/U238 age")
    print("Guess age was a string..." if isinstance(ageOption, str) else "Guess age was a float...")
    guess = _guessAge(ageOption)
    C64, C74, C84 = _commons(section, guess)
    with np.errstate(invalid="ignore", divide="ignore"):
        C76c = C74 / C64

    selections = _allSelections()
    C76 = _fromMetadata("C76", "C207Pb/206Pb", selections, C76c)

    m76 = _values("Final Pb207/Pb206")
    m68 = _values("Final Pb206/U238")
    m75 = _values("Final Pb207/U235")
    avg76 = np.array(data.createTimeSeriesFromResults("Avg76", data.timeSeries("Final Pb207/Pb206"),
                                                      selections, np.nan).data(), dtype=float)
    avg68 = np.array(data.createTimeSeriesFromResults("Avg68", data.timeSeries("Final Pb206/U238"),
                                                      selections, np.nan).data(), dtype=float)

    useAverage = _flag(section.get("UseAverage", True))
    p76s, p68s = (avg76, avg68) if useAverage else (m76, m68)
    n = len(m68)

    def report(done, total):
        progress.progress = int(100 * done / max(total, 1))
        progress.message = "..."

    f206 = f206_207_many(p76s, p68s, C76, report=report)

    _intermediate("f206 (207Pb-corr)", f206)
    with np.errstate(invalid="ignore", divide="ignore"):
        c68 = (1.0 - f206) * m68
        c75 = m75 - m68 * k * C76 * f206
        c76 = (m76 - C76 * f206) / (1.0 - f206)
        _output("Final Pb206/U238 (207Pb-corr)", c68, "Final Pb206/U238")
        _output("Final Pb207/U235 (207Pb-corr)", c75, "Final Pb207/U235")
        _output("Final U238/Pb206 (207Pb-corr)", 1.0 / c68, "Final U238/Pb206")
        _output("Final Pb207/Pb206 (207Pb-corr)", c76, "Final Pb207/Pb206")
        _output("Final Pb206/U238 age (207Pb-corr)", A68(c68) / 1e6, "Final Pb206/U238 age")
        _output("Final Pb207/U235 age (207Pb-corr)", A75(c75) / 1e6, "Final Pb207/U235 age")
        _output("Final Pb207/Pb206 age (207Pb-corr)", A76(c76) / 1e6, "Final Pb207/Pb206 age")
    progress.progress = 100
    progress.finished.emit()


def clear_207Pb():
    _removeContaining("(207Pb-corr)", data.Output | data.Intermediate)


# ---------------------------------------------------------------------------------------------------
# 208Pb correction.


def calculate_208Pb():
    print("calculate_208Pb_correction")
    from ostrel.ui import ProgressIndicator

    progress = ProgressIndicator("208Pb-based correction")
    section = _section("208Pb")
    guess = _guessAge(section.get("Age", "Final Pb206/U238 age"), digitTexts=True)
    C64, C74, C84 = _commons(section, guess)
    if "NoTh" not in section:
        section["NoTh"] = True
    with np.errstate(invalid="ignore", divide="ignore"):
        C76c = C74 / C64
        C86c = C84 / C64

    selections = _allSelections()
    C86 = _fromMetadata("C86", "C208Pb/206Pb", selections, C86c)
    C76 = _fromMetadata("C76", "C207Pb/206Pb", selections, C76c)

    f68 = _values("Final Pb206/U238")
    f75 = _values("Final Pb207/U235")
    f82 = _values("Final Pb208/Th232")
    f76 = _values("Final Pb207/Pb206")
    s76 = _values("Pb207/Pb206")
    with np.errstate(invalid="ignore", divide="ignore"):
        s86 = _byMass(208) / _byMass(206)
        s32_38 = _byMass(232) / _byMass(238)
        s87 = s86 / f76
        if _flag(section.get("NoTh", True)):
            print("Assuming no Th")
            f6 = s86 / C86
            f7 = s87 / (C86 / C76)
        else:
            t = np.asarray(guess, dtype=float) * 1e6
            star86 = s32_38 * (np.exp(l232 * t) - 1) / (np.exp(l238 * t) - 1)
            star87 = s32_38 * k * (np.exp(l232 * t) - 1) / (np.exp(l235 * t) - 1)
            f6 = (s86 - star86) / (C86 - star86)
            f7 = (s87 - star87) / ((C86 / C76) - star87)
        f8 = f6 * C86 / s86

        c68 = (1 - f6) * f68
        c75 = (1 - f7) * f75
        c76 = ((s76 / s86) - (C76 / C86)) / ((1 / s86) - (1 / C86))
        c82 = (1 - f8) * f82

        _intermediate("f206 (208Pb-corr)", f6)
        _intermediate("f207 (208Pb-corr)", f7)
        _output("Final Pb206/U238 (208Pb-corr)", c68, "Final Pb206/U238")
        _output("Final Pb207/U235 (208Pb-corr)", c75, "Final Pb207/U235")
        _output("Final Pb207/Pb206 (208Pb-corr)", c76, "Final Pb207/Pb206")
        _output("Final U238/Pb206 (208Pb-corr)", 1.0 / c68, "Final U238/Pb206")
        _output("Final Pb208/Th232 (208Pb-corr)", c82, "Final Pb208/Th232")
        _output("Final Pb206/U238 age (208Pb-corr)", A68(c68) / 1e6, "Final Pb206/U238 age")
        _output("Final Pb207/U235 age (208Pb-corr)", A75(c75) / 1e6, "Final Pb207/U235 age")
        _output("Final Pb207/Pb206 age (208Pb-corr)", A76(c76) / 1e6, "Final Pb207/Pb206 age")
        _output("Final Pb208/Th232 age (208Pb-corr)", A82(c82) / 1e6, "Final Pb208/Th232 age")
    progress.progress = 100
    progress.finished.emit()


def clear_208Pb():
    # The fractions "f206 (208Pb-corr)" and "f207 (208Pb-corr)" are intermediate and stay.
    _removeContaining("(208Pb-corr)", data.Output)


# ---------------------------------------------------------------------------------------------------
# Andersen correction.


def andersen_function(t, x, y, z, u, c7, c8, xt2, yt2, zt2):
    """The Andersen function of trial ages t (years) and its derivative, element-wise."""
    xt1 = np.exp(l235 * t) - 1
    yt1 = np.exp(l238 * t) - 1
    zt1 = np.exp(l232 * t) - 1
    A1 = (y * (xt1 - xt2) - yt2 * xt1 + x * (yt2 - yt1) + xt2 * yt1) * y
    B1 = zt1 - zt2 - c8 * u * yt1 + c8 * u * yt2
    C1 = (z * (yt2 - yt1) + zt2 * yt1 + y * (zt1 - zt2) - yt2 * zt1) * y
    D1 = xt1 - xt2 - c7 * k * yt1 + c7 * k * yt2
    f = A1 * B1 - C1 * D1
    dxt1 = l235 * np.exp(l235 * t)
    dyt1 = l238 * np.exp(l238 * t)
    dzt1 = l232 * np.exp(l232 * t)
    df = (A1 * (dzt1 - c8 * u * dyt1)
          + B1 * y * (y * dxt1 - yt2 * dxt1 - x * dyt1 + xt2 * dyt1)
          - C1 * (dxt1 - c7 * k * dyt1)
          - D1 * y * (-z * dyt1 + zt2 * dyt1 + y * dzt1 - yt2 * dzt1))
    return f, df


def andersen_roots(t0, x, y, z, u, c7, c8, xt2, yt2, zt2, steps=500, tolerance=0.01):
    """Newton-Raphson from t0 (years) for every point at once; each point iterates on its own until
    f is exactly 0 or a step moves it by `tolerance` years or less. Points whose derivative vanishes
    or that do not converge in `steps` steps are NaN."""
    t = np.array(t0, dtype=float)
    root = np.full(t.shape, np.nan)
    active = np.isfinite(t)
    for _ in range(steps):
        if not active.any():
            break
        idx = np.nonzero(active)[0]
        tt = t[idx]
        f, df = andersen_function(tt, x[idx], y[idx], z[idx], u[idx], c7[idx], c8[idx], xt2, yt2, zt2)
        exact = f == 0
        root[idx[exact]] = tt[exact]
        stuck = (~exact) & ((df == 0) | ~np.isfinite(df) | ~np.isfinite(f))
        go = ~(exact | stuck)
        step = np.zeros_like(tt)
        step[go] = f[go] / df[go]
        new = tt - step
        done = go & (np.abs(new - tt) <= tolerance)
        root[idx[done]] = new[done]
        t[idx] = new
        active[idx[exact | stuck | done]] = False
    return root


def calculate_andersen():
    print("calculate_andersen_correction")
    from ostrel.ui import ProgressIndicator

    section = _section("Andersen")
    x = _values("Final Pb207/U235")
    y = _values("Final Pb206/U238")
    z = _values("Final Pb208/Th232")
    u = _values("Final U/Th")
    N = len(x)
    guess = np.broadcast_to(_channelMean(section.get("Channels for guess", "Final Pb206/U238 age")), (N,))
    C64, C74, C84 = _commons(section, guess)
    with np.errstate(invalid="ignore", divide="ignore"):
        c7 = np.broadcast_to(np.asarray(C74 / C64, dtype=float), (N,))
        c8 = np.broadcast_to(np.asarray(C84 / C64, dtype=float), (N,))

    t2 = _num(section.get("Age of lead loss (t2) [Ma]"), 0.0) * 1e6
    xt2 = math.exp(l235 * t2) - 1
    yt2 = math.exp(l238 * t2) - 1
    zt2 = math.exp(l232 * t2) - 1

    age76 = _values("Final Pb207/Pb206 age")
    a68, a75, a82 = y.copy(), x.copy(), z.copy()
    fc = np.zeros(N)
    fl = np.zeros(N)
    progress = ProgressIndicator("Andersen calculation")

    complete = ~(np.isnan(x) | np.isnan(y) | np.isnan(z) | np.isnan(u) | np.isnan(c7) | np.isnan(c8)
                 | np.isnan(guess))
    idx = np.nonzero(complete)[0]
    with np.errstate(invalid="ignore", divide="ignore", over="ignore"):
        roots = andersen_roots(guess[idx] * 1e6, x[idx], y[idx], z[idx], u[idx], c7[idx], c8[idx], xt2, yt2, zt2)
        found = np.isfinite(roots)
        r = roots / 1e6
        accept = found & (r > 0.5) & (r < 4500)
        age76[idx[accept]] = r[accept]
        # A failed root search keeps the point's copies and zero fractions.
        idx = idx[found]
        xi, yi, zi, ui = x[idx], y[idx], z[idx], u[idx]
        T1 = age76[idx] * 1e6
        xt1 = np.exp(l235 * T1) - 1
        yt1 = np.exp(l238 * T1) - 1
        c7i, c8i = c7[idx], c8[idx]
        fci = ((-yi * xt1 + yi * xt2 + yt2 * xt1 + xi * yt1 - xi * yt2 - xt2 * yt1)
               / (-yi * xt1 + yi * xt2 + yi * c7i * k * yt1 - yi * c7i * k * yt2))
        fc[idx] = fci
        a75[idx] = xi - yi * c7i * k * fci
        a68[idx] = yi * (1 - fci)
        a82[idx] = zi - yi * c8i * ui * fci
        fl[idx] = (yt1 - a68[idx]) / (yt1 - yt2)
    progress.progress = 50
    progress.message = "..."

    with np.errstate(invalid="ignore", divide="ignore"):
        _output("Final Pb207/Pb206 age (Andersen)", age76, "Final Pb207/Pb206 age")
        _output("Final Pb207/U235 (Andersen)", a75, "Final Pb207/U235")
        _output("Final Pb206/U238 (Andersen)", a68, "Final Pb206/U238")
        _output("Final Pb208/Th232 (Andersen)", a82, "Final Pb208/Th232")
        _output("FinalFracCommonPb (Andersen)", fc)
        _output("FinalFracPbLost (Andersen)", fl)
        _output("Final Pb207/U235 age (Andersen)", np.log(a75 + 1) / l235 / 1e6, "Final Pb207/U235 age")
        _output("Final Pb206/U238 age (Andersen)", np.log(a68 + 1) / l238 / 1e6, "Final Pb206/U238 age")
        _output("Final Pb208/Th232 age (Andersen)", np.log(a82 + 1) / l232 / 1e6, "Final Pb208/Th232 age")
    progress.progress = 100
    progress.finished.emit()


def clear_andersen():
    print("clear_andersen()")
    _removeContaining("(Andersen)", 7)


# ---------------------------------------------------------------------------------------------------
# Alpha dose and discordance.

AVOGADRO = 6.0221413e23


def alpha_dose(U, Th, age):
    """Alpha decays per milligram from U and Th in ppm and the age in Ma."""
    N238 = 0.001 * U * 1e-6 * AVOGADRO / 238
    N235 = 0.001 * (U / k) * 1e-6 * AVOGADRO / 235
    N232 = 0.001 * Th * 1e-6 * AVOGADRO / 232
    t = np.asarray(age, dtype=float) * 1e6
    return (8 * N238 * (np.exp(l238 * t) - 1) + 7 * N235 * (np.exp(l235 * t) - 1)
            + 6 * N232 * (np.exp(l232 * t) - 1))


def calculate_dose():
    U = _values("Approx_U_PPM")
    Th = _values("Approx_Th_PPM")
    _values("Final Pb206/U238")
    _values("Final Pb207/U235")
    age = _channelMean(_section("Dose").get("Channels for age", "Final Pb206/U238 age"))
    with np.errstate(invalid="ignore", over="ignore"):
        _output("Dose", alpha_dose(U, Th, age))


def calculate_disc():
    print("calculate_disc()")
    t68 = _values("Final Pb206/U238 age")
    t76 = _values("Final Pb207/Pb206 age")
    _values("Final Pb207/U235 age")
    with np.errstate(invalid="ignore", divide="ignore"):
        _output("% Discordance", 100.0 * (1.0 - t68 / t76))


def clear_dose():
    try:
        data.removeTimeSeries("Dose")
    except Exception:
        pass


def clear_disc():
    try:
        data.removeTimeSeries("% Discordance")
    except Exception:
        pass


def clear_all():
    clear_204Pb()
    clear_207Pb()
    clear_208Pb()
    clear_andersen()
    clear_dose()
    clear_disc()


# ---------------------------------------------------------------------------------------------------
# Option dialogs. Nothing is written into the options before OK: Cancel leaves the section as it was.


def _text(value):
    return str(value)


def _parseNumber(label, text):
    try:
        return float(text)
    except ValueError:
        raise ValueError("%s: '%s' is not a number" % (label, text)) from None


def _dialog(title):
    from ostrel.QtGui import QDialog, QFormLayout

    dialog = QDialog()
    dialog.setWindowTitle(title)
    layout = QFormLayout(dialog)
    return dialog, layout


def _buttons(dialog, layout, cancel=True):
    from ostrel.QtGui import QDialogButtonBox

    which = QDialogButtonBox.Ok | QDialogButtonBox.Cancel if cancel else QDialogButtonBox.Ok
    box = QDialogButtonBox(which)
    box.accepted.connect(dialog.accept)
    box.rejected.connect(dialog.reject)
    layout.addRow("", box)
    return box


def _commonRows(layout, section, withAge=True, ageLabel="Age"):
    from ostrel.QtGui import QCheckBox, QLineEdit

    fields = {}
    if withAge:
        fields["Age"] = QLineEdit(_text(section.get("Age", "Final Pb206/U238 age")))
        layout.addRow(ageLabel, fields["Age"])
    fields["Use Stacey-Kramers"] = QCheckBox()
    fields["Use Stacey-Kramers"].setChecked(_flag(section.get("Use Stacey-Kramers", True)))
    layout.addRow("Use Stacey-Kramers", fields["Use Stacey-Kramers"])
    for key in ("Common 206/204", "Common 207/204", "Common 208/204"):
        fields[key] = QLineEdit(_text(section.get(key, float("nan"))))
        layout.addRow(key, fields[key])
    return fields


def _storeCommons(section, fields):
    values = {}
    for key in ("Common 206/204", "Common 207/204", "Common 208/204"):
        values[key] = _parseNumber(key, fields[key].text())
    section["Use Stacey-Kramers"] = fields["Use Stacey-Kramers"].isChecked()
    section.update(values)


def _ageValue(text):
    return text if any(ch.isalpha() for ch in text) else _parseNumber("Age", text)


def options_204Pb():
    print("options_204Pb")
    section = _section("204Pb")
    dialog, layout = _dialog("204Pb correction options")
    fields = _commonRows(layout, section)
    _buttons(dialog, layout)
    if dialog.exec_():
        print("Accepted")
        age = _ageValue(fields["Age"].text())
        _storeCommons(section, fields)
        section["Age"] = age


def options_207Pb():
    print("options_207Pb", options)
    from ostrel.QtGui import QCheckBox

    section = _section("207Pb")
    dialog, layout = _dialog("207Pb correction options")
    average = QCheckBox()
    average.setChecked(_flag(section.get("UseAverage", True)))
    layout.addRow("Use selection average", average)
    fields = _commonRows(layout, section)
    _buttons(dialog, layout)
    if dialog.exec_():
        print("Accepted")
        age = _ageValue(fields["Age"].text())
        _storeCommons(section, fields)
        section["UseAverage"] = average.isChecked()
        section["Age"] = age


def options_208Pb():
    print("options_208Pb()")
    from ostrel.QtGui import QCheckBox

    section = _section("208Pb")
    noTh = QCheckBox()
    noTh.setChecked(_flag(section.get("NoTh", True)))
    dialog, layout = _dialog("208Pb correction options")
    fields = _commonRows(layout, section)
    layout.addRow("No Th", noTh)
    _buttons(dialog, layout)
    if dialog.exec_():
        print("Accepted")
        _storeCommons(section, fields)
        section["Age"] = fields["Age"].text()
        section["NoTh"] = noTh.isChecked()


def options_andersen():
    print("options_andersen")
    from ostrel.QtGui import QLineEdit

    section = _section("Andersen")
    dialog, layout = _dialog("Andersen correction options")
    guess = QLineEdit(_text(section.get("Channels for guess", "Final Pb206/U238 age")))
    layout.addRow("Channels to use for guess", guess)
    # The dialog offers the model with no entered commons; they become the section's only on OK.
    fields = _commonRows(layout, {"Use Stacey-Kramers": True}, withAge=False)
    _buttons(dialog, layout)
    if dialog.exec_():
        print("Accepted")
        _storeCommons(section, fields)
        section["Channels for guess"] = guess.text()


def options_dose():
    print("options_dose")
    from ostrel.QtGui import QLineEdit

    section = _section("Dose")
    dialog, layout = _dialog("Dose calculation options")
    channels = QLineEdit(_text(section.get("Channels for age", "Final Pb206/U238 age")))
    layout.addRow("Channels to use for age", channels)
    _buttons(dialog, layout)
    if dialog.exec_():
        section["Channels for age"] = channels.text()


def options_disc():
    print("options_disc")
    from ostrel.QtGui import QWidget

    dialog, layout = _dialog("Discordance calculation options")
    layout.addRow("Nothing to see here yet...", QWidget())
    _buttons(dialog, layout, cancel=False)
    dialog.exec_()
