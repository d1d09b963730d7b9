# Kronvia calculations on the final U-Pb channels of the session: the 204Pb, 207Pb and 208Pb common-lead
# corrections, the Andersen correction, the alpha dose and the discordance, each with its option dialog
# and clear function.
#
# The tool evaluates this file in a fresh module at every call, with four names placed in it:
#   data          - the scripting interface to the session
#   log           - the application log
#   options       - the options tree as the settings store holds it, a dictionary of dictionaries, which
#                   the option dialogs edit and the tool reads back after the call
#   option_values - the same tree as the tool read it through the options' declarations
#                   (kronviaoptions.cpp): every option of every section, of its declared kind, its default
#                   where the store holds none; the calculations compute with these (_option), and the
#                   tool runs no calculation whose options it refused
#
# Units: ages inside exponentials are in years; ages read from and written to channels are in Ma.
#
# Methods:
#   204Pb correction  - the measured 204Pb/206Pb, 204Pb/207Pb and 204Pb/208Pb times the common lead's
#                       206Pb/204Pb, 207Pb/204Pb and 208Pb/204Pb give the common share of each isotope
#                       (Williams 1998, Rev. Econ. Geol. 7, 1-35).
#   207Pb correction  - projection from the common 207Pb/206Pb through the measurement onto the
#                       concordia in Tera-Wasserburg space (Tera & Wasserburg 1972; Williams 1998).
#   208Pb correction  - the measured 208Pb/206Pb less the radiogenic 208Pb/206Pb of a concordant
#                       U-Th-Pb system of the point's 232Th/238U (from "Final U/Th", else the count
#                       rates) gives the common share of 206Pb (Compston et al. 1984, J. Geophys. Res.
#                       89, B525-B534; Williams 1998).
#   Andersen          - Andersen (2002, Chem. Geol. 192, 59-79): common lead and lead loss at t2
#                       from the three ratios. Every solution over the model's range is found (with
#                       an entered lead to 5000 Ma); of those with a common share and a lead lost
#                       between 0 and 1 the one of least lead loss or gain is taken, and grains with more than
#                       one or with none are named in the log, as are selections whose solutions imply
#                       a lead gain beyond the scatter of their points.
#   Every correction gives a point it cannot correct NaN in every corrected channel (never its uncorrected
#   values) and names the selection in the log with the reason.
#   Common lead       - Stacey & Kramers (1975, Earth Planet. Sci. Lett. 26, 207-221), the core's
#                       two-stage model as published (ostrel.staceyKramers), or the entered
#                       206Pb/204Pb, 207Pb/204Pb, 208Pb/204Pb. With the model and an age from channels,
#                       the corrected age is the age whose model lead gives that age back: every root
#                       of that age equation in the model's range is found (to 1e-6 Ma), the youngest
#                       is taken, and grains with more than one, or none, are named in the log.
#   Alpha dose        - Nasdala et al. (2001, Contrib. Mineral. Petrol. 141, 125-144).
#   Discordance       - 100 (1 - t(206Pb/238U) / t(207Pb/206Pb)).

import math

import numpy as np

import ostrel

# ---------------------------------------------------------------------------------------------------
# Option values. The calculations read the options as the tool read them (_option); the dialogs show
# and edit the stored tree, which an edited preferences file can fill with values of the wrong type, and
# read it through these conversions.


def _option(section, key):
    """An option of a section as the tool read it through its declaration: a switch as a bool, a number
    as a float, channel names as a str; an "Age" is channel names or a fixed age in Ma."""
    return option_values[section][key]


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


l235 = _option("Global", "l235")
l238 = _option("Global", "l238")
l232 = _option("Global", "l232")
k = _option("Global", "k")

# Standard atomic weights of U and Th (IUPAC 2013) and the atom fractions of 238U and 235U in natural
# uranium (99.2742 % and 0.7204 %; Hiess et al. 2012). "Final U/Th" is the ratio of the concentrations
# (ppm over ppm); the 208Pb and Andersen corrections need the atom ratio of 238U and 232Th.
M_U = 238.02891
M_TH = 232.0377
X238 = 0.992742
X235 = 0.007204

# ---------------------------------------------------------------------------------------------------
# Stacey-Kramers two-stage common-lead model (the core's); t in Ma.


def _staceyKramers(t):
    return ostrel.staceyKramers(np.asarray(t, dtype=float), l238, l235, l232, k)


def SK64(t):
    return _staceyKramers(t)[0]


def SK74(t):
    return _staceyKramers(t)[1]


def SK84(t):
    return _staceyKramers(t)[2]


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


def _dR76(t):
    """d(R76)/dt, per year."""
    t = np.asarray(t, dtype=float)
    e5, e8 = R75(t), R68(t)
    return (l235 * (e5 + 1.0) * e8 - l238 * (e8 + 1.0) * e5) / (k * e8 * e8)


def _growthRatio(la, lb, t):
    """(e^(la t) - 1) / (e^(lb t) - 1) at ages t (years), la / lb (its limit) at 0: the radiogenic
    ratio of two decays is searched across today."""
    t = np.asarray(t, dtype=float)
    with np.errstate(invalid="ignore", divide="ignore"):
        return np.where(t == 0.0, la / lb, np.expm1(la * t) / np.expm1(lb * t))


def _ratioAge(r, decay):
    with np.errstate(invalid="ignore", divide="ignore"):
        return np.log(np.asarray(r, dtype=float) + 1.0) / decay


def A68(r):
    return _ratioAge(r, l238)


def A75(r):
    return _ratioAge(r, l235)


def A82(r):
    return _ratioAge(r, l232)


# The concordia table: the ages of the 207Pb correction's line crossings with a fixed common lead.

# The 207Pb/206Pb ages solved for, as far as the U-Pb schemes reach: 0 to 5000 Ma. The radiogenic ratio
# rises with age from l235 / (l238 k) at 0 (the limit of R76) to that of 5000 Ma.
A76_OLDEST = 5000e6
R76_NOW = l235 / (l238 * k)
R76_OLDEST = float(R76(A76_OLDEST))
_A76T = np.linspace(0.0, A76_OLDEST, 50001)

# The concordia table: the ages of the 207Pb correction's line crossings with a fixed common lead, as
# far as the ratios' ages reach.
A76t = np.linspace(1e5, A76_OLDEST, 50000)
A76lu = R76(A76t)
# The ends of that range as far as a ratio's rounding goes.
_EPS = np.finfo(float).eps
_R76_LOW, _R76_HIGH = R76_NOW * (1 - 4 * _EPS), R76_OLDEST * (1 + 4 * _EPS)
with np.errstate(invalid="ignore", divide="ignore"):
    _A76R = R76(_A76T)
_A76R[0] = R76_NOW


def A76(r):
    """The 207Pb/206Pb age (years) of a radiogenic ratio: the root of R76(t) = r between 0 and 5000 Ma,
    from the table's interpolation refined by Newton steps on the decay equation. NaN for NaN and for a
    ratio outside that range: below the present-day ratio (no age of anything) or above that of 5000 Ma
    (older than the equation is solved for, which the corrections name)."""
    r = np.asarray(r, dtype=float)
    flat = np.atleast_1d(r).astype(float)
    ages = np.full(flat.shape, np.nan)
    with np.errstate(invalid="ignore", divide="ignore", over="ignore"):
        inside = np.isfinite(flat) & (flat >= _R76_LOW) & (flat <= _R76_HIGH)
        t = np.interp(flat[inside], _A76R, _A76T)
        # Newton steps from the interpolation, away from 0 where R76 is its limit.
        moving = t > 0.0
        for _ in range(4):
            t[moving] = t[moving] - (R76(t[moving]) - flat[inside][moving]) / _dR76(t[moving])
        ages[inside] = np.clip(t, 0.0, A76_OLDEST)
    return ages.reshape(r.shape) if r.ndim else ages[0]


# ---------------------------------------------------------------------------------------------------
# Channels.


class MissingChannels(RuntimeError):
    """A calculation needs channels the session does not have; the text names them, or says that a
    U-Pb scheme must run first when the session has none of its results."""

    def __init__(self, text, needs_upb_run=False):
        super().__init__(text)
        self.needs_upb_run = needs_upb_run


# Set by _menuCall: what the tool shows the user after the call ("" when nothing), and whether the
# calculation was refused because the session holds no results of a U-Pb scheme at all.
user_message = ""
needs_upb_run = False


def _menuCall(function):
    """Runs a menu function; a calculation refused for missing channels leaves its message for the tool
    instead of a traceback."""
    global user_message, needs_upb_run
    user_message = ""
    needs_upb_run = False
    try:
        function()
    except MissingChannels as e:
        user_message = str(e)
        needs_upb_run = e.needs_upb_run


def _warn(text):
    print(text)
    if log is not None:
        log.warning(text)


def _massName(mass):
    return "an intermediate channel of mass %d" % mass


def _hasMass(mass):
    try:
        data.timeSeriesByMass(data.Intermediate, mass, 0.5)
        return True
    except Exception:
        return False


def _require(what, names=(), masses=()):
    """Raises MissingChannels naming every channel of `names` and every mass of `masses` (intermediate
    channels) that the session does not have."""
    present = set(data.timeSeriesNames())
    upb = _RATIOS + _AGES
    if any(n in upb for n in names) and not any(n in present for n in upb):
        # A session of another kind (trace elements): the list of every missing channel says less than
        # what to do.
        raise MissingChannels("%s needs the results of a U-Pb scheme: run a U-Pb scheme first." % what, True)
    missing = ['"%s"' % n for n in dict.fromkeys(names) if n not in present]
    missing += [_massName(m) for m in masses if not _hasMass(m)]
    if missing:
        raise MissingChannels("%s needs channels the session does not have: %s." % (what, ", ".join(missing)))


def _measured(values):
    """The values of a channel as the corrections take them: an infinite value (a ratio over no counts)
    measures nothing and is NaN, so that nothing is corrected from it."""
    values = np.array(values, dtype=float)
    values[np.isinf(values)] = np.nan
    return values


def _values(name):
    return _measured(data.timeSeries(name).data())


# The channel property that ties an age channel to its ratio channel: a selection's age is the age of
# the selection's mean ratio.
_AGE_RATIO = "Age of ratio channel"


def _output(name, values, source=None, ratio=None):
    """Makes the output channel on the index time; with a source channel its properties are copied.
    The source is looked up first, so a missing source stops before the new channel exists. An age
    channel copied from an uncorrected age is tied to the corrected ratio `ratio` (or to none, "")."""
    properties = dict(data.timeSeries(source).properties()) if source else None
    if properties and _AGE_RATIO in properties:
        properties[_AGE_RATIO] = ratio or ""
    channel = data.createTimeSeries(name, data.Output, None, np.ascontiguousarray(values, dtype=float))
    if properties:
        channel.setProperties(properties)
    return channel


def _outputAges(suffix, ages):
    """Makes the corrected age channels: each entry of `ages` (uncorrected age channel -> values in
    Ma), in its order, as that name with the suffix, from that channel, tied to its corrected ratio."""
    for name, values in ages.items():
        _output(name + suffix, values, name, name[:-len(" age")] + suffix)


def _intermediate(name, values):
    return data.createTimeSeries(name, data.Intermediate, None, np.ascontiguousarray(values, dtype=float))


def _byMass(mass):
    return _measured(data.timeSeriesByMass(data.Intermediate, mass, 0.5).data())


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


def _guessNames(value, digitTexts=False):
    """The channel names of a guess-age option, or None when it is a fixed number. With digitTexts a
    text made only of decimal digits is that number (the 208Pb correction's rule)."""
    if isinstance(value, str) and not (digitTexts and value.isdigit()):
        return value.split(";")
    return None


def _guessAge(value, digitTexts=False):
    """The guess age in Ma: a channel list (text) averaged point by point, or a fixed number."""
    if _guessNames(value, digitTexts) is not None:
        return _channelMean(value)
    return _num(value)


def _pointCount():
    return len(_values("Final Pb206/U238"))


def _commonsOf(section):
    """(function, model): the function of the age (Ma) giving the common 206Pb/204Pb, 207Pb/204Pb and
    208Pb/204Pb of the options section of that name, the model's or the entered values (NaN where none
    is entered), and whether it is the model (which changes with the age)."""
    C64 = _option(section, "Common 206/204")
    C74 = _option(section, "Common 207/204")
    C84 = _option(section, "Common 208/204")
    if _option(section, "Use Stacey-Kramers"):
        return _staceyKramers, True
    return (lambda t: (C64, C74, C84)), False


def _allSelections():
    selections = []
    for group in data.selectionGroupList():
        selections.extend(group.selections())
    return selections


def _selectionValues(name, key, selections):
    """The intermediate channel of a selection property (its number inside selections that have it, -1
    inside the others, NaN outside every selection) and its values. The session's channel of a property
    leaves a selection of one point outside; its point is given the selection's value here, as a point
    of a longer selection is (a property that is no number counts as unset)."""
    channel = data.createTimeSeriesFromMetadata(name, key, selections, np.nan, -1)
    values = np.array(channel.data(), dtype=float)
    ratio = data.timeSeries("Final Pb206/U238")
    for s in selections:
        indices = np.asarray(ratio.selectionIndices(s), dtype=int)
        indices = indices[(indices >= 0) & (indices < values.size)]
        if indices.size != 1:
            continue
        value = _num(s.property(key), -1.0)
        values[indices] = value if np.isfinite(value) else -1.0
    return channel, values


def _withFallback(values, fallback):
    """The values with every negative one replaced by the fallback (a number or an array), broadcast
    together."""
    fallback = np.asarray(fallback, dtype=float)
    shape = np.broadcast_shapes(np.shape(values), fallback.shape)
    out = np.array(np.broadcast_to(values, shape), dtype=float)
    fallback = np.broadcast_to(fallback, shape)
    with np.errstate(invalid="ignore"):
        negative = out < 0
    out[negative] = fallback[negative]
    return out


# ---------------------------------------------------------------------------------------------------
# Self-consistent ages. With the model the common lead is that of the corrected age, and with the 208Pb
# correction's thorium term the radiogenic 208Pb is that of the age as well: the corrected age t is a
# root of the age equation h(t) = (the age the correction gives with what it takes at t) - t. Every root
# over the model's range is looked for, each stage of the model on its own (the model steps where they
# meet): the equation is scanned every SCAN_STEP_MA, each change of sign narrowed by bisection to
# AGE_TOLERANCE_MA, and where |h| has a local minimum between two scan points of its sign, the minimum
# is found by golden-section search, so that two roots closer together than the scan step are found.

AGE_TOLERANCE_MA = 1e-6
SCAN_STEP_MA = 50.0
# Below 0 the model's second stage is continued: a point of a young grain that counting scattered can
# have its corrected age below 0, and its selection's mean ratio needs it.
YOUNGEST_MA = -1000.0
# The model's stages (Ma): the first from its oldest lead, the second from the boundary to today. The
# first is searched from just past the boundary, where the model takes it up.
(MODEL_OLDEST_MA, STAGE_BOUNDARY_MA), _ = ostrel.staceyKramersStages()
_PAST_BOUNDARY_MA = 1e-7
# Points whose h is scanned together: bounds the memory of the scan.
_SCAN_VALUES = 2000000


def _spans(youngest=YOUNGEST_MA):
    """The spans of ages (Ma) searched for self-consistent ages, one per stage of the model."""
    return ((youngest, STAGE_BOUNDARY_MA), (STAGE_BOUNDARY_MA + _PAST_BOUNDARY_MA, MODEL_OLDEST_MA))


def _ageSpans(model, youngest=YOUNGEST_MA):
    """The spans of ages (Ma) over which a correction looks for its ages, the same on every road: with
    the model its stages, as far as its oldest lead; with an entered lead up to 5000 Ma, as far as
    207Pb/206Pb ages are solved."""
    return _spans(youngest) if model else ((youngest, A76_OLDEST / 1e6),)


def _spanText(spans):
    return "between %g and %g Ma" % (spans[0][0], spans[-1][1])


def _column(t):
    """The shape that makes per-point values broadcast against ages t: a column for a 2-D t."""
    return (-1,) + (1,) * (np.ndim(t) - 1)


def _bisect(residual, points, lo, hi, glo, ghi):
    """Narrows the brackets [lo, hi] (h of opposite signs glo, ghi at the ends) of the points to
    AGE_TOLERANCE_MA. Returns the roots and whether each is one: at a pole or a step of h, |h| does not
    fall below its value at the bracket's ends as the bracket narrows."""
    bound = np.minimum(np.abs(glo), np.abs(ghi))
    ok = np.ones(lo.shape, dtype=bool)
    width = float(np.max(hi - lo, initial=0.0))
    for _ in range(int(np.ceil(np.log2(max(width, AGE_TOLERANCE_MA) / AGE_TOLERANCE_MA)))):
        mid = 0.5 * (lo + hi)
        gm = np.broadcast_to(residual(mid[:, None], points), (len(points), 1))[:, 0]
        ok &= ~np.isnan(gm)
        up = np.sign(gm) == np.sign(glo)
        lo, glo = np.where(up, mid, lo), np.where(up, gm, glo)
        hi, ghi = np.where(up, hi, mid), np.where(up, ghi, gm)
    with np.errstate(invalid="ignore"):
        ok &= np.minimum(np.abs(glo), np.abs(ghi)) <= bound
    return 0.5 * (lo + hi), ok


_GOLDEN = (math.sqrt(5.0) - 1.0) / 2.0


def _valley(residual, points, a, b, sign):
    """Where h, of the sign `sign` at a, b and between them, comes nearest to zero on [a, b] (golden-
    section search of sign * h): the first age found where it reaches or passes zero, NaN where it
    does not. There h has two roots, one on each side."""
    def f(t):
        return sign * np.broadcast_to(residual(t[:, None], points), (len(points), 1))[:, 0]

    c = b - _GOLDEN * (b - a)
    d = a + _GOLDEN * (b - a)
    fc, fd = f(c), f(d)
    split = np.full(a.shape, np.nan)
    while True:
        with np.errstate(invalid="ignore"):
            for probe, value in ((c, fc), (d, fd)):
                hit = np.isnan(split) & (value <= 0)
                split[hit] = probe[hit]
            open_ = np.isnan(split) & (b - a > AGE_TOLERANCE_MA)
            if not open_.any():
                return split
            left = fc < fd
        # The minimum lies in [a, d] (left) or in [c, b]; one new probe each.
        a, b = np.where(left, a, c), np.where(left, d, b)
        keep = np.where(left, c, d)
        kept = np.where(left, fc, fd)
        probe = np.where(left, b - _GOLDEN * (b - a), a + _GOLDEN * (b - a))
        value = f(probe)
        c, fc = np.where(left, probe, keep), np.where(left, value, kept)
        d, fd = np.where(left, keep, probe), np.where(left, kept, value)


def selfConsistentAges(residual, count, spans):
    """Every root of the age equation of `count` points over the spans of ages (Ma): residual(t,
    points) is h of the points (an index array) at the ages t (Ma), a row of ages for all of them or a
    column of one age each. An array of `count` rows and as many columns as a point has roots, each
    row's roots ascending and NaN after them."""
    foundPoints, foundRoots = [], []

    def keep(points, roots, ok=None):
        if ok is not None:
            points, roots = points[ok], roots[ok]
        foundPoints.append(points)
        foundRoots.append(roots)

    for youngest, oldest in spans:
        grid = np.linspace(youngest, oldest, int(np.ceil((oldest - youngest) / SCAN_STEP_MA)) + 1)
        perChunk = max(1, _SCAN_VALUES // len(grid))
        for begin in range(0, count, perChunk):
            points = np.arange(begin, min(count, begin + perChunk))
            with np.errstate(invalid="ignore", divide="ignore", over="ignore"):
                G = np.broadcast_to(residual(grid[None, :], points), (len(points), len(grid)))
                s = np.sign(G)
                # A root on a scan point, and a change of sign between two.
                i, j = np.nonzero(G == 0)
                keep(points[i], grid[j])
                # A root at a span's end, where the stages meet, can sit on the far side of zero by a
                # rounding in both spans and so change no sign in either: an end whose h is as near
                # zero as the line to the next scan point puts a root within AGE_TOLERANCE_MA of it.
                if len(grid) > 1:
                    for end, nextTo in ((0, 1), (-1, -2)):
                        near = (np.abs(G[:, end]) * abs(grid[nextTo] - grid[end])
                                <= AGE_TOLERANCE_MA * np.abs(G[:, nextTo] - G[:, end])) & (G[:, end] != 0)
                        keep(points[near], np.full(int(near.sum()), grid[end]))
                i, j = np.nonzero(s[:, :-1] * s[:, 1:] < 0)
                keep(points[i], *_bisect(residual, points[i], grid[j], grid[j + 1], G[i, j], G[i, j + 1]))
                # Two roots between scan points of one sign: |h| falls to a local minimum between them.
                inner = s[:, 1:-1]
                A = np.abs(G)
                i, j = np.nonzero((inner != 0) & (s[:, :-2] == inner) & (s[:, 2:] == inner)
                                  & (A[:, 1:-1] < A[:, :-2]) & (A[:, 1:-1] <= A[:, 2:]))
            if not len(i):
                continue
            a, b, sign = grid[j], grid[j + 2], inner[i, j]
            split = _valley(residual, points[i], a, b, sign)
            hit = ~np.isnan(split)
            i, j, a, b, sign, split = i[hit], j[hit], a[hit], b[hit], sign[hit], split[hit]
            if not len(i):
                continue
            with np.errstate(invalid="ignore", divide="ignore", over="ignore"):
                gs = np.broadcast_to(residual(split[:, None], points[i]), (len(i), 1))[:, 0]
                for lo, hi, glo, ghi in ((a, split, sign * A[i, j], gs), (split, b, gs, sign * A[i, j + 2])):
                    keep(points[i], *_bisect(residual, points[i], lo, hi, glo, ghi))

    P = np.concatenate(foundPoints) if foundPoints else np.zeros(0, dtype=int)
    R = np.concatenate(foundRoots) if foundRoots else np.zeros(0)
    order = np.lexsort((R, P))
    P, R = P[order], R[order]
    # A root met from both sides of a split, or on a scan point and in the bracket beside it, once.
    single = np.ones(len(P), dtype=bool)
    single[1:] = ~((P[1:] == P[:-1]) & (R[1:] - R[:-1] <= 2 * AGE_TOLERANCE_MA))
    P, R = P[single], R[single]
    counts = np.bincount(P, minlength=count)
    out = np.full((count, max(1, int(counts.max(initial=0)))), np.nan)
    starts = np.concatenate(([0], np.cumsum(counts)[:-1]))
    out[P, np.arange(len(P)) - starts[P]] = R
    return out


def _mixtureRoots(roots, share, points):
    """The roots (as from selfConsistentAges) at which the common share of 206Pb, share(t, points),
    lies between 0 and 1: the ages of a mixture of radiogenic and common lead; NaN elsewhere."""
    with np.errstate(invalid="ignore", divide="ignore", over="ignore"):
        f = share(roots, points)
        return np.where((f >= 0.0) & (f <= 1.0), roots, np.nan)


def _groupsOf(selected):
    """For each selection group, in order, its selections whose points `selected(indices)` picks, with
    those points' indices: [(group name, [(selection, indices)])]."""
    channel = data.timeSeries("Final Pb206/U238")
    out = []
    for group in data.selectionGroupList():
        found = []
        for s in group.selections():
            indices = np.asarray(channel.selectionIndices(s), dtype=int)
            hit = selected(indices)
            if hit.size:
                found.append((s, indices, hit))
        if found:
            out.append((group.name, found))
    return out


def _aboutSelections(group, names, has, have):
    """"2 selections of Zircons have ...: Z1, Z2", the first three names shown."""
    shown = ", ".join(names[:3]) + (" (and %d more)" % (len(names) - 3) if len(names) > 3 else "")
    if len(names) == 1:
        return "1 selection of %s %s: %s" % (group, has, shown)
    return "%d selections of %s %s: %s" % (len(names), group, have, shown)


def _inRange(missing, indices):
    indices = indices[(indices >= 0) & (indices < missing.size)]
    return indices[missing[indices]]


def _reportNoAge(what, missing, about, spans):
    """Names, in the log, the selections with points (`missing`, a mask) that have no self-consistent
    age (`about` says what that is) over the spans of ages searched, and so no corrected values: those
    whose every point has none (their results are NaN), and those with some."""
    if not np.any(missing):
        return
    span = _spanText(spans)
    for group, found in _groupsOf(lambda indices: _inRange(missing, indices)):
        whole = [s.name for s, indices, hit in found if hit.size == indices.size]
        some = ["%s (%d of %d points)" % (s.name, hit.size, indices.size) for s, indices, hit in found
                if hit.size < indices.size]
        none = "no self-consistent age %s (%s), so %%s corrected results are NaN" % (span, about)
        partly = "points without a self-consistent age %s (%s), whose corrected values are NaN" % (span, about)
        if whole:
            _warn("%s: %s" % (what, _aboutSelections(group, whole, "has " + none % "its", "have " + none % "their")))
        if some:
            _warn("%s: %s" % (what, _aboutSelections(group, some, "has " + partly, "have " + partly)))


# Roots of the points of one selection this close (Ma) are taken as one solution met by several points.
SAME_ROOT_MA = SCAN_STEP_MA


def _distinctRoots(rows):
    """The distinct roots of the points of one selection (`rows`: each point's ages, NaN where it has
    no more), ascending: [(mean age, points, lowest, highest)]. Sorted together, a root starts a new
    solution when it lies more than SAME_ROOT_MA above the one before it, or when its point has a root
    in the current one already (a point's own roots are different solutions however close)."""
    points, ages = np.nonzero(np.isfinite(rows))
    ages = rows[points, ages]
    order = np.argsort(ages, kind="stable")
    out, current, members = [], [], set()
    last = None
    for i in order:
        if current and (ages[i] - last > SAME_ROOT_MA or points[i] in members):
            out.append(current)
            current, members = [], set()
        current.append(ages[i])
        members.add(points[i])
        last = ages[i]
    if current:
        out.append(current)
    return [(float(np.mean(c)), len(c), float(np.min(c)), float(np.max(c))) for c in out]


def _rootsText(roots):
    """"2559.1 Ma (15 points) and 4291.8 Ma (14 points, 4280.2 to 4301.0)": each distinct root with
    the number of points that have it (and its range where they differ), in one decimal or as many as
    tell the roots apart (two roots just past the model's stage boundary, where its lead steps, can lie
    within 0.1 Ma)."""
    decimals = 1
    while decimals < 6 and len({"%.*f" % (decimals, r[0]) for r in roots}) < len(roots):
        decimals += 1
    texts = []
    for mean, count, low, high in roots:
        text = "%.*f Ma (%d point%s" % (decimals, mean, count, "" if count == 1 else "s")
        if "%.*f" % (decimals, low) != "%.*f" % (decimals, high):
            text += ", %.*f to %.*f" % (decimals, low, decimals, high)
        texts.append(text + ")")
    return texts[0] if len(texts) == 1 else ", ".join(texts[:-1]) + " and " + texts[-1]


def _reportSeveralAges(what, ages, text, taken="the youngest is taken as the corrected age"):
    """Names, in the log, the selections whose points have more than one age (`ages`: a row of ages in
    Ma per point, NaN where there is none), with the distinct ages of those points in order, each with
    the number of points that have it; `text` says what the ages are, and `taken` which is taken."""
    several = np.sum(np.isfinite(ages), axis=1) > 1
    if not np.any(several):
        return
    parts = []
    for group, found in _groupsOf(lambda indices: _inRange(several, indices)):
        for s, indices, hit in found:
            parts.append("%s (at %s)" % (s.name, _rootsText(_distinctRoots(ages[hit]))))
    if parts:
        _warn("%s: %s in %s; %s." % (what, text, ", ".join(parts), taken))


def _reportUnsettled(what, unsettled, problem):
    """Names, in the log, the selections whose points had the problem (a text with %d for the number of
    points)."""
    if not np.any(unsettled):
        return
    channel = data.timeSeries("Final Pb206/U238")
    names = []
    for s in _allSelections():
        indices = np.asarray(channel.selectionIndices(s), dtype=int)
        if indices.size and np.any(unsettled[indices]):
            names.append(s.name)
    where = ", ".join(names) if names else "points outside every selection"
    _warn("%s: %s in %s." % (what, problem % int(np.sum(unsettled)), where))


def _meanAnd2SE(values):
    """The mean of the finite values and its 2SE (NaN for fewer than two)."""
    values = values[np.isfinite(values)]
    if values.size == 0:
        return float("nan"), float("nan")
    if values.size < 2:
        return float(values[0]), float("nan")
    return float(np.mean(values)), float(2.0 * np.std(values, ddof=1) / math.sqrt(values.size))


def _reportUnsound(what, corrected, fc, fl):
    """Names, in the log, the selections whose Andersen solutions imply a gain of radiogenic lead, a
    loss of more than all of it, or a common share of 206Pb outside 0 to 1, beyond the uncertainty of
    their points: judged on the mean of the fractions over the selection's corrected points (`corrected`
    a mask), against their 2SE, and never closer than ANDERSEN_SCATTER (the one bound a selection of one
    point has). A point's fraction within that uncertainty of a bound is the counting scatter of an
    analysis on it (a grain that lost no lead, one without common lead), no gain."""
    if not np.any(corrected):
        return
    which = ("Andersen solutions that imply a gain of radiogenic lead, a loss of more than all of it, or a common "
             "share of 206Pb outside 0 to 1, beyond the uncertainty of %s points (the 2SE of their mean, and at "
             "least %g %%)")
    for group, found in _groupsOf(lambda indices: _inRange(corrected, indices)):
        names = []
        for s, indices, hit in found:
            said = []
            for label, values in (("fraction of radiogenic lead lost", fl), ("common share of 206Pb", fc)):
                mean, se2 = _meanAnd2SE(values[hit])
                bound = max(ANDERSEN_SCATTER, se2) if np.isfinite(se2) else ANDERSEN_SCATTER
                if mean < -bound or mean > 1.0 + bound:
                    said.append("%s %.3f" % (label, mean) + (" ± %.3f" % se2 if np.isfinite(se2) else ""))
            if said:
                names.append("%s (%s)" % (s.name, ", ".join(said)))
        if names:
            scatter = 100 * ANDERSEN_SCATTER
            _warn("%s: %s" % (what, _aboutSelections(group, names, "has " + which % ("its", scatter),
                                                     "have " + which % ("their", scatter))))


def _reportLeftUncorrected(what, corrected, reasons, named=None):
    """Names, in the log, every selection with points that carry U-Pb ratios and were left uncorrected,
    each with why. `corrected` maps a label to the corrected values and the uncorrected ones they come
    from, for every kind of value the correction makes: a point is left uncorrected where all its
    corrected values are NaN, or where one is NaN whose uncorrected value is a number (a NaN that was
    NaN before is no value withheld). `reasons` is an ordered list of (mask, reason): a point takes the
    first that holds for it. Points in `named` (a mask) are named by a message of their own already.
    Baseline selections are passed over: they hold no analyses."""
    N = _pointCount()
    grain = np.zeros(N, dtype=bool)
    for name in ("Final Pb206/U238", "Final Pb207/U235", "Final Pb207/Pb206"):
        grain |= np.isfinite(_values(name))
    labels = list(corrected)
    values = [np.broadcast_to(np.asarray(corrected[l][0], dtype=float), (N,)) for l in labels]
    before = [np.broadcast_to(np.asarray(corrected[l][1], dtype=float), (N,)) for l in labels]
    missing = np.stack([np.isnan(v) for v in values])
    withheld = missing & np.stack([np.isfinite(b) for b in before])
    whole = missing.all(axis=0)
    left = grain & (whole | withheld.any(axis=0))
    if named is not None:
        left &= ~named
    if not np.any(left):
        return
    why = np.full(N, len(reasons), dtype=int)
    for i in range(len(reasons) - 1, -1, -1):
        why[np.broadcast_to(np.asarray(reasons[i][0], dtype=bool), (N,))] = i
    texts = [r[1] for r in reasons] + ["no corrected value could be formed from its ratios"]
    channel = data.timeSeries("Final Pb206/U238")
    for group in data.selectionGroupList():
        if getattr(group, "type", 4) == 1:
            continue
        names = []
        for s in group.selections():
            indices = _inRange(np.ones(N, dtype=bool), np.asarray(channel.selectionIndices(s), dtype=int))
            hit = indices[left[indices]]
            if not hit.size:
                continue
            kinds = {}
            for p in hit:
                nan = () if whole[p] else tuple(l for l, m in zip(labels, withheld[:, p]) if m)
                kinds.setdefault((why[p], nan), []).append(p)
            said = []
            for (reason, nan), points in sorted(kinds.items(), key=lambda kv: (kv[0][0], len(kv[0][1]))):
                text = "%d of %d points: %s" % (len(points), indices.size, texts[reason])
                if nan:
                    text += ", in their corrected %s only" % " and ".join(nan)
                said.append(text)
            names.append("%s (%s)" % (s.name, "; ".join(said)))
        if names:
            _warn("%s: %s" % (what, _aboutSelections(group.name, names, "has points left uncorrected, whose corrected "
                                                     "values are NaN", "have points left uncorrected, whose corrected "
                                                     "values are NaN")))


def _reportBeyond76(what, ratios):
    """Names, in the log, the selections with corrected 207Pb/206Pb ratios above that of 5000 Ma, the
    oldest the 207Pb/206Pb age is solved for: their points have no 207Pb/206Pb age."""
    with np.errstate(invalid="ignore"):
        beyond = np.asarray(ratios, dtype=float) > _R76_HIGH
    if not np.any(beyond):
        return
    which = ("corrected 207Pb/206Pb ratios above %.4f, that of 5000 Ma, the oldest age solved for: those points "
             "have no 207Pb/206Pb age" % R76_OLDEST)
    for group, found in _groupsOf(lambda indices: _inRange(beyond, indices)):
        names = ["%s (%d of %d points)" % (s.name, hit.size, indices.size) for s, indices, hit in found]
        _warn("%s: %s" % (what, _aboutSelections(group, names, "has " + which, "have " + which)))


def _guessMean(names, ages, others, points, t):
    """The mean age of the guess channels: the corrected age of each that the correction makes (`ages`:
    name -> values at the ages t), the channel's own values (`others`) for the rest, at the points."""
    total = 0.0
    for name in names:
        total = total + (ages[name] if name in ages else others[name][points].reshape(_column(t)))
    return total / len(names)


def _solveGuess(names, count, correct, points, spans):
    """The self-consistent ages (Ma) of the points (indices) whose guess is a mean of corrected ages:
    the roots of h(t) = mean of the named ages that correct(t, points, names) gives - t over the spans
    of ages (Ma), as from selfConsistentAges."""
    others = {n: _values(n) for n in names if n not in _AGES + ("Final Pb208/Th232 age",)}

    def residual(t, p):
        return _guessMean(names, correct(t, points[p], names), others, points[p], t) - t

    return selfConsistentAges(residual, count, spans)


# ---------------------------------------------------------------------------------------------------
# Progress: the program's indicator where the user interface runs, nothing otherwise.


class _NoProgress:
    def __init__(self):
        self.progress, self.message = 0, ""

    def finish(self):
        pass


class _Progress:
    def __init__(self, indicator):
        self._indicator = indicator

    def __setattr__(self, name, value):
        if name in ("progress", "message"):
            setattr(self._indicator, name, value)
        else:
            object.__setattr__(self, name, value)

    def finish(self):
        self._indicator.progress = 100
        self._indicator.finished.emit()


def _progress(title):
    try:
        from ostrel.ui import ProgressIndicator
    except ImportError:
        return _NoProgress()
    return _Progress(ProgressIndicator(title))


# ---------------------------------------------------------------------------------------------------
# 204Pb correction.

_RATIOS = ("Final Pb206/U238", "Final U238/Pb206", "Final Pb207/U235", "Final Pb207/Pb206")
_AGES = ("Final Pb206/U238 age", "Final Pb207/U235 age", "Final Pb207/Pb206 age")


def _guessChannels(value, digitTexts=False):
    return _guessNames(value, digitTexts) or []


def _agesOf(corrections, wanted=None):
    """The ages (Ma) of corrected ratios ("68", "75", "76", "82" -> values): uncorrected age channel ->
    age, those in `wanted` only when it is given."""
    decays = (("Final Pb206/U238 age", "68", A68), ("Final Pb207/U235 age", "75", A75),
              ("Final Pb207/Pb206 age", "76", A76), ("Final Pb208/Th232 age", "82", A82))
    return {name: equation(corrections[key]) / 1e6 for name, key, equation in decays
            if key in corrections and (wanted is None or name in wanted)}


# What a self-consistent age is, for the messages: the common lead of the model, and with the 208Pb
# correction's thorium term the radiogenic 208Pb, taken at an age give that age back.
_SELF_CONSISTENT = "an age whose Stacey-Kramers common lead gives that age back"


def _taken(roots, mixtures):
    """The age each point is corrected at: its youngest root at which its lead is a mixture of
    radiogenic and common lead, else (a point that counting scattered past all common or no common
    lead) its youngest root; NaN without one."""
    mixed = np.isfinite(mixtures)
    first = np.argmax(mixed, axis=1)
    rows = np.arange(len(roots))
    return np.where(mixed.any(axis=1), mixtures[rows, first], roots[:, 0])


def _solvedAges(names, guess, correct, solve, finite, share, spans):
    """The age (Ma) at which each point is corrected: the guess (numbers) where `solve` is false, else
    the self-consistent age taken (see _taken) over the spans of ages (Ma) of the points where `finite`
    holds (NaN where they have none), with every root and those that are mixtures (share(ages, points)
    the common share of 206Pb). Returns (ages, roots, mixtures, points solved)."""
    t = np.array(guess, dtype=float)
    if not solve:
        return t, None, None, None
    points = np.nonzero(finite)[0]
    roots = _solveGuess(names, len(points), correct, points, spans)
    mixtures = _mixtureRoots(roots, share, points)
    t[:] = np.nan
    t[points] = _taken(roots, mixtures)
    return t, roots, mixtures, points


def _reportSolved(what, roots, mixtures, points, count, about, several, spans):
    """The messages of a correction at self-consistent ages: the selections with points that have
    none over the spans of ages searched, and those that have more than one that is a mixture of
    radiogenic and common lead (`several` says so)."""
    if roots is None:
        return
    missing = np.zeros(count, dtype=bool)
    missing[points] = np.isnan(roots[:, 0])
    _reportNoAge(what, missing, about, spans)
    every = np.full((count, roots.shape[1]), np.nan)
    every[points] = mixtures
    _reportSeveralAges(what, every, several)


def _unsolved(roots, points, count):
    """The points solved for (`points`, with their `roots`) that have no self-consistent age, which the
    correction names on their own."""
    unsolved = np.zeros(count, dtype=bool)
    if roots is not None:
        unsolved[points] = np.isnan(roots[:, 0])
    return unsolved


def calculate_204Pb():
    print("calculate_204Pb - start")
    ageOption = _option("204Pb", "Age")
    _require("The 204Pb correction", _RATIOS + _AGES + tuple(_guessChannels(ageOption)), (204, 206, 207))
    print("Guess age was a string..." if isinstance(ageOption, str) else "Guess age was a float...")
    names = _guessNames(ageOption)
    N = _pointCount()
    guess = np.broadcast_to(_guessAge(ageOption), (N,))
    commons, model = _commonsOf("204Pb")

    f68 = _values("Final Pb206/U238")
    f75 = _values("Final Pb207/U235")
    f76 = _values("Final Pb207/Pb206")
    present = set(data.timeSeriesNames())
    thorium = ("Final Pb208/Th232" in present and "Final Pb208/Th232 age" in present and _hasMass(208))
    f82 = _values("Final Pb208/Th232") if thorium else None

    with np.errstate(invalid="ignore", divide="ignore"):
        # The common share of each isotope is linear in the 204Pb counts: the measured 204Pb/20xPb times
        # the common 20xPb/204Pb. Point by point, so that a selection's scatter carries the 204Pb noise.
        i204, i206, i207 = _byMass(204), _byMass(206), _byMass(207)
        i208 = _byMass(208) if thorium else None
        r46 = i204 / i206
        r47 = i204 / i207
        r48 = i204 / i208 if thorium else None

    def correct(t, points, wanted=None):
        """The corrected ratios of the points with the common lead of ages t (Ma), and their ages (only
        those in `wanted` when it is given)."""
        C64, C74, C84 = commons(t)
        at = lambda v: v[points].reshape(_column(t))
        with np.errstate(invalid="ignore", divide="ignore"):
            c = {"68": at(f68) * (1.0 - C64 * at(r46)), "75": at(f75) * (1.0 - C74 * at(r47)),
                 "76": (at(f76) - C74 * at(r46)) / (1.0 - C64 * at(r46))}
            if thorium:
                c["82"] = at(f82) * (1.0 - C84 * at(r48))
            return c if wanted is None else _agesOf(c, wanted)

    def share(ages, p):
        return commons(ages)[0] * r46[p].reshape(_column(ages))

    solve = model and names is not None and any(n in _AGES + ("Final Pb208/Th232 age",) for n in names)
    with np.errstate(invalid="ignore"):
        finite = np.isfinite(f68) & np.isfinite(r46)
    spans = _ageSpans(model)
    t, roots, mixtures, points = _solvedAges(names, guess, correct, solve, finite, share, spans)
    c = correct(t, np.arange(N))
    ages = _agesOf(c)
    _reportSolved("204Pb correction", roots, mixtures, points, N, _SELF_CONSISTENT,
                  "more than one self-consistent age (%s)" % _SELF_CONSISTENT, spans)
    _reportBeyond76("204Pb correction", c["76"])
    C64, C74, C84 = (np.broadcast_to(np.asarray(v, dtype=float), (N,)) for v in commons(t))
    # With the model's lead at an age from the guess channels (not solved for), the guess is the age.
    guessed = model and not solve
    reasons = [(~np.isfinite(f68), "no 206Pb/238U"), (~np.isfinite(f75), "no 207Pb/235U"),
               (~np.isfinite(f76), "no 207Pb/206Pb"), (~np.isfinite(i204), "no 204Pb counts"),
               (~np.isfinite(i206), "no 206Pb counts"), (~np.isfinite(i207), "no 207Pb counts")]
    if thorium:
        reasons += [(~np.isfinite(f82), "no 208Pb/232Th"), (~np.isfinite(i208), "no 208Pb counts")]
    reasons += [(guessed & ~np.isfinite(guess), "no guess age"),
                (~np.isfinite(C64) | ~np.isfinite(C74) | (thorium & ~np.isfinite(C84)),
                 "no common-lead composition at its age")]
    corrected = {"206Pb/238U": (c["68"], f68), "207Pb/235U": (c["75"], f75), "207Pb/206Pb": (c["76"], f76)}
    if thorium:
        corrected["208Pb/232Th"] = (c["82"], f82)
    _reportLeftUncorrected("204Pb correction", corrected, reasons, _unsolved(roots, points, N))

    with np.errstate(invalid="ignore", divide="ignore"):
        _output("Final Pb206/U238 (204Pb-corr)", c["68"], "Final Pb206/U238")
        _output("Final U238/Pb206 (204Pb-corr)", 1.0 / c["68"], "Final U238/Pb206")
        _output("Final Pb207/U235 (204Pb-corr)", c["75"], "Final Pb207/U235")
        _output("Final Pb207/Pb206 (204Pb-corr)", c["76"], "Final Pb207/Pb206")
        if thorium:
            _output("Final Pb208/Th232 (204Pb-corr)", c["82"], "Final Pb208/Th232")
        _outputAges(" (204Pb-corr)", ages)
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


def _refineCrossing(j, slope, c):
    """The age (years) between table ages j and j + 1 where the line y = slope·x + c meets the concordia
    (x = 1/R68(t), y = R76(t)), by bisection on the continuous curve."""
    lo, hi = A76t[j].copy(), A76t[j + 1].copy()

    def d(t):
        return slope / R68(t) + c - R76(t)

    dlo = d(lo)
    for _ in range(60):
        mid = 0.5 * (lo + hi)
        dm = d(mid)
        same = np.sign(dm) == np.sign(dlo)
        lo = np.where(same, mid, lo)
        dlo = np.where(same, dm, dlo)
        hi = np.where(same, hi, mid)
    return 0.5 * (lo + hi)


def crossings207(p76, p68, c, chunk=100000, report=None, both=False):
    """The fraction of common 206Pb of each measurement (p76 = 207Pb/206Pb, p68 = 206Pb/238U) on its
    mixing line towards the common lead (0, c), and the age (years) where that line meets the
    concordia: among the line's crossings with the concordia table (sign changes of line - concordia
    between neighbouring table ages) whose fraction lies in [0, 1], the youngest, and where none
    does, the one of the negative fraction nearest zero (a measurement scattered a little below the
    concordia), refined on the continuous curve; NaN when the line meets the concordia nowhere.
    With `both`, a third array: the age (years) of the older crossing where both crossings are
    mixtures (the younger is the one taken), NaN elsewhere.

    The Tera-Wasserburg concordia is convex, so line - concordia rises and then falls along the
    table: it has one peak and at most two crossings, one on each side of the peak. Bisection finds
    the peak and the two crossings for all points together; the rule then picks among them. Where
    both are mixtures (an old grain with much common lead), the younger is the one the classical
    iteration of the 207Pb-corrected age from the 206Pb/238U age settles on (Williams 1998): at the
    older the iteration is unstable."""
    p76 = np.asarray(p76, dtype=float).ravel()
    p68 = np.asarray(p68, dtype=float).ravel()
    c = np.broadcast_to(np.asarray(c, dtype=float), p76.shape).ravel()
    fractions = np.full(p76.shape, np.nan)
    ages = np.full(p76.shape, np.nan)
    olderAges = np.full(p76.shape, np.nan)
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
        chosen = np.full(n, -1, dtype=np.int64)
        # The rising side's crossing is the younger: it is taken when it is a mixture.
        sides = []
        mixtures = []
        for pair, exists in ((lo - 1, positive & (lo > 0)), (hi - 1, positive & (hi <= M - 1))):
            j = np.clip(pair, 0, M - 1)
            with np.errstate(invalid="ignore", divide="ignore"):
                f = (pp - _twY[j]) / (cc - _twY[j])
            ok = exists & np.isfinite(f) & (f >= 0.0) & (f <= 1.0)
            take = ok & (chosen < 0)
            chosen[take] = j[take]
            mixtures.append(ok)
            sides.append((j, np.where(exists & np.isfinite(f) & (f < 0.0), f, -np.inf)))
        # A measurement with little or no common lead lies, by its counting scatter, as often a little
        # below the concordia as above it: a small negative fraction, as the mixing equation gives it
        # (Williams 1998). Where no crossing is a mixture, the crossing of the fraction nearest zero
        # from below; without it half of such points, or selections, would have no corrected age and
        # the others would pull their mean young.
        (jLo, fLo), (jHi, fHi) = sides
        below = (chosen < 0) & np.isfinite(np.maximum(fLo, fHi))
        chosen[below] = np.where(fLo >= fHi, jLo, jHi)[below]
        found = chosen >= 0
        j = np.clip(chosen[found], 0, M - 2)
        with np.errstate(invalid="ignore", divide="ignore", over="ignore"):
            t = _refineCrossing(j, slope[found], cc[found])
            y = R76(t)
            fractions[idx[found]] = (pp[found] - y) / (cc[found] - y)
        ages[idx[found]] = t
        if both:
            twice = mixtures[0] & mixtures[1]
            if twice.any():
                jOld = np.clip(sides[1][0][twice], 0, M - 2)
                with np.errstate(invalid="ignore", divide="ignore", over="ignore"):
                    olderAges[idx[twice]] = _refineCrossing(jOld, slope[twice], cc[twice])
        if report:
            report(begin + n, len(p76))
    if both:
        return fractions, ages, olderAges
    return fractions, ages


def f206_207_many(p76, p68, c, chunk=100000, report=None):
    """The fraction of common 206Pb of each measurement (see crossings207)."""
    return crossings207(p76, p68, c, chunk, report)[0]


def f206_207(p76, p68, c):
    """f206_207_many for one measurement."""
    return float(f206_207_many(np.array([p76]), np.array([p68]), np.array([c]))[0])


def solve207(p76, p68, commons):
    """Every self-consistent 207Pb-corrected age (Ma) of the measurements (p76 = 207Pb/206Pb, p68 =
    206Pb/238U) with the common lead of the age itself, commons(t) -> (206Pb/204Pb, 207Pb/204Pb, ...):
    the ages t whose line from that lead's 207Pb/206Pb c(t) through the measurement meets the concordia
    at t, the roots of (R75(t)/k - c(t) R68(t)) / p68 + c(t) - p76 from 0 Ma to the model's oldest
    lead, as from selfConsistentAges. Measurements alike (a selection's averages) are solved once."""
    p76 = np.asarray(p76, dtype=float)
    p68 = np.asarray(p68, dtype=float)
    with np.errstate(invalid="ignore"):
        usable = np.nonzero(np.isfinite(p76) & np.isfinite(p68) & (p68 > 0))[0]
    unique, inverse = np.unique(np.stack((p76[usable], p68[usable]), axis=1), axis=0, return_inverse=True)
    q76, q68 = unique[:, 0], unique[:, 1]

    def residual(t, points):
        C64, C74, _ = commons(t)
        ty = np.asarray(t, dtype=float) * 1e6
        at = lambda v: v[points].reshape(_column(t))
        with np.errstate(invalid="ignore", divide="ignore", over="ignore"):
            c = C74 / C64
            return (R75(ty) / k - c * R68(ty)) / at(q68) + c - at(q76)

    roots = selfConsistentAges(residual, len(q76), _ageSpans(True, 0.0))
    out = np.full((len(p76), roots.shape[1]), np.nan)
    out[usable] = roots[np.ravel(inverse)]
    return out


def calculate_207Pb():
    print("calculate_207Pb - start")
    ageOption = _option("207Pb", "Age")
    _require("The 207Pb correction", _RATIOS + _AGES + tuple(_guessChannels(ageOption)))
    progress = _progress("207Pb-based correction")
    print("Guess age was a string..." if isinstance(ageOption, str) else "Guess age was a float...")
    N = _pointCount()
    guess = np.broadcast_to(_guessAge(ageOption), (N,))
    commons, model = _commonsOf("207Pb")

    selections = _allSelections()
    c76channel, own76 = _selectionValues("C76", "C207Pb/206Pb", selections)

    m76 = _values("Final Pb207/Pb206")
    m68 = _values("Final Pb206/U238")
    m75 = _values("Final Pb207/U235")
    avg76 = np.array(data.createTimeSeriesFromResults("Avg76", data.timeSeries("Final Pb207/Pb206"),
                                                      selections, np.nan).data(), dtype=float)
    avg68 = np.array(data.createTimeSeriesFromResults("Avg68", data.timeSeries("Final Pb206/U238"),
                                                      selections, np.nan).data(), dtype=float)

    useAverage = _option("207Pb", "UseAverage")
    p76s, p68s = (avg76, avg68) if useAverage else (m76, m68)

    def report(done, total):
        progress.progress = int(100 * done / max(total, 1))
        progress.message = "..."

    # A selection's own composition, else the model's or the entered one at the guess age: where the
    # lead comes from the model and the guess from channels, it is the lead of the corrected age itself.
    C64, C74, _ = commons(guess)
    with np.errstate(invalid="ignore", divide="ignore"):
        C76 = _withFallback(own76, C74 / C64)
        # Only points with ratios are grains: a Baseline selection's points have none.
        solve = ((own76 < 0) & np.isfinite(p76s) & np.isfinite(p68s) if model and _guessNames(ageOption) is not None
                 else np.zeros(N, dtype=bool))
    f206, crossing, older = crossings207(np.where(solve, np.nan, p76s), p68s, C76, report=report, both=True)
    _reportSeveralAges("207Pb correction", np.stack((crossing, older), axis=1) / 1e6,
                       "the line from the common lead through the measurement meets the concordia twice")
    unsolved = np.zeros(N, dtype=bool)
    if np.any(solve):
        points = np.nonzero(solve)[0]
        roots = solve207(p76s[points], p68s[points], commons)

        def share(ages, p):
            # The fraction of the line at the age: its radiogenic 206Pb/238U is that of the age.
            return 1.0 - R68(ages * 1e6) / p68s[p].reshape(_column(ages))

        mixtures = _mixtureRoots(roots, share, points)
        t = _taken(roots, mixtures)
        C64, C74, _ = commons(t)
        with np.errstate(invalid="ignore", divide="ignore"):
            C76[points] = C74 / C64
            f206[points] = share(t, points)
        _reportSolved("207Pb correction", roots, mixtures, points, N, _SELF_CONSISTENT,
                      "more than one self-consistent age (%s)" % _SELF_CONSISTENT, _ageSpans(True, 0.0))
        unsolved = _unsolved(roots, points, N)
    c76channel.setData(C76)

    _intermediate("f206 (207Pb-corr)", f206)
    with np.errstate(invalid="ignore", divide="ignore"):
        c68 = (1.0 - f206) * m68
        c75 = m75 - m68 * k * C76 * f206
        c76 = (m76 - C76 * f206) / (1.0 - f206)
        _reportBeyond76("207Pb correction", c76)
    mean = "no selection mean of %s" if useAverage else "no %s"
    reasons = [(~np.isfinite(m68), "no 206Pb/238U"), (~np.isfinite(m76), "no 207Pb/206Pb"),
               (~np.isfinite(m75), "no 207Pb/235U"), (~np.isfinite(p68s), mean % "206Pb/238U"),
               (~np.isfinite(p76s), mean % "207Pb/206Pb"),
               (bool(model) & ~solve & (own76 < 0) & ~np.isfinite(guess), "no guess age"),
               (~np.isfinite(C76), "no common-lead composition at its age"),
               (~solve, "its line from the common lead through the measurement meets the concordia nowhere")]
    _reportLeftUncorrected("207Pb correction", {"206Pb/238U": (c68, m68), "207Pb/235U": (c75, m75),
                                                "207Pb/206Pb": (c76, m76)}, reasons, unsolved)
    with np.errstate(invalid="ignore", divide="ignore"):
        _output("Final Pb206/U238 (207Pb-corr)", c68, "Final Pb206/U238")
        _output("Final Pb207/U235 (207Pb-corr)", c75, "Final Pb207/U235")
        _output("Final U238/Pb206 (207Pb-corr)", 1.0 / c68, "Final U238/Pb206")
        _output("Final Pb207/Pb206 (207Pb-corr)", c76, "Final Pb207/Pb206")
        _outputAges(" (207Pb-corr)", {"Final Pb206/U238 age": A68(c68) / 1e6, "Final Pb207/U235 age": A75(c75) / 1e6,
                                      "Final Pb207/Pb206 age": A76(c76) / 1e6})
    progress.finish()


def clear_207Pb():
    _removeContaining("(207Pb-corr)", data.Output | data.Intermediate)


# ---------------------------------------------------------------------------------------------------
# 208Pb correction.


def calculate_208Pb():
    print("calculate_208Pb_correction")
    section = _section("208Pb")
    if "NoTh" not in section:
        section["NoTh"] = False
    noTh = _option("208Pb", "NoTh")
    ageOption = _option("208Pb", "Age")
    # The atom ratio 232Th/238U from the calibrated "Final U/Th" (concentrations) where the session has
    # it; otherwise the count rates' ratio, which carries the instrument's Th/U bias, and the log says so.
    calibrated = not noTh and "Final U/Th" in set(data.timeSeriesNames())
    masses = (206, 208) if noTh or calibrated else (206, 208, 232, 238)
    _require("The 208Pb correction", _RATIOS + ("Final Pb208/Th232",) + _AGES + ("Final Pb208/Th232 age",)
             + tuple(_guessChannels(ageOption, digitTexts=True)), masses)
    progress = _progress("208Pb-based correction")
    names = _guessNames(ageOption, digitTexts=True)
    guess = np.broadcast_to(_guessAge(ageOption, digitTexts=True), (_pointCount(),))
    commons, model = _commonsOf("208Pb")

    selections = _allSelections()
    c86channel, own86 = _selectionValues("C86", "C208Pb/206Pb", selections)
    c76channel, own76 = _selectionValues("C76", "C207Pb/206Pb", selections)

    f68 = _values("Final Pb206/U238")
    f75 = _values("Final Pb207/U235")
    f82 = _values("Final Pb208/Th232")
    f76 = _values("Final Pb207/Pb206")
    with np.errstate(invalid="ignore", divide="ignore"):
        i206, i208 = _byMass(206), _byMass(208)
        s86 = i208 / i206
        # The measured 232Th/238U of each point, for its radiogenic 208Pb.
        if noTh:
            s32_38 = None
        elif calibrated:
            s32_38 = 1.0 / (_values("Final U/Th") * (M_TH / M_U) * X238)
        else:
            s32_38 = _byMass(232) / _byMass(238)
            _warn('208Pb correction: no "Final U/Th" channel; the measured 232Th/238U count-rate ratio is taken '
                  'as the atom ratio.')
    if noTh:
        # An option tree kept from an older build can hold the switch on unseen: every run says so.
        _warn('208Pb correction: "No Th" is on, so all 208Pb is taken as common lead and none as radiogenic '
              'from 232Th; the corrected ages of grains that hold thorium come out too young.')

    def correct(t, points, wanted=None):
        """The common shares and corrected ratios of the points with the common lead, and the radiogenic
        208Pb, of ages t (Ma); with `wanted` only the ages of those names."""
        C64, C74, C84 = commons(t)
        at = lambda v: v[points].reshape(_column(t))
        with np.errstate(invalid="ignore", divide="ignore", over="ignore"):
            C76 = _withFallback(at(own76), C74 / C64)
            C86 = _withFallback(at(own86), C84 / C64)
            if noTh:
                # All 208Pb taken as common: no radiogenic 208Pb from thorium.
                f6 = at(s86) / C86
            else:
                # The radiogenic 208Pb/206Pb of a concordant U-Th-Pb system of age t.
                ty = np.asarray(t, dtype=float) * 1e6
                star86 = at(s32_38) * _growthRatio(l232, l238, ty)
                f6 = (at(s86) - star86) / (C86 - star86)
            # The same common lead in the 207Pb and 208Pb: their common shares follow from f6.
            f7 = f6 * C76 / at(f76)
            f8 = f6 * C86 / at(s86)
            c = {"68": (1 - f6) * at(f68), "75": (1 - f7) * at(f75), "76": (at(f76) - f6 * C76) / (1 - f6),
                 "82": (1 - f8) * at(f82)}
        if wanted is not None:
            return _agesOf(c, wanted)
        return c, f6, f7, C76, C86

    with np.errstate(invalid="ignore"):
        dependsOnAge = not noTh or (model and bool(np.any(own76 < 0) or np.any(own86 < 0)))
    solve = dependsOnAge and names is not None and any(n in _AGES + ("Final Pb208/Th232 age",) for n in names)
    with np.errstate(invalid="ignore"):
        finite = np.isfinite(f68) & np.isfinite(s86) & (noTh or np.isfinite(s32_38))
    def share(ages, p):
        return np.broadcast_to(correct(ages, p)[1], np.shape(ages))

    # With an entered lead the thorium term is solved as far as the other roads solve: to 5000 Ma.
    spans = _ageSpans(model)
    t, roots, mixtures, points = _solvedAges(names, guess, correct, solve, finite, share, spans)
    N = len(t)
    c, f6, f7, C76, C86 = correct(t, np.arange(N))
    ages = _agesOf(c)
    about = (_SELF_CONSISTENT if noTh else "an age whose radiogenic 208Pb gives that age back" if not model
             else "an age whose Stacey-Kramers common lead and radiogenic 208Pb give that age back")
    _reportSolved("208Pb correction", roots, mixtures, points, N, about,
                  "more than one self-consistent age (%s)" % about, spans)
    _reportBeyond76("208Pb correction", c["76"])
    with np.errstate(invalid="ignore"):
        guessed = ~np.full(N, solve) & (np.full(N, not noTh) | (bool(model) & ((own76 < 0) | (own86 < 0))))
    reasons = [(~np.isfinite(f68), "no 206Pb/238U"), (~np.isfinite(f76), "no 207Pb/206Pb"),
               (~np.isfinite(f75), "no 207Pb/235U"), (~np.isfinite(i208), "no 208Pb counts"),
               (~np.isfinite(i206), "no 206Pb counts")]
    if not noTh:
        reasons.append((~np.isfinite(s32_38), "no U/Th" if calibrated else "no 232Th/238U counts"))
    reasons += [(~np.isfinite(f82), "no 208Pb/232Th"), (guessed & ~np.isfinite(guess), "no guess age"),
                (~np.isfinite(C76) | ~np.isfinite(C86), "no common-lead composition at its age")]
    _reportLeftUncorrected("208Pb correction", {"206Pb/238U": (c["68"], f68), "207Pb/235U": (c["75"], f75),
                                                "207Pb/206Pb": (c["76"], f76), "208Pb/232Th": (c["82"], f82)},
                           reasons, _unsolved(roots, points, N))
    c86channel.setData(C86)
    c76channel.setData(C76)

    with np.errstate(invalid="ignore", divide="ignore"):
        _intermediate("f206 (208Pb-corr)", f6)
        _intermediate("f207 (208Pb-corr)", f7)
        _output("Final Pb206/U238 (208Pb-corr)", c["68"], "Final Pb206/U238")
        _output("Final Pb207/U235 (208Pb-corr)", c["75"], "Final Pb207/U235")
        _output("Final Pb207/Pb206 (208Pb-corr)", c["76"], "Final Pb207/Pb206")
        _output("Final U238/Pb206 (208Pb-corr)", 1.0 / c["68"], "Final U238/Pb206")
        _output("Final Pb208/Th232 (208Pb-corr)", c["82"], "Final Pb208/Th232")
        _outputAges(" (208Pb-corr)", ages)
    progress.finish()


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


# The Andersen equation f(t1) = 0 has, besides its double root at t2, as many roots as the data and the
# common lead allow: with the model's lead, which changes with t1, an old grain rich in common lead has
# a second root, most often one whose radiogenic lead would have to exceed that of a closed system of
# its age (a lead gain). Every root over the model's range is found as the other corrections find
# theirs (each stage on its own, bracketed and bisected), and the fractions of each are worked out.
# A common share of 206Pb, or a fraction of radiogenic lead lost, this far beyond 0 or 1 is taken as
# the counting scatter of an analysis on that bound (a grain without common lead, one that lost none).
ANDERSEN_SCATTER = 0.01
# f / (t - t2)² is continuous through t2, where both vanish: there it is taken this far (Ma) beside it.
_BESIDE_T2_MA = 1e-4


def andersen_fractions(t1, x, y, t2, c7):
    """The common share of 206Pb fc and the fraction of radiogenic lead lost at t2, fl, of a point
    (x = 207Pb/235U, y = 206Pb/238U) at ages t1 (Ma), with common 207Pb/206Pb c7: from its 207Pb/235U and
    206Pb/238U balances, y = (1 - fl) R68(t1) + fl R68(t2) + fc y and the same for 207Pb/235U."""
    T1 = np.asarray(t1, dtype=float) * 1e6
    xt1, yt1 = R75(T1), R68(T1)
    xt2, yt2 = R75(t2 * 1e6), R68(t2 * 1e6)
    with np.errstate(invalid="ignore", divide="ignore", over="ignore"):
        fc = ((-y * xt1 + y * xt2 + yt2 * xt1 + x * yt1 - x * yt2 - xt2 * yt1)
              / (-y * xt1 + y * xt2 + y * c7 * k * yt1 - y * c7 * k * yt2))
        fl = (yt1 - y * (1 - fc)) / (yt1 - yt2)
    return fc, fl


def andersen_roots(x, y, z, u, t2, common, spans):
    """Every root t1 (Ma) of the Andersen equation of each point over the spans of ages (Ma), as from
    selfConsistentAges: the roots of f(t) / (t - t2)², f being the Andersen function with the common
    207Pb/206Pb and 208Pb/206Pb that common(t, points) gives for ages t of the points of those indices
    (fixed, or the model's at t itself). f vanishes at t2 whatever the data, which is no answer, and
    it vanishes there twice: f is A1·B1 − C1·D1 and each of the four factors is zero at t2. Dividing
    by (t − t2)² takes that root out and keeps the sign of f."""
    x, y, z, u = (np.asarray(v, dtype=float) for v in (x, y, z, u))
    xt2, yt2, zt2 = R75(t2 * 1e6), R68(t2 * 1e6), R82(t2 * 1e6)

    def residual(t, points):
        d = np.asarray(t, dtype=float) - t2
        d = np.where(d == 0.0, _BESIDE_T2_MA, d)
        c7, c8 = common(t2 + d, points)
        xs, ys, zs, us = (v[points].reshape(_column(d)) for v in (x, y, z, u))
        with np.errstate(invalid="ignore", divide="ignore", over="ignore"):
            f = andersen_function((t2 + d) * 1e6, xs, ys, zs, us, c7, c8, xt2, yt2, zt2)[0]
            return f / d ** 2

    return selfConsistentAges(residual, len(x), spans)


def andersen_taken(roots, fc, fl):
    """Which root (column) each point is corrected at, -1 for none: of the roots at which the point is a
    mixture of radiogenic and common lead that lost between none and all of its radiogenic lead
    (within ANDERSEN_SCATTER), the one of least lead loss or gain (with t2 = 0 and no lead lost, the
    grain's own); where it has none, the root of least lead loss or gain and common share nearest 0 to
    1 (the sum of the fraction lost, its excess over 1 and the common share's distance from 0 to 1).
    Returns (columns, admissible: a mask of those mixtures)."""
    s = ANDERSEN_SCATTER
    with np.errstate(invalid="ignore"):
        admissible = np.isfinite(roots) & (fc >= -s) & (fc <= 1 + s) & (fl >= -s) & (fl <= 1 + s)
        outside = np.abs(fl) + np.maximum(0.0, -fc) + np.maximum(0.0, fc - 1.0) + np.maximum(0.0, fl - 1.0)
    key = np.where(admissible, np.abs(fl), np.inf)
    nearest = np.where(np.isfinite(roots) & np.isfinite(outside), outside, np.inf)
    first = np.argmin(key, axis=1)
    second = np.argmin(nearest, axis=1)
    rows = np.arange(len(roots))
    columns = np.where(admissible.any(axis=1), first, np.where(np.isfinite(nearest[rows, second]), second, -1))
    return columns, admissible


def calculate_andersen():
    print("calculate_andersen_correction")
    guessOption = _option("Andersen", "Channels for guess")
    guessNames = guessOption.split(";") if isinstance(guessOption, str) else []
    _require("The Andersen correction", ("Final Pb207/U235", "Final Pb206/U238", "Final Pb208/Th232", "Final U/Th")
             + _AGES + ("Final Pb208/Th232 age",) + tuple(guessNames))

    x = _values("Final Pb207/U235")
    y = _values("Final Pb206/U238")
    z = _values("Final Pb208/Th232")
    u = _values("Final U/Th") * (M_TH / M_U) * X238
    N = len(x)
    guess = np.broadcast_to(_channelMean(guessOption), (N,))
    commons, model = _commonsOf("Andersen")

    def common(t):
        """The common 207Pb/206Pb and 208Pb/206Pb at ages t (Ma)."""
        C64, C74, C84 = commons(t)
        with np.errstate(invalid="ignore", divide="ignore"):
            return np.asarray(C74 / C64, dtype=float), np.asarray(C84 / C64, dtype=float)

    def fixed(t, points):
        """The composition at the guess, for every age."""
        shape = (-1,) + (1,) * (np.ndim(t) - 1)
        return c7[complete][points].reshape(shape), c8[complete][points].reshape(shape)

    t2 = _option("Andersen", "Age of lead loss (t2) [Ma]")
    xt2, yt2, zt2 = R75(t2 * 1e6), R68(t2 * 1e6), R82(t2 * 1e6)

    progress = _progress("Andersen calculation")
    # Only the points corrected get values: a point that is not corrected has none (never its
    # uncorrected ones, which would pass into its selection's mean as if corrected).
    age76, a68, a75, a82, fc, fl = (np.full(N, np.nan) for _ in range(6))
    # The guess only decides which points are corrected (as the common lead at it must be known): every
    # root is searched for, over the model's stages with the model, to 5000 Ma with an entered lead.
    start = np.minimum(guess, MODEL_OLDEST_MA) if model else guess
    c7, c8 = (np.broadcast_to(v, (N,)) for v in common(start))
    complete = ~(np.isnan(x) | np.isnan(y) | np.isnan(z) | np.isnan(u) | np.isnan(c7) | np.isnan(c8)
                 | np.isnan(guess))
    idx = np.nonzero(complete)[0]
    spans = _ageSpans(model)
    # With the model the common lead is that of t1, which the correction finds: both at once.
    roots = andersen_roots(x[idx], y[idx], z[idx], u[idx], t2, (lambda t, points: common(t)) if model else fixed,
                           spans)
    column = lambda v: v[idx].reshape(-1, 1)
    fcRoots, flRoots = andersen_fractions(roots, column(x), column(y), t2, common(roots)[0] if model else column(c7))
    taken, admissible = andersen_taken(roots, fcRoots, flRoots)
    found = taken >= 0
    rows = np.arange(len(idx))
    t1 = roots[rows, np.maximum(taken, 0)]
    missed = idx[~found]
    idx, t1 = idx[found], t1[found]
    with np.errstate(invalid="ignore", divide="ignore", over="ignore"):
        c7i, c8i = (np.broadcast_to(v, t1.shape) for v in (common(t1) if model else (c7[idx], c8[idx])))
        xi, yi, zi, ui = x[idx], y[idx], z[idx], u[idx]
        T1 = t1 * 1e6
        yt1 = np.exp(l238 * T1) - 1
        fci = andersen_fractions(t1, xi, yi, t2, c7i)[0]
        age76[idx] = t1
        fc[idx] = fci
        a75[idx] = xi - yi * c7i * k * fci
        a68[idx] = yi * (1 - fci)
        a82[idx] = zi - yi * c8i * ui * fci
        fl[idx] = (yt1 - a68[idx]) / (yt1 - yt2)
    unsettled = np.isin(np.arange(N), missed)
    _reportUnsettled("Andersen correction", unsettled,
                     "no Andersen solution " + _spanText(spans) + ", the corrected values of %d points are NaN,")
    _reportLeftUncorrected("Andersen correction",
                           {"207Pb/206Pb age": (age76, _values("Final Pb207/Pb206 age")), "207Pb/235U": (a75, x),
                            "206Pb/238U": (a68, y), "208Pb/232Th": (a82, z)},
                           [(~np.isfinite(y), "no 206Pb/238U"), (~np.isfinite(x), "no 207Pb/235U"),
                            (~np.isfinite(z), "no 208Pb/232Th"), (~np.isfinite(u), "no U/Th"),
                            (~np.isfinite(guess), "no guess age"),
                            (~np.isfinite(c7) | ~np.isfinite(c8), "no common-lead composition at its age")],
                           unsettled)
    every = np.full((N, roots.shape[1]), np.nan)
    every[np.nonzero(complete)[0]] = np.where(admissible, roots, np.nan)
    _reportSeveralAges("Andersen correction", every,
                       "more than one Andersen solution (a mixture of radiogenic and common lead that lost between "
                       "none and all of its radiogenic lead)",
                       "the one of least lead loss or gain is taken as the corrected age")
    _reportUnsound("Andersen correction", np.isin(np.arange(N), idx), fc, fl)
    progress.progress = 50
    progress.message = "..."

    with np.errstate(invalid="ignore", divide="ignore"):
        _output("Final Pb207/Pb206 age (Andersen)", age76, "Final Pb207/Pb206 age", "")
        _output("Final Pb207/U235 (Andersen)", a75, "Final Pb207/U235")
        _output("Final Pb206/U238 (Andersen)", a68, "Final Pb206/U238")
        _output("Final Pb208/Th232 (Andersen)", a82, "Final Pb208/Th232")
        _output("FinalFracCommonPb (Andersen)", fc)
        _output("FinalFracPbLost (Andersen)", fl)
        _outputAges(" (Andersen)", {"Final Pb207/U235 age": A75(a75) / 1e6, "Final Pb206/U238 age": A68(a68) / 1e6,
                                    "Final Pb208/Th232 age": A82(a82) / 1e6})
    progress.finish()


def clear_andersen():
    print("clear_andersen()")
    _removeContaining("(Andersen)", 7)


# ---------------------------------------------------------------------------------------------------
# Alpha dose and discordance.

# Avogadro's number (CODATA 2018, exact).
AVOGADRO = 6.02214076e23


def alpha_dose(U, Th, age):
    """Alpha decays per milligram from U and Th in ppm and the age in Ma (Nasdala et al. 2001): the
    atoms of 238U, 235U and 232Th per milligram from the concentrations, the natural abundances of the
    uranium isotopes by atoms and the atomic weights, times eight, seven and six alpha decays per chain."""
    N238 = 1e-3 * U * 1e-6 * AVOGADRO * X238 / M_U
    N235 = 1e-3 * U * 1e-6 * AVOGADRO * X235 / M_U
    N232 = 1e-3 * Th * 1e-6 * AVOGADRO / M_TH
    t = np.asarray(age, dtype=float) * 1e6
    return (8 * N238 * (np.exp(l238 * t) - 1) + 7 * N235 * (np.exp(l235 * t) - 1)
            + 6 * N232 * (np.exp(l232 * t) - 1))


def calculate_dose():
    ageOption = _option("Dose", "Channels for age")
    _require("The alpha dose", ("Approx_U_PPM", "Approx_Th_PPM", "Final Pb206/U238", "Final Pb207/U235")
             + tuple(ageOption.split(";") if isinstance(ageOption, str) else ()))
    U = _values("Approx_U_PPM")
    Th = _values("Approx_Th_PPM")
    age = _channelMean(ageOption)
    with np.errstate(invalid="ignore", over="ignore"):
        _output("Dose", alpha_dose(U, Th, age))


def discordance(t68, t76):
    """Per cent discordance of the 206Pb/238U age against the 207Pb/206Pb age."""
    with np.errstate(invalid="ignore", divide="ignore"):
        return 100.0 * (1.0 - np.asarray(t68, dtype=float) / np.asarray(t76, dtype=float))


def calculate_disc():
    print("calculate_disc()")
    _require("The discordance", _AGES)
    _output("% Discordance", discordance(_values("Final Pb206/U238 age"), _values("Final Pb207/Pb206 age")))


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


# The "No Th" row says what it assumes: every 208Pb atom is common lead.
NO_TH_LABEL = "No Th (assume all 208Pb is common: no radiogenic 208Pb from Th)"


def options_208Pb():
    print("options_208Pb()")
    from ostrel.QtGui import QCheckBox

    section = _section("208Pb")
    if "NoTh" not in section:
        section["NoTh"] = False
    noTh = QCheckBox()
    noTh.setChecked(_flag(section.get("NoTh", False), False))
    dialog, layout = _dialog("208Pb correction options")
    fields = _commonRows(layout, section)
    layout.addRow(NO_TH_LABEL, noTh)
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
