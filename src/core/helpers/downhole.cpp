#include "helpers/downhole.h"

#include "datamanager/datamanager.h"
#include "log/log.h"
#include "records/selection.h"
#include "sessionmanager.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

namespace {

QString translated(const char* text)
{
    return QCoreApplication::translate("OstrelHelpers", text);
}

// Median of the finite values in v[lo .. hi]; NaN when there are none.
double finiteMedian(const arma::vec& v, arma::uword lo, arma::uword hi, std::vector<double>& scratch)
{
    scratch.clear();
    for (arma::uword i = lo; i <= hi; ++i)
        if (std::isfinite(v[i]))
            scratch.push_back(v[i]);
    if (scratch.empty())
        return std::numeric_limits<double>::quiet_NaN();
    const size_t half = scratch.size() / 2;
    std::nth_element(scratch.begin(), scratch.begin() + long(half), scratch.end());
    const double upper = scratch[half];
    if (scratch.size() % 2 == 1)
        return upper;
    const double lower = *std::max_element(scratch.begin(), scratch.begin() + long(half));
    return (lower + upper) / 2.0;
}

// Marks as NaN every value that lies 1.5 times its running median (window of seven, cut at the end
// of the data) or further from it.
void removeOutliers(arma::vec& values)
{
    const arma::uword n = values.n_elem;
    if (n == 0)
        return;
    const arma::vec original = values;
    std::vector<double> scratch;
    scratch.reserve(7);
    for (arma::uword i = 0; i < n; ++i) {
        const arma::uword lo = i >= 3 ? i - 3 : 0;
        const arma::uword hi = std::min(lo + 6, n - 1);
        const double median = finiteMedian(original, lo, hi, scratch);
        if (std::abs(original[i] - median) >= 1.5 * median)
            values[i] = std::numeric_limits<double>::quiet_NaN();
    }
}

} // namespace

namespace OstrelHelpers {

std::tuple<arma::vec, arma::vec> compileDownhole(QSharedPointer<SelectionGroup> group,
                                                 QSharedPointer<TimeSeriesData> channel, double maxBeamSeconds)
{
    const auto beamSeconds =
        Session().data()->timeSeries(QStringLiteral("BeamSeconds"), TimeSeriesData::AllTimeSeriesTypes);
    return compileDownhole(group, channel, maxBeamSeconds, beamSeconds);
}

std::tuple<arma::vec, arma::vec> compileDownhole(QSharedPointer<SelectionGroup> group,
                                                 QSharedPointer<TimeSeriesData> channel,
                                                 double maxBeamSeconds,
                                                 QSharedPointer<TimeSeriesData> beamSeconds)
{
    if (!beamSeconds)
        throw std::runtime_error(
            translated("[OstrelHelpers::compileDownhole] there is no BeamSeconds channel").toStdString());

    // Pool the selections; the last selection's values come first.
    std::vector<QSharedPointer<OstrelArray>> beamParts;
    std::vector<QSharedPointer<OstrelArray>> valueParts;
    arma::uword total = 0;
    for (const QSharedPointer<Selection>& selection : group->selections()) {
        if (selection->isLinked())
            continue;
        const QSharedPointer<OstrelArray> b = beamSeconds->extractData(selection);
        const QSharedPointer<OstrelArray> v = channel->extractData(selection);
        if (b->n_elem != v->n_elem)
            throw std::runtime_error(
                translated("[OstrelHelpers::compileDownhole] %1 gives %2 values but BeamSeconds %3 for a selection")
                    .arg(channel->name())
                    .arg(v->n_elem)
                    .arg(b->n_elem)
                    .toStdString());
        beamParts.push_back(b);
        valueParts.push_back(v);
        total += b->n_elem;
    }
    arma::vec B(total);
    arma::vec V(total);
    arma::uword at = 0;
    for (size_t k = beamParts.size(); k-- > 0;) {
        const arma::uword count = beamParts[k]->n_elem;
        if (count == 0)
            continue;
        B.subvec(at, at + count - 1) = *beamParts[k];
        V.subvec(at, at + count - 1) = *valueParts[k];
        at += count;
    }

    removeOutliers(V);

    const arma::uvec inRange = arma::find(B >= 0.0 && B <= maxBeamSeconds);
    if (inRange.is_empty()) {
        const QString message =
            translated("There were no time values within the 0 - %1 range when calculating BeamSeconds.")
                .arg(QString::number(maxBeamSeconds, 'g', QLocale::FloatingPointShortest));
        OvLog().errorWithOrigin(message, QString::fromLatin1(Q_FUNC_INFO), QDateTime::currentDateTime());
        throw std::runtime_error(message.toStdString());
    }
    B = B.elem(inRange);
    V = V.elem(inRange);

    // Bins one typical sample interval wide, counted from the smallest beam second; the partial bin
    // at the top is dropped.
    const double s = B.n_elem >= 2 ? arma::median(arma::diff(B)) : std::numeric_limits<double>::quiet_NaN();
    const double bmin = B.min();
    const double bmax = B.max();
    const double binCount = (bmax - bmin) / s;
    if (!(std::isfinite(s) && s > 0.0) || !(binCount < 1e9))
        throw std::runtime_error(
            translated("[OstrelHelpers::compileDownhole] the bin width %1 (the median step of BeamSeconds) is not a "
                       "finite positive number that divides the range into bins")
                .arg(s)
                .toStdString());
    const arma::uword N = arma::uword(binCount);

    std::vector<double> beamSum(N, 0.0);
    std::vector<double> valueSum(N, 0.0);
    std::vector<arma::uword> count(N, 0);
    for (arma::uword i = 0; i < B.n_elem; ++i) {
        if (!std::isfinite(V[i]))
            continue;
        // Bin k holds bmin + k s <= B < bmin + (k + 1) s, with the bounds computed exactly so.
        double guess = std::floor((B[i] - bmin) / s);
        if (!(guess >= 0.0))
            guess = 0.0;
        arma::uword k = arma::uword(std::min(guess, double(N)));
        while (k > 0 && B[i] < bmin + double(k) * s)
            --k;
        while (k < N && B[i] >= bmin + double(k + 1) * s)
            ++k;
        if (k >= N)
            continue;
        beamSum[k] += B[i];
        valueSum[k] += V[i];
        ++count[k];
    }

    std::vector<double> beam;
    std::vector<double> value;
    for (arma::uword k = 0; k < N; ++k) {
        if (count[k] == 0)
            continue;
        beam.push_back(beamSum[k] / double(count[k]));
        value.push_back(valueSum[k] / double(count[k]));
    }
    return {arma::vec(beam), arma::vec(value)};
}

} // namespace OstrelHelpers
