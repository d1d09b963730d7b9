// Relative yield: the internal-standard sensitivity of each reference-material and sample selection
// relative to the master external standard's at the same moment.

#include "datareductionscheme/datareductionscheme.h"

#include "datamanager/datamanager.h"
#include "log/log.h"
#include "log/resultwarnings.h"
#include "ostrellogging.h"
#include "referencematerialmanager/referencematerial.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "results/result.h"
#include "sessionmanager.h"
#include "splinemanager/splinemanager.h"

#include <QHash>
#include <QMap>
#include <QMetaEnum>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

namespace {

using Indices = arma::Col<unsigned long long>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The points of the total beam inside a selection, cached for one call.
class SelectionPoints
{
public:
    explicit SelectionPoints(QSharedPointer<TimeSeriesData> totalBeam) : m_totalBeam(std::move(totalBeam)) {}

    const Indices& of(const QSharedPointer<Selection>& selection)
    {
        auto it = m_cache.find(selection.data());
        if (it == m_cache.end()) it = m_cache.insert(selection.data(), m_totalBeam->segment(selection).asuvec());
        return it.value();
    }

private:
    QSharedPointer<TimeSeriesData> m_totalBeam;
    QHash<const Selection*, Indices> m_cache;
};

// The most frequent non-empty "External standard" text of the input channels; among equally frequent
// texts the one met first.
QString mostCommonExternal(const QList<QSharedPointer<TimeSeriesData>>& inputs)
{
    QStringList order;
    QHash<QString, int> counts;
    for (const QSharedPointer<TimeSeriesData>& channel : inputs) {
        const QString text = channel->properties().value(QStringLiteral("External standard")).toString();
        if (text.isEmpty()) continue;
        if (!counts.contains(text)) order.append(text);
        ++counts[text];
    }
    QString best;
    int bestCount = 0;
    for (const QString& text : order)
        if (counts.value(text) > bestCount) {
            best = text;
            bestCount = counts.value(text);
        }
    return best;
}

} // namespace

void DataReductionScheme::calculateYield()
{
    QString master = textSetting(QStringLiteral("MasterExternal"));
    if (master.isEmpty()) master = mostCommonExternal(m_data->timeSeriesList(TimeSeriesData::tsInput));
    qCDebug(lcData) << Q_FUNC_INFO << "master external standard:" << master;

    const QSharedPointer<TimeSeriesData> totalBeam =
        m_data->timeSeries(OstrelTotalBeamName, TimeSeriesData::AllTimeSeriesTypes);
    const QSharedPointer<OstrelArray> beamTime = totalBeam->time();
    const arma::uword points = beamTime->n_elem;
    OstrelArray yield(points, arma::fill::ones);

    SelectionPoints selectionPoints(totalBeam);
    QHash<QString, OstrelArray> summedRates;
    // Shared with the spline manager's result rather than copied; a failed spline is an empty array.
    QHash<QString, QSharedPointer<const OstrelArray>> masterSplines;
    const auto noSpline = QSharedPointer<const OstrelArray>::create();
    QHash<QString, double> masterContents;

    // The spline of a summed count rate through the master's selections.
    const auto masterSpline = [&](const OstrelArray& rate) {
        const QSharedPointer<SelectionGroup> group = m_data->selectionGroup(master);
        const QList<QSharedPointer<Selection>> selections = group->selections();
        const int n = selections.size();
        OstrelArray x(n), y(n), w(n);
        for (int k = 0; k < n; ++k) {
            const OstrelArray values = rate.elem(selectionPoints.of(selections.at(k)));
            if (values.is_empty()) throw std::runtime_error("median(): object has no elements");
            x[k] = selections.at(k)->midTimestamp();
            y[k] = arma::median(values);
            w[k] = (values.n_elem < 2 ? 0.0 : arma::stddev(values)) / std::sqrt(double(n));
        }
        const Interpolator::InterpolatorType type =
            SplineManager::interpolatorAdjustedForAvailableData(n, group->splineType());
        return QSharedPointer<const OstrelArray>(Session().splines()->calculateSpline(x, y, w, type, beamTime));
    };

    // Why the selections of each internal-element text failed, reported once per text.
    QMap<QString, QPair<int, QString>> failures;
    const QMetaEnum units = QMetaEnum::fromType<Result::Units>();

    for (const QSharedPointer<SelectionGroup>& group :
         m_data->selectionGroups(SelectionGroup::sgReferenceMaterial | SelectionGroup::sgSample)) {
        for (const QSharedPointer<Selection>& selection : group->selections()) {
            const QString text = selection->property(QStringLiteral("Internal element")).toString();
            try {
                const Indices& indices = selectionPoints.of(selection);
                const QStringList names = text.split(QLatin1Char(','));

                if (!summedRates.contains(text)) {
                    OstrelArray sum(points, arma::fill::zeros);
                    for (const QString& name : names)
                        sum += *m_data->timeSeries(name + QStringLiteral("_CPS"), TimeSeriesData::AllTimeSeriesTypes)
                                    ->data();
                    // Handed to the table without a copy; a text whose sum failed is not in it.
                    OstrelArray& summed = summedRates[text];
                    summed.swap(sum);
                    // A failed spline leaves an empty one, on which later selections fail too.
                    QSharedPointer<const OstrelArray>& spline = masterSplines[text];
                    spline = noSpline;
                    spline = masterSpline(summed);
                }

                double internalPpm = kNaN;
                bool knownUnit = false;
                const int unit = units.keyToValue(
                    selection->property(QStringLiteral("Internal units")).toString().toLatin1().constData(),
                    &knownUnit);
                if (knownUnit) {
                    Result internal;
                    internal.setValue(selection->property(QStringLiteral("Internal value")).toDouble());
                    internal.setUnits(static_cast<Result::Units>(unit));
                    internal.setName(text);
                    internalPpm = internal.valueInUnits(Result::ppm);
                }

                // The master's content of the internal elements depends on the text alone: looked up
                // once per text, not once per selection.
                auto cachedMaster = masterContents.constFind(text);
                if (cachedMaster == masterContents.constEnd()) {
                    double sum = 0.0;
                    for (const QString& name : names) {
                        try {
                            const QString element = m_data->timeSeries(name, TimeSeriesData::AllTimeSeriesTypes)
                                                        ->properties()
                                                        .value(QStringLiteral("Element"))
                                                        .toString();
                            sum += m_RMs->referenceMaterial(master)->result(element)->valueInUnits(Result::ppm);
                        } catch (const std::exception& e) {
                            qCDebug(lcData) << Q_FUNC_INFO << "no master value for" << name << ":" << e.what();
                        }
                    }
                    cachedMaster = masterContents.insert(text, sum);
                }
                const double masterPpm = cachedMaster.value();

                const OstrelArray& rate = summedRates[text];
                const OstrelArray& spline = *masterSplines[text];
                // Computed in full first, so that a selection that fails keeps 1 at every point.
                OstrelArray values(indices.n_elem);
                for (arma::uword k = 0; k < indices.n_elem; ++k)
                    values[k] = (rate(indices[k]) / internalPpm) * (masterPpm / spline(indices[k]));
                for (arma::uword k = 0; k < indices.n_elem; ++k)
                    yield(indices[k]) = values[k];
            } catch (const std::exception& e) {
                qCDebug(lcData) << Q_FUNC_INFO << "selection" << selection->name() << ":" << e.what();
                QPair<int, QString>& f = failures[text];
                ++f.first;
                f.second = QString::fromUtf8(e.what());
            }
        }
    }

    // A selection without an internal standard is not meant to get a yield; any other failure is
    // reported, once per internal-element text.
    for (auto it = failures.cbegin(); it != failures.cend(); ++it)
        if (!it.key().isEmpty())
            ResultWarnings::warn(
                tr("The relative yield of %1 selection(s) with internal element %2 could not be "
                   "calculated and was left at 1: %3")
                    .arg(it.value().first)
                    .arg(it.key(), it.value().second));

    auto channel = QSharedPointer<TimeSeriesData>::create(QStringLiteral("RelativeYield"), TimeSeriesData::tsIntermediate,
                                                          beamTime, QSharedPointer<OstrelArray>::create(std::move(yield)));
    m_data->registerTimeSeries(TimeSeriesData::tsIntermediate, channel, true);
}
