#pragma once

// What the results page's two plots share: the absolute form of an uncertainty choice, the
// guarded group statistics, the list of a linked selection's components for a tool tip, and the
// nearest data point of a plottable.

#include "datamanager/datamanager.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"
#include "resultsmanager/resultsmanager.h"
#include "sessionmanager.h"
#include "widgets/channelsmenu.h"

#include <qcustomplot.h>

#include <QLoggingCategory>
#include <QSignalBlocker>
#include <QSharedPointer>
#include <QString>

#include <mutex>

// Diagnostics of the results page's plots.
Q_DECLARE_LOGGING_CATEGORY(lcResultsPlots)

namespace resultsplotting {

// The group of that name, or null: the data manager throws for a name it does not hold, and the
// plots ask from mouse handlers, where nothing may be thrown.
inline QSharedPointer<SelectionGroup> groupNamed(DataManager* data, const QString& name)
{
    if (!data) return {};
    try {
        return data->selectionGroup(name);
    } catch (const std::exception&) {
        return {};
    }
}

// The channel of that name among all types, or null.
inline QSharedPointer<TimeSeriesData> channelNamed(DataManager* data, const QString& name)
{
    if (!data) return {};
    try {
        return data->timeSeries(name, TimeSeriesData::AllTimeSeriesTypes);
    } catch (const std::exception&) {
        return {};
    }
}

// The plots draw absolute bands whatever unit the table shows.
inline ResultsManager::UncertaintyType absoluteForm(ResultsManager::UncertaintyType type)
{
    switch (type) {
    case ResultsManager::TwoSDpercent:
    case ResultsManager::TwoSDppm: return ResultsManager::TwoSDabsolute;
    case ResultsManager::TwoSEpercent:
    case ResultsManager::TwoSEppm: return ResultsManager::TwoSEabsolute;
    default: return type;
    }
}

// Group statistics formed under the session's statistics lock, held for this call only. A lock
// that cannot be taken throws std::system_error, as does the standard mutex.
inline GroupStatsStruct lockedGroupStats(const QSharedPointer<SelectionGroup>& group, const QSharedPointer<TimeSeriesData>& channel,
                                         ResultsManager::OutlierRejectionType outliers, ResultsManager::AverageType average,
                                         ResultsManager::UncertaintyType uncertainty)
{
    ResultsManager* results = Session().results();
    if (!results || !group || !channel) return GroupStatsStruct();
    GroupStatsStruct stats;
    {
        std::lock_guard<std::mutex> lock(Session().statsMutex());
        stats = results->groupStats(group, channel, outliers, average, uncertainty, true);
    }
    return stats;
}

// "Link consisting of:<br>" and one line per component (its UUID when it has no name), for a
// linked selection; empty for any other. Names come from instrument files: shown as text.
inline QString linkedComponentsHtml(const QSharedPointer<Selection>& s)
{
    if (!s || !s->isLinked()) return QString();
    QString html = QStringLiteral("Link consisting of:<br>");
    for (const QSharedPointer<Selection>& component : s->linkedSelections()) {
        if (!component) continue;
        const QString name = component->name().isEmpty() ? component->property(QStringLiteral("UUID")).toString() : component->name();
        html += name.toHtmlEscaped() + QStringLiteral("<br>");
    }
    return html;
}

// The index of the data point of the plottable nearest to pos, or -1 when none lies within the
// distance in pixels.
inline int nearestPoint(QCPAbstractPlottable* plottable, const QPointF& pos, double within = 10.0)
{
    if (!plottable) return -1;
    QVariant details;
    const double distance = plottable->selectTest(pos, false, &details);
    const QCPDataSelection hit = details.value<QCPDataSelection>();
    if (distance < 0 || distance > within || hit.dataRangeCount() == 0) return -1;
    return hit.dataRange(0).begin();
}

// Makes the box show the name as its pick (its face draws the picked channels) without announcing
// a pick: the box's own signals are the user's choices.
inline void showOnBox(ChannelsComboBox* box, const QString& name)
{
    if (!box) return;
    const QSignalBlocker blocker(box);
    if (!name.isEmpty()) box->selectChannels({name});
    box->setCurrentText(name);
}

inline QString number(double x) { return QString::number(x, 'g', 6); }

} // namespace resultsplotting
