#include "editors/channelcalculation.h"
#include "datamanager/datamanager.h"
#include "python/numpyexchange.h"
#include "python/ostrelpygil.h"
#include "python/ostrelpython.h"
#include "python/ostrelpythoninterface.h"
#include "python/pythonheaders.h"

#include <pybind11/numpy.h>
#include "records/timeseriesdata.h"

#include <QFile>
#include <QRegularExpression>

#include <stdexcept>

namespace py = pybind11;

namespace {

// A failure of a row outside Python, in the form Python's errors take.
struct RowError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

QString rowErrorText(const QString& text)
{
    return QStringLiteral("%1: %2\n%3").arg(QStringLiteral("<class 'RuntimeError'>"), text, QString());
}

QString pyText(const py::handle& object)
{
    if (!object)
        return QString();
    try {
        return QString::fromStdString(py::str(object).cast<std::string>());
    } catch (py::error_already_set&) {
        PyErr_Clear();
        return QString();
    }
}

// "type: value\nentry" with the traceback entry of the expression itself when there is one.
QString pythonErrorText(py::error_already_set& error)
{
    QString entry;
    if (error.trace()) {
        try {
            const py::list entries = py::module_::import("traceback").attr("format_tb")(error.trace());
            for (const py::handle e : entries) {
                const QString text = pyText(e);
                if (entry.isEmpty() || text.contains(QLatin1String("<expression>")))
                    entry = text;
            }
        } catch (py::error_already_set&) {
            PyErr_Clear();
        }
    }
    return QStringLiteral("%1: %2\n%3").arg(pyText(error.type()), pyText(error.value()), entry);
}

// The evaluation module, loaded once from the library's resources and kept for the life of the
// process (the interpreter is never torn down).
py::object helperModule()
{
    static PyObject* helper = nullptr;
    if (!helper) {
        QFile file(QStringLiteral(":/lib/channel_calculator.py"));
        if (!file.open(QIODevice::ReadOnly))
            throw RowError("The calculator's evaluation module is missing from the program.");
        const QByteArray source = file.readAll();
        py::object module = py::module_::import("types").attr("ModuleType")("ostrel_channel_calculator");
        py::dict globals = module.attr("__dict__");
        globals["__builtins__"] = py::module_::import("builtins");
        const py::module_ builtins = py::module_::import("builtins");
        const py::object code = builtins.attr("compile")(py::bytes(source.constData(), size_t(source.size())),
                                                         ":/lib/channel_calculator.py", "exec");
        builtins.attr("exec")(code, globals);
        helper = module.release().ptr();
    }
    return py::reinterpret_borrow<py::object>(helper);
}

// A read-only numpy view of the channel's values: the channel's memory is shared, never written.
py::object readOnlyValues(const QSharedPointer<TimeSeriesData>& channel)
{
    QSharedPointer<OstrelArray> values = channel->data();
    if (!values)
        values = QSharedPointer<OstrelArray>::create();
    PyObject* view = ostrelArrayToNumpy(values, true);
    if (!view)
        throw py::error_already_set();
    py::object array = py::reinterpret_steal<py::object>(view);
    array.attr("setflags")(py::arg("write") = false);
    return array;
}

// The row's values as a new vector on the index time: a single number fills every point, a vector
// must have one value per point.
QSharedPointer<OstrelArray> valuesOnPoints(const py::object& result, qsizetype points, const QString& what)
{
    const py::array_t<double, py::array::c_style | py::array::forcecast> array(result);
    if (array.ndim() == 0) {
        auto filled = QSharedPointer<OstrelArray>::create(arma::uword(points));
        filled->fill(*array.data());
        return filled;
    }
    if (array.ndim() != 1) {
        QStringList shape;
        for (py::ssize_t i = 0; i < array.ndim(); ++i)
            shape << QString::number(array.shape(i));
        throw RowError(QStringLiteral("The result has the shape (%1), %2 has %3 points.")
                           .arg(shape.join(QStringLiteral(", ")), what)
                           .arg(points)
                           .toStdString());
    }
    if (array.shape(0) != points)
        throw RowError(QStringLiteral("The result has %1 values, %2 has %3 points.")
                           .arg(array.shape(0))
                           .arg(what)
                           .arg(points)
                           .toStdString());
    auto values = QSharedPointer<OstrelArray>::create(arma::uword(points));
    std::copy(array.data(), array.data() + points, values->memptr());
    return values;
}

TimeSeriesData::TimeSeriesType channelType(qint32 type)
{
    switch (type) {
    case OstrelPythonInterface::Input: return TimeSeriesData::tsInput;
    case OstrelPythonInterface::Intermediate: return TimeSeriesData::tsIntermediate;
    default: return TimeSeriesData::tsOutput;
    }
}

// Makes and registers the row's channel by the scripting interface's rules: an intermediate or
// output channel never replaces an input channel; a channel of the same name and type is replaced.
// Called without the interpreter lock, since registering takes the data manager's locks.
QSharedPointer<TimeSeriesData> registerChannel(DataManager* data, const Calculation& row,
                                               const QSharedPointer<OstrelArray>& indexTime,
                                               const QSharedPointer<OstrelArray>& values)
{
    const TimeSeriesData::TimeSeriesType type = channelType(row.type);
    if (type != TimeSeriesData::tsInput && data->timeSeriesExists(row.name, TimeSeriesData::tsInput))
        throw RowError(QStringLiteral("Cannot overwrite an input channel with an intermediate or output channel: %1")
                           .arg(row.name)
                           .toStdString());
    auto channel = QSharedPointer<TimeSeriesData>::create(row.name, type, indexTime, values);
    data->registerTimeSeries(type, channel, true);
    emit data->dataChanged();
    return channel;
}

} // namespace

QString calculationVariableName(const QString& channelName)
{
    static const QRegularExpression notWord(QStringLiteral("\\W|^(?=\\d)"));
    QString name = channelName;
    return name.replace(notWord, QStringLiteral("_"));
}

QString runChannelCalculations(DataManager* data, QList<Calculation>& rows)
{
    const auto failAll = [&rows](const QString& message) {
        QStringList failures;
        for (Calculation& row : rows) {
            row.state = 2;
            row.message = message;
            failures << QStringLiteral("%1: %2").arg(row.name, message);
        }
        return failures.join(QLatin1Char('\n'));
    };
    if (!OvPy().isEnabled())
        return failAll(QStringLiteral("Python is switched off, so the calculation was not evaluated."));
    if (!data)
        return failAll(QStringLiteral("There is no session data to calculate with."));

    const QList<QSharedPointer<TimeSeriesData>> channels = data->timeSeriesList(TimeSeriesData::AllTimeSeriesTypes);
    // Without an index time no row can make a channel; each says so when it gets there.
    QSharedPointer<OstrelArray> indexTime;
    QString noIndexTime;
    try {
        indexTime = data->indexTime();
        // A cleared index time has no points: no channel can be made on it either.
        if (indexTime && indexTime->n_elem == 0)
            indexTime.reset();
    } catch (std::exception& e) {
        noIndexTime = QString::fromUtf8(e.what());
    }

    QStringList failures;
    OstrelPyGil gil;
    py::object helper;
    py::object ns;
    try {
        helper = helperModule();
        ns = helper.attr("new_namespace")();
        // Later bindings to the same variable replace earlier ones; the first channel of a name in
        // the type order is the one seen, as a lookup by name finds it.
        QSet<QString> bound;
        for (const QSharedPointer<TimeSeriesData>& channel : channels) {
            if (bound.contains(channel->name()))
                continue;
            bound.insert(channel->name());
            helper.attr("bind")(ns, calculationVariableName(channel->name()).toStdString(), readOnlyValues(channel));
        }
    } catch (py::error_already_set& e) {
        return failAll(pythonErrorText(e));
    } catch (std::exception& e) {
        return failAll(rowErrorText(QString::fromUtf8(e.what())));
    }

    for (Calculation& row : rows) {
        try {
            const py::object result = helper.attr("evaluate")(row.expression.toStdString(), ns);
            if (!indexTime)
                throw RowError(noIndexTime.isEmpty() ? "[DataManager::indexTime] index time is null"
                                                     : noIndexTime.toStdString());
            const QSharedPointer<OstrelArray> values =
                valuesOnPoints(result, qsizetype(indexTime->n_elem), QStringLiteral("the index time"));
            QSharedPointer<TimeSeriesData> channel;
            {
                OstrelPyGilRelease release;
                channel = registerChannel(data, row, indexTime, values);
            }
            helper.attr("bind")(ns, calculationVariableName(row.name).toStdString(), readOnlyValues(channel));
            row.state = 1;
            row.message.clear();
        } catch (py::error_already_set& e) {
            row.state = 2;
            row.message = pythonErrorText(e);
        } catch (std::exception& e) {
            row.state = 2;
            row.message = rowErrorText(QString::fromUtf8(e.what()));
        }
        if (row.state == 2)
            failures << QStringLiteral("%1: %2").arg(row.name, row.message.trimmed());
    }
    return failures.join(QLatin1Char('\n'));
}

QSharedPointer<OstrelArray> evaluateValuesExpression(const QString& expression,
                                                     const QList<QPair<QString, QSharedPointer<OstrelArray>>>& variables,
                                                     qsizetype points, QString* error)
{
    const auto fail = [error](const QString& text) {
        if (error) *error = text;
        return QSharedPointer<OstrelArray>();
    };
    if (!OvPy().isEnabled())
        return fail(rowErrorText(QStringLiteral("Python is switched off, so the expression was not evaluated.")));
    OstrelPyGil gil;
    try {
        py::object helper = helperModule();
        py::object ns = helper.attr("new_namespace")();
        helper.attr("bind")(ns, "np", py::module_::import("numpy"));
        for (const auto& variable : variables) {
            // A copy, so the expression never sees or keeps the caller's memory.
            auto copy = QSharedPointer<OstrelArray>::create(variable.second ? *variable.second : OstrelArray());
            PyObject* view = ostrelArrayToNumpy(copy, false);
            if (!view) throw py::error_already_set();
            py::object array = py::reinterpret_steal<py::object>(view);
            array.attr("setflags")(py::arg("write") = false);
            helper.attr("bind")(ns, variable.first.toStdString(), array);
        }
        const py::object result = helper.attr("evaluate")(expression.toStdString(), ns);
        QSharedPointer<OstrelArray> values = valuesOnPoints(result, points, QStringLiteral("x"));
        ns.attr("clear")();
        if (error) error->clear();
        return values;
    } catch (py::error_already_set& e) {
        return fail(pythonErrorText(e));
    } catch (std::exception& e) {
        return fail(rowErrorText(QString::fromUtf8(e.what())));
    }
}
