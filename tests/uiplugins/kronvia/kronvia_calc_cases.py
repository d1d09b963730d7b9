# The Kronvia calculations run outside the program: the script is evaluated with a stand-in for the
# session's scripting interface and for the Qt dialog classes, on small hand-made channels. Each case
# prints "PASS <name>" or "FAIL <name>: <detail>". Expected values are worked out here from the physics
# (decay equations, mixing of radiogenic and common lead), not with the script's own functions.
#
# Usage: python3 kronvia_calc_cases.py <path of kronvia.py>

import math
import sys
import types

import numpy as np
from scipy.optimize import brentq

L238, L235, L232, K = 1.55125e-10, 9.8485e-10, 4.9475e-11, 137.818
SCRIPT = open(sys.argv[1], encoding="utf-8").read()


# ---------------------------------------------------------------------------------------------------
# Stand-ins.

class Channel:
    def __init__(self, store, name):
        self._store, self._name = store, name

    def data(self):
        return self._store[self._name]["values"].copy()

    def setData(self, values):
        self._store[self._name]["values"] = np.array(values, dtype=float)

    def properties(self):
        return dict(self._store[self._name]["props"])

    def selectionIndices(self, s):
        return list(range(s.first, s.last + 1))

    def setProperties(self, props):
        self._store[self._name]["props"].update(props)


class FakeSelection:
    def __init__(self, first, last, props=None, name=""):
        self.first, self.last, self.props, self.name = first, last, props or {}, name

    def property(self, key):
        return self.props.get(key)


class FakeGroup:
    def __init__(self, selections, name="Zircons"):
        self._selections = selections
        self.name = name

    def selections(self):
        return list(self._selections)


class FakeData:
    Intermediate, Output = 2, 4

    def __init__(self, n):
        self.n = n
        self.store = {}
        self.groups = []

    def add(self, name, values, kind=4, props=None):
        values = np.broadcast_to(np.asarray(values, dtype=float), (self.n,)).copy()
        self.store[name] = {"type": kind, "values": values, "props": dict(props or {})}

    def timeSeries(self, name):
        if name not in self.store:
            raise RuntimeError("Could not find time series: %s" % name)
        return Channel(self.store, name)

    def timeSeriesByMass(self, kind, mass, tol):
        for name, entry in self.store.items():
            if entry["type"] == kind and abs(entry["props"].get("Mass", -1e9) - mass) <= tol:
                return Channel(self.store, name)
        raise RuntimeError("No channel of mass %s" % mass)

    def timeSeriesNames(self, types=7):
        return [n for n, e in self.store.items() if e["type"] & types]

    def removeTimeSeries(self, name):
        if name not in self.store:
            raise RuntimeError("Could not find time series: %s" % name)
        del self.store[name]

    def createTimeSeries(self, name, kind, time, values):
        self.add(name, values, kind)
        return Channel(self.store, name)

    def selectionGroupList(self):
        return self.groups

    def createTimeSeriesFromMetadata(self, name, key, selections, fill, missing):
        # As the session's: a selection of fewer than two points keeps the default.
        values = np.full(self.n, fill)
        for s in selections:
            if s.last > s.first:
                values[s.first:s.last + 1] = float(s.props[key]) if key in s.props else missing
        self.add(name, values, 2)
        return Channel(self.store, name)

    def createTimeSeriesFromResults(self, name, channel, selections, fill):
        source = channel.data()
        values = np.full(self.n, fill)
        for s in selections:
            values[s.first:s.last + 1] = np.nanmean(source[s.first:s.last + 1])
        self.add(name, values, 2)
        return Channel(self.store, name)


class Widget:
    def __init__(self, *args):
        self._text = args[0] if args and isinstance(args[0], str) else ""
        self._checked = False

    def text(self):
        return self._text

    def setText(self, t):
        self._text = t

    def setChecked(self, c):
        self._checked = bool(c)

    def isChecked(self):
        return self._checked

    def setWindowTitle(self, t):
        self.title = t


class Signal:
    def connect(self, f):
        pass


class Dialog(Widget):
    answer = 0
    fill = None
    shown = []

    def accept(self):
        pass

    def reject(self):
        pass

    def exec_(self):
        Dialog.shown.append(self)
        if Dialog.fill:
            Dialog.fill(self)
        return Dialog.answer


class Form:
    def __init__(self, dialog):
        dialog.rows = []
        self._dialog = dialog

    def addRow(self, label, widget):
        self._dialog.rows.append((label, widget))


class Buttons(Widget):
    Ok, Cancel = 1, 2

    def __init__(self, which):
        super().__init__()
        self.accepted, self.rejected = Signal(), Signal()


qtgui = types.ModuleType("ostrel.QtGui")
qtgui.QDialog, qtgui.QFormLayout, qtgui.QLineEdit = Dialog, Form, Widget
qtgui.QCheckBox, qtgui.QWidget, qtgui.QDialogButtonBox = Widget, Widget, Buttons
ui = types.ModuleType("ostrel.ui")


class Progress:
    def __init__(self, title):
        self.progress, self.message = 0, ""
        self.finished = types.SimpleNamespace(emit=lambda: None)


ui.ProgressIndicator = Progress


# The program's common-lead model, written out here: the two-stage model of Stacey & Kramers (1975) as
# published, each stage from its own lead at its start, ratio(t) = initial + mu (e^(lambda T) -
# e^(lambda t)): the first from 4570 Ma (9.307, 10.294, 29.487; mu 7.19, W 33.21), the second from
# 3700 Ma (11.152, 12.998, 31.23; mu 9.74, W 36.84); 235U/204Pb is mu / 238U/235U. Every call is
# recorded, so a case can check which constants the script hands over.
model_calls = []


def stacey_kramers(age, l238=L238, l235=L235, l232=L232, u238u235=K):
    model_calls.append((l238, l235, l232, u238u235))
    t = np.asarray(age, dtype=float) * 1e6

    def ratio(lam, first, second, mu1, mu2):
        one = first + mu1 * (np.exp(lam * 4.57e9) - np.exp(lam * t))
        two = second + mu2 * (np.exp(lam * 3.7e9) - np.exp(lam * t))
        with np.errstate(invalid="ignore"):
            out = np.where(t <= 3.7e9, two, one)
            return np.where(np.abs(t) <= 5e9, out, np.nan)

    return (ratio(l238, 9.307, 11.152, 7.19, 9.74),
            ratio(l235, 10.294, 12.998, 7.19 / u238u235, 9.74 / u238u235),
            ratio(l232, 29.487, 31.23, 33.21, 36.84))


ostrel = types.ModuleType("ostrel")
ostrel.QtGui, ostrel.ui = qtgui, ui
ostrel.staceyKramers = stacey_kramers
ostrel.staceyKramersStages = lambda: ((4570.0, 3700.0), (3700.0, 0.0))
sys.modules.update({"ostrel": ostrel, "ostrel.QtGui": qtgui, "ostrel.ui": ui})


def defaults():
    nan = float("nan")
    commons = {"Common 206/204": nan, "Common 207/204": nan, "Common 208/204": nan, "Use Stacey-Kramers": True,
               "Age": "Final Pb206/U238 age"}
    return {
        "204Pb": dict(commons),
        "207Pb": dict(commons, UseAverage=True),
        "208Pb": dict(commons, NoTh=False),
        "Andersen": {"Channels for guess": "Final Pb206/U238 age", "Maximum number of iterations": 1e6,
                     "Newton's method epsilon": 1e-8, "Age of lead loss (t2) [Ma]": 0,
                     "Only correct discordance > %": 5,
                     "Maximum number of recalculations using new Pb composition": 3,
                     "Use Stacey-Kramers": True, "Common 206/204": nan, "Common 207/204": nan,
                     "Common 208/204": nan},
        "Dose": {"Channels for age": "Final Pb206/U238 age"},
        "Global": {"l238": L238, "l235": L235, "l232": L232, "k": K},
    }


class FakeLog:
    def __init__(self):
        self.warnings = []

    def warning(self, text):
        self.warnings.append(text)


def load(data, opts=None, log=None, values=None):
    """The script evaluated as the tool evaluates it: `opts` the stored tree, `values` that tree as the
    tool read it through the options' declarations (the program's tests try that reader; these trees
    hold values of the declared kinds, so they are their own reading)."""
    opts = opts if opts is not None else defaults()
    if values is None:
        # An option a section leaves out reads as its default, as the tool's reader gives it.
        values = {name: dict(section, **(opts.get(name) if isinstance(opts.get(name), dict) else {}))
                  for name, section in defaults().items()}
    module = {"data": data, "log": log, "options": opts, "option_values": values, "__name__": "kronvia"}
    exec(compile(SCRIPT, "kronvia.py", "exec"), module)
    return module


failures = 0


def check(name, ok, detail=""):
    global failures
    if ok:
        print("PASS " + name)
    else:
        failures += 1
        print("FAIL %s: %s" % (name, detail))


def close(a, b, tol):
    return abs(a - b) <= tol


# ---------------------------------------------------------------------------------------------------
# Stacey-Kramers: the script asks the program's model, with the decay constants and 238U/235U of the
# options (the model itself is tested against the published values with the program).

own = defaults()
own["Global"].update({"l238": 1.5e-10, "k": 137.88})
m = load(FakeData(1), own)
del model_calls[:]
got = (float(m["SK64"](1000.0)), float(m["SK74"](1000.0)), float(m["SK84"](1000.0)))
check("stacey-kramers comes from the program's model", np.allclose(got, [float(v) for v in stacey_kramers(
    1000.0, 1.5e-10, L235, L232, 137.88)]), got)
check("stacey-kramers gets the options' constants", model_calls[0] == (1.5e-10, L235, L232, 137.88), model_calls[:1])
m = load(FakeData(1))

# 207Pb/206Pb ages: the decay equation's ratio of an age gives that age back from 0 to 5000 Ma, the oldest
# the U-Pb schemes reach (no longer held at 4500 Ma); a ratio below the present-day one (l235/l238/k), or
# above that of 5000 Ma, and NaN give NaN. (Below 1 Ma the ratio moves by less than a double resolves
# in a year.)
def r76_of(t_ma):
    return math.expm1(L235 * t_ma * 1e6) / math.expm1(L238 * t_ma * 1e6) / K


known = [1.0, 10.0, 1000.0, 4480.0, 4500.0, 4550.0, 4700.0, 4999.0, 5000.0]
ages = m["A76"](np.array([r76_of(t) for t in known]))
check("207/206 ages from 0 to 5000 Ma come back", np.allclose(ages / 1e6, known, rtol=0, atol=1e-6), ages / 1e6)
check("207/206 age of the present-day ratio is 0", close(m["A76"](L235 / L238 / K), 0.0, 1e-3))
outside = m["A76"](np.array([0.0, 0.0460, r76_of(5000.0) * 1.0001, 10.0, np.nan]))
check("207/206 ages outside 0 to 5000 Ma and of NaN are NaN", np.all(np.isnan(outside)), outside)


# ---------------------------------------------------------------------------------------------------
# 204Pb correction with no common lead (model off, commons 0): the corrected ratios are the final ones.

RATIO = "Age of ratio channel"


def upb_session(n, y, x, z=None):
    d = FakeData(n)
    d.add("Final Pb206/U238", y)
    d.add("Final Pb207/U235", x)
    d.add("Final U238/Pb206", 1.0 / np.asarray(y))
    d.add("Final Pb207/Pb206", np.asarray(x) / np.asarray(y) / K)
    # Each age channel names its ratio channel, as the U-Pb schemes mark them.
    d.add("Final Pb206/U238 age", np.log(np.asarray(y) + 1) / L238 / 1e6, props={RATIO: "Final Pb206/U238"})
    d.add("Final Pb207/U235 age", np.log(np.asarray(x) + 1) / L235 / 1e6, props={RATIO: "Final Pb207/U235"})
    d.add("Final Pb207/Pb206 age", 1000.0, props={RATIO: "Final Pb207/Pb206"})
    if z is not None:
        d.add("Final Pb208/Th232", z)
        d.add("Final Pb208/Th232 age", np.log(np.asarray(z) + 1) / L232 / 1e6)
    return d


n = 20
d = upb_session(n, 0.1675, 1.6743, 0.05)
for mass, level in ((204, 50.0), (206, 1e6), (207, 1e5), (208, 3e5)):
    d.add("Pb%d_CPS" % mass, level, 2, {"Mass": float(mass)})
opts = defaults()
opts["204Pb"].update({"Use Stacey-Kramers": False, "Common 206/204": 0.0, "Common 207/204": 0.0,
                      "Common 208/204": 0.0})
load(d, opts)["calculate_204Pb"]()
same = all(np.allclose(d.store[name + " (204Pb-corr)"]["values"], d.store[name]["values"])
           for name in ("Final Pb206/U238", "Final Pb207/U235", "Final Pb208/Th232"))
check("204Pb correction without common lead changes nothing, first and last points included", same)
check("204Pb correction makes nine channels with thorium",
      len([c for c in d.store if "(204Pb-corr)" in c]) == 9, sorted(d.store))

d2 = upb_session(n, 0.1675, 1.6743)
for mass, level in ((204, 10.0), (206, 1e5), (207, 1e4)):
    d2.add("Pb%d_CPS" % mass, level, 2, {"Mass": float(mass)})
load(d2)["calculate_204Pb"]()
check("204Pb correction without thorium makes seven channels",
      len([c for c in d2.store if "(204Pb-corr)" in c]) == 7, sorted(d2.store))

# Point by point, at the ends as in the middle, with 204Pb counts of 0 at some points: 206Pb/238U
# 0.2 with 1 % of its 206Pb common (entered 206/204 18) has 1e6 counts of 206Pb and 555.56 of 204Pb;
# the corrected 0.2 (1 - 18 * 204/206) is 0.198 where the 204Pb was counted, 0.2 where none was
# (by hand). The neighbours of a point never change it.
d3 = upb_session(7, 0.2, 2.0)
d3.add("Pb204_CPS", [555.5555555555556, 0.0, 555.5555555555556, 0.0, 0.0, 555.5555555555556, 555.5555555555556],
       2, {"Mass": 204.0})
d3.add("Pb206_CPS", 1e6, 2, {"Mass": 206.0})
d3.add("Pb207_CPS", 1e5, 2, {"Mass": 207.0})
opts = defaults()
opts["204Pb"].update({"Use Stacey-Kramers": False, "Common 206/204": 18.0, "Common 207/204": 15.6,
                      "Common 208/204": 38.0})
load(d3, opts)["calculate_204Pb"]()
got = d3.store["Final Pb206/U238 (204Pb-corr)"]["values"]
check("204Pb correction point by point, zero counts included",
      np.allclose(got, [0.198, 0.2, 0.198, 0.2, 0.2, 0.198, 0.198], rtol=1e-12), got)
# A selection's corrected age is the age of its mean corrected ratio, not of the uncorrected one.
check("204Pb-corrected age channels name the corrected ratios",
      [d3.store["Final Pb20%s age (204Pb-corr)" % r]["props"].get(RATIO) for r in ("6/U238", "7/U235", "7/Pb206")]
      == ["Final Pb206/U238 (204Pb-corr)", "Final Pb207/U235 (204Pb-corr)", "Final Pb207/Pb206 (204Pb-corr)"])


# With the model the corrected age is the age whose model lead gives that age back. Points without one
# are named by their selections, apart those whose every point has none (their results are NaN): here
# the 204Pb/206Pb of the points of Zircon A and of one point of Zircon B is 1, more 204Pb than any model
# lead leaves room for (the corrected 206Pb/238U is below -1 at every age); the others, 5e-4, have one.
d4 = upb_session(8, 0.2, 2.0)
d4.add("Pb204_CPS", [1e6, 1e6, 1e6, 500.0, 500.0, 1e6, 500.0, 500.0], 2, {"Mass": 204.0})
d4.add("Pb206_CPS", 1e6, 2, {"Mass": 206.0})
d4.add("Pb207_CPS", 1e5, 2, {"Mass": 207.0})
d4.groups = [FakeGroup([FakeSelection(0, 2, name="Zircon A"), FakeSelection(5, 6, name="Zircon B"),
                        FakeSelection(7, 7, name="Zircon C")])]
fake_log = FakeLog()
load(d4, log=fake_log)["calculate_204Pb"]()
got = d4.store["Final Pb206/U238 age (204Pb-corr)"]["values"]
span = "between -1000 and 4570 Ma (an age whose Stacey-Kramers common lead gives that age back)"
check("points without a self-consistent age are named by their selections", fake_log.warnings == [
    "204Pb correction: 1 selection of Zircons has no self-consistent age %s, so its corrected results are NaN: "
    "Zircon A" % span,
    "204Pb correction: 1 selection of Zircons has points without a self-consistent age %s, whose corrected "
    "values are NaN: Zircon B (1 of 2 points)" % span], fake_log.warnings)
check("points without a self-consistent age have NaN corrected values, the others an age",
      np.all(np.isnan(got[[0, 1, 2, 5]])) and np.all(np.isfinite(got[[3, 4, 6, 7]])), got)
d4.store["Pb204_CPS"]["values"][:] = 500.0
fake_log = FakeLog()
load(d4, log=fake_log)["calculate_204Pb"]()
check("a correction with one self-consistent age at every point reports nothing", fake_log.warnings == [],
      fake_log.warnings)


# The search for every root of an age equation, on equations whose roots are known: each row a residual
# h(t) of ages t (Ma) and its roots. Over the model's two stages (-1000 to 3700 Ma, just past 3700 to
# 4570 Ma), with a scan every 50 Ma: two roots 4 Ma apart between two scan points, a root on a scan
# point, three roots, a step at the stages' boundary that is no root while a root on each side of it is
# one, a pole that is no root, a valley that stays above zero, and nothing at all.
m = load(FakeData(1))
solver_cases = [
    ("two roots between two scan points", lambda t: (t - 1001.0) * (t - 1005.0), [1001.0, 1005.0]),
    ("a root on a scan point", lambda t: t - 1000.0, [1000.0]),
    ("three roots", lambda t: (t + 500.0) * (t - 2000.0) * (t - 4000.0) * 1e-6, [-500.0, 2000.0, 4000.0]),
    ("a root on each side of the stages' step", lambda t: np.where(t <= 3700.0, t - 3650.0, t - 3750.0),
     [3650.0, 3750.0]),
    ("the stages' step alone", lambda t: np.where(t <= 3700.0, 1.0, -1.0) + 0.0 * t, []),
    ("a pole", lambda t: 1.0 / (t - 2000.3), []),
    ("a valley above zero", lambda t: (t - 1003.0) ** 2 + 0.01, []),
    ("no root", lambda t: 1.0 + 0.0 * t, []),
]
equations = [case[1] for case in solver_cases]


def solver_residual(t, points):
    # Each point its own equation; t is a row of ages for all points or a column of one age each.
    t = np.broadcast_to(t, (len(points), np.shape(t)[1]))
    return np.stack([equations[p](t[i]) for i, p in enumerate(points)])


roots = m["selfConsistentAges"](solver_residual, len(solver_cases), m["_spans"]())
for (name, _, expected), row in zip(solver_cases, roots):
    found = row[np.isfinite(row)]
    check("every root: %s" % name, len(found) == len(expected)
          and np.allclose(found, expected, rtol=0, atol=1e-6), (found, expected))

# Corrected 207Pb/206Pb ratios above that of 5000 Ma have no age and are named; with no common lead and
# a 207Pb/206Pb of 0.9 in Zircon B the 204Pb correction leaves them so.
d5 = upb_session(4, 0.2, 2.0)
d5.store["Final Pb207/Pb206"]["values"][:] = [0.1, 0.1, 0.9, 0.9]
for mass in (204, 206, 207):
    d5.add("Pb%d_CPS" % mass, 1e5 if mass != 204 else 0.0, 2, {"Mass": float(mass)})
d5.groups = [FakeGroup([FakeSelection(0, 1, name="Zircon A"), FakeSelection(2, 3, name="Zircon B")])]
fake_log = FakeLog()
load(d5, log=fake_log)["calculate_204Pb"]()
a76 = d5.store["Final Pb207/Pb206 age (204Pb-corr)"]["values"]
check("corrected 207Pb/206Pb ratios beyond 5000 Ma have no age",
      np.all(np.isfinite(a76[:2])) and np.all(np.isnan(a76[2:])), a76)
check("corrected 207Pb/206Pb ratios beyond 5000 Ma are named", fake_log.warnings == [
    "204Pb correction: 1 selection of Zircons has corrected 207Pb/206Pb ratios above 0.8457, that of 5000 Ma, the "
    "oldest age solved for: those points have no 207Pb/206Pb age: Zircon B (2 of 2 points)"], fake_log.warnings)


# ---------------------------------------------------------------------------------------------------
# 207Pb correction: a radiogenic point of age t mixed with common lead of fraction f of the 206Pb.
# Tera-Wasserburg: 238U/206Pb falls to (1 - f) of the radiogenic value, 207Pb/206Pb is the mix
# (1 - f)·R76 + f·c with c the model's 207Pb/206Pb at t.

def common76_at(t_ma):
    """The model's common 207Pb/206Pb at an age (the stand-in above)."""
    c64, c74, c84 = stacey_kramers(t_ma)
    return float(c74 / c64)


# At 3.0 and 3.5 Ga the line also crosses the concordia again near 4.45 Ga on the far side of the
# radiogenic point (a negative fraction): the crossing must be the one that mixes to the measurement.
# At 3.0 Ga with 30 % of modern common lead (207/206 0.847) both crossings are mixtures, the other
# one near 3.94 Ga with 0.6 %: the younger is the true one.
cases = [(400.0, 0.05), (1000.0, 0.1), (2000.0, 0.2), (3000.0, 0.3), (3500.0, 0.1), (3000.0, 0.3)]
n = len(cases)
common76 = [common76_at(t) for t, f in cases[:-1]] + [15.63 / 18.45]
y68, y76 = np.zeros(n), np.zeros(n)
for i, (t, f) in enumerate(cases):
    r68 = math.exp(L238 * t * 1e6) - 1
    r76 = (math.exp(L235 * t * 1e6) - 1) / r68 / K
    y68[i] = r68 / (1 - f)
    y76[i] = (1 - f) * r76 + f * common76[i]
d = FakeData(n)
d.add("Final Pb206/U238", y68)
d.add("Final Pb207/Pb206", y76)
d.add("Final Pb207/U235", y76 * y68 * K)
d.add("Final U238/Pb206", 1 / y68)
for name in ("Final Pb206/U238 age", "Final Pb207/U235 age", "Final Pb207/Pb206 age"):
    d.add(name, 0.0)
opts = defaults()
opts["207Pb"].update({"Age": 0.0, "UseAverage": False})
m = load(d, opts)
# The model's commons at the true age: each point's own selection carries its common 207/206.
d.groups = [FakeGroup([FakeSelection(i, i, {"C207Pb/206Pb": common76[i]}) for i in range(n)])]
m["calculate_207Pb"]()
got = d.store["f206 (207Pb-corr)"]["values"]
for i, (t, f) in enumerate(cases):
    check("207Pb correction recovers f206 %.2f at %g Ma" % (f, t), close(got[i], f, 1e-9), got[i])
for name in ("Final Pb206/U238 age (207Pb-corr)", "Final Pb207/U235 age (207Pb-corr)",
             "Final Pb207/Pb206 age (207Pb-corr)"):
    ages = d.store[name]["values"]
    for i, (t, f) in enumerate(cases):
        check("%s at %g Ma" % (name, t), close(ages[i], t, 1e-4), ages[i])

# The bisection over the table against the rule applied by brute force to every table pair: all sign
# changes of line - concordia, those whose fraction is in [0, 1], the youngest; without any, the one
# whose negative fraction is nearest zero.
# Ages across the whole table (to 5000 Ma, as far as the 207Pb/206Pb ages reach), fractions up to
# 0.95, common 207/206 from 0.3 to 1.2, 3 % scatter.
tt = np.linspace(1e5, 5000e6, 50000)
TX = 1.0 / (np.exp(L238 * tt) - 1)
TY = (np.exp(L235 * tt) - 1) / (np.exp(L238 * tt) - 1) / K


def brute(p76, p68, c):
    xm = 1.0 / p68
    d = (p76 - c) / xm * TX + c - TY
    j = np.nonzero(np.sign(d[:-1]) != np.sign(d[1:]))[0]
    f = (p76 - TY[j]) / (c - TY[j])
    ok = (f >= 0) & (f <= 1)
    if ok.any():
        jj = j[ok].min()  # the youngest crossing that is a mixture
    elif (f < 0).any():
        jj = j[f < 0][np.argmax(f[f < 0])]  # a measurement a little below the concordia
    else:
        return np.nan
    # The crossing itself, by scipy's Brent method on the continuous concordia between the two ages.
    slope = (p76 - c) / xm

    def line_minus_concordia(t):
        return slope / math.expm1(L238 * t) + c - math.expm1(L235 * t) / math.expm1(L238 * t) / K

    t = brentq(line_minus_concordia, tt[jj], tt[jj + 1], xtol=1e-6)
    y = math.expm1(L235 * t) / math.expm1(L238 * t) / K
    return (p76 - y) / (c - y)


rng = np.random.default_rng(7)
R = 1500
ages = rng.uniform(1, 4499, R) * 1e6
fr = rng.uniform(0, 0.95, R)
cs = rng.uniform(0.3, 1.2, R)
r68 = np.exp(L238 * ages) - 1
r76 = (np.exp(L235 * ages) - 1) / r68 / K
q68 = r68 / (1 - fr) * rng.uniform(0.97, 1.03, R)
q76 = ((1 - fr) * r76 + fr * cs) * rng.uniform(0.97, 1.03, R)
fast = m["f206_207_many"](q76, q68, cs, chunk=400)
slow = np.array([brute(a, b, c) for a, b, c in zip(q76, q68, cs)])
same = np.all((np.isnan(fast) & np.isnan(slow)) | (np.abs(fast - slow) < 1e-9))
check("207Pb bisection equals the brute-force rule on %d random measurements" % R, same,
      [(i, fast[i], slow[i]) for i in range(R) if not (np.isnan(fast[i]) and np.isnan(slow[i]))
       and not abs(fast[i] - slow[i]) < 1e-9][:5])

# Grains without common lead, scattered by counting a little below the concordia as often as above:
# the mixing equation's small negative fraction and the grain's age, not NaN. Forward as above with
# f = -1 % and -0.1 %, entered common 207/206 0.847; the crossing at the true age and its fraction f
# also found by a separate grid-and-Brent search of the line's crossings with the concordia (at 2 and
# 3 Ga the line's other crossing, at 4467 and 3936 Ma, has a fraction of -1.8 and -0.4).
below = [(t, f) for t in (10.0, 100.0, 1000.0, 2000.0, 3000.0) for f in (-0.01, -0.001)]
b68, b76 = np.zeros(len(below)), np.zeros(len(below))
for i, (t, f) in enumerate(below):
    r68 = math.expm1(L238 * t * 1e6)
    b68[i] = r68 / (1 - f)
    b76[i] = (1 - f) * math.expm1(L235 * t * 1e6) / r68 / K + f * 0.847
fb, tb = m["crossings207"](b76, b68, np.full(len(below), 0.847))
for i, (t, f) in enumerate(below):
    check("207Pb of a point %g %% below the concordia at %g Ma" % (-100 * f, t),
          close(fb[i], f, 1e-9) and close(tb[i] / 1e6, t, 1e-4), (fb[i], tb[i] / 1e6))

# A point below the concordia's 207/206 range towards the common lead: no crossing, NaN.
check("207Pb mixing line without crossing gives NaN", np.isnan(m["f206_207"](0.01, 0.1, 0.02)))
check("207Pb of a NaN ratio gives NaN", np.isnan(m["f206_207"](np.nan, 0.1, 0.85)))
check("207Pb of a negative ratio gives NaN", np.isnan(m["f206_207"](0.1, -0.1, 0.85)))

# Selection average: every point of a selection shares one fraction; outside selections NaN.
d = FakeData(6)
d.add("Final Pb206/U238", [y68[1]] * 5 + [0.2])
d.add("Final Pb207/Pb206", [y76[1] * 0.99, y76[1] * 1.01, y76[1], y76[1], y76[1], 0.1])
d.add("Final Pb207/U235", 1.0)
d.add("Final U238/Pb206", 1.0)
for name in ("Final Pb206/U238 age", "Final Pb207/U235 age", "Final Pb207/Pb206 age"):
    d.add(name, 1000.0)
d.groups = [FakeGroup([FakeSelection(0, 4)])]
load(d)["calculate_207Pb"]()
f = d.store["f206 (207Pb-corr)"]["values"]
check("207Pb with the selection average shares one fraction", np.all(f[:5] == f[0]) and np.isfinite(f[0]), f)
check("207Pb outside every selection gives NaN", np.isnan(f[5]), f)
load(d)["clear_207Pb"]()
check("clear_207Pb removes the fraction", not any("(207Pb-corr)" in c for c in d.store), sorted(d.store))

# A selection whose mean has no self-consistent age (with the model): its mean 207Pb/206Pb of 1.25 lies
# above both the model's common 207Pb/206Pb (at most 1.17, at 3.7 Ga) and the concordia's (0.63 at
# 4570 Ma), so no line from the lead of an age through it meets the concordia at that age (the equation
# stays below -0.41 from 0 to 4570 Ma, checked with numpy on a 1-Ma grid). Its results are NaN and it is
# named, as are selections without an internal standard; the other selection has its age.
d = upb_session(4, [y68[1]] * 2 + [0.5] * 2, 1.0)
d.store["Final Pb207/Pb206"]["values"][:] = [y76[1], y76[1], 1.25, 1.25]
d.groups = [FakeGroup([FakeSelection(0, 1, name="Grain 1"), FakeSelection(2, 3, name="Grain 2")])]
fake_log = FakeLog()
load(d, log=fake_log)["calculate_207Pb"]()
f = d.store["f206 (207Pb-corr)"]["values"]
check("207Pb of a selection mean without a self-consistent age is NaN",
      np.all(np.isnan(f[2:])) and np.all(np.isfinite(f[:2]))
      and np.all(np.isnan(d.store["Final Pb206/U238 age (207Pb-corr)"]["values"][2:])), f)
check("207Pb names the selection whose mean has no self-consistent age", fake_log.warnings == [
    "207Pb correction: 1 selection of Zircons has no self-consistent age between 0 and 4570 Ma (an age whose "
    "Stacey-Kramers common lead gives that age back), so its corrected results are NaN: Grain 2"], fake_log.warnings)


# Two crossings that are both mixtures (an Archean grain with much common lead): the younger is taken,
# and the log names the selection with both ages. The grain is the 3000 Ma one above with 30 % of
# 207/206 0.847 common lead; its line's second crossing is found here by scipy's Brent method between
# 3500 and 4500 Ma (3936 Ma). A 1000 Ma grain with 10 % common lead has one mixture crossing and is not
# named.
def older_crossing(p76, p68, c):
    slope = (p76 - c) * p68

    def line_minus_concordia(t):
        return slope / math.expm1(L238 * t) + c - math.expm1(L235 * t) / math.expm1(L238 * t) / K

    return brentq(line_minus_concordia, 3500e6, 4500e6, xtol=1e-3) / 1e6


def entered_grains(grains, common=0.847):
    """The measured 206Pb/238U and 207Pb/206Pb of grains (age Ma, common share of 206Pb, name) whose
    common lead has the 207Pb/206Pb `common`."""
    g68, g76 = np.zeros(len(grains)), np.zeros(len(grains))
    for i, (t, f, _) in enumerate(grains):
        r68 = math.expm1(L238 * t * 1e6)
        g68[i] = r68 / (1 - f)
        g76[i] = (1 - f) * math.expm1(L235 * t * 1e6) / r68 / K + f * common
    return g68, g76


def entered_207(grains, use_average, common=0.847):
    """The grains, one selection each with the entered common 207Pb/206Pb, through the 207Pb correction
    with a fixed guess: their corrected 206Pb/238U ages and the warnings that name lines meeting the
    concordia twice."""
    g68, g76 = entered_grains(grains, common)
    d = FakeData(len(grains))
    d.add("Final Pb206/U238", g68)
    d.add("Final Pb207/Pb206", g76)
    d.add("Final Pb207/U235", g76 * g68 * K)
    d.add("Final U238/Pb206", 1 / g68)
    for name in ("Final Pb206/U238 age", "Final Pb207/U235 age", "Final Pb207/Pb206 age"):
        d.add(name, 0.0)
    d.groups = [FakeGroup([FakeSelection(i, i, {"C207Pb/206Pb": common}, name) for i, (_, _, name) in enumerate(grains)])]
    opts = defaults()
    opts["207Pb"].update({"Age": 0.0, "UseAverage": use_average})
    log = FakeLog()
    load(d, opts, log)["calculate_207Pb"]()
    return d.store["Final Pb206/U238 age (207Pb-corr)"]["values"], [w for w in log.warnings if "twice" in w], log


grains = [(3000.0, 0.3, "Archean 1"), (1000.0, 0.1, "Young 2")]
g68, g76 = entered_grains(grains)
second = older_crossing(g76[0], g68[0], 0.847)
for useAverage in (False, True):
    ages, named, fake_log = entered_207(grains, useAverage)
    taken = ages[0]
    check("207Pb with two mixture crossings takes the younger (average %s)" % useAverage, close(taken, 3000.0, 1e-4),
          taken)
    check("207Pb with two crossings names the selection and both ages (average %s)" % useAverage,
          len(named) == 1 and "Archean 1 (at 3000.0 Ma (1 point) and %.1f Ma (1 point))" % second in named[0]
          and "Young 2" not in named[0],
          (second, fake_log.warnings))

# A grain older than 4500 Ma with entered lead: its line meets the concordia at its own age and at a
# younger one (found here by scipy's Brent method between 1000 and 4400 Ma); both are named and the
# younger is taken, as the 207Pb/206Pb ages reach 5000 Ma. (The crossings used to be sought only up to
# 4500 Ma: the older one was missed and the grain taken at the younger age without a word.)
def crossing_in(p76, p68, c, lo, hi):
    slope = (p76 - c) * p68
    return brentq(lambda t: slope / math.expm1(L238 * t) + c - math.expm1(L235 * t) / math.expm1(L238 * t) / K,
                  lo * 1e6, hi * 1e6, xtol=1e-3) / 1e6


hadean = [(4550.0, 0.3, "Hadean 1")]
h68, h76 = entered_grains(hadean)
younger = crossing_in(h76[0], h68[0], 0.847, 1000.0, 4400.0)
ages, named, fake_log = entered_207(hadean, False)
taken = ages[0]
check("207Pb of a 4550 Ma grain with entered lead takes the younger crossing", close(taken, younger, 1e-3),
      (taken, younger))
check("207Pb of a 4550 Ma grain with entered lead names both crossings",
      len(named) == 1 and "Hadean 1 (at %.1f Ma (1 point) and 4550.0 Ma (1 point))" % younger in named[0],
      (younger, fake_log.warnings))

# The same with the model's lead (Stacey & Kramers, two-stage): a 3500 Ma grain with half its 206Pb
# common, of the model's lead at 3500 Ma. Each crossing is an age whose own model lead draws the line
# through the measurement that meets the concordia at that age: 3500 Ma by construction, and the older
# one found here by iterating that condition with scipy's Brent method on the continuous concordia
# (4189.8 Ma). The line drawn with the 3500 Ma lead meets the concordia at 4216.0 Ma instead.
def crossing_between(p76, p68, c, lo, hi):
    slope = (p76 - c) * p68

    def line_minus_concordia(age):
        return slope / math.expm1(L238 * age) + c - math.expm1(L235 * age) / math.expm1(L238 * age) / K

    return brentq(line_minus_concordia, lo * 1e6, hi * 1e6, xtol=1e-3) / 1e6


def own_lead_crossing(p76, p68, start, lo, hi):
    t = start
    for _ in range(100):
        t, before = crossing_between(p76, p68, common76_at(t), lo, hi), t
        if abs(t - before) < 1e-6:
            break
    return t


t_true, f_true = 3500.0, 0.5
r68 = math.expm1(L238 * t_true * 1e6)
s68 = r68 / (1 - f_true)
s76 = (1 - f_true) * math.expm1(L235 * t_true * 1e6) / r68 / K + f_true * common76_at(t_true)
own_older = own_lead_crossing(s76, s68, 4000.0, 3800.0, 4500.0)
young_lead_older = crossing_between(s76, s68, common76_at(t_true), 3800.0, 4500.0)
check("the older crossing on its own lead differs from the young lead's (test data)",
      abs(own_older - young_lead_older) > 10.0, (own_older, young_lead_older))
for useAverage in (False, True):
    d = upb_session(1, s68, s76 * s68 * K)
    d.store["Final Pb207/Pb206"]["values"][:] = s76
    d.groups = [FakeGroup([FakeSelection(0, 0, {}, "Archean SK")])]
    opts = defaults()
    opts["207Pb"].update({"UseAverage": useAverage})
    fake_log = FakeLog()
    load(d, opts, fake_log)["calculate_207Pb"]()
    taken = d.store["Final Pb206/U238 age (207Pb-corr)"]["values"][0]
    named = [w for w in fake_log.warnings if "more than one self-consistent age" in w]
    check("207Pb on the model's lead with two mixture crossings takes the younger (average %s)" % useAverage,
          close(taken, t_true, 0.01), taken)
    check("207Pb on the model's lead names the older crossing on its own lead (average %s)" % useAverage,
          len(named) == 1 and "Archean SK (at %.1f Ma (1 point) and %.1f Ma (1 point))" % (t_true, own_older)
          in named[0],
          (own_older, fake_log.warnings))

# ---------------------------------------------------------------------------------------------------
# 208Pb correction at a fixed age of 1000 Ma ("1000"): 238U 1e6, 232Th/238U 0.5 (atoms), radiogenic lead
# of 1000 Ma and 10 % of the 206Pb common, of the entered composition. The radiogenic 208Pb/206Pb is
# 0.5 R82/R68, so the common share of 206Pb comes back as 0.1 and the corrected 206Pb/238U as R68. The
# 232Th/238U comes from "Final U/Th" (concentrations: atoms / 0.992742 · 238.02891 / 232.0377) where the
# session has it, else from the count rates of 232Th and 238U, which the log then says.

def session208(counts232, withUTh):
    t = 1000e6
    r68, r75, r82 = math.expm1(L238 * t), math.expm1(L235 * t), math.expm1(L232 * t)
    c64, c74, c84 = 18.0, 15.6, 38.0
    u238, th232 = 1e6, 0.5e6
    rad206 = u238 * r68
    common206 = 0.1 / 0.9 * rad206
    i206 = rad206 + common206
    i207 = u238 / K * r75 + common206 * c74 / c64
    i208 = th232 * r82 + common206 * c84 / c64
    d = upb_session(1, i206 / u238, i207 / u238 * K, i208 / th232)
    d.add("Final Pb207/Pb206", i207 / i206, props={RATIO: "Final Pb207/Pb206"})
    d.add("Final Pb208/Th232 age", 0.0)
    if withUTh:
        d.add("Final U/Th", 2.0 / 0.992742 * 238.02891 / 232.0377)
    for mass, value in ((206, i206), (208, i208), (232, counts232), (238, u238)):
        d.add("Pb%d_CPS" % mass, value, 2, {"Mass": float(mass)})
    d.groups = [FakeGroup([FakeSelection(0, 0)])]
    return d, r68


opts = defaults()
opts["208Pb"].update({"Use Stacey-Kramers": False, "Common 206/204": 18.0, "Common 207/204": 15.6,
                      "Common 208/204": 38.0, "Age": "1000"})
for counts232, withUTh, name in ((0.8e6, True, "from Final U/Th"), (0.5e6, False, "from the count rates")):
    d, r68 = session208(counts232, withUTh)
    fake_log = FakeLog()
    load(d, opts, fake_log)["calculate_208Pb"]()
    f6 = d.store["f206 (208Pb-corr)"]["values"][0]
    c68 = d.store["Final Pb206/U238 (208Pb-corr)"]["values"][0]
    check("208Pb correction with Th/U %s" % name, close(f6, 0.1, 1e-12) and close(c68 / r68, 1.0, 1e-12), (f6, c68))
    check("208Pb correction says when Th/U comes from count rates",
          (len(fake_log.warnings) == 1 and "count-rate" in fake_log.warnings[0]) != withUTh, fake_log.warnings)


# "No Th" on: all 208Pb is taken as common, and every run says so once in the log (an option tree kept
# from an older build may hold it on unseen); off, nothing is said of it.
for noTh in (True, False):
    d, r68 = session208(0.5e6, True)
    opts["208Pb"]["NoTh"] = noTh
    fake_log = FakeLog()
    load(d, opts, fake_log)["calculate_208Pb"]()
    said = [w for w in fake_log.warnings if '"No Th"' in w]
    check("208Pb correction logs the No Th assumption once when it is on (%s)" % noTh,
          len(said) == (1 if noTh else 0) and (not said or "all 208Pb is taken as common" in said[0]),
          fake_log.warnings)
opts["208Pb"]["NoTh"] = False

# With the model the 208Pb correction's radiogenic 208Pb/206Pb of an age, 232Th/238U (e^(l232 t) - 1) /
# (e^(l238 t) - 1), is searched across today too, where it is 232Th/238U l232/l238: grains of 5 to 40 Ma
# (232Th/238U 0.5, 30 % of their 206Pb common, of the model's lead at their age) come back at their age.
young = [5.0, 20.0, 40.0]
d = FakeData(len(young))
rows = []
for t in young:
    r68, r75, r82 = (math.expm1(lam * t * 1e6) for lam in (L238, L235, L232))
    c64, c74, c84 = (float(v) for v in stacey_kramers(t))
    common206 = 0.3 / 0.7 * r68
    rows.append((r68 + common206, r75 / K + common206 * c74 / c64, 0.5 * r82 + common206 * c84 / c64))
i206, i207, i208 = (np.array(v) for v in zip(*rows))
for name, values in (("Final Pb206/U238", i206), ("Final Pb207/U235", i207 * K), ("Final Pb208/Th232", i208 / 0.5),
                     ("Final Pb207/Pb206", i207 / i206), ("Final U238/Pb206", 1 / i206)):
    d.add(name, values)
for name in ("Final Pb207/U235 age", "Final Pb207/Pb206 age", "Final Pb208/Th232 age"):
    d.add(name, 0.0)
d.add("Final Pb206/U238 age", np.log1p(i206) / L238 / 1e6)
d.add("Final U/Th", 2.0 / 0.992742 * 238.02891 / 232.0377)
for mass, values in ((206, i206), (208, i208)):
    d.add("Pb%d_CPS" % mass, values, 2, {"Mass": float(mass)})
d.groups = [FakeGroup([FakeSelection(i, i, name="Young %d" % i) for i in range(len(young))])]
opts = defaults()
load(d, opts)["calculate_208Pb"]()
got = d.store["Final Pb206/U238 age (208Pb-corr)"]["values"]
check("208Pb correction with the model dates grains of a few Ma", np.allclose(got, young, rtol=0, atol=1e-4), got)


# ---------------------------------------------------------------------------------------------------
# Andersen: radiogenic ratios at t1 plus common lead of fraction fc of the 206Pb (no lead loss):
# 206/238 = R68/(1 - fc), 207/235 = R75 + y·c7·k·fc, 208/232 = R82 + y·c8·(238U/232Th)·fc. The session's
# "Final U/Th" is the ratio of the concentrations: 238U/232Th atoms / 0.992742 · 238.02891 / 232.0377.

cases = [(500.0, 0.02), (1200.0, 0.05), (2500.0, 0.1)]
n = len(cases)
c64, c74, c84 = 18.7, 15.628, 38.63
c7, c8, uth = c74 / c64, c84 / c64, 3.0
x, y, z = np.zeros(n), np.zeros(n), np.zeros(n)
for i, (t, fc) in enumerate(cases):
    T = t * 1e6
    y[i] = (math.exp(L238 * T) - 1) / (1 - fc)
    x[i] = (math.exp(L235 * T) - 1) + y[i] * c7 * K * fc
    z[i] = (math.exp(L232 * T) - 1) + y[i] * c8 * uth * fc
d = upb_session(n, y, x, z)
d.add("Final U/Th", uth / 0.992742 * 238.02891 / 232.0377)
opts = defaults()
opts["Andersen"].update({"Use Stacey-Kramers": False, "Common 206/204": c64, "Common 207/204": c74,
                         "Common 208/204": c84})
load(d, opts)["calculate_andersen"]()
ages = d.store["Final Pb207/Pb206 age (Andersen)"]["values"]
fcs = d.store["FinalFracCommonPb (Andersen)"]["values"]
a68 = d.store["Final Pb206/U238 age (Andersen)"]["values"]
for i, (t, fc) in enumerate(cases):
    check("Andersen recovers t1 %g Ma" % t, close(ages[i], t, 1e-3), ages[i])
    check("Andersen recovers fc %.2f at %g Ma" % (fc, t), close(fcs[i], fc, 1e-6), fcs[i])
    check("Andersen corrected 206/238 age at %g Ma" % t, close(a68[i], t, 1e-3), a68[i])
lost = d.store["FinalFracPbLost (Andersen)"]["values"]
check("Andersen lead lost is 0 without lead loss", np.allclose(lost, 0, atol=1e-6), lost)

# Young grains whose 207Pb/235U is off by a few per cent, as single points of a noisy selection are: the
# Andersen function vanishes at t2 (here 0) twice whatever the data, and the solution is the other root,
# however far from the start. Expected t1 and fc from a separate solver written for this check: for
# each trial t1 the 206 and 207 equations, linear in fc and the remaining radiogenic share, solved
# exactly, and the 208 equation's residual bracketed on a grid away from t2 and refined by Brent's
# method. Rows: true age (Ma), common share, 232Th/238U, relative error of 207Pb/235U; t1, fc.
noisy = [(10.0, 0.02, 0.2, -0.03, -84.8777, 0.019843), (10.0, 0.3, 0.2, 0.01, 196.5497, 0.300219),
         (20.0, 0.02, 1.0, -0.03, -51.7264, 0.019322), (20.0, 0.3, 1.0, 0.01, 165.6277, 0.300980),
         (50.0, 0.02, 0.2, 0.03, 139.1623, 0.020147), (50.0, 0.3, 1.0, -0.01, -103.1374, 0.298965)]
xn, yn, zn, uthn = (np.zeros(len(noisy)) for _ in range(4))
for i, (t, fc, thu, eps, _, _) in enumerate(noisy):
    T = t * 1e6
    yn[i] = (math.exp(L238 * T) - 1) / (1 - fc)
    xn[i] = ((math.exp(L235 * T) - 1) + yn[i] * c7 * K * fc) * (1 + eps)
    zn[i] = (math.exp(L232 * T) - 1) + yn[i] * c8 / thu * fc
    uthn[i] = 1.0 / thu / 0.992742 * 238.02891 / 232.0377
dn = upb_session(len(noisy), yn, xn, zn)
dn.add("Final U/Th", uthn)
load(dn, opts)["calculate_andersen"]()
got_t1 = dn.store["Final Pb207/Pb206 age (Andersen)"]["values"]
got_fc = dn.store["FinalFracCommonPb (Andersen)"]["values"]
for i, (t, fc, thu, eps, t1, fc1) in enumerate(noisy):
    check("Andersen on a young point (%g Ma, fc %g, Th/U %g, 207/235 %+g %%) finds t1 %g Ma, not t2"
          % (t, fc, thu, 100 * eps, t1), close(got_t1[i], t1, 1e-3) and close(got_fc[i], fc1, 2e-6),
          (got_t1[i], got_fc[i]))

# A point without one of the inputs is not corrected: NaN in every Andersen channel (never its
# uncorrected ratios and ages with fractions of 0), and its selection is named with why; the other
# points keep their corrected values. An infinite ratio (over no counts) is no input either.
ANDERSEN_CHANNELS = ("Final Pb207/Pb206 age (Andersen)", "Final Pb207/U235 (Andersen)", "Final Pb206/U238 (Andersen)",
                     "Final Pb208/Th232 (Andersen)", "FinalFracCommonPb (Andersen)", "FinalFracPbLost (Andersen)",
                     "Final Pb207/U235 age (Andersen)", "Final Pb206/U238 age (Andersen)",
                     "Final Pb208/Th232 age (Andersen)")
missing_inputs = [("Final Pb206/U238", np.nan, "no 206Pb/238U"), ("Final Pb207/U235", np.nan, "no 207Pb/235U"),
                  ("Final Pb208/Th232", np.nan, "no 208Pb/232Th"), ("Final Pb208/Th232", np.inf, "no 208Pb/232Th"),
                  ("Final U/Th", np.nan, "no U/Th"), ("Final Pb206/U238 age", np.nan, "no guess age")]
for channel, value, reason in missing_inputs:
    dm = upb_session(n, y, x, z)
    dm.add("Final U/Th", uth / 0.992742 * 238.02891 / 232.0377)
    dm.store[channel]["values"][1] = value
    dm.groups = [FakeGroup([FakeSelection(0, 0, name="G1"), FakeSelection(1, 2, name="G2")])]
    log = FakeLog()
    load(dm, opts, log)["calculate_andersen"]()
    left = [dm.store[c]["values"][1] for c in ANDERSEN_CHANNELS]
    check("Andersen leaves a point without %s (%s) NaN in every channel" % (channel, value),
          np.all(np.isnan(left)), left)
    check("Andersen corrects the points beside it (%s)" % channel,
          close(dm.store["Final Pb207/Pb206 age (Andersen)"]["values"][0], 500.0, 1e-3)
          and close(dm.store["Final Pb207/Pb206 age (Andersen)"]["values"][2], 2500.0, 1e-3))
    check("Andersen names the selection of the point without %s (%s)" % (channel, value), log.warnings == [
        "Andersen correction: 1 selection of Zircons has points left uncorrected, whose corrected values are NaN: "
        "G2 (1 of 2 points: %s)" % reason], log.warnings)
check("the Andersen 207/206 age has no ratio channel of its own",
      d.store["Final Pb207/Pb206 age (Andersen)"]["props"].get(RATIO) == ""
      and d.store["Final Pb206/U238 age (Andersen)"]["props"].get(RATIO) == "Final Pb206/U238 (Andersen)")
load(d, opts)["clear_andersen"]()
check("clear_andersen removes every Andersen channel", not any("(Andersen)" in c for c in d.store))

# Andersen with the entered lead above on grains built forward: radiogenic lead now (1 - l) R(t1) + l R(t2)
# of each decay, plus common lead making a share fc of the 206Pb. Rows: t1 (Ma), fc, l, 232Th/238U;
# the correction gives t1, fc and l back. Grains older than 4500 Ma (the search used to stop there), and
# grains that lost lead at t2 = 500 Ma; a grain whose radiogenic 206Pb/238U is 5 % above that of a
# closed system (l = -0.05, a lead gain, as a reversely discordant analysis) has only that solution,
# which is taken and named. Each grain is a selection of one point.


def andersen_grains(rows, t2):
    n = len(rows)
    x, y, z, uth = (np.zeros(n) for _ in range(4))
    for i, (t, fc, lost, thu) in enumerate(rows):
        now = lambda lam: (1 - lost) * math.expm1(lam * t * 1e6) + lost * math.expm1(lam * t2 * 1e6)
        y[i] = now(L238) / (1 - fc)
        x[i] = now(L235) + y[i] * c7 * K * fc
        z[i] = now(L232) + y[i] * c8 / thu * fc
        uth[i] = 1.0 / thu / 0.992742 * 238.02891 / 232.0377
    d = upb_session(n, y, x, z)
    d.add("Final U/Th", uth)
    d.groups = [FakeGroup([FakeSelection(i, i, name="Grain %d" % (i + 1)) for i in range(n)])]
    return d


for t2, rows in ((0.0, [(4520.0, 0.3, 0.0, 0.5), (4900.0, 0.2, 0.0, 1.0), (1000.0, 0.1, -0.05, 0.5)]),
                 (500.0, [(2000.0, 0.1, 0.3, 0.5), (1500.0, 0.05, 0.6, 1.0)])):
    dl = andersen_grains(rows, t2)
    withLoss = dict(opts["Andersen"], **{"Age of lead loss (t2) [Ma]": t2})
    log = FakeLog()
    load(dl, dict(opts, Andersen=withLoss), log)["calculate_andersen"]()
    for i, (t, fc, lost, thu) in enumerate(rows):
        got = [dl.store[c]["values"][i] for c in ("Final Pb207/Pb206 age (Andersen)", "FinalFracCommonPb (Andersen)",
                                                  "FinalFracPbLost (Andersen)")]
        check("Andersen with the entered lead and t2 %g Ma gives %g Ma, fc %g, lead lost %g back" % (t2, t, fc, lost),
              close(got[0], t, 1e-3) and close(got[1], fc, 1e-6) and close(got[2], lost, 1e-6), got)
    gain = [w for w in log.warnings if "imply a gain of radiogenic lead" in w]
    check("Andersen names the grain whose only solution implies a lead gain, and no other",
          (len(gain) == 1 and "Grain 3 (fraction of radiogenic lead lost -0.050)" in gain[0]
           and "Grain 1" not in gain[0]) if t2 == 0.0
          else not gain, log.warnings)

# A point whose 208Pb/232Th is fifty times that of its built grain has no solution over the whole search
# (the 208Pb balance would need more common lead than its 206Pb holds): NaN, and the log says where and
# over which ages.
dl = andersen_grains([(1000.0, 0.1, 0.0, 0.5), (1000.0, 0.1, 0.0, 0.5)], 0.0)
dl.store["Final Pb208/Th232"]["values"][1] *= 50
log = FakeLog()
load(dl, opts, log)["calculate_andersen"]()
check("Andersen without a solution gives NaN", np.isnan(dl.store["Final Pb207/Pb206 age (Andersen)"]["values"][1])
      and close(dl.store["Final Pb207/Pb206 age (Andersen)"]["values"][0], 1000.0, 1e-3))
check("Andersen names the point without a solution and the ages searched",
      log.warnings == ["Andersen correction: no Andersen solution between -1000 and 5000 Ma, the corrected values of 1 "
                       "points are NaN, in Grain 2."], log.warnings)


# ---------------------------------------------------------------------------------------------------
# Grains built forward for the roads side by side: per grain (age Ma, common share of 206Pb, 232Th/238U
# atoms) 1e6 counts of 238U, radiogenic lead of a closed system of that age and common lead of the given
# composition (206/204, 207/204, 208/204; the model's at the grain's age when None), each grain a
# selection "G1", "G2", ... of `points` equal points.

def grains_session(rows, lead=None, points=1):
    n = len(rows) * points
    cols = {c: np.zeros(n) for c in ("204", "206", "207", "208", "232", "238")}
    for g, (t, fc, thu) in enumerate(rows):
        c64, c74, c84 = lead if lead is not None else (float(v) for v in stacey_kramers(t))
        r68, r75, r82 = (math.expm1(lam * t * 1e6) for lam in (L238, L235, L232))
        u238 = 1e6
        common206 = fc / (1 - fc) * u238 * r68
        values = {"238": u238, "232": thu * u238, "206": u238 * r68 + common206, "204": common206 / c64,
                  "207": u238 / K * r75 + common206 * c74 / c64, "208": thu * u238 * r82 + common206 * c84 / c64}
        for key, v in values.items():
            cols[key][g * points:(g + 1) * points] = v
    f68 = cols["206"] / cols["238"]
    f75 = cols["207"] / cols["238"] * K
    d = upb_session(n, f68, f75, cols["208"] / cols["232"])
    d.add("Final U/Th", cols["238"] / cols["232"] / 0.992742 * 238.02891 / 232.0377)
    for mass in ("204", "206", "207", "208", "232", "238"):
        d.add("Pb%s_CPS" % mass, cols[mass], 2, {"Mass": float(mass)})
    d.groups = [FakeGroup([FakeSelection(g * points, (g + 1) * points - 1, name="G%d" % (g + 1))
                           for g in range(len(rows))])]
    return d


def entered_options(c64, c74, c84, **extra):
    opts = defaults()
    for section in ("204Pb", "207Pb", "208Pb", "Andersen"):
        opts[section].update({"Use Stacey-Kramers": False, "Common 206/204": c64, "Common 207/204": c74,
                              "Common 208/204": c84})
    opts["207Pb"]["UseAverage"] = False
    for section, values in extra.items():
        opts[section].update(values)
    return opts


# One age range on every road: with an entered lead the 208Pb correction's radiogenic 208Pb is solved
# for up to 5000 Ma, as the 204Pb and Andersen corrections reach (it used to stop at the model's 4570 Ma
# and name a 4800 Ma grain as having no self-consistent age). Grains of 2000 and 4800 Ma, 20 % of
# their 206Pb common: each road gives each grain its age.
lead = (18.45, 15.63, 38.35)
rows = [(2000.0, 0.2, 0.5), (4800.0, 0.2, 0.5)]
for function, channel in (("calculate_204Pb", "Final Pb206/U238 age (204Pb-corr)"),
                          ("calculate_208Pb", "Final Pb206/U238 age (208Pb-corr)"),
                          ("calculate_andersen", "Final Pb207/Pb206 age (Andersen)")):
    d = grains_session(rows, lead)
    log = FakeLog()
    load(d, entered_options(*lead), log)[function]()
    got = d.store[channel]["values"]
    check("%s with an entered lead dates grains of 2000 and 4800 Ma" % function,
          np.allclose(got, [2000.0, 4800.0], rtol=0, atol=1e-3) and log.warnings == [], (got, log.warnings))

# A 208Pb correction with an entered lead names the ages it searched as the other roads do: a grain
# whose 208Pb/232Th is a hundred times its own has no self-consistent age between -1000 and 5000 Ma.
d = grains_session([(1000.0, 0.1, 0.5)], lead)
d.store["Final Pb208/Th232"]["values"][:] *= 100
d.store["Pb208_CPS"]["values"][:] *= 100
log = FakeLog()
load(d, entered_options(*lead), log)["calculate_208Pb"]()
check("208Pb with an entered lead names the span of 5000 Ma it searched",
      len(log.warnings) == 1 and "no self-consistent age between -1000 and 5000 Ma" in log.warnings[0], log.warnings)

# Every corrected value is a corrected value or NaN, and every selection with points left uncorrected is
# named with why: grains of 1000 Ma (10 % common lead, 232Th/238U 0.5) of two points each, one input
# of one point knocked out per row. The other points keep their ages; a point whose missing input
# touches only its 208Pb/232Th is NaN there only, and says so.
rows = [(1000.0, 0.1, 0.5)] * 3
HEAD = "%s correction: %s of Zircons %s points left uncorrected, whose corrected values are NaN: "
# Rows: correction, its options, (channel, point) knocked out, the points whose corrected 206Pb/238U age
# (Andersen: 207Pb/206Pb age) must then be NaN, what the log names, and of how many selections.
uncorrected_cases = [
    ("204Pb", {}, [("Pb204_CPS", 0)], [0], "G1 (1 of 2 points: no 204Pb counts)", 1),
    ("204Pb", {}, [("Pb204_CPS", 0), ("Pb208_CPS", 2), ("Pb207_CPS", 5)], [0],
     "G1 (1 of 2 points: no 204Pb counts), G2 (1 of 2 points: no 208Pb counts, in their corrected 208Pb/232Th only), "
     "G3 (1 of 2 points: no 207Pb counts, in their corrected 207Pb/235U only)", 3),
    ("207Pb", {}, [("Final Pb207/Pb206", 3)], [3], "G2 (1 of 2 points: no 207Pb/206Pb)", 1),
    ("208Pb", {}, [("Final U/Th", 0), ("Final Pb207/Pb206", 5)], [0],
     "G1 (1 of 2 points: no U/Th), G3 (1 of 2 points: no 207Pb/206Pb, in their corrected 207Pb/235U only)", 2),
    # A corrected value that is NaN because its uncorrected one is NaN withholds nothing: not named.
    ("208Pb", {}, [("Final Pb208/Th232", 5)], [], None, 0),
    ("207Pb", {"207Pb": {"Age": 1000.0}}, [("Final Pb207/U235", 4)], [], None, 0),
    # (With "No Th" on, the grains' radiogenic 208Pb is taken as common: their ages come out young.)
    ("208Pb", {"208Pb": {"NoTh": True}}, [("Pb208_CPS", 1)], [1], "G1 (1 of 2 points: no 208Pb counts)", 1),
    ("Andersen", {}, [("Final Pb208/Th232", 1), ("Final U/Th", 3)], [1, 3],
     "G1 (1 of 2 points: no 208Pb/232Th), G2 (1 of 2 points: no U/Th)", 2),
]
CORRECTED = {"204Pb": " (204Pb-corr)", "207Pb": " (207Pb-corr)", "208Pb": " (208Pb-corr)", "Andersen": " (Andersen)"}
for what, extra, knocked, whole, named, count in uncorrected_cases:
    d = grains_session(rows, lead, points=2)
    for channel, point in knocked:
        d.store[channel]["values"][point] = np.nan
    log = FakeLog()
    load(d, entered_options(*lead, **extra), log)["calculate_" + ("andersen" if what == "Andersen" else what)]()
    said = [w for w in log.warnings if "left uncorrected" in w]
    selections = "1 selection" if count == 1 else "%d selections" % count
    expected = [HEAD % (what, selections, "has" if count == 1 else "have") + named] if named else []
    check("%s names the points left uncorrected (%s)" % (what, named or knocked), said == expected,
          (expected, log.warnings))
    suffix = CORRECTED[what]
    ages = d.store[("Final Pb207/Pb206 age" if what == "Andersen" else "Final Pb206/U238 age") + suffix]["values"]
    out = [p for _, p in knocked]
    kept = [p for p in range(6) if p not in whole]
    young = extra.get("208Pb", {}).get("NoTh", False)
    check("%s keeps the ages of the other points (%s)" % (what, named or knocked),
          (np.all(ages[kept] < 999.0) if young else np.allclose(ages[kept], 1000.0, rtol=0, atol=1e-3))
          and np.all(np.isnan(ages[whole])), ages)
    # No input passes through as if corrected: at the points knocked out each corrected channel is NaN
    # or differs from its uncorrected one (the grains hold 10 % common lead).
    for name in (c for c in d.store if c.endswith(suffix) and c.replace(suffix, "") in d.store and " age" not in c):
        values, before = d.store[name]["values"], d.store[name.replace(suffix, "")]["values"]
        check("%s: %s holds a corrected value or NaN at every point (%s)" % (what, name, named or knocked),
              all(np.isnan(values[p]) or not close(values[p], before[p], 1e-6 * abs(before[p])) for p in out),
              values)

# The roots named of a selection: its points' roots sorted together, those within 50 Ma of each other
# of different points one solution with the number of points that have it and their range, a point's
# own roots always apart, ascending (by hand).
m = load(FakeData(1))
root_cases = [
    ("one point, two roots", [[1000.0, 3000.0]], "1000.0 Ma (1 point) and 3000.0 Ma (1 point)"),
    ("three points, three solutions", [[1000.0, 3000.0], [1004.0, 3006.0], [1002.0, 4100.0]],
     "1002.0 Ma (3 points, 1000.0 to 1004.0), 3003.0 Ma (2 points, 3000.0 to 3006.0) and 4100.0 Ma (1 point)"),
    ("roots of one point 0.03 Ma apart", [[3700.05, 3700.08]], "3700.05 Ma (1 point) and 3700.08 Ma (1 point)"),
    ("points with a different number of roots", [[2559.1, 4291.8, np.nan], [2559.1, 4034.7, 4291.8]],
     "2559.1 Ma (2 points), 4034.7 Ma (1 point) and 4291.8 Ma (2 points)"),
]
for what, rows_, text in root_cases:
    got = m["_rootsText"](m["_distinctRoots"](np.array(rows_, dtype=float)))
    check("roots named: %s" % what, got == text, got)

# A lead gain is judged against the uncertainty of the points: a selection of 40 points of a 1000 Ma
# grain (10 % common lead, no lead lost) whose 207Pb/235U scatters by ±2 % from point to point has
# points whose solutions imply a gain or a loss of a few per cent each, as counting scatter gives them;
# its mean lies within its 2SE of no loss and it is not named (each of those points used to be named
# as a gain). The same grain with 5 % of radiogenic lead gained is named, with its mean and 2SE.
for gained, named_ in ((0.0, False), (0.05, True)):
    n = 40
    eps = np.where(np.arange(n) % 2, -0.02, 0.02)
    d = andersen_grains([(1000.0, 0.1, -gained, 0.5)] * n, 0.0)
    d.store["Final Pb207/U235"]["values"][:] *= 1 + eps
    d.groups = [FakeGroup([FakeSelection(0, n - 1, name="Scattered")])]
    log = FakeLog()
    load(d, opts, log)["calculate_andersen"]()
    lost = d.store["FinalFracPbLost (Andersen)"]["values"]
    said = [w for w in log.warnings if "gain of radiogenic lead" in w]
    check("the test's scattered points lose and gain a few per cent each (gain %g)" % gained,
          np.nanmin(lost) < -gained - 0.01 and np.nanmax(lost) > -gained + 0.01, (np.nanmin(lost), np.nanmax(lost)))
    check("a lead gain within the points' uncertainty is none, beyond it is named (gain %g)" % gained,
          (len(said) == 1 and "Scattered (fraction of radiogenic lead lost -0.0" in said[0] and " ± " in said[0])
          if named_ else not said, log.warnings)


# ---------------------------------------------------------------------------------------------------
# Alpha dose (Nasdala et al. 2001): U 1000 ppm, Th 500 ppm at 1000 Ma. By hand per milligram, with
# Avogadro's 6.02214076e23, 238U 99.2742 % and 235U 0.7204 % of the U atoms, atomic weights U 238.02891
# and Th 232.0377: N238 = 1e-9·1000·NA·0.992742/238.02891 = 2.511641e15, N235 = 1.822615e13,
# N232 = 1e-9·500·NA/232.0377 = 1.297664e15; D = 8·N238·(e^(λ238·1e9) - 1) + 7·N235·(e^(λ235·1e9) - 1)
# + 6·N232·(e^(λ232·1e9) - 1) = 3.980615e15. Discordance 100·(1 - t68/t76).

d = upb_session(2, 0.1675, 1.6743)
d.add("Approx_U_PPM", 1000.0)
d.add("Approx_Th_PPM", 500.0)
d.add("Final Pb206/U238 age", [1000.0, 900.0])
d.add("Other age", [1000.0, 1100.0])
load(d)["calculate_dose"]()
dose = d.store["Dose"]["values"]
check("alpha dose of 1000 ppm U, 500 ppm Th at 1000 Ma", close(dose[0] / 3.980615028667710e15, 1.0, 1e-9), dose[0])
opts = defaults()
opts["Dose"]["Channels for age"] = "Final Pb206/U238 age;Other age"
load(d, opts)["calculate_dose"]()
check("alpha dose uses the mean of two age channels", close(d.store["Dose"]["values"][1] / dose[0], 1.0, 1e-12))

d.add("Final Pb206/U238 age", [900.0, 1000.0])
d.add("Final Pb207/Pb206 age", [1000.0, 1000.0])
load(d)["calculate_disc"]()
check("discordance 900 against 1000 Ma is 10 %", np.allclose(d.store["% Discordance"]["values"], [10.0, 0.0]))
# By hand: 100 (1 - 1100/1000) = -10 (reversely discordant), 100 (1 - 250/2500) = 90, 100 (1 - 0/500) = 100,
# and a 207Pb/206Pb age of 0 has no discordance (infinite or NaN, no error).
got = load(d)["discordance"](np.array([1100.0, 250.0, 0.0, 10.0]), np.array([1000.0, 2500.0, 500.0, 0.0]))
check("discordance table", np.allclose(got[:3], [-10.0, 90.0, 100.0]) and not np.isfinite(got[3]), got)
m = load(d)
m["clear_dose"]()
m["clear_dose"]()
check("clear_dose twice raises nothing", "Dose" not in d.store)


# ---------------------------------------------------------------------------------------------------
# Options: Cancel leaves a section as it was; OK stores the fields; stored values of the wrong type
# fall back to sensible values.

opts = defaults()
opts["Andersen"].update({"Use Stacey-Kramers": False, "Common 206/204": 18.0})
before = dict(opts["Andersen"])
Dialog.answer, Dialog.fill = 0, None
load(FakeData(1), opts)["options_andersen"]()
check("cancelling the Andersen dialog changes nothing", opts["Andersen"] == before)


def enter(dialog):
    for label, widget in dialog.rows:
        if label == "Common 206/204":
            widget.setText("17.5")
        if label == "Age":
            widget.setText("1200")


Dialog.answer, Dialog.fill = 1, enter
for name, section in (("options_204Pb", "204Pb"), ("options_208Pb", "208Pb"), ("options_andersen", "Andersen")):
    load(FakeData(1), opts)[name]()
    check("OK in %s stores the entered common" % name, opts[section]["Common 206/204"] == 17.5)
check("OK in the 204Pb dialog stores a digit age as a number", opts["204Pb"]["Age"] == 1200.0)
check("OK in the 208Pb dialog stores the age text", opts["208Pb"]["Age"] == "1200")
Dialog.answer, Dialog.fill = 0, None

# The 208Pb dialog names the assumption of its "No Th" switch, which is off unless the user sets it.
Dialog.shown = []
fresh = defaults()
del fresh["208Pb"]["NoTh"]
load(FakeData(1), fresh)["options_208Pb"]()
rows = {label: widget for label, widget in Dialog.shown[-1].rows}
label = [l for l in rows if l.startswith("No Th")]
check("the No Th row says it takes all 208Pb as common",
      len(label) == 1 and "all 208Pb is common" in label[0] and not rows[label[0]].isChecked(), list(rows))
check("NoTh is added switched off", fresh["208Pb"]["NoTh"] is False)

# The calculations compute with the options as the tool read them, never with the stored tree: a stored
# tree of the wrong types (which the tool's reader refuses or reads as its defaults) leaves them alone.
bad = defaults()
bad["Global"]["l238"] = "not a number"
bad["204Pb"] = "not a section"
m = load(d2, bad, values=defaults())
check("the decay constants are the ones the tool read", m["l238"] == L238)
m["calculate_204Pb"]()
check("a stored section of the wrong type leaves the read options alone", bad["204Pb"] == "not a section"
      and np.isfinite(d2.store["Final Pb206/U238 (204Pb-corr)"]["values"][5]))
check("a stored switch text reads as a switch in a dialog", m["_flag"]("false") is False and m["_flag"](1) is True)

sys.exit(1 if failures else 0)
