#pragma once

#include "interpolators/interpolator.h"
#include "ostrelcore_global.h"
#include "ostreltypes.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"

#include <QList>
#include <QSharedPointer>
#include <QString>

class ResultsManager;

// Uncertainties of per-selection results beyond each selection's own scatter: the excess error of a
// reference-material group around its own spline, and the uncertainty of a reference material's
// accepted value added in quadrature. Results are changed in place in the results cache.
namespace ErrorPropagation {

// The relative residual of each point from the spline through all the other points:
// (v[i] − f(t[i])) / v[i], f fitted with the given type through t, v and the relative errors e
// without point i. Throws std::runtime_error for an unknown type.
OSTREL_CORE_EXPORT OstrelArray leaveOneOutResiduals(const OstrelArray& t, const OstrelArray& v, const OstrelArray& e,
                                                    Interpolator::InterpolatorType type);

// The excess relative error ε that brings the MSWD of the residuals (centred first) with the
// uncertainties √(e² + ε²) below 1.002: ε grows by (√MSWD − 1) × min(e) per round, for at most
// 20 rounds. Needs at least two residuals.
OSTREL_CORE_EXPORT double excessError(const OstrelArray& residuals, const OstrelArray& e);

// Measures the excess error of the reference-material group rmName on the channel before drift
// correction, records it on that channel and on every channel of tlist ("Excess error associated
// channel", "Excess error %1s"), and sets the propagated uncertainty of every result of the
// selections of sglist (empty: every reference-material and sample group) for those channels.
// Too few usable selections end it with a warning and nothing changed.
OSTREL_CORE_EXPORT void propagateErrors(ResultsManager& results, QList<QSharedPointer<SelectionGroup>> sglist,
                                        QList<QSharedPointer<TimeSeriesData>> tlist,
                                        QSharedPointer<TimeSeriesData> nonDriftCorrectedChannel, const QString& rmName);

// Sets the total uncertainty of each result of the selections for the channels that carry a
// "Reference Material uncertainty" (empty lists: every selection, every output channel): the
// result's uncertainty and that relative uncertainty added in quadrature. The reference material's
// own selections are left alone.
OSTREL_CORE_EXPORT void addRefMatUncertsInQuad(ResultsManager& results, QList<QSharedPointer<Selection>> sellist,
                                               QList<QSharedPointer<TimeSeriesData>> tlist);
OSTREL_CORE_EXPORT void addRefMatUncertsInQuad(
    ResultsManager& results,
    QList<QSharedPointer<SelectionGroup>> sglist = QList<QSharedPointer<SelectionGroup>>(),
    QList<QSharedPointer<TimeSeriesData>> tlist = QList<QSharedPointer<TimeSeriesData>>());
// The same for one selection and channel, the result computed when missing.
OSTREL_CORE_EXPORT void addRefMatUncertInQuad(ResultsManager& results, const QSharedPointer<Selection>& s,
                                              const QSharedPointer<TimeSeriesData>& c);

} // namespace ErrorPropagation
