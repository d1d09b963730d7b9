/*
 * Checks the lengths, supplies unit uncertainties where none are given, and leaves the fit and its
 * evaluation to SplineState. A refused fit does not throw: it is logged, the object still exists,
 * and later calls go to the same state.
 */
#include "interpolators/newsplineinterpolator.h"

#include "interpolators/splinestate.h"
#include "log/log.h"

#include <QDateTime>

#include <stdexcept>

NewSplineInterpolator::NewSplineInterpolator(const OstrelArray& x, const OstrelArray& y, const OstrelArray& w,
                                             double smoothingFactor)
{
    const arma::uword n = x.n_elem;
    if (y.n_elem < n)
        throw std::runtime_error(
            tr("[NewSplineInterpolator] %1 values for %2 knots").arg(y.n_elem).arg(n).toStdString());
    if (!w.is_empty() && w.n_elem < n)
        throw std::runtime_error(
            tr("[NewSplineInterpolator] %1 uncertainties for %2 knots").arg(w.n_elem).arg(n).toStdString());

    // A named local, so that the pointer taken from it stays valid while SplineState is built; a
    // non-empty w is bound by reference and not copied.
    const OstrelArray unitWeights = w.is_empty() ? OstrelArray(n, arma::fill::ones) : OstrelArray();
    const OstrelArray& weights = w.is_empty() ? unitWeights : w;
    m_state = std::make_unique<SplineState>(x.memptr(), y.memptr(), weights.memptr(), int(n), smoothingFactor);

    if (m_state->failed())
        OvLog().debug(tr("An error occurred while calculating a spline. Error code: %1").arg(m_state->errorCode()),
                      QDateTime::currentDateTime());
}

// Defined here, where SplineState is a complete type, as the unique_ptr needs for deleting it.
NewSplineInterpolator::~NewSplineInterpolator() = default;

double NewSplineInterpolator::eval(double x) const
{
    return m_state->eval(x);
}

OstrelArray NewSplineInterpolator::eval(const OstrelArray& x) const
{
    // Every element is written by the evaluation: the vector is not zeroed first.
    OstrelArray result(x.n_elem, arma::fill::none);
    m_state->eval(x.memptr(), result.memptr(), std::size_t(x.n_elem));
    return result;
}

double NewSplineInterpolator::smoothingFactor() const
{
    return m_state->smoothingFactor();
}
