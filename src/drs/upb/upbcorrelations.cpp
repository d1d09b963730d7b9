// The U-Pb scheme's error correlations (associated results per selection) and its U/Th ratio and
// approximate concentrations.

#include "upbgeochronology.h"

#include "datamanager/datamanager.h"
#include "log/log.h"
#include "referencematerialmanager/referencematerial.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "resultsmanager/resultsmanager.h"
#include "sessionmanager.h"
#include "splinemanager/splinemanager.h"
#include "upblogging.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The correlation coefficient of two channels over a selection's samples where both are finite,
// with the fixed uncertainty 0.001; NaN for baseline selections and when no pair is finite.
Result correlationResult(const QSharedPointer<Selection>& selection, const QString& x, const QString& y)
{
    const QSharedPointer<SelectionGroup> group = selection->group();
    if (group && group->type() == SelectionGroup::sgBaseline) return Result(kNaN, kNaN);

    DataManager* data = Session().data();
    const OstrelArray X = *data->timeSeries(x, TimeSeriesData::AllTimeSeriesTypes)->extractData(selection);
    const OstrelArray Y = *data->timeSeries(y, TimeSeriesData::AllTimeSeriesTypes)->extractData(selection);
    const arma::uvec K = arma::intersect(arma::find_finite(X), arma::find_finite(Y));
    if (K.is_empty()) {
        qCDebug(lcUPb) << "No finite data for error correlation?";
        return Result(kNaN, kNaN);
    }
    const OstrelArray Xk = X.elem(K);
    const OstrelArray Yk = Y.elem(K);
    const OstrelArray dx = Xk - arma::mean(Xk);
    const OstrelArray dy = Yk - arma::mean(Yk);
    const double sxy = arma::accu(dy % dx);
    const double sxx = arma::accu(dx % dx);
    const double syy = arma::accu(dy % dy);
    return Result(sxy / std::sqrt(syy * sxx), 0.001);
}

} // namespace

void UPbGeochronology::registerAssociatedResults()
{
    DataManager* data = Session().data();
    for (const char* name : {"Final Pb206/U238", "Final Pb207/U235", "Final Pb207/Pb206", "Final U238/Pb206"}) {
        if (!data->timeSeriesExists(QString::fromLatin1(name), TimeSeriesData::AllTimeSeriesTypes)) {
            OvLog().warningWithOrigin(tr("Could not find channels to register associated results for U-Pb DRS"),
                                      QStringLiteral("UPbGeochronology::registerAssociatedResults"));
            return;
        }
    }
    ResultsManager* results = Session().results();
    results->registerAssociatedResult(QStringLiteral("rho 206Pb/238U v 207Pb/235U"), [](QSharedPointer<Selection> s) {
        return correlationResult(s, QStringLiteral("Final Pb206/U238"), QStringLiteral("Final Pb207/U235"));
    });
    results->registerAssociatedResult(QStringLiteral("rho 207Pb/206Pb v 238U/206Pb"), [](QSharedPointer<Selection> s) {
        return correlationResult(s, QStringLiteral("Final Pb207/Pb206"), QStringLiteral("Final U238/Pb206"));
    });
    results->updateAssociatedResults(QStringList(), QList<QSharedPointer<Selection>>());
}

void UPbGeochronology::makeConcentrations()
{
    const QString rmName = textSetting(QStringLiteral("ReferenceMaterial"));
    SplineManager* splines = Session().splines();

    try {
        const OstrelArray raw = *countChannel(QStringLiteral("U238"))->data() / *countChannel(QStringLiteral("Th232"))->data();
        const QSharedPointer<TimeSeriesData> rawChannel =
            registerChannel(QStringLiteral("Raw U/Th"), TimeSeriesData::tsIntermediate, raw);
        const QSharedPointer<SelectionGroup> group = m_data->selectionGroup(rmName);
        splines->update({group}, {rawChannel});
        const QSharedPointer<TimeSeriesData> S = splines->spline(group, rawChannel);
        if (!S) throw std::runtime_error("No spline of Raw U/Th.");
        ReferenceMaterial* material = m_RMs->referenceMaterial(rmName);
        const double k = material->result(QStringLiteral("U"))->valueInUnits(Result::ppm) /
                         material->result(QStringLiteral("Th"))->valueInUnits(Result::ppm);
        registerChannel(QStringLiteral("Final U/Th"), TimeSeriesData::tsOutput, OstrelArray((raw * k) / *S->data()));
    } catch (const std::exception& e) {
        OvLog().warning(tr("Couldn't calculate U/Th: %1").arg(QString::fromUtf8(e.what())));
    }

    struct Concentration
    {
        QString key;
        QString reference;
        QString name;
        const char* warning;
    };
    const Concentration steps[] = {
        {QStringLiteral("U238"), QStringLiteral("U"), QStringLiteral("Approx_U_PPM"),
         QT_TR_NOOP("Couldn't calculate U concentration: %1")},
        {QStringLiteral("Th232"), QStringLiteral("Th"), QStringLiteral("Approx_Th_PPM"),
         QT_TR_NOOP("Couldn't calculate Th concentration: %1")},
        {QStringLiteral("Pb208"), QStringLiteral("Pb"), QStringLiteral("Approx_Pb_PPM"),
         QT_TR_NOOP("Couldn't calculate Pb concentration: %1")},
    };
    for (const Concentration& step : steps) {
        try {
            const QSharedPointer<TimeSeriesData> counts = countChannel(step.key);
            const QSharedPointer<SelectionGroup> group = m_data->selectionGroup(rmName);
            const QSharedPointer<TimeSeriesData> S = splines->spline(group, counts);
            if (!S) throw std::runtime_error(QStringLiteral("No spline of %1.").arg(counts->name()).toStdString());
            const double c = m_RMs->referenceMaterial(rmName)->result(step.reference)->valueInUnits(Result::ppm);
            registerChannel(step.name, TimeSeriesData::tsOutput, OstrelArray((*counts->data() * c) / *S->data()));
        } catch (const std::exception& e) {
            OvLog().warning(tr(step.warning).arg(QString::fromUtf8(e.what())));
        }
    }
}
