// The scripting object's calls on results, splines and the numerical helpers.

#include "python/ostrelpythoninterface.h"
#include "python/scriptingsupport.h"

#include "datamanager/datamanager.h"
#include "helpers/namenotfound.h"
#include "helpers/ostrelhelpers.h"
#include "interpolators/interpolator.h"
#include "python/numpyexchange.h"
#include "python/ostrelpygil.h"
#include "python/ostrelpython.h"
#include "python/pyinterfaces/selectiongrouppyinterface.h"
#include "python/pyinterfaces/selectionpyinterface.h"
#include "python/pyinterfaces/timeseriesdatapyinterface.h"
#include "python/pythonheaders.h"
#include "python/pybindqt.h"
#include "python/pythonruntime.h"
#include "python/scriptinghandle.h"
#include "resultsmanager/resultsmanager.h"
#include "results/result.h"
#include "sessionmanager.h"
#include "splinemanager/splinemanager.h"

#include <QMetaEnum>

#include <cmath>
#include <memory>
#include <stdexcept>

namespace py = pybind11;

namespace {

using ostrelscripting::fail;
using ostrelscripting::required;

// Carries script calls to the session's results and spline managers and to the numerical helpers.
// Wrappers and numpy arrays are first turned into shared pointers and core arrays under the
// interpreter lock; the long calculations then run with the lock released, and Python objects are
// made only once it is held again. Registered associated results go the other way: the core calls
// back into a Python function, and that callback takes the lock itself. The managers are fetched
// from the session on each call, and a missing one raises an error.
ResultsManager* results()
{
    ResultsManager* r = Session().results();
    if (!r)
        fail(QStringLiteral("The session has no results manager."));
    return r;
}

// Throws instead of returning null, so callers use the pointer unchecked.
SplineManager* splines()
{
    SplineManager* s = Session().splines();
    if (!s)
        fail(QStringLiteral("The session has no spline manager."));
    return s;
}

// The values are copied into a shared array of their own, so the numpy array does not depend on
// the caller's local. The caller receives a reference it must return or take over. On failure the
// pending Python error travels on as a C++ exception.
PyObject* copyToNumpy(const OstrelArray& values)
{
    PyObject* array = ostrelArrayToNumpy(QSharedPointer<OstrelArray>::create(values), false);
    if (!array)
        throw py::error_already_set();
    return array;
}

// A Python callable kept by compiled code: its reference is given back under the interpreter lock,
// whichever thread drops the last copy of the function.
struct HeldCallable
{
    PyObject* callable;
    // Takes no lock itself, so it must run where the interpreter lock is already held, as it is
    // during a call from Python.
    explicit HeldCallable(PyObject* c) : callable(c) { Py_XINCREF(callable); }
    ~HeldCallable()
    {
        OstrelPyGil gil;
        Py_XDECREF(callable);
    }
    // A copy would give back a second reference for the one that was taken, so sharing goes
    // through a shared_ptr instead.
    HeldCallable(const HeldCallable&) = delete;
    HeldCallable& operator=(const HeldCallable&) = delete;
};

// Stands for "no usable value" in the callback path, so a failed function shows as NaN and cannot
// be mistaken for a measured 0.
Result notANumber()
{
    return Result(std::nan(""), std::nan(""));
}

// Converts what a registered Python function returned. A Result passes through unchanged; a bare
// number gets one hundredth of itself as uncertainty, so 250 becomes 250 with 2.5. Other types,
// None among them, give NaN. Needs the interpreter lock.
Result resultOf(py::handle value)
{
    if (py::isinstance<Result>(value))
        return value.cast<Result>();
    if (PyBool_Check(value.ptr()) || PyLong_Check(value.ptr()) || PyFloat_Check(value.ptr())) {
        const double v = PyFloat_AsDouble(value.ptr());
        // A Python int too large for a double raises OverflowError here; it is cleared so that it
        // does not surface in some later, unrelated Python call.
        if (PyErr_Occurred()) {
            PyErr_Clear();
            return notANumber();
        }
        return Result(v, 0.01 * v);
    }
    if (PyUnicode_Check(value.ptr())) {
        bool ok = false;
        // Surrounding spaces are dropped and the decimal sign must be a point: " 12.5 " gives 12.5
        // with 0.125, while "12,5" gives NaN.
        const double v = value.cast<QString>().trimmed().toDouble(&ok);
        return ok ? Result(v, 0.01 * v) : notANumber();
    }
    return notANumber();
}

} // namespace

// Both wrappers are resolved into shared pointers before the lock is released, so the calculation
// works on references of its own and touches no wrapper.
Result OstrelPythonInterface::result(SelectionPyInterface* selection, TimeSeriesDataPyInterface* tsd) const
{
    const auto s = required(selection, "selection");
    const auto t = required(tsd, "tsd");
    OstrelPyGilRelease release;
    return results()->result(s, t);
}

// Requests the mean with a TwoSDabsolute uncertainty and packs just these two numbers into a fresh
// Result; its other fields keep their defaults.
Result OstrelPythonInterface::groupResult(SelectionGroupPyInterface* group, TimeSeriesDataPyInterface* tsd) const
{
    const auto g = required(group, "group");
    const auto t = required(tsd, "tsd");
    GroupStatsStruct stats;
    {
        OstrelPyGilRelease release;
        stats = results()->groupStats(g, t, ResultsManager::None, ResultsManager::Mean, ResultsManager::TwoSDabsolute,
                                      true);
    }
    Result r;
    r.set(stats.mean, stats.uncertainty);
    return r;
}

Result OstrelPythonInterface::associatedResult(SelectionPyInterface* selection, const QString& resultName) const
{
    const auto s = required(selection, "selection");
    // A name nobody registered has no value: never the empty result's 0 read as a correlation.
    const QStringList registered = results()->associatedResultNames();
    if (!registered.contains(resultName))
        throw NameNotFound(QStringLiteral("No associated result is registered under the name \"%1\" (registered: %2)")
                               .arg(resultName, registered.isEmpty() ? QStringLiteral("none")
                                                                     : registered.join(QStringLiteral(", ")))
                               .toStdString());
    // A function registered from Python may run on another thread, which needs the lock meanwhile.
    OstrelPyGilRelease release;
    return results()->associatedResult(s, resultName);
}

QStringList OstrelPythonInterface::associatedResultNames() const
{
    return results()->associatedResultNames();
}

// The callable is checked at registration, so an unsuitable object fails in the script's own call
// and not later during a calculation.
void OstrelPythonInterface::registerAssociatedResult(const QString& name, PyObject* obj)
{
    if (!obj || !PyCallable_Check(obj))
        fail(QStringLiteral("Object supplied for %1 is not callable").arg(name));
    // The registered function may be copied, and HeldCallable cannot be; the copies share one
    // holder, which lives until the last of them goes.
    auto held = std::make_shared<HeldCallable>(obj);
    results()->registerAssociatedResult(name, [held](QSharedPointer<Selection> selection) -> Result {
        // The calling thread may not hold the lock, since associatedResult() releases it first. It
        // is declared ahead of the Python objects below, so they are destroyed while it is still
        // held.
        OstrelPyGil gil;
        try {
            // Python owns the new wrapper and deletes it with its last reference, so a script may
            // keep it beyond the call.
            py::object wrapper = ostrelpy::owned(new SelectionPyInterface(selection));
            py::object value = py::reinterpret_borrow<py::object>(held->callable)(wrapper);
            return resultOf(value);
        } catch (py::error_already_set& e) {
            // This handler must stay ahead of the std::exception one, which is its base class and
            // would catch it first. Restoring makes the error pending again for the reporting
            // calls; the calculation itself carries on with NaN.
            e.restore();
            if (ostrelpy::reportPendingError())
                OvPy().processError();
            return notANumber();
        } catch (const std::exception&) {
            return notANumber();
        }
    });
}

void OstrelPythonInterface::removeAssociatedResult(const QString& name)
{
    results()->removeAssociatedResult(name);
}

void OstrelPythonInterface::clearCachedResults()
{
    // The registered associated results stay: their next request computes them again.
    results()->clearCache();
}

void OstrelPythonInterface::updateResults()
{
    ResultsManager* r = results();
    OstrelPyGilRelease release;
    r->update(QList<QSharedPointer<Selection>>(), QList<QSharedPointer<TimeSeriesData>>());
}

// All wrappers are resolved before the manager starts, so a failure among them leaves no
// propagation half done.
void OstrelPythonInterface::propagateErrors(const QList<SelectionGroupPyInterface*>& sglist,
                                            const QList<TimeSeriesDataPyInterface*>& tlist,
                                            TimeSeriesDataPyInterface* nonDriftCorrectedChannel,
                                            const QString& rmName)
{
    QList<QSharedPointer<SelectionGroup>> groups;
    for (auto* g : sglist)
        groups << required(g, "sglist");
    QList<QSharedPointer<TimeSeriesData>> channels;
    for (auto* t : tlist)
        channels << required(t, "tlist");
    const auto uncorrected = required(nonDriftCorrectedChannel, "nonDriftCorrectedChannel");
    ResultsManager* r = results();
    OstrelPyGilRelease release;
    r->propagateErrors(groups, channels, uncorrected, rmName);
}

TimeSeriesDataPyInterface* OstrelPythonInterface::spline(const QString& groupName, const QString& channelName)
{
    DataManager* dm = Session().data();
    const auto group = dm->selectionGroup(groupName);
    const auto channel = dm->timeSeries(channelName, TimeSeriesData::AllTimeSeriesTypes);
    SplineManager* s = splines();
    QSharedPointer<TimeSeriesData> made;
    {
        OstrelPyGilRelease release;
        // Updating this one group and channel comes before the fetch, so that the spline read next
        // reflects the update.
        s->update({group}, {channel});
        made = s->spline(group, channel);
    }
    return new TimeSeriesDataPyInterface(made);
}

// Fits arrays supplied by the script, without a selection group. The result is evaluated at sx, or
// at the session's index time when sx is a null pointer.
PyObject* OstrelPythonInterface::spline(PyObject* x, PyObject* y, PyObject* w, const QString& splineTypeName,
                                        PyObject* sx)
{
    const auto xv = numpyToOstrelArray(x);
    const auto yv = numpyToOstrelArray(y);
    const auto wv = numpyToOstrelArray(w);
    const QSharedPointer<OstrelArray> times = sx ? numpyToOstrelArray(sx) : Session().data()->indexTime();
    if (!times)
        fail(QStringLiteral("[DataManager::indexTime] index time is null"));
    if (xv->is_empty() || yv->is_empty() || wv->is_empty())
        fail(QStringLiteral("At least one of the input arrays contains no data"));
    // x, y and w are read as parallel arrays, one weight per point, so their lengths must agree;
    // sx may have any length.
    if (yv->n_elem != xv->n_elem || wv->n_elem != xv->n_elem)
        fail(QStringLiteral("x, y and w differ in length (%1, %2 and %3 values).")
                 .arg(xv->n_elem)
                 .arg(yv->n_elem)
                 .arg(wv->n_elem));
    // The type is looked up by its exact enum key, including case, which is the spelling
    // splineOptions() lists.
    const QMetaEnum types = QMetaEnum::fromType<Interpolator::InterpolatorType>();
    bool ok = false;
    const int requested = types.keyToValue(splineTypeName.toLatin1().constData(), &ok);
    if (!ok)
        fail(QStringLiteral("The specified spline type (%1) is invalid.").arg(splineTypeName));
    int type = requested;
    const arma::uword n = xv->n_elem;
    // Too few points switch the type: with 3 or 4 points, types from Akima upwards become
    // StepLinear, and with a single point, types from MeanMedian upwards become MeanMean. Five
    // points of Akima stay Akima, and two points change nothing here. The comparisons rest on the
    // numeric order of the enum, so reordering it changes which types are replaced.
    if (requested >= int(Interpolator::Akima) && (n == 3 || n == 4))
        type = Interpolator::StepLinear;
    else if (requested >= int(Interpolator::MeanMedian) && n == 1)
        type = Interpolator::MeanMean;
    // The script is told of a replacement through its output; the call still succeeds.
    if (type != requested)
        ostrelpy::relayPythonOutput(QStringLiteral("spline: used %1 rather than %2 since there are only %3 data points\n")
                                        .arg(QLatin1String(types.valueToKey(type)), splineTypeName)
                                        .arg(n),
                                    false);
    QSharedPointer<OstrelArray> values;
    {
        OstrelPyGilRelease release;
        values = splines()->calculateSpline(*xv, *yv, *wv, Interpolator::InterpolatorType(type), times);
    }
    // A null result reaches the script as an empty array, not as None.
    return copyToNumpy(values ? *values : OstrelArray());
}

// Reads the same enum that spline() searches, so each listed name is accepted there as a type.
QStringList OstrelPythonInterface::splineOptions() const
{
    const QMetaEnum types = QMetaEnum::fromType<Interpolator::InterpolatorType>();
    QStringList names;
    for (int i = 0; i < types.keyCount(); ++i)
        names << QLatin1String(types.key(i));
    return names;
}

void OstrelPythonInterface::clearCachedSplines()
{
    splines()->clear();
}

// Returns a tuple of the fitted values, p and gcv, where p is the one the fit reports and not
// simply the argument.
PyObject* OstrelPythonInterface::csaps(PyObject* x, PyObject* y, PyObject* w, PyObject* xx, double p)
{
    const auto xv = numpyToOstrelArray(x);
    const auto yv = numpyToOstrelArray(y);
    const auto wv = numpyToOstrelArray(w);
    const auto xxv = numpyToOstrelArray(xx);
    csaps_result_t fit;
    {
        OstrelPyGilRelease release;
        fit = OstrelHelpers::csaps(*xv, *yv, *wv, *xxv, p);
    }
    // The array is owned by a py::object at once, so it is freed if building the tuple throws.
    py::object values = py::reinterpret_steal<py::object>(copyToNumpy(fit.yy));
    return py::make_tuple(values, fit.p, fit.gcv).release().ptr();
}

// Returns a pair of arrays, seconds first and means second. The profile is declared outside the
// released scope because it must outlive it: the arrays can be made only with the lock back.
PyObject* OstrelPythonInterface::compileDownhole(SelectionGroupPyInterface* group, TimeSeriesDataPyInterface* channel,
                                                 double bsMax)
{
    const auto g = required(group, "group");
    const auto c = required(channel, "channel");
    std::tuple<arma::vec, arma::vec> profile;
    {
        OstrelPyGilRelease release;
        profile = OstrelHelpers::compileDownhole(g, c, bsMax);
    }
    py::object seconds = py::reinterpret_steal<py::object>(copyToNumpy(std::get<0>(profile)));
    py::object means = py::reinterpret_steal<py::object>(copyToNumpy(std::get<1>(profile)));
    return py::make_tuple(seconds, means).release().ptr();
}

double OstrelPythonInterface::timeOffset(PyObject* Atime, PyObject* Adata, PyObject* Btime, PyObject* Bdata) const
{
    const auto at = numpyToOstrelArray(Atime);
    const auto ad = numpyToOstrelArray(Adata);
    const auto bt = numpyToOstrelArray(Btime);
    const auto bd = numpyToOstrelArray(Bdata);
    // No inner scope is needed, as a plain double is returned and no Python object is made. Being
    // declared last, the release ends first, so the lock is back before the four arrays are
    // destroyed.
    OstrelPyGilRelease release;
    return OstrelHelpers::timeOffset(*at, *ad, *bt, *bd);
}
