// External sensitivities: per reference-material and sample selection, each input channel's count
// rate per ppm of its element as seen on the channel's external standard.

#include "datareductionscheme/datareductionscheme.h"

#include "datamanager/datamanager.h"
#include "log/log.h"
#include "ostrellogging.h"
#include "records/timeseriesstatistics.h"
#include "referencematerialmanager/referencematerial.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "results/result.h"
#include "sessionmanager.h"
#include "splinemanager/splinemanager.h"

#include <QHash>
#include <QSet>

#include <stdexcept>

void DataReductionScheme::storeExternalSensitivities()
{
    const QList<QSharedPointer<TimeSeriesData>> inputs = m_data->timeSeriesList(TimeSeriesData::tsInput);
    const QSharedPointer<TimeSeriesData> totalBeam =
        m_data->timeSeries(OstrelTotalBeamName, TimeSeriesData::AllTimeSeriesTypes);

    QList<QSharedPointer<Selection>> selections;
    for (const QSharedPointer<SelectionGroup>& group :
         m_data->selectionGroups(SelectionGroup::sgReferenceMaterial | SelectionGroup::sgSample))
        selections += group->selections();

    // Segments are shared by all channels: computed once per selection.
    QHash<const Selection*, TimeSeriesSegment> segments;

    for (const QSharedPointer<TimeSeriesData>& channel : inputs) {
        const QString property = QStringLiteral("External Sensitivity %1").arg(channel->name());
        const QVariantMap channelProperties = channel->properties();
        const QString external = channelProperties.value(QStringLiteral("External standard")).toString();

        QSharedPointer<TimeSeriesData> source;
        double divisor = 1.0;
        try {
            if (external.contains(QLatin1Char(','))) {
                source = m_data->timeSeries(channel->name() + QStringLiteral("_slope"),
                                            TimeSeriesData::AllTimeSeriesTypes);
            } else {
                const QSharedPointer<SelectionGroup> group = m_data->selectionGroup(external);
                const QSharedPointer<TimeSeriesData> cps =
                    m_data->timeSeries(channel->name() + QStringLiteral("_CPS"), TimeSeriesData::AllTimeSeriesTypes);
                source = Session().splines()->spline(group, cps);
                if (!source)
                    throw std::runtime_error(
                        tr("%1 has no spline through %2").arg(cps->name(), external).toStdString());
                const QString element = channelProperties.value(QStringLiteral("Element")).toString();
                divisor = m_RMs->referenceMaterial(external)->result(element)->valueInUnits(Result::ppm);
            }
        } catch (const std::exception& e) {
            qCDebug(lcData) << Q_FUNC_INFO << channel->name() << ":" << e.what();
            // A value of an earlier run no longer describes this channel's calibration.
            for (const QSharedPointer<Selection>& selection : selections)
                selection->removeProperty(property);
            // A channel calibrated against nothing (the total beam, an internal standard) is not an error.
            if (!external.isEmpty())
                OvLog().warning(tr("The external sensitivity of channel %1 could not be calculated: %2")
                                    .arg(channel->name(), QString::fromUtf8(e.what())));
            continue;
        }

        int failed = 0;
        QString reason;
        for (const QSharedPointer<Selection>& selection : selections) {
            try {
                auto it = segments.find(selection.data());
                if (it == segments.end()) it = segments.insert(selection.data(), totalBeam->segment(selection));
                selection->setProperty(property, source->stats(it.value()).mean / divisor);
            } catch (const std::exception& e) {
                qCDebug(lcData) << Q_FUNC_INFO << channel->name() << selection->name() << ":" << e.what();
                selection->removeProperty(property);
                ++failed;
                reason = QString::fromUtf8(e.what());
            }
        }
        if (failed > 0)
            OvLog().warning(tr("The external sensitivity of channel %1 could not be calculated for %2 selection(s): %3")
                                .arg(channel->name())
                                .arg(failed)
                                .arg(reason));
    }
}

QStringList DataReductionScheme::externalsInUse() const
{
    QStringList names;
    for (const QSharedPointer<TimeSeriesData>& channel : m_data->timeSeriesList(TimeSeriesData::tsInput))
        names += channel->properties().value(QStringLiteral("External standard")).toString().split(QLatin1Char(','));
    names.removeAll(QString());
    names.removeDuplicates();
    return names;
}
