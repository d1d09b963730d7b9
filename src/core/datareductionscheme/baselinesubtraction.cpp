// Baseline subtraction: each input channel on the index time, less its baseline spline, masked, as an
// intermediate "<name>_CPS" channel.

#include "datareductionscheme/datareductionscheme.h"

#include "datamanager/datamanager.h"
#include "ostrellogging.h"
#include "sessionmanager.h"
#include "splinemanager/splinemanager.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QThread>
#include <QtConcurrent>

#include <algorithm>
#include <atomic>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <vector>

namespace {

const QString kBackgroundSubtracted = QStringLiteral("BackgroundSubtracted");

// A channel whose background the instrument already removed, or the total beam.
bool alreadySubtracted(const QSharedPointer<TimeSeriesData>& channel)
{
    // A channel without the property yields an invalid variant, which reads as false.
    return channel->properties().value(kBackgroundSubtracted).toBool() ||
           channel->name().contains(QLatin1String("TotalBeam"));
}

// The channel's values at the index time. A channel that already lies on the index time is copied;
// any other is interpolated linearly, and index times outside its span have no value (NaN).
OstrelArray onIndexTime(const OstrelArray& time, const OstrelArray& data, const OstrelArray& indexTime)
{
    // The address test is a shortcut for a channel that shares the index time's array. Otherwise
    // the lengths must agree and each time stamp must lie within 1e-6 of its partner. The return
    // by value gives the caller its own copy, so the later in-place subtraction leaves the input
    // channel untouched.
    if (&time == &indexTime ||
        (time.n_elem == indexTime.n_elem && arma::approx_equal(time, indexTime, "absdiff", 1e-6)))
        return data;
    OstrelArray values(indexTime.n_elem);
    values.fill(std::numeric_limits<double>::quiet_NaN());
    // interp1 needs at least two points and would raise an error on fewer, so short channels are
    // settled here.
    if (time.n_elem < 2) {
        // Nothing to interpolate between: only a time stamp that the channel holds has a value.
        if (time.n_elem == 1 && data.n_elem == 1)
            for (arma::uword i = 0; i < indexTime.n_elem; ++i)
                if (std::abs(indexTime[i] - time[0]) <= 1e-6) values[i] = data[0];
        return values;
    }
    arma::interp1(time, data, indexTime, values, "linear", std::numeric_limits<double>::quiet_NaN());
    return values;
}

} // namespace

void DataReductionScheme::baselineSubtract(QSharedPointer<SelectionGroup> baselineGroup,
                                           QList<QSharedPointer<TimeSeriesData>> inputsList,
                                           QSharedPointer<OstrelArray> mask, int startProgress, int endProgress)
{
    QElapsedTimer timer;
    timer.start();

    // True for an empty list as well, so a call without inputs passes the baseline checks below
    // and returns quietly even when the session has no baseline group.
    const bool allSubtracted = std::all_of(inputsList.cbegin(), inputsList.cend(), alreadySubtracted);
    qCDebug(lcData) << Q_FUNC_INFO << "every channel already baseline subtracted:" << allSubtracted;

    DataManager* data = Session().data();
    SplineManager* splines = Session().splines();
    QSharedPointer<SelectionGroup> group = baselineGroup;
    if (!group && !allSubtracted) {
        const QList<QSharedPointer<SelectionGroup>> baselines = data->selectionGroups(SelectionGroup::sgBaseline);
        if (baselines.isEmpty())
            throw std::runtime_error(
                tr("Could not find a baseline selection group to use for baseline subtraction.").toStdString());
        group = baselines.first();
    }
    if (group && !allSubtracted && group->count() < 1)
        throw std::runtime_error(
            tr("The baseline selection group %1 contains no selections.").arg(group->name()).toStdString());
    if (inputsList.isEmpty()) return;

    const QSharedPointer<OstrelArray> indexTime = data->indexTime();
    // A mask that does not match the index time would mask the wrong points, or none.
    if (mask && mask->n_elem != indexTime->n_elem)
        throw std::runtime_error(tr("The mask has %1 points but the index time has %2: the baseline subtraction "
                                    "cannot apply it.")
                                     .arg(mask->n_elem)
                                     .arg(indexTime->n_elem)
                                     .toStdString());

    const int channelCount = inputsList.size();
    // These three are shared by the pool threads that process the channels, hence atomic.
    std::atomic<int> doneCount{0};
    std::atomic<qint64> lastReportMs{0};
    std::atomic<bool> failed{false};
    // Looked up once, before the parallel part. Each worker later hands its new channel over
    // itself, since Qt lets an object be moved only from the thread it currently belongs to.
    QThread* home = QCoreApplication::instance() ? QCoreApplication::instance()->thread() : nullptr;
    // One slot per channel, sized in advance. A worker writes only the slot of its own index, so
    // no lock is needed and the list order survives whatever order the channels finish in.
    std::vector<QSharedPointer<TimeSeriesData>> outputs(static_cast<size_t>(channelCount));
    std::vector<std::exception_ptr> errors(static_cast<size_t>(channelCount));

    const auto subtractOne = [&](int i) {
        // An interruption is thrown here as SchemeStopped and takes the same path as any other
        // failure of a channel. Channels already past this point run on to their end.
        stopIfInterrupted();
        const QSharedPointer<TimeSeriesData>& channel = inputsList.at(i);
        const QString name = channel->name();
        qCDebug(lcData) << "Baseline subtract for " << name;

        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // Reports are spaced by more than 300 ms; the first channel reports at once because the
        // last report time starts at 0. Equal start and end progress silences both signals. With a
        // range of 0 to 50 and 2 of 4 channels done, the value sent is 25.
        if (now - lastReportMs.load() > 300 && endProgress > startProgress) {
            emit progress(startProgress +
                          double(endProgress - startProgress) * double(doneCount.load()) / double(channelCount));
            emit message(tr("Baseline subtracting %1").arg(name));
            lastReportMs.store(now);
        }

        // Has to come before the spline is fetched below, so that the baseline subtracted is the
        // one this update leaves for the group and channel.
        if (!allSubtracted) splines->update({group}, {channel});

        const QVariantMap properties = channel->properties();
        OstrelArray values = onIndexTime(*channel->time(), *channel->data(), *indexTime);
        // In a mixed list, a channel flagged as background subtracted skips this step but is still
        // put on the index time and masked.
        if (!allSubtracted && !properties.value(kBackgroundSubtracted).toBool()) {
            const QSharedPointer<TimeSeriesData> baseline = splines->spline(group, channel);
            if (!baseline)
                throw std::runtime_error(
                    tr("There is no baseline spline for channel %1 in group %2.").arg(name, group->name()).toStdString());
            // Works point by point, so the baseline needs exactly one value per index-time point.
            // Points that interpolation left as NaN stay NaN.
            values -= *baseline->data();
        }
        // Multiplies point by point: a mask value of 1 keeps a point, 0 turns a finite value into
        // 0, and NaN blanks it.
        if (mask) values %= *mask;

        // The values are moved into the new channel, so they must not be used after this
        // statement.
        auto out = QSharedPointer<TimeSeriesData>::create(name + QStringLiteral("_CPS"), TimeSeriesData::tsIntermediate,
                                                          indexTime, QSharedPointer<OstrelArray>::create(std::move(values)));
        // A property the input lacks is left off the output instead of being set to an invalid
        // value.
        const auto copy = [&out, &properties](const char* key) {
            const QVariant value = properties.value(QString::fromLatin1(key));
            if (value.isValid()) out->setProperty(key, value);
        };
        // When a run makes no output channels, warnResultsNotGiven looks for this exact value to
        // find the channels whose results it checks.
        out->setProperty("DRSType", QStringLiteral("BaselineSubtracted"));
        copy("Element");
        copy("Mass");
        copy("Machine Name");
        copy("Units");
        out->setProperty("Calculated from", name);
        // clearEarlierRun finds the channels of a scheme's previous run by this property; without
        // it the channel could outlive its run.
        out->setProperty("DRS", m_drsName);
        copy("External standard");
        out->setProperty("Dwell Time (ms)", channel->dwellTimeInMSecs());
        copy("Post-shift mass");
        copy("Pre-shift mass");
        // Like every registered channel it belongs to the application's thread.
        if (home && out->thread() != home) out->moveToThread(home);
        outputs[size_t(i)] = out;
        ++doneCount;
    };

    std::vector<int> indices(static_cast<size_t>(channelCount));
    std::iota(indices.begin(), indices.end(), 0);
    // Blocks until the workers are done. Exceptions are caught inside the worker because
    // QtConcurrent passes on only its own exception type intact; anything else would arrive as an
    // unhandled-exception object. Keeping the exception_ptr preserves SchemeStopped, which the
    // callers tell apart from a real error.
    QtConcurrent::blockingMap(indices, [&](int i) {
        // After a failure no further channel is started.
        if (failed.load()) return;
        try {
            subtractOne(i);
        } catch (...) {
            errors[size_t(i)] = std::current_exception();
            failed.store(true);
        }
    });
    // Rethrows the error of the channel that comes first in the list, not the one that failed
    // first in time; further errors are dropped. This stands before the registration, so a failed
    // or stopped run adds no channel to the session.
    for (const std::exception_ptr& error : errors)
        if (error) std::rethrow_exception(error);

    // All or none, in the order of the list.
    for (const QSharedPointer<TimeSeriesData>& channel : outputs)
        data->registerTimeSeries(TimeSeriesData::tsIntermediate, channel, true);

    qCDebug(lcData) << "Baseline subtract took" << timer.elapsed() << "ms";
}
