// External sensitivities: per reference-material and sample selection, each input channel's count
// rate per ppm of its element as seen on the channel's external standard.

#include "datareductionscheme/datareductionscheme.h"

#include "datamanager/datamanager.h"
#include "log/log.h"
#include "log/resultwarnings.h"
#include "ostrellogging.h"
#include "records/timeseriesstatistics.h"
#include "referencematerialmanager/referencematerial.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "results/result.h"
#include "sessionmanager.h"
#include "splinemanager/splinemanager.h"

#include <QHash>
#include <QSet>
#include <QtConcurrent>

#include <algorithm>
#include <exception>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <vector>

namespace {

// One input channel's part: where its sensitivity comes from, and the values found per selection.
struct ChannelSensitivity
{
    QSharedPointer<TimeSeriesData> channel;
    QString property;
    QString external;
    QSharedPointer<TimeSeriesData> cps; // set when the source is the spline of the count rate
    QSharedPointer<SelectionGroup> group;
    QSharedPointer<TimeSeriesData> source;
    double divisor = 1.0;
    std::exception_ptr divisorError; // reading the standard's value of the element failed
    std::exception_ptr error;        // finding the source failed
    std::vector<double> values;      // per selection
    std::vector<char> failed;        // per selection: no value, for the reason beside it
    std::vector<QString> reasons;
};

// A selection's points on the total beam's time, or why they could not be found.
struct SelectionSegment
{
    TimeSeriesSegment segment;
    QString reason;
    bool ok = false;
};

} // namespace

void DataReductionScheme::storeExternalSensitivities()
{
    const QList<QSharedPointer<TimeSeriesData>> inputs = m_data->timeSeriesList(TimeSeriesData::tsInput);
    const QSharedPointer<TimeSeriesData> totalBeam =
        m_data->timeSeries(OstrelTotalBeamName, TimeSeriesData::AllTimeSeriesTypes);

    QList<QSharedPointer<Selection>> selections;
    for (const QSharedPointer<SelectionGroup>& group :
         m_data->selectionGroups(SelectionGroup::sgReferenceMaterial | SelectionGroup::sgSample))
        selections += group->selections();

    // What each channel's sensitivity comes from, looked up here; the splines of the count rates
    // through their standards' groups are computed below, on the pool.
    std::vector<ChannelSensitivity> channels(size_t(inputs.size()));
    for (int i = 0; i < inputs.size(); ++i) {
        ChannelSensitivity& c = channels[size_t(i)];
        c.channel = inputs.at(i);
        c.property = QStringLiteral("External Sensitivity %1").arg(c.channel->name());
        const QVariantMap channelProperties = c.channel->properties();
        c.external = channelProperties.value(QStringLiteral("External standard")).toString();
        try {
            if (c.external.contains(QLatin1Char(','))) {
                c.source = m_data->timeSeries(c.channel->name() + QStringLiteral("_slope"),
                                              TimeSeriesData::AllTimeSeriesTypes);
            } else {
                c.group = m_data->selectionGroup(c.external);
                c.cps = m_data->timeSeries(c.channel->name() + QStringLiteral("_CPS"), TimeSeriesData::AllTimeSeriesTypes);
            }
        } catch (...) {
            c.error = std::current_exception();
            continue;
        }
        if (!c.cps) continue;
        // Read here, reported only once the spline is there (as its failure comes first).
        try {
            const QString element = channelProperties.value(QStringLiteral("Element")).toString();
            c.divisor = m_RMs->referenceMaterial(c.external)->result(element)->valueInUnits(Result::ppm);
        } catch (...) {
            c.divisorError = std::current_exception();
        }
    }

    // The channels are independent of one another: each one's spline and its means over the
    // selections on a thread of the pool; the selections' properties are set afterwards, in order.
    std::vector<SelectionSegment> segments(size_t(selections.size()));
    const bool anySource = std::any_of(channels.cbegin(), channels.cend(), [](const ChannelSensitivity& c) { return !c.error; });
    if (anySource) {
        for (int j = 0; j < selections.size(); ++j) {
            SelectionSegment& seg = segments[size_t(j)];
            try {
                seg.segment = totalBeam->segment(selections.at(j));
                seg.ok = true;
            } catch (const std::exception& e) {
                seg.reason = QString::fromUtf8(e.what());
            }
        }
    }
    std::vector<int> indices(channels.size());
    std::iota(indices.begin(), indices.end(), 0);
    QtConcurrent::blockingMap(indices, [&](int i) {
        ChannelSensitivity& c = channels[size_t(i)];
        if (c.error) return;
        try {
            if (c.cps) {
                c.source = Session().splines()->spline(c.group, c.cps);
                if (!c.source)
                    throw std::runtime_error(
                        tr("%1 has no spline through %2").arg(c.cps->name(), c.external).toStdString());
                if (c.divisorError) std::rethrow_exception(c.divisorError);
            }
        } catch (...) {
            c.error = std::current_exception();
            return;
        }
        c.values.assign(segments.size(), std::numeric_limits<double>::quiet_NaN());
        c.failed.assign(segments.size(), 0);
        c.reasons.assign(segments.size(), QString());
        for (size_t j = 0; j < segments.size(); ++j) {
            if (!segments[j].ok) {
                c.failed[j] = 1;
                c.reasons[j] = segments[j].reason;
                continue;
            }
            try {
                c.values[j] = c.source->stats(segments[j].segment).mean / c.divisor;
            } catch (const std::exception& e) {
                c.failed[j] = 1;
                c.reasons[j] = QString::fromUtf8(e.what());
            }
        }
    });

    // What each selection gets, gathered in channel order and then set a selection at a time, so that
    // each selection tells of its change once; the warnings follow in channel order as before.
    std::vector<QVector<QPair<QString, QVariant>>> changes(size_t(selections.size()));
    for (auto& list : changes)
        list.reserve(int(channels.size()));
    QStringList warnings;
    for (ChannelSensitivity& c : channels) {
        if (c.error) {
            QString what;
            try {
                std::rethrow_exception(c.error);
            } catch (const std::exception& e) {
                what = QString::fromUtf8(e.what());
            }
            qCDebug(lcData) << Q_FUNC_INFO << c.channel->name() << ":" << what;
            // A value of an earlier run no longer describes this channel's calibration.
            for (auto& list : changes)
                list.append(qMakePair(c.property, QVariant()));
            // A channel calibrated against nothing (the total beam, an internal standard) is not an error.
            if (!c.external.isEmpty())
                warnings.append(tr("The external sensitivity of channel %1 could not be calculated: %2")
                                    .arg(c.channel->name(), what));
            continue;
        }

        int failed = 0;
        QString reason;
        for (int j = 0; j < selections.size(); ++j) {
            if (!c.failed[size_t(j)]) {
                changes[size_t(j)].append(qMakePair(c.property, QVariant(c.values[size_t(j)])));
                continue;
            }
            qCDebug(lcData) << Q_FUNC_INFO << c.channel->name() << selections.at(j)->name() << ":" << c.reasons[size_t(j)];
            changes[size_t(j)].append(qMakePair(c.property, QVariant()));
            ++failed;
            reason = c.reasons[size_t(j)];
        }
        if (failed > 0)
            warnings.append(tr("The external sensitivity of channel %1 could not be calculated for %2 selection(s): %3")
                                .arg(c.channel->name())
                                .arg(failed)
                                .arg(reason));
    }
    for (int j = 0; j < selections.size(); ++j)
        selections.at(j)->setPropertyBatch(changes[size_t(j)]);
    for (const QString& warning : qAsConst(warnings))
        ResultWarnings::warn(warning);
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
