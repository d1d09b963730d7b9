// The scripting object's result frames: one pandas DataFrame of per-selection values.

#include "python/ostrelpythoninterface.h"

#include "datamanager/datamanager.h"
#include "python/ostrelpygil.h"
#include "python/ostrelpython.h"
#include "python/pyinterfaces/selectiongrouppyinterface.h"
#include "python/pyinterfaces/selectionpyinterface.h"
#include "python/pyinterfaces/timeseriesdatapyinterface.h"
#include "python/pythonconversions.h"
#include "python/pythonheaders.h"
#include "python/pythonruntime.h"
#include "records/timeseriesstatistics.h"
#include "resultsmanager/resultsmanager.h"
#include "results/result.h"
#include "sessionmanager.h"

#include <QMap>

#include <stdexcept>

namespace py = pybind11;

namespace {

// Builds a pandas table for a script, with a row per selection and a row per distinct channel
// property. Both public overloads reduce their wrappers to shared pointers and meet in buildFrame,
// which gives up the interpreter lock only around the results manager's calculations. Rows collect
// in a sorted map, pass into a Python dict and become a DataFrame inside a helper module's
// namespace. Cells must be appended in the header's order, since only position ties a value to its
// column. A pandas failure ends in None, while a None wrapper or a missing results manager raises
// an exception.
enum class Statistic { Mean, Int2SE, Prop2SE, RMInc, Median, Sum, Longerich, Howell, Pettke, Outliers, Points, Finite, None };

// Matching ignores case, so "Mean" and "MEAN" both give Statistic::Mean. An unknown name gives
// Statistic::None instead of an error; its column stays in the table, filled with None.
Statistic statisticOf(const QString& name)
{
    static const QMap<QString, Statistic> names{
        {QStringLiteral("mean"), Statistic::Mean},           {QStringLiteral("int2se"), Statistic::Int2SE},
        {QStringLiteral("prop2se"), Statistic::Prop2SE},     {QStringLiteral("rminc"), Statistic::RMInc},
        {QStringLiteral("median"), Statistic::Median},       {QStringLiteral("sum"), Statistic::Sum},
        {QStringLiteral("longerich"), Statistic::Longerich}, {QStringLiteral("howell"), Statistic::Howell},
        {QStringLiteral("pettke"), Statistic::Pettke},       {QStringLiteral("noutliers"), Statistic::Outliers},
        {QStringLiteral("npoints"), Statistic::Points},      {QStringLiteral("nfinite"), Statistic::Finite},
    };
    return names.value(name.toLower(), Statistic::None);
}

// An invalid QVariant, which QObject::property gives for a name the object does not have, becomes
// None, so a misspelt property shows as empty cells and raises nothing. The steal takes over the
// reference from the conversion without adding one.
py::object variantObject(const QVariant& value)
{
    if (!value.isValid())
        return py::none();
    return py::reinterpret_steal<py::object>(qVariantToPython(value));
}

// Creates Python objects, so the interpreter lock must be held. The values come from the finished
// Result, apart from the median, which is worked out here from the channel itself.
py::object statisticValue(Statistic statistic, const Result& r, const QSharedPointer<TimeSeriesData>& channel,
                          const QSharedPointer<Selection>& selection)
{
    switch (statistic) {
    case Statistic::Mean:
        return py::float_(r.value());
    case Statistic::Int2SE:
        return py::float_(r.uncertaintyAs2SE());
    case Statistic::Prop2SE:
        return py::float_(r.propagatedUncertainty());
    case Statistic::RMInc:
        return py::float_(r.uncertainty(Result::RMinclusive, Result::AbsTwoSE));
    case Statistic::Median:
        // The struct's mean field carries the centre of whichever statistic was asked for, here
        // the median with no outlier rejection.
        return py::float_(channel->stats(selection, TimeSeriesData::smMedianMADNoOutlierRejection).mean);
    case Statistic::Sum:
        return py::float_(r.sum());
    case Statistic::Longerich:
        return py::float_(r.LOD_Longerich());
    case Statistic::Howell:
        return py::float_(r.LOD_Howell());
    case Statistic::Pettke:
        return py::float_(r.LOD_Pettke());
    case Statistic::Outliers:
        return py::int_(r.noOfOutliers());
    case Statistic::Points:
        return py::int_(r.noOfPoints());
    case Statistic::Finite:
        return py::int_(r.numFinitePoints());
    case Statistic::None:
        break;
    }
    return py::none();
}

// Unwraps one list element and rejects both a null wrapper and a wrapper around a null pointer, so
// buildFrame can dereference its selections and channels unchecked. The message names the
// parameter, as in "channels: None is no channel."
template <typename W>
auto shared(W* wrapper, const char* parameter) -> decltype(wrapper->_d())
{
    if (!wrapper || !wrapper->_d())
        throw std::runtime_error(QStringLiteral("%1: None is no %2.")
                                     .arg(QLatin1String(parameter),
                                          QLatin1String(std::is_same_v<W, SelectionPyInterface> ? "selection"
                                                        : std::is_same_v<W, TimeSeriesDataPyInterface>
                                                            ? "channel"
                                                            : "selection group"))
                                     .toStdString());
    return wrapper->_d();
}

PyObject* buildFrame(const QList<QSharedPointer<Selection>>& selections, const QStringList& selectionProperties,
                     const QList<QSharedPointer<TimeSeriesData>>& channels, const QStringList& channelStats,
                     const QStringList& channelProperties, const QStringList& associatedResults)
{
    ResultsManager* results = Session().results();
    if (!results)
        throw std::runtime_error("The session has no results manager.");

    // Column order is selection properties, then the statistics of each channel in turn, then
    // associated results. Channels A and B with mean and sum give "A mean", "A sum", "B mean", "B
    // sum". The header keeps the script's own spelling of a statistic.
    py::list header;
    for (const QString& p : selectionProperties)
        header.append(py::str(p.toStdString()));
    for (const auto& c : channels)
        for (const QString& s : channelStats)
            header.append(py::str(QStringLiteral("%1 %2").arg(c->name(), s).toStdString()));
    for (const QString& a : associatedResults)
        header.append(py::str(a.toStdString()));

    QList<Statistic> statistics;
    for (const QString& s : channelStats)
        statistics << statisticOf(s);
    // Read once before the loop, so every row is checked against the same set of names.
    const QStringList registered = results->associatedResultNames();

    // Rows by their keys as texts, the order the DataFrame keeps.
    QMap<QString, py::list> rows;
    for (int i = 0; i < selections.size(); ++i) {
        const QSharedPointer<Selection>& s = selections.at(i);
        py::list row;
        for (const QString& p : selectionProperties)
            row.append(variantObject(s->property(p.toLocal8Bit().constData())));
        for (const auto& c : channels) {
            Result r;
            {
                // The calculation may need Python on another thread, which would wait for ever if
                // this one kept the lock. The inner scope ends the release before the next cell is
                // created.
                OstrelPyGilRelease release;
                r = results->result(s, c);
            }
            for (Statistic st : statistics)
                row.append(statisticValue(st, r, c, s));
        }
        for (const QString& a : associatedResults) {
            // An unregistered name leaves None in its column, where associatedResult() would
            // throw; the cell must still be appended or later columns would shift left.
            if (!registered.contains(a)) {
                row.append(py::none());
                continue;
            }
            Result r;
            {
                OstrelPyGilRelease release;
                r = results->associatedResult(s, a);
            }
            row.append(py::float_(r.value()));
        }
        // The map sorts its keys as text, so the index is padded with zeros to ten digits: 2 and
        // 10 become "0000000002" and "0000000010" and keep their order, while bare "10" would come
        // before "2".
        rows.insert(QStringLiteral("%1").arg(i, 10, 10, QLatin1Char('0')), row);
    }
    // Channel properties follow as rows keyed by their own name. A name starting with a letter
    // sorts after the digit keys of the selections, and a name given twice keeps a single row.
    for (const QString& name : channelProperties) {
        py::list row;
        for (int i = 0; i < selectionProperties.size(); ++i)
            row.append(py::none());
        for (const auto& c : channels) {
            row.append(variantObject(c->property(name.toLocal8Bit().constData())));
            // The property value sits in the channel's first statistic column, so counting starts
            // at 1 to fill the others: with three statistics a channel takes the value, None,
            // None.
            for (int i = 1; i < channelStats.size(); ++i)
                row.append(py::none());
        }
        rows.insert(name, row);
    }
    // A Python dict keeps insertion order, so walking the sorted map here settles the row order of
    // the DataFrame.
    py::dict d;
    for (auto it = rows.constBegin(); it != rows.constEnd(); ++it)
        d[py::str(it.key().toStdString())] = it.value();

    OstrelPyObject module = OvPy().createNamedModule(QStringLiteral("OstrelPythonInterface_frame"));
    py::object ns = ostrelpy::namespaceOf(module.object());
    if (!ns) {
        // Returning an object while a Python error is still pending would itself be an error in
        // the interpreter, so it is cleared before None goes back.
        PyErr_Clear();
        Py_RETURN_NONE;
    }
    // A frame that cannot be built gives None, never one an earlier call left in the module.
    if (ns.contains("_opi_frame_df_"))
        ns.attr("pop")("_opi_frame_df_");
    py::object imported = ostrelpy::evaluate(module.object(), QStringLiteral("import pandas as pd"), Py_single_input,
                                             QStringLiteral("<frame>"));
    if (!imported) {
        ostrelpy::takeErrorMark();
        Py_RETURN_NONE;
    }
    // The names d and c are the ones the DataFrame expression below reads; rename them in both
    // places.
    ns["d"] = d;
    ns["c"] = header;
    py::object built = ostrelpy::evaluate(module.object(),
                                          QStringLiteral("_opi_frame_df_ = pd.DataFrame.from_dict(d, orient='index', columns=c)"),
                                          Py_file_input, QStringLiteral("<frame>"));
    if (!built || !ns.contains("_opi_frame_df_")) {
        ostrelpy::takeErrorMark();
        Py_RETURN_NONE;
    }
    // The temporary object holds its own reference to the frame, and release() passes that
    // reference to the caller instead of dropping it.
    return py::object(ns["_opi_frame_df_"]).release().ptr();
}

} // namespace

// Rows follow the order of the given list. A selection listed twice gets two rows, because the row
// key is its position and not its name.
PyObject* OstrelPythonInterface::frame(const QList<SelectionPyInterface*>& selections,
                                       const QStringList& selectionProperties,
                                       const QList<TimeSeriesDataPyInterface*>& channels,
                                       const QStringList& channelStats, const QStringList& channelProperties,
                                       const QStringList& associatedResults)
{
    QList<QSharedPointer<Selection>> list;
    for (auto* s : selections)
        list << shared(s, "selections");
    QList<QSharedPointer<TimeSeriesData>> chans;
    for (auto* c : channels)
        chans << shared(c, "channels");
    return buildFrame(list, selectionProperties, chans, channelStats, channelProperties, associatedResults);
}

// Flattens the groups into one selection list, group by group, so a selection held by two chosen
// groups appears twice.
PyObject* OstrelPythonInterface::frame(const QList<SelectionGroupPyInterface*>& groups,
                                       const QStringList& selectionProperties,
                                       const QList<TimeSeriesDataPyInterface*>& channels,
                                       const QStringList& channelStats, const QStringList& channelProperties,
                                       const QStringList& associatedResults)
{
    QList<QSharedPointer<SelectionGroup>> chosen;
    for (auto* g : groups)
        chosen << shared(g, "groups");
    // An empty group list is no error: it stands for the session's own groups that match this type
    // mask.
    if (chosen.isEmpty())
        chosen = Session().data()->selectionGroups(SelectionGroup::SelectionGroupTypes(7));
    QList<QSharedPointer<Selection>> list;
    for (const auto& g : chosen)
        list += g->selections();
    QList<QSharedPointer<TimeSeriesData>> chans;
    for (auto* c : channels)
        chans << shared(c, "channels");
    return buildFrame(list, selectionProperties, chans, channelStats, channelProperties, associatedResults);
}
