#!/usr/bin/python3
"""Reference values of the numerics tests, computed independently of the C++ code.

Run once by hand with Debian's python3-numpy and python3-scipy (numpy 1.24, scipy 1.10); the printed
numbers were pasted into the tables of the tests. Nothing here runs during the build.

- smoothing spline, fixed factor p: scipy.interpolate.make_smoothing_spline, which minimises
  sum w_i (y_i - g_i)^2 + lam * int g''^2, with w_i = 1 / sigma_i^2 and the factor mapped as the
  spline does it: rho = p / (1 - p) on abscissae scaled by the mean knot spacing h and uncertainties
  scaled by s = sqrt(mean sigma^2), i.e. lam = rho / 2 * h^3 / s^2.
- smoothing spline, automatic factor: a dense numpy version of the same criterion (estimated true mean
  square error with unit variance) and the same bracketing and golden-section search on rho.
- csaps: a dense numpy version of the Reinsch form (A = Q'WQ + pR, hat matrix in full), the GCV
  golden-section search on log10 p, and scipy's natural CubicSpline through the fitted values.
- Akima: scipy.interpolate.Akima1DInterpolator (extrapolating with the end cubics).
"""
import numpy as np
from scipy.interpolate import make_smoothing_spline, CubicSpline, Akima1DInterpolator

np.set_printoptions(precision=17)

X = np.array([0.0, 0.7, 1.5, 2.1, 3.4, 4.0, 4.6, 6.0, 7.2, 7.9, 9.1, 10.0])
Y = np.array([1.02, 1.35, 1.21, 1.78, 2.41, 2.2, 2.65, 3.1, 2.87, 3.52, 3.31, 3.95])
W = np.array([0.1, 0.15, 0.1, 0.2, 0.1, 0.12, 0.1, 0.25, 0.1, 0.1, 0.3, 0.1])
Q_POINTS = np.array([0.3, 1.0, 2.5, 3.4, 5.3, 8.8, 9.95])


def scaled_problem(x, y, sigma):
    n = len(x)
    avh = np.mean(np.diff(x))
    s = np.sqrt(np.mean(sigma ** 2))
    xs = x / avh
    h = np.diff(xs)
    Q = np.zeros((n, n - 2))
    R = np.zeros((n - 2, n - 2))
    for j in range(n - 2):
        Q[j, j] = 1 / h[j]
        Q[j + 1, j] = -(1 / h[j] + 1 / h[j + 1])
        Q[j + 2, j] = 1 / h[j + 1]
        R[j, j] = (h[j] + h[j + 1]) / 3
        if j + 1 < n - 2:
            R[j, j + 1] = R[j + 1, j] = h[j + 1] / 6
    d = sigma / s
    return avh, s, Q, R, d


def tmse(x, y, sigma, rho):
    """Estimated true mean square error of the spline at smoothing rho (unit variance)."""
    n = len(x)
    avh, s, Q, R, d = scaled_problem(x, y, sigma)
    lam = rho / 2
    D2 = np.diag(d ** 2)
    M = R + lam * Q.T @ D2 @ Q
    ImA = lam * D2 @ Q @ np.linalg.solve(M, Q.T)
    r = ImA @ y
    msr = np.mean((r / d) ** 2)
    df = np.trace(ImA)
    avar = s * 1.0 * s
    return max(msr - 2 * avar * df / n + avar, 0.0), rho / (1 + rho)


def auto_rho(x, y, sigma):
    ratio, tau = 2.0, 1.618033989
    crit = lambda r: tmse(x, y, sigma, r)
    r1 = 1.0
    r2 = ratio * r1
    g2, _ = crit(r2)
    while True:
        g1, p = crit(r1)
        if g1 > g2:
            break
        if p <= 0:
            return r1
        r2, g2, r1 = r1, g1, r1 / ratio
    r3 = ratio * r2
    while True:
        g3, p = crit(r3)
        if g3 > g2:
            break
        if 1 / (1 + r3) <= 0:
            return r3
        g2, r2, r3 = g3, r3, ratio * r3
    r2, g2 = r3, g3
    alpha = (r2 - r1) / tau
    r4 = r1 + alpha
    r3 = r2 - alpha
    g3, _ = crit(r3)
    g4, _ = crit(r4)
    rounds = 0
    while True:
        alpha /= tau
        if g4 < g3:
            r1, g1, r3, g3 = r3, g3, r4, g4
            r4 = r1 + alpha
            g4, _ = crit(r4)
        else:
            r2, g2, r4, g4 = r4, g4, r3, g3
            r3 = r2 - alpha
            g3, _ = crit(r3)
        e = (r2 - r1) / (r1 + r2)
        rounds += 1
        if not (e * e + 1 > 1 and e > 1e-6 and rounds < 1000):
            break
    return (r1 + r2) * 0.5


def smoothing_spline(x, y, sigma, rho):
    avh, s, *_ = scaled_problem(x, y, sigma)
    lam = rho / 2 * avh ** 3 / s ** 2
    return make_smoothing_spline(x, y, w=1 / sigma ** 2, lam=lam)


def spline_eval(spl, x, t):
    """With the straight continuations (secant over a tenth of the end interval)."""
    out = []
    for v in t:
        if v <= x[0]:
            step = 0.1 * (x[1] - x[0])
            out.append(spl(x[0]) + (spl(x[0] + step) - spl(x[0])) / step * (v - x[0]))
        elif v >= x[-1]:
            step = 0.1 * (x[-1] - x[-2])
            out.append(spl(x[-1]) + (spl(x[-1] - step) - spl(x[-1])) / (-step) * (v - x[-1]))
        else:
            out.append(spl(v))
    return np.array(out, dtype=float)


print("== smoothing spline, fixed factors")
T = np.concatenate([[-1.0], X, Q_POINTS, [11.5]])
print("t =", repr(T))
for p in [0.1, 0.5, 0.9]:
    spl = smoothing_spline(X, Y, W, p / (1 - p))
    print("p =", p, repr(spline_eval(spl, X, T)))

print("== smoothing spline, automatic factor")
rho = auto_rho(X, Y, W)
print("rho =", rho, "p =", rho / (1 + rho))
spl = smoothing_spline(X, Y, W, rho)
print(repr(spline_eval(spl, X, T)))


def csaps_dense(x, y, w, xx, p):
    n = len(x)
    t = (x - x.min()) / (x.max() - x.min())
    tt = (xx - x.min()) / (x.max() - x.min())
    h = np.diff(t)
    Q = np.zeros((n, n - 2))
    R = np.zeros((n - 2, n - 2))
    for j in range(n - 2):
        Q[j, j] = 1 / h[j]
        Q[j + 1, j] = -(1 / h[j] + 1 / h[j + 1])
        Q[j + 2, j] = 1 / h[j + 1]
        R[j, j] = 2 * (h[j] + h[j + 1]) / 3
        if j + 1 < n - 2:
            R[j, j + 1] = R[j + 1, j] = h[j + 1] / 3
    Wm = np.diag(w)

    def fit(p):
        A = Q.T @ Wm @ Q + p * R
        Ainv = np.linalg.inv(A)
        u = np.linalg.solve(A, Q.T @ y)
        r = Wm @ Q @ u
        H = np.eye(n) - Wm @ Q @ Ainv @ Q.T
        trIH = n - 2 - p * np.trace(Ainv @ R)
        S = np.sum((Q @ u) ** 2)
        gcv = n * S / trIH ** 2
        sigma2 = np.sum(r ** 2) / trIH
        band = 1.96 * np.sqrt(sigma2 * np.diag(H))
        return y - r, band, gcv, sigma2

    if p <= 0:
        phi = (np.sqrt(5) + 1) / 2
        a, b = -5.0, 10.0
        c = b - (b - a) / phi
        d = a + (b - a) / phi
        it = 0
        while abs(c - d) > 1e-5 and it < 100:
            if fit(10 ** d)[2] > fit(10 ** c)[2]:
                b = d
            else:
                a = c
            c = b - (b - a) / phi
            d = a + (b - a) / phi
            it += 1
        p = (10 ** a + 10 ** b) / 2
    g, band, gcv, sigma2 = fit(p)
    cs = CubicSpline(t, g, bc_type='natural')
    yy = []
    for v in tt:
        if v < t[0]:
            yy.append(g[0] + cs(t[0], 1) * (v - t[0]))
        elif v >= t[-1]:
            yy.append(g[-1] + cs(t[-1], 1) * (v - t[-1]))
        else:
            yy.append(cs(v))
    return np.array(yy, dtype=float), band, p, gcv, sigma2


print("== csaps")
CW = W ** 2  # csaps weights act as variances
XX = np.array([-1.0, 0.0, 0.35, 2.1, 5.0, 7.55, 10.0, 12.0])
for p in [10.0, 1000.0]:
    yy, band, pp, gcv, s2 = csaps_dense(X, Y, CW, XX, p)
    print("p in", p, "-> p =", repr(pp), "gcv =", repr(gcv), "sigma2 =", repr(s2))
    print(" yy =", repr(yy))
    print(" band95 =", repr(band))

print("== akima")
AX = np.array([0.0, 1.0, 2.5, 3.0, 4.5, 6.0, 7.0])
AY = np.array([1.0, 2.0, 1.5, 3.5, 3.0, 0.5, 1.0])
AT = np.array([-1.0, 0.0, 0.5, 1.7, 2.5, 2.8, 3.9, 5.2, 6.6, 7.0, 8.0])
ak = Akima1DInterpolator(AX, AY)
print(repr(ak(AT, extrapolate=True)))

print("== csaps, automatic")
rng = np.random.default_rng(3)
CX = np.round(np.sort(rng.uniform(0, 10, 25)), 2)
CY = np.round(np.sin(CX / 2) + 0.3 * rng.standard_normal(25), 3)
print("CX =", repr(CX))
print("CY =", repr(CY))
CXX = np.array([-0.5, 0.0, 2.5, 5.0, 7.77, 10.0, 11.0])
for wv in [1.0, 0.09]:
    yy, band, pp, gcv, s2 = csaps_dense(CX, CY, np.full(25, wv), CXX, 0.0)
    print("w =", wv, "p =", repr(pp), "gcv =", repr(gcv), "sigma2 =", repr(s2))
    print(" yy =", repr(yy))
    print(" band95 =", repr(band))

print("== non-linear fit: A exp(-x / tau) + C on data with a deterministic ripple")
from scipy.optimize import curve_fit
NX = np.linspace(0, 10, 60)
NY = 2.0 * np.exp(-NX / 3.0) + 0.5 + 0.02 * np.sin(12.9 * NX + 0.3)
popt, _ = curve_fit(lambda x, A, tau, C: A * np.exp(-x / tau) + C, NX, NY, p0=[1, 1, 0], xtol=1e-14, ftol=1e-14)
print(repr(popt))
