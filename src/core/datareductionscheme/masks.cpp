// Masks: which index-time points carry ablation signal (1) and which do not (NaN).

#include "datareductionscheme/datareductionscheme.h"

#include "datamanager/datamanager.h"
#include "log/log.h"
#include "records/samplemetadata.h"

#include <QCoreApplication>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

// Builds an array over the index time that holds NaN wherever a point is to be dropped, and
// multiplies channel data by it so that those points become NaN. createMask() reads the settings,
// hands the work to the laser-log or the cutoff builder and stores the result in the "Mask"
// channel, which applyMask() looks up first. Both builders trim through smooth(): an average that
// touches a NaN is NaN, so each run of ones shrinks at its edges.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
const QString kMaskName = QStringLiteral("Mask");

// The number of points that a trim in seconds spans at the given mean step, or 0 for no trim.
int trimWindow(double trim, double meanStep)
{
    // Rounded up, so a trim of 0.5 s at a step of 0.2 s (2.5 steps) gives a window of 3 points.
    const double points = std::ceil(trim / meanStep);
    // A zero step gives infinity and a negative one a count below 1. Both are refused before the
    // cast, because converting a double that does not fit an int is undefined. Callers come here
    // only with a trim above zero.
    if (!std::isfinite(points) || points < 1.0 || points > double(INT_MAX))
        throw std::runtime_error(QCoreApplication::translate("DataReductionScheme",
                                                             "A trim of %1 s cannot be applied at a time step of %2 s.")
                                     .arg(trim)
                                     .arg(meanStep)
                                     .toStdString());
    return static_cast<int>(points);
}

// Linear interpolation of (time, values) at each of the times; a time that equals a sample's time
// takes that sample alone, a time outside the samples' span gets NaN.
OstrelArray interpolateOnto(const OstrelArray& time, const OstrelArray& values, const OstrelArray& at)
{
    // Needs ascending times, as the search below is binary, and as many values as times.
    OstrelArray out(at.n_elem);
    out.fill(kNaN);
    // With no samples there is no t[0] to compare against, so the all-NaN result is returned.
    if (time.is_empty()) return out;
    const double* t = time.memptr();
    const arma::uword n = time.n_elem;
    for (arma::uword i = 0; i < at.n_elem; ++i) {
        const double x = at[i];
        // Written as a negation so that a NaN time is skipped too. Passing it also means that at
        // least one sample is at or before x, so the subtraction of 1 below cannot wrap.
        if (!(x >= t[0] && x <= t[n - 1])) continue;
        // The last sample at or before x.
        const arma::uword j = arma::uword(std::upper_bound(t, t + n, x) - t) - 1;
        // An exact hit must not reach the formula below: a NaN neighbour would spoil it even with
        // weight 0, since NaN * 0 is NaN. The second test keeps j + 1 inside the array.
        if (t[j] == x || j + 1 >= n) {
            out[i] = values[j];
            continue;
        }
        // For samples at 10 and 12 and x = 10.5, w is 0.25. If either of the two values is NaN the
        // result is NaN, so a point between samples is kept only when both its neighbours are.
        const double w = (x - t[j]) / (t[j + 1] - t[j]);
        out[i] = values[j] * (1.0 - w) + values[j + 1] * w;
    }
    return out;
}

} // namespace

// With MaskResults off this returns all ones and leaves the mask channel alone. Otherwise the new
// mask is both stored in that channel and returned.
QSharedPointer<OstrelArray> DataReductionScheme::createMask()
{
    const QSharedPointer<OstrelArray> indexTime = m_data->indexTime();
    auto mask = QSharedPointer<OstrelArray>::create(arma::ones<OstrelArray>(indexTime->n_elem));
    if (!yesNoSetting(QStringLiteral("MaskResults"))) return mask;

    QSharedPointer<TimeSeriesData> maskChannel;
    try {
        maskChannel = m_data->timeSeries(kMaskName, TimeSeriesData::AllTimeSeriesTypes);
    } catch (const std::runtime_error&) {
        // The lookup throws when there is no such channel yet, so one is registered with empty
        // arrays, which are filled once the mask has been built.
        maskChannel = QSharedPointer<TimeSeriesData>::create(kMaskName, TimeSeriesData::tsIntermediate,
                                                             QSharedPointer<OstrelArray>::create(),
                                                             QSharedPointer<OstrelArray>::create());
        m_data->registerTimeSeries(TimeSeriesData::tsIntermediate, maskChannel, true);
    }
    maskChannel->setProperty("DRS", m_drsName);

    const double trim = numberSetting(QStringLiteral("MaskTrim"));
    // The method is one of its declared choices: "Laser log" or "Cutoff".
    if (textSetting(QStringLiteral("MaskMethod")) == QLatin1String("Laser log")) {
        mask = createMaskFromLaserLog(trim);
    } else {
        // Checked only here because the declaration lets MaskChannel be empty, and the laser-log
        // method does not need it.
        if (textSetting(QStringLiteral("MaskChannel")).isEmpty())
            throw std::runtime_error(tr("Mask channel is empty?").toStdString());
        mask = createMaskFromCutoff(channelSetting(QStringLiteral("MaskChannel")), numberSetting(QStringLiteral("MaskCutoff")),
                                    trim);
    }

    // Both builders return one value per index-time point, so the mask pairs with indexTime
    // whatever the time base of the cutoff channel.
    maskChannel->setData(mask);
    maskChannel->setTime(indexTime);
    return mask;
}

// Thresholds and trims on the channel's own time, then interpolates onto the index time. The trim
// comes first so that its window is counted in the channel's own steps.
QSharedPointer<OstrelArray> DataReductionScheme::createMaskFromCutoff(QSharedPointer<TimeSeriesData> channel,
                                                                      double cutoff, double trim)
{
    try {
        // Thrown inside the try, so this too is logged and gets the "Problem creating mask"
        // prefix.
        if (!channel) throw std::runtime_error("no channel");
        const QSharedPointer<OstrelArray> time = channel->time();
        const QSharedPointer<OstrelArray> data = channel->data();
        // interpolateOnto() finds its indices from the times alone and uses them on the values, so
        // the lengths have to agree.
        if (time->n_elem != data->n_elem)
            throw std::runtime_error(tr("channel %1 has %2 times but %3 values")
                                         .arg(channel->name())
                                         .arg(time->n_elem)
                                         .arg(data->n_elem)
                                         .toStdString());

        // A copy, so that thresholding does not overwrite the channel's measured values.
        auto mask = QSharedPointer<OstrelArray>::create(*data);
        // The comparison is strict: at a cutoff of 1000, a value of 1000 becomes NaN and 1001
        // becomes 1. Values that are NaN already stay so.
        for (double& v : *mask)
            if (!std::isnan(v)) v = v > cutoff ? 1.0 : kNaN;

        // A trim of zero or less, or one that is not a normal number, trims nothing.
        if (std::isnormal(trim) && trim > 0.0) smooth(mask, trimWindow(trim, meanDifference(time)));

        // Index-time points before the channel's first time or after its last become NaN.
        return QSharedPointer<OstrelArray>::create(interpolateOnto(*time, *mask, *m_data->indexTime()));
    } catch (const std::exception& e) {
        const QString what = QString::fromUtf8(e.what());
        OvLog().debugWithOrigin(tr("Problem creating mask: %1").arg(what),
                                ovOrigin(__FILE__, __LINE__, "DataReductionScheme::createMaskFromCutoff"));
        // An empty mask would only fail later, on a length check far from the cause.
        throw std::runtime_error(tr("Problem creating mask: %1").arg(what).toStdString());
    }
}

// Starts with every point at NaN and sets to 1 those within a laser-log sample. It works on the
// index time directly, so nothing is interpolated.
QSharedPointer<OstrelArray> DataReductionScheme::createMaskFromLaserLog(double trim)
{
    const QSharedPointer<OstrelArray> indexTime = m_data->indexTime();
    auto mask = QSharedPointer<OstrelArray>::create(indexTime->n_elem);
    mask->fill(kNaN);
    const double* t = indexTime->memptr();
    const double* tEnd = t + indexTime->n_elem;
    for (const QSharedPointer<LaserLogSample>& sample : m_data->laserLogSamples()) {
        // Finds the first point at or after the start. With points at 0, 1, 2, 3, 4, 5 and a
        // sample from 1.5 to 4.5, first is 2 and end is 5, so points 2 to 4 are marked.
        const arma::uword first = arma::uword(std::lower_bound(t, tEnd, sample->startTimestamp()) - t);
        // A point exactly at the end time is left out. The indices are unsigned, so end == 0 has
        // to be ruled out before 1 is subtracted from it.
        const arma::uword end = arma::uword(std::lower_bound(t, tEnd, sample->endTimestamp()) - t);
        // end is one past the last point before the sample's end; at least two points are marked.
        if (end == 0 || first >= end - 1) continue;
        // subvec() includes both of its bounds, hence end - 1. Samples with no unmarked point
        // between them form one run, which is trimmed only at its outer edges.
        mask->subvec(first, end - 1).ones();
    }

    // Unlike the cutoff method, which skips the trim in this case, a NaN or infinite trim is an
    // error here.
    if (std::isnan(trim) || std::isinf(trim))
        throw std::runtime_error(tr("The mask trim (%1 s) is not a number of seconds.").arg(trim).toStdString());
    // With a window of 3, a run of ones over points 2 to 6 shrinks to 3 to 5. An even window takes
    // one more point from the end of a run than from its start.
    if (trim > 0.0) smooth(mask, trimWindow(trim, meanDifference(indexTime)));
    return mask;
}

// Multiplies each channel's data in place: a mask value of 1 keeps the number and NaN erases it.
void DataReductionScheme::applyMask(QList<QSharedPointer<TimeSeriesData>> channels)
{
    QSharedPointer<OstrelArray> mask;
    try {
        // An existing mask is used as it stands. The settings are read only when the lookup throws
        // and createMask() has to run.
        mask = m_data->timeSeries(kMaskName, TimeSeriesData::AllTimeSeriesTypes)->data();
    } catch (const std::runtime_error&) {
        mask = createMask();
    }
    for (const QSharedPointer<TimeSeriesData>& channel : channels) {
        const QSharedPointer<OstrelArray> data = channel->data();
        if (data->n_elem != mask->n_elem)
            throw std::runtime_error(tr("element-wise multiplication: channel %1 has %2 points, the mask %3")
                                         .arg(channel->name())
                                         .arg(data->n_elem)
                                         .arg(mask->n_elem)
                                         .toStdString());
        *data %= *mask;
    }
}
