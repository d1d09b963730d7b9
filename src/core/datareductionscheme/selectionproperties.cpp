// Removal of per-selection values before a run writes them again, and the check for channels that a
// scheme cannot run without.

#include "datareductionscheme/datareductionscheme.h"

#include "datamanager/datamanager.h"
#include "records/selection.h"

#include <stdexcept>

namespace {

// The properties that identify a selection and link it to others; a pattern never removes them.
bool isIdentity(const QString& name)
{
    return name == QLatin1String("Name") || name == QLatin1String("Comment") || name == QLatin1String("UUID");
}

void removeQuietly(const QSharedPointer<Selection>& selection, const QStringList& names)
{
    const bool wasBlocked = selection->blockSignals(true);
    for (const QString& name : names)
        selection->removeProperty(name);
    selection->blockSignals(wasBlocked);
}

} // namespace

void DataReductionScheme::clearSelectionProperties(const QRegularExpression& propNames)
{
    if (!propNames.isValid()) return;
    for (const QSharedPointer<SelectionGroup>& group : m_data->selectionGroups()) {
        for (const QSharedPointer<Selection>& selection : group->selections()) {
            QStringList matching;
            for (const QString& name : selection->propertyNames())
                if (!isIdentity(name) && propNames.match(name).hasMatch()) matching.append(name);
            if (!matching.isEmpty()) removeQuietly(selection, matching);
        }
    }
}

void DataReductionScheme::clearSelectionProperties(QStringList propNames)
{
    if (propNames.isEmpty()) return;
    for (const QSharedPointer<SelectionGroup>& group : m_data->selectionGroups())
        for (const QSharedPointer<Selection>& selection : group->selections())
            removeQuietly(selection, propNames);
}

void DataReductionScheme::abortIfMissingChannels(QStringList names)
{
    const QStringList existing = m_data->channelList(TimeSeriesData::AllTimeSeriesTypes);
    for (const QString& name : names)
        if (!existing.contains(name, Qt::CaseSensitive))
            throw std::runtime_error(tr("Required channel not found: %1").arg(name).toStdString());
}
