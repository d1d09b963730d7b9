/*
 * Estimates how much a reference material's selections scatter beyond their own errors, and widens
 * the uncertainties of other results to match. Each selection is predicted from the others by a
 * curve through time; the relative misfits give one excess error, which becomes a propagated
 * uncertainty on the channel before drift correction and is scaled onto the listed channels. A
 * second group of functions adds the material's own relative uncertainty in quadrature to give
 * total uncertainties. These prefer the propagated figure where a result has one, so propagation
 * has to run before them to be included. Figures are stored through ResultsManager, and the excess
 * error as a property of the channels.
 */
#include "resultsmanager/errorpropagation.h"

#include "datamanager/datamanager.h"
#include "log/log.h"
#include "log/resultwarnings.h"
#include "results/result.h"
#include "resultsmanager/resultsmanager.h"
#include "sessionmanager.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

const QString kOrigin = QStringLiteral("ResultsManager::propagateErrors");
const char* const kAssociatedChannel = "Excess error associated channel";
const char* const kExcessError = "Excess error %1s";

// Translations are looked up by context, so these free functions name the one their texts belong
// to.
QString tr(const char* text)
{
    return QCoreApplication::translate("ResultsManager", text);
}

void warnTooFewUsable(const QString& group, const QString& channel)
{
    ResultWarnings::warn(tr("Propagate errors failed because some selections for reference material %1 were "
                            "blank for the channel %2, resulting in less than the minimum of 8 usable "
                            "selections. Perhaps check the selections for %1")
                             .arg(group, channel),
                         kOrigin);
}

QList<QSharedPointer<Selection>> selectionsOf(const QList<QSharedPointer<SelectionGroup>>& groups)
{
    QList<QSharedPointer<Selection>> list;
    for (const QSharedPointer<SelectionGroup>& group : groups)
        list.append(group->selections());
    return list;
}

} // namespace

namespace ErrorPropagation {

// Fits the curve n times, each time without point i, and compares that point with the curve's
// value at its time. The residual is a fraction of the measured value: 100 measured against 98
// predicted gives 0.02. Each point must be left out of its own fit, or the curve would be drawn
// towards it and the scatter would look too small.
OstrelArray leaveOneOutResiduals(const OstrelArray& t, const OstrelArray& v, const OstrelArray& e,
                                 Interpolator::InterpolatorType type)
{
    const arma::uword n = t.n_elem;
    OstrelArray residuals(n);
    for (arma::uword i = 0; i < n; ++i) {
        // Indices of the points except i: with n = 4 and i = 1 this holds 0, 2, 3.
        arma::uvec others(n - 1);
        for (arma::uword j = 0, k = 0; j < n; ++j)
            if (j != i) others[k++] = j;
        const std::unique_ptr<Interpolator> f(
            Interpolator::create(type, t.elem(others), v.elem(others), e.elem(others)));
        residuals[i] = (v[i] - f->eval(t[i])) / v[i];
    }
    return residuals;
}

double excessError(const OstrelArray& residuals, const OstrelArray& e)
{
    // Taking the mean off first keeps an offset shared by the residuals from counting as scatter.
    const OstrelArray centred = residuals - arma::mean(residuals);
    const double emin = e.min();
    // One degree of freedom goes to the mean removed above.
    const double dof = double(residuals.n_elem) - 1.0;
    double epsilon = 0.0;
    for (int round = 0; round < 20; ++round) {
        const OstrelArray s = arma::sqrt(arma::square(e) + epsilon * epsilon);
        const double mswd = arma::accu(arma::square(centred / s)) / dof;
        if (mswd < 1.002) break;
        // The step shrinks as mswd nears 1. The smallest error sets its size, and the loop ends
        // after 20 rounds even if the limit has not been reached.
        epsilon += (std::sqrt(mswd) - 1.0) * emin;
    }
    return epsilon;
}

// Works in three stages: collect the material's usable points on channel D, derive the excess
// error epsilon from them, then write propagated uncertainties for the selections of sglist. The
// early returns come before any property or uncertainty is set, so a run that stops at one leaves
// those as they were.
void propagateErrors(ResultsManager& results, QList<QSharedPointer<SelectionGroup>> sglist,
                     QList<QSharedPointer<TimeSeriesData>> tlist, QSharedPointer<TimeSeriesData> nonDriftCorrectedChannel,
                     const QString& rmName)
{
    DataManager* data = Session().data();
    if (sglist.isEmpty()) sglist = data->selectionGroups(SelectionGroup::sgReferenceMaterial | SelectionGroup::sgSample);
    if (tlist.isEmpty()) {
        OvLog().errorWithOrigin(tr("Propagate errors failed because no channels were specified."), kOrigin);
        return;
    }
    const QSharedPointer<TimeSeriesData> D = nonDriftCorrectedChannel;
    if (!D) {
        OvLog().errorWithOrigin(tr("Propagate errors failed because no channel before drift correction was specified."),
                                kOrigin);
        return;
    }

    const QSharedPointer<SelectionGroup> G = data->selectionGroup(rmName);
    QList<QSharedPointer<Selection>> points;
    // Linked selections count neither towards the minimum below nor in the fit.
    for (const QSharedPointer<Selection>& s : G->selections())
        if (!s->isLinked()) points.append(s);
    if (points.size() < 8) {
        ResultWarnings::warn(
            tr("Propagate errors failed because there are too few selections (%1) in group %2")
                .arg(points.size())
                .arg(rmName));
        return;
    }

    results.update(selectionsOf(sglist), tlist);

    // Time order matters because the first and last residuals are later dropped as the end points.
    std::stable_sort(points.begin(), points.end(), [](const QSharedPointer<Selection>& a, const QSharedPointer<Selection>& b) {
        return a->midTimestamp() < b->midTimestamp();
    });

    std::vector<double> tv, vv, ev;
    for (const QSharedPointer<Selection>& s : qAsConst(points)) {
        const Result r = results.result(s, D);
        const double v = r.value();
        // One standard error as a fraction of the value, the same scale as the residuals: a value
        // of 50 with a 2SE of 2 gives 0.02.
        const double e = r.uncertaintyAs2SE() / std::abs(2.0 * v);
        if (!std::isfinite(v) || !std::isfinite(e))
            OvLog().warning(tr("While propagating errors, Ostrel found a blank %1 selection for channel %2 starting at "
                               "%3 with name '%4'. You might want to check this selection...")
                                .arg(G->name(), D->name(),
                                     s->startDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")), s->name()));
        // The three vectors grow together, so index i means the same selection in each.
        if (std::isnan(v) || std::isnan(e)) continue;
        tv.push_back(s->midTimestamp());
        vv.push_back(v);
        ev.push_back(e);
    }
    if (tv.size() < 6) {
        warnTooFewUsable(G->name(), D->name());
        return;
    }

    const OstrelArray t(tv), v(vv), e(ev);
    const OstrelArray residuals = leaveOneOutResiduals(t, v, e, G->splineType());

    // The two end points in time have a spline on one side only.
    const OstrelArray inner = residuals.subvec(1, residuals.n_elem - 2);
    const OstrelArray innerE = e.subvec(1, e.n_elem - 2);
    // Positions are collected once and applied to both arrays, so each residual stays paired with
    // its own error.
    std::vector<arma::uword> usable;
    for (arma::uword i = 0; i < inner.n_elem; ++i)
        if (!std::isnan(inner[i]) && !std::isnan(innerE[i])) usable.push_back(i);
    const arma::uvec kept(usable);
    const int k = int(kept.n_elem);
    // The two ends are already gone here: eight usable points leave six, the fewest that pass.
    // Likewise the 13 below corresponds to 15 usable points.
    if (k < 6) {
        warnTooFewUsable(G->name(), D->name());
        return;
    }
    if (k < 13)
        OvLog().warningWithOrigin(tr("Propagate error warning - although excess uncertainties have been calculated, "
                                     "only %1 selections were available. The suggested minimum is 15.")
                                      .arg(k),
                                  kOrigin);

    // A relative error, so it applies to values of any size once multiplied by them, as in the
    // last loop.
    const double epsilon = excessError(inner.elem(kept), innerE.elem(kept));

    // The channel before drift correction may be among those listed; it never becomes its own
    // associated channel (its results would then be computed from themselves without end).
    for (const QSharedPointer<TimeSeriesData>& c : qAsConst(tlist)) {
        if (c->name() != D->name())
            c->setProperty(kAssociatedChannel, D->name());
        c->setProperty(kExcessError, epsilon);
    }
    // D may be absent from tlist, so it is given the property separately.
    D->setProperty(kExcessError, epsilon);

    // The cached results are read as copies and changed through the manager, under its lock:
    // other threads copy them meanwhile.
    for (const QSharedPointer<Selection>& s : selectionsOf(sglist)) {
        const Result rD = results.result(s, D);
        // Both terms are absolute one-standard-error figures and P is their quadrature sum
        // doubled, so P is in 2SE form. A value of 100 with epsilon 0.01 and a 2SE of 2 gives a =
        // 1, b = 1 and P = 2.83.
        const double a = rD.value() * epsilon;
        const double b = rD.uncertaintyAs2SE() / 2.0;
        const double P = 2.0 * std::sqrt(a * a + b * b);
        results.setPropagatedUncertainty(s, D->name(), P);
        const double twoSE = rD.uncertaintyAs2SE();
        // The other channels widen by the same factor as D. With P = 2.83 and a 2SE of 2 the
        // factor is 1.41, so a channel whose own 2SE is 0.5 gets 0.71.
        for (const QSharedPointer<TimeSeriesData>& c : qAsConst(tlist)) {
            // D already holds P from above.
            if (c->name() == D->name())
                continue;
            const Result rc = results.result(s, c);
            results.setPropagatedUncertainty(s, c->name(), rc.uncertaintyAs2SE() * P / twoSE);
        }
    }
}

// The result's uncertainty and the material's relative uncertainty b added in quadrature; false for a
// result without a value to scale by.
static bool totalWithMaterial(const Result& r, double b, double* total)
{
    // The division by v below needs a value that is neither NaN nor zero. For v = 100, u = 3 and b
    // = 0.04 the relative parts are 0.03 and 0.04, which combine to 0.05 and a total of 5.
    const double v = r.value();
    if (std::isnan(v) || v == 0.0) return false;
    // The propagated figure is in standard-error form, so the square root of the point count turns
    // it back into a spread: 0.5 over 100 points becomes 5.
    const double u = r.hasPropagatedUncertainty() ? r.propagatedUncertainty() * std::sqrt(double(r.numFinitePoints()))
                                                  : r.uncertainty();
    *total = std::abs(v) * std::sqrt((u / v) * (u / v) + b * b);
    return true;
}

void addRefMatUncertInQuad(ResultsManager& results, const QSharedPointer<Selection>& s,
                           const QSharedPointer<TimeSeriesData>& c)
{
    bool ok = false;
    const double b = c->property("Reference Material uncertainty").toDouble(&ok);
    // A channel without a numeric property has no material uncertainty to add, and its total is
    // left alone.
    if (!ok) return;
    const QSharedPointer<SelectionGroup> group = s->group();
    // A selection without a group cannot belong to the material, so it goes on to get a total.
    if (group && c->property("Reference Material") == QVariant(group->name())) return;
    double total = 0.0;
    if (totalWithMaterial(results.result(s, c), b, &total)) results.setTotalUncertainty(s, c->name(), total);
}

void addRefMatUncertsInQuad(ResultsManager& results, QList<QSharedPointer<Selection>> sellist,
                            QList<QSharedPointer<TimeSeriesData>> tlist)
{
    DataManager* data = Session().data();
    if (sellist.isEmpty()) sellist = selectionsOf(data->selectionGroups());
    if (tlist.isEmpty()) tlist = data->timeSeriesList(TimeSeriesData::tsOutput);

    // The channels that carry a reference-material uncertainty and every selection's group name, read
    // once. When the cache holds every result asked for (as after a bulk update), each selection's
    // totals are set in one pass over its entries.
    std::vector<QString> names;
    // Parallel to names: the index j handed to the two lambdas below picks the same channel in all
    // three vectors.
    std::vector<double> materialUncertainties;
    std::vector<QVariant> materials;
    for (const QSharedPointer<TimeSeriesData>& c : qAsConst(tlist)) {
        bool ok = false;
        const double b = c->property("Reference Material uncertainty").toDouble(&ok);
        if (!ok) continue;
        names.push_back(c->name());
        materialUncertainties.push_back(b);
        materials.push_back(c->property("Reference Material"));
    }
    if (names.empty()) return;
    // A null selection, or one without a group, keeps an invalid QVariant here, which the tests
    // below read as not being the material's own.
    std::vector<QVariant> groupNames(size_t(sellist.size()));
    for (int i = 0; i < sellist.size(); ++i)
        if (const QSharedPointer<SelectionGroup> group = sellist.at(i) ? sellist.at(i)->group() : nullptr)
            groupNames[size_t(i)] = QVariant(group->name());
    // The reference material's own selections: its accepted value carries no uncertainty for them.
    const auto wanted = [&](int i, int j) {
        const QVariant& groupName = groupNames[size_t(i)];
        return !(groupName.isValid() && materials[size_t(j)] == groupName);
    };
    // The totals are written into the visited results themselves. When false comes back, the
    // slower path below goes over all the channels again.
    const bool complete = results.visitCachedResults(sellist, names, wanted, [&](int, int j, Result& r) {
        double total = 0.0;
        if (totalWithMaterial(r, materialUncertainties[size_t(j)], &total)) r.setTotalUncertainty(total);
    });
    if (complete) return;

    // Some results are missing. Per channel: the cached results read under one holding of each of the
    // cache's locks, the missing ones computed one by one, and every total set under one more (each
    // total follows from the result's other figures alone, so those set above are set again alike).
    std::vector<Result> cached;
    std::vector<char> found;
    std::vector<std::pair<QSharedPointer<Selection>, double>> totals;
    for (const QSharedPointer<TimeSeriesData>& c : qAsConst(tlist)) {
        bool ok = false;
        const double b = c->property("Reference Material uncertainty").toDouble(&ok);
        if (!ok) continue;
        const QVariant material = c->property("Reference Material");
        const QString name = c->name();
        // Fills cached and found by position in sellist; found tells which entries of cached may
        // be used.
        results.cachedResults(sellist, name, cached, found);
        // The vector is reused between channels, so totals of the previous one must not be stored
        // under this name.
        totals.clear();
        for (int i = 0; i < sellist.size(); ++i) {
            const QSharedPointer<Selection>& s = sellist.at(i);
            const QVariant& groupName = groupNames[size_t(i)];
            // The reference material's own selections: its accepted value carries no uncertainty for them.
            if (groupName.isValid() && material == groupName) continue;
            double total = 0.0;
            // Only a result the cache lacked is asked for through the manager. Results without a
            // usable value add no total.
            if (totalWithMaterial(found[size_t(i)] ? cached[size_t(i)] : results.result(s, c), b, &total))
                totals.emplace_back(s, total);
        }
        results.setTotalUncertainties(name, totals);
    }
}

void addRefMatUncertsInQuad(ResultsManager& results, QList<QSharedPointer<SelectionGroup>> sglist,
                            QList<QSharedPointer<TimeSeriesData>> tlist)
{
    if (sglist.isEmpty()) sglist = Session().data()->selectionGroups();
    // Flattened here so that both overloads share one implementation.
    const QList<QSharedPointer<Selection>> selections = selectionsOf(sglist);
    // Groups without selections leave nothing to do (an empty list would mean every selection).
    if (selections.isEmpty()) return;
    addRefMatUncertsInQuad(results, selections, tlist);
}

} // namespace ErrorPropagation
