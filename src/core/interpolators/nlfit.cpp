/*
 * Fits a model's parameters to data by minimising a weighted sum of squares with NLopt's
 * derivative-free Nelder-Mead search. fit() hands the arrays to the function object, and each
 * evaluation writes its trial parameters into that object's storage before asking for the model
 * values. Exceptions from the search are caught and become a status and an error text.
 */
#include "interpolators/nlfit.h"

#include "ostrellogging.h"

#include <nlopt.hpp>

#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>

namespace {

// Reaches sumOfSquares as an untyped pointer and lives on the stack of fit(). It remembers the
// best point because the function's storage holds just the latest one.
struct Objective
{
    NLFitFunction* function;
    const OstrelArray* y;
    const OstrelArray* w;
    std::vector<double> best;
    double bestValue = std::numeric_limits<double>::infinity();
};

// Σ w_i (y_i − F_i)² for the parameters p, written into the function's storage first.
double sumOfSquares(unsigned n, const double* p, double*, void* data)
{
    auto* objective = static_cast<Objective*>(data);
    double* storage = objective->function->paramPointer();
    for (unsigned i = 0; i < n; ++i)
        storage[i] = p[i];
    const OstrelArray model = objective->function->eval(*objective->function->data(QStringLiteral("x")));
    const OstrelArray residual = *objective->y - model;
    const double value = arma::accu(*objective->w % arma::square(residual));
    // A NaN sum compares false and is never recorded as the best.
    if (value < objective->bestValue) {
        objective->bestValue = value;
        objective->best.assign(p, p + n);
    }
    return value;
}

int resultOf(const std::exception& e)
{
    if (dynamic_cast<const nlopt::roundoff_limited*>(&e))
        return NLOPT_ROUNDOFF_LIMITED;
    if (dynamic_cast<const nlopt::forced_stop*>(&e))
        return NLOPT_FORCED_STOP;
    if (dynamic_cast<const std::invalid_argument*>(&e))
        return NLOPT_INVALID_ARGS;
    if (dynamic_cast<const std::bad_alloc*>(&e))
        return NLOPT_OUT_OF_MEMORY;
    return NLOPT_FAILURE;
}

} // namespace

NLFit::NLFit(OstrelArray& x, OstrelArray& y, NLFitFunction* function)
    : m_x(&x), m_y(&y), m_function(function), m_objective(std::numeric_limits<double>::quiet_NaN())
{
}

// The function is owned here, while x and y are held by address and must outlive any call to
// fit().
NLFit::~NLFit()
{
    delete m_function;
}

void NLFit::fit()
{
    // The reset matters to the handler below: a MAXTIME_REACHED left from an earlier fit would
    // make it take an exception for a timeout and skip restoring the best parameters.
    m_status = 0;
    m_errorText.clear();
    m_objective = std::numeric_limits<double>::quiet_NaN();
    if (!m_function)
        return;

    OstrelArray w(m_x->n_elem, arma::fill::ones);
    m_function->setData(QStringLiteral("x"), m_x);
    m_function->setData(QStringLiteral("y"), m_y);
    m_function->setData(QStringLiteral("w"), &w);

    Objective objective{m_function, m_y, &w, {}, std::numeric_limits<double>::infinity()};
    std::vector<double> start = m_function->paramVector();
    try {
        if (!m_function->paramPointer() && m_function->paramCount() > 0)
            throw std::invalid_argument("the model has no parameter storage");
        nlopt::opt optimiser(nlopt::LN_NELDERMEAD, unsigned(m_function->paramCount()));
        optimiser.set_min_objective(sumOfSquares, &objective);
        optimiser.set_xtol_abs(1e-6);
        optimiser.set_maxtime(10.0);
        double value = 0.0;
        m_status = optimiser.optimize(start, value);
        // optimize() leaves its best point in start, while the storage still holds the last one
        // tried.
        std::copy(start.begin(), start.end(), m_function->paramPointer());
        m_objective = value;
        // The result is already stored; the throw just carries the warning into the error text,
        // and the handler then leaves status and parameters alone.
        if (m_status == nlopt::MAXTIME_REACHED)
            throw std::runtime_error("warning: max time reached");
    } catch (const std::exception& e) {
        qCDebug(lcNumerics) << "Fit:" << e.what();
        m_errorText = QString::fromUtf8(e.what());
        if (m_status != nlopt::MAXTIME_REACHED) {
            m_status = resultOf(e);
            // The optimiser stopped on an error: keep the best parameters it visited rather than
            // those of its last evaluation.
            if (!objective.best.empty()) {
                std::copy(objective.best.begin(), objective.best.end(), m_function->paramPointer());
                m_objective = objective.bestValue;
            }
        }
    }

    // w goes away with this call.
    m_function->setData(QStringLiteral("w"), nullptr);
}
