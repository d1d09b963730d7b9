// Costs of the Python bridge: vectors to numpy and back, inline evaluations, and a Python function
// evaluated once per selection from the main thread and from the thread pool.

#include "python/numpyexchange.h"
#include "python/ostrelpygil.h"
#include "python/ostrelpython.h"
#include "python/pythonconversions.h"
#include "python/pythonheaders.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "results/result.h"
#include "sessionmanager.h"
#include "datamanager/datamanager.h"
#include "resultsmanager/resultsmanager.h"

#include <QSettings>
#include <QtConcurrent>

#include <benchmark/benchmark.h>

#include <cstring>

namespace py = pybind11;

namespace {

// Ten million doubles make 80,000,000 bytes. The copying benchmarks share this size, so their byte
// rates can be compared directly with the memcpy baseline.
constexpr arma::uword kBig = 10'000'000;

// Called before a benchmark takes the GIL or evaluates code. A default QSettings is persistent
// storage, so the value written here outlasts the function and is seen by later benchmarks too.
void enablePython()
{
    QSettings().setValue(QStringLiteral("PythonEnabled"), true);
    OvPy().setThreaded(false);
}

// Baseline: one block copy of the same amount of memory.
void BM_Memcpy10M(benchmark::State& state)
{
    // Both buffers are allocated ahead of the loop, so the time is that of the copy and not of the
    // allocation.
    arma::vec a(kBig, arma::fill::randu), b(kBig);
    for (auto _ : state) {
        std::memcpy(b.memptr(), a.memptr(), kBig * sizeof(double));
        // Nothing reads b afterwards; letting its pointer escape keeps the compiler from dropping
        // the copy.
        benchmark::DoNotOptimize(b.memptr());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBig * sizeof(double)));
}
BENCHMARK(BM_Memcpy10M)->Unit(benchmark::kMillisecond);

void BM_VectorToNumpyCopy10M(benchmark::State& state)
{
    enablePython();
    auto v = QSharedPointer<OstrelArray>::create(kBig, arma::fill::randu);
    // The lock is taken once and held over the whole loop, because both the conversion and
    // Py_DECREF touch Python objects. Its own cost is therefore not in the figure.
    OstrelPyGil gil;
    for (auto _ : state) {
        PyObject* a = ostrelArrayToNumpy(v, false);
        benchmark::DoNotOptimize(a);
        // The reference is dropped inside the loop, so releasing the array is timed as well and
        // arrays do not pile up at 80 MB a round.
        Py_DECREF(a);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBig * sizeof(double)));
}
BENCHMARK(BM_VectorToNumpyCopy10M)->Unit(benchmark::kMillisecond);

void BM_NumpyToVectorContiguous10M(benchmark::State& state)
{
    enablePython();
    OstrelPyGil gil;
    // Declared after gil and so destroyed before it: the last reference to the array must go while
    // the lock is still held.
    py::object array = py::module_::import("numpy").attr("random").attr("rand")(kBig);
    for (auto _ : state) {
        auto v = numpyToOstrelArray(array.ptr());
        benchmark::DoNotOptimize(v->memptr());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBig * sizeof(double)));
}
BENCHMARK(BM_NumpyToVectorContiguous10M)->Unit(benchmark::kMillisecond);

void BM_NumpyToVectorReversed10M(benchmark::State& state)
{
    enablePython();
    OstrelPyGil gil;
    py::object array = py::module_::import("numpy").attr("random").attr("rand")(kBig);
    // A step of -1 gives a numpy view with a negative stride over the same buffer: its element 0
    // is the original's element 9,999,999. The conversion therefore cannot take the data as one
    // forward block.
    py::object reversed = array[py::slice(py::none(), py::none(), py::int_(-1))];
    for (auto _ : state) {
        auto v = numpyToOstrelArray(reversed.ptr());
        benchmark::DoNotOptimize(v->memptr());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBig * sizeof(double)));
}
BENCHMARK(BM_NumpyToVectorReversed10M)->Unit(benchmark::kMillisecond);

// A view costs the same whatever the length.
void BM_VectorView(benchmark::State& state)
{
    enablePython();
    auto v = QSharedPointer<OstrelArray>::create(arma::uword(state.range(0)), arma::fill::zeros);
    OstrelPyGil gil;
    for (auto _ : state) {
        PyObject* a = ostrelArrayToNumpy(v, true);
        benchmark::DoNotOptimize(a);
        Py_DECREF(a);
    }
}
BENCHMARK(BM_VectorView)->Arg(10)->Arg(kBig)->Unit(benchmark::kNanosecond);

// 10,000 inline evaluations of "x=1" per iteration.
void BM_EvalStringInline10k(benchmark::State& state)
{
    enablePython();
    const QString code = QStringLiteral("x=1");
    for (auto _ : state) {
        for (int i = 0; i < 10000; ++i)
            OvPy().evalString(code);
    }
    // Counts single evaluations, so the reported rate is per evalString() call and not per batch
    // of 10,000.
    state.SetItemsProcessed(int64_t(state.iterations()) * 10000);
}
BENCHMARK(BM_EvalStringInline10k)->Unit(benchmark::kMillisecond);

// A Python function of a selection returning a Result, registered as an associated result with the
// session's results manager (the way a script registers one): 2,000 selections computed on the main
// thread, and computed by a map over the thread pool while the main thread waits. Each iteration
// registers the function again, so every value is computed afresh.
struct SelectionSet
{
    QSharedPointer<SelectionGroup> group;
    QList<QSharedPointer<Selection>> selections;
    OstrelPyObject function;

    SelectionSet()
    {
        // Python has to be enabled before the script below is evaluated and the function is looked
        // up.
        enablePython();
        group = QSharedPointer<SelectionGroup>::create(Session().data(), QStringLiteral("bench"), SelectionGroup::sgSample);
        // Selection i runs from 1000 + 10i to 1005 + 10i: the first covers 1000 to 1005 and the
        // last, i = 1999, covers 20990 to 20995. They have equal lengths and never overlap.
        for (int i = 0; i < 2000; ++i)
            selections << QSharedPointer<Selection>::create(group, 1000.0 + 10 * i, 1005.0 + 10 * i);
        OvPy().evalString(QStringLiteral("from ostrel.types import Result\n"
                                         "def associated(s):\n"
                                         "    return Result(s.duration * 2.0, 0.1)\n"),
                          OstrelPyObject(), 257);
        OstrelPyGil gil;
        // PyModule_GetDict and PyDict_GetItemString both return borrowed references, hence
        // fromBorrowed. The look-up needs the GIL taken just above, which is released when the
        // constructor ends.
        function = OstrelPyObject::fromBorrowed(
            PyDict_GetItemString(PyModule_GetDict(OvPy().mainModule().object()), "associated"));
    }

    void registerFunction() const
    {
        // The callback captures its own copy and not this object, because it stays with the
        // results manager after registerFunction() returns and could outlive the set.
        const OstrelPyObject f = function;
        Session().results()->registerAssociatedResult(QStringLiteral("bench"), [f](QSharedPointer<Selection> s) {
            // The callback can run on a pool thread, so it takes the GIL itself. Calls from
            // several threads thus take turns in the Python part.
            OstrelPyGil gil;
            PyObject* arg = qVariantToPython(QVariant::fromValue(s));
            PyObject* r = PyObject_CallOneArg(f.object(), arg);
            // PyObject_CallOneArg does not take over the argument's reference, so it is released
            // here whether or not the call succeeded.
            Py_DECREF(arg);
            Result result;
            if (r) {
                result = pythonToQVariant(r).value<Result>();
                Py_DECREF(r);
            } else {
                // After a Python exception the error state is cleared, so that it does not stay
                // pending for the next call on this thread, and a default Result is returned.
                PyErr_Clear();
            }
            return result;
        });
    }
};

void BM_AssociatedResultMainThread2000(benchmark::State& state)
{
    SelectionSet set;
    for (auto _ : state) {
        // Registration is part of the timed work, in both this benchmark and the pool version, so
        // the two remain comparable.
        set.registerFunction();
        double sum = 0;
        for (const auto& s : set.selections)
            sum += Session().results()->associatedResult(s, QStringLiteral("bench")).value();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 2000);
}
BENCHMARK(BM_AssociatedResultMainThread2000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AssociatedResultPoolMap2000(benchmark::State& state)
{
    SelectionSet set;
    const std::function<Result(const QSharedPointer<Selection>&)> one = [](const QSharedPointer<Selection>& s) {
        return Session().results()->associatedResult(s, QStringLiteral("bench"));
    };
    for (auto _ : state) {
        set.registerFunction();
        const QList<Result> results = QtConcurrent::blockingMapped<QList<Result>>(set.selections, one);
        benchmark::DoNotOptimize(results.size());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 2000);
}
// Wall-clock time is needed here: the CPU time of the main thread would leave out work done on the
// pool threads.
BENCHMARK(BM_AssociatedResultPoolMap2000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
