#include "python/pyinterfaces/selectiongrouppyinterface.h"

#include "interpolators/interpolator.h"
#include "python/pyinterfaces/selectionpyinterface.h"
#include "python/pyinterfaces/timeseriesdatapyinterface.h"
#include "resultsmanager/resultsmanager.h"
#include "sessionmanager.h"

#include <QMetaEnum>
#include <QStringList>

#include <stdexcept>

namespace {

// The value of a key text of the enumeration (the text's local 8-bit bytes, exact); an unknown text
// fails with the message, %1 being the keys in value order.
template <typename Enum>
Enum keyValue(const QString& text, const char* message)
{
    const QMetaEnum e = QMetaEnum::fromType<Enum>();
    bool ok = false;
    const int value = e.keyToValue(text.toLocal8Bit().constData(), &ok);
    if (ok)
        return Enum(value);
    QStringList keys;
    for (int i = 0; i < e.keyCount(); ++i)
        keys << QString::fromLatin1(e.key(i));
    throw std::runtime_error(QString::fromLatin1(message).arg(keys.join(QStringLiteral(", "))).toStdString());
}

} // namespace

SelectionGroupPyInterface::SelectionGroupPyInterface(QSharedPointer<SelectionGroup> group)
    : QObject(nullptr)
    , m_d(std::move(group))
{
    if (!m_d)
        throw std::runtime_error("A selection group wrapper needs a selection group.");
    connect(m_d.data(), &SelectionGroup::changed, this, &SelectionGroupPyInterface::changed);
}

QString SelectionGroupPyInterface::name() const
{
    return m_d->name();
}

void SelectionGroupPyInterface::setName(const QString& name)
{
    m_d->setName(name);
    emit changed();
}

int SelectionGroupPyInterface::count() const
{
    return m_d->count();
}

OstrelPythonInterface::SelectionGroupType SelectionGroupPyInterface::type() const
{
    switch (int(m_d->type())) {
    case 1:
        return OstrelPythonInterface::Baseline;
    case 2:
        return OstrelPythonInterface::ReferenceMaterial;
    default:
        return OstrelPythonInterface::Sample;
    }
}

void SelectionGroupPyInterface::setType(int type)
{
    m_d->setType(OstrelPythonInterface::actualSelectionGroupType(OstrelPythonInterface::SelectionGroupType(type)));
    emit changed();
}

QString SelectionGroupPyInterface::splineType() const
{
    return QString::fromLatin1(QMetaEnum::fromType<Interpolator::InterpolatorType>().valueToKey(m_d->splineType()));
}

void SelectionGroupPyInterface::setSplineType(const QString& type)
{
    bool ok = false;
    const int value = QMetaEnum::fromType<Interpolator::InterpolatorType>().keyToValue(type.toLocal8Bit().constData(), &ok);
    if (!ok)
        throw std::runtime_error("Invalid spline type.");
    m_d->setSplineType(Interpolator::InterpolatorType(value));
    emit changed();
}

QVariant SelectionGroupPyInterface::property(const char* name) const
{
    if (!name)
        throw std::runtime_error("A property name is needed, not None.");
    return m_d->property(name);
}

void SelectionGroupPyInterface::setProperty(const char* name, const QVariant& value)
{
    if (!name)
        throw std::runtime_error("A property name is needed, not None.");
    m_d->setProperty(name, value);
    // A property of the group is a change of the group, and so of the session.
    m_d->emitChanged();
}

void SelectionGroupPyInterface::setPropertyOnSelections(const QString& name, const QVariant& value)
{
    for (const auto& s : m_d->selections())
        s->setProperty(name, value);
}

void SelectionGroupPyInterface::setPropertiesOnSelections(const QString& name, const QVariantList& list)
{
    if (list.size() != m_d->count())
        throw std::runtime_error("The number of properties provided does not match the number of selections in the group.");
    for (int i = 0; i < list.size(); ++i)
        m_d->selection(i)->setProperty(name, list.at(i));
}

SelectionPyInterface* SelectionGroupPyInterface::selection(int index) const
{
    if (index < 0)
        throw std::runtime_error("The specified selection index is out of bounds.");
    return new SelectionPyInterface(m_d->selection(index));
}

QList<SelectionPyInterface*> SelectionGroupPyInterface::selections() const
{
    QList<SelectionPyInterface*> list;
    for (const auto& s : m_d->selections())
        list << new SelectionPyInterface(s);
    return list;
}

void SelectionGroupPyInterface::removeSelection(SelectionPyInterface* s)
{
    if (!s)
        throw std::runtime_error("A selection is needed, not None.");
    m_d->removeSelection(s->_d());
}

void SelectionGroupPyInterface::removeSelections(const QList<SelectionPyInterface*>& list)
{
    QList<QSharedPointer<Selection>> selections;
    for (auto* s : list) {
        if (!s)
            throw std::runtime_error("A selection is needed, not None.");
        selections << s->_d();
    }
    m_d->removeSelections(selections);
}

int SelectionGroupPyInterface::indexOf(SelectionPyInterface* sel) const
{
    if (!sel)
        return -1;
    const auto list = m_d->selections();
    for (int i = 0; i < list.size(); ++i)
        if (list.at(i) == sel->_d())
            return i;
    return -1;
}

QVariantMap SelectionGroupPyInterface::stats(TimeSeriesDataPyInterface* tsd, const QString& outlierMethodString,
                                             const QString& avgTypeString, const QString& uncertTypeString) const
{
    const auto outliers = keyValue<ResultsManager::OutlierRejectionType>(
        outlierMethodString, "Invalid outlier rejection type. Accepted inputs: %1");
    const auto average = keyValue<ResultsManager::AverageType>(avgTypeString, "Invalid average type. Accepted inputs: %1");
    const auto uncertainty = keyValue<ResultsManager::UncertaintyType>(
        uncertTypeString, "Invalid uncertainty type. Accepted inputs: %1");
    if (!tsd)
        throw std::runtime_error("A channel is needed, not None.");

    const GroupStatsStruct g = Session().results()->groupStats(m_d, tsd->_d(), outliers, average, uncertainty, true);
    QVariantList bwOutliers;
    for (double v : g.bwOutliers)
        bwOutliers << v;
    return {{QStringLiteral("mean"), g.mean},
            {QStringLiteral("median"), g.median},
            {QStringLiteral("uncertainty"), g.uncertainty},
            {QStringLiteral("totalResults"), g.totalResults},
            {QStringLiteral("outliers"), g.outliers},
            {QStringLiteral("min"), g.min},
            {QStringLiteral("max"), g.max},
            {QStringLiteral("q1"), g.q1},
            {QStringLiteral("q3"), g.q3},
            {QStringLiteral("iqr"), g.iqr},
            {QStringLiteral("bwOutliers"), bwOutliers},
            {QStringLiteral("tidyMean"), g.tidyMean},
            {QStringLiteral("tidyUncert"), g.tidyUncert},
            {QStringLiteral("MSWD"), g.MSWD}};
}
