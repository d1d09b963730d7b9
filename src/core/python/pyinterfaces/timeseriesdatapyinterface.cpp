#include "python/pyinterfaces/timeseriesdatapyinterface.h"

#include "python/numpyexchange.h"
#include "python/pyinterfaces/selectionpyinterface.h"
#include "python/pythonheaders.h"

#include <stdexcept>

namespace {

QSharedPointer<Selection> selectionOf(SelectionPyInterface* s)
{
    if (!s || !s->_d())
        throw std::runtime_error("A selection is needed, not None.");
    return s->_d();
}

} // namespace

TimeSeriesDataPyInterface::TimeSeriesDataPyInterface(QSharedPointer<TimeSeriesData> channel)
    : QObject(nullptr)
    , m_d(std::move(channel))
{
    if (!m_d)
        throw std::runtime_error("A channel wrapper needs a channel.");
    connect(m_d.data(), &TimeSeriesData::dataChanged, this, &TimeSeriesDataPyInterface::dataChanged);
    connect(m_d.data(), &TimeSeriesData::timeChanged, this, &TimeSeriesDataPyInterface::timeChanged);
    connect(m_d.data(), &TimeSeriesData::propertyChanged, this, &TimeSeriesDataPyInterface::propertyChanged);
}

QString TimeSeriesDataPyInterface::name() const
{
    return m_d->name();
}

void TimeSeriesDataPyInterface::setName(const QString& name)
{
    m_d->setName(name);
    emit propertyChanged();
}

PyObject* TimeSeriesDataPyInterface::data() const
{
    return ostrelArrayToNumpy(m_d->data(), true);
}

PyObject* TimeSeriesDataPyInterface::time() const
{
    return ostrelArrayToNumpy(m_d->time(), true);
}

void TimeSeriesDataPyInterface::setData(PyObject* obj)
{
    auto values = numpyToOstrelArray(obj);
    // One value per time point: a channel whose vectors differ in length breaks every later use.
    const QSharedPointer<OstrelArray> time = m_d->time();
    const arma::uword points = time ? time->n_elem : 0;
    const arma::uword given = values ? values->n_elem : 0;
    if (points > 0 && given != points)
        throw std::runtime_error(QStringLiteral("setData: %1 values were given, the channel \"%2\" has %3 time points.")
                                     .arg(given)
                                     .arg(m_d->name())
                                     .arg(points)
                                     .toStdString());
    m_d->setData(values);
    emit dataChanged();
}

void TimeSeriesDataPyInterface::setTime(PyObject* obj)
{
    auto values = numpyToOstrelArray(obj);
    m_d->setTime(values);
    emit timeChanged();
}

PyObject* TimeSeriesDataPyInterface::dataForSelection(SelectionPyInterface* s) const
{
    return ostrelArrayToNumpy(m_d->extractData(selectionOf(s)), false);
}

PyObject* TimeSeriesDataPyInterface::timeForSelection(SelectionPyInterface* s) const
{
    return ostrelArrayToNumpy(m_d->extractTime(selectionOf(s)), false);
}

QVariantList TimeSeriesDataPyInterface::selectionIndices(SelectionPyInterface* s) const
{
    const auto selection = selectionOf(s);
    const qlonglong start = qlonglong(m_d->startIndex(selection));
    const qlonglong end = qlonglong(m_d->endIndex(selection));
    QVariantList indices;
    for (qlonglong i = start; i <= end; ++i)
        indices << i;
    return indices;
}

QRectF TimeSeriesDataPyInterface::bounds() const
{
    return m_d->bounds();
}

uint TimeSeriesDataPyInterface::hash() const
{
    return m_d->hash(0);
}

OstrelPythonInterface::TimeSeriesDataType TimeSeriesDataPyInterface::type() const
{
    switch (m_d->type()) {
    case TimeSeriesData::tsInput:
        return OstrelPythonInterface::Input;
    case TimeSeriesData::tsIntermediate:
        return OstrelPythonInterface::Intermediate;
    case TimeSeriesData::tsOutput:
        return OstrelPythonInterface::Output;
    default:
        throw std::runtime_error(QStringLiteral("type() was called on an unsupported TimeSeriesData object of type: %1")
                                     .arg(TimeSeriesData::typeAsString(m_d->type()))
                                     .toStdString());
    }
}

QString TimeSeriesDataPyInterface::typeAsString() const
{
    return TimeSeriesData::typeAsString(m_d->type());
}

QVariantMap TimeSeriesDataPyInterface::properties() const
{
    return m_d->properties();
}

QVariant TimeSeriesDataPyInterface::property(const char* name) const
{
    if (!name)
        throw std::runtime_error("A property name is needed, not None.");
    return m_d->property(name);
}

void TimeSeriesDataPyInterface::setProperty(const char* name, const QVariant& value)
{
    if (!name)
        throw std::runtime_error("A property name is needed, not None.");
    m_d->setProperty(name, value);
    // Told through the channel, so that every listener of the channel (the session among them, which
    // is changed) learns of it; this wrapper relays the channel's signal as its own.
    emit m_d->propertyChanged();
}

void TimeSeriesDataPyInterface::setProperties(const QVariantMap& p)
{
    for (auto it = p.constBegin(); it != p.constEnd(); ++it)
        m_d->setProperty(it.key().toLatin1().constData(), it.value());
    if (!p.isEmpty())
        emit m_d->propertyChanged();
}
