/*
 * Fits small hand-written models to known data with NLFit and NLFitInterpolator and checks the
 * parameters, status codes and lifetimes that result. The models register the addresses of their
 * own value members under names in m_params and point m_paramPointer at the same storage, so
 * access by name and by position reaches the same numbers. NLFit waits for a call of fit(), while
 * NLFitInterpolator has already fitted when its constructor returns. Two of the models fail on
 * purpose, to pin down what a fit leaves behind when an evaluation goes wrong.
 */
#include "debugcapture.h"
#include "interpolators/nlfit.h"
#include "interpolators/nlfitinterpolator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

// The kind of model a scheme plug-in provides.
class LineModel : public NLFitFunction
{
public:
    // The destructor writes through this pointer, so the flag must outlive the model; null leaves
    // the destruction unrecorded.
    explicit LineModel(bool* destroyed = nullptr) : m_destroyed(destroyed)
    {
        m_params.insert(QStringLiteral("slope"), &m_values[0]);
        m_params.insert(QStringLiteral("intercept"), &m_values[1]);
        // Position 0 is the slope and position 1 the intercept, the order in which the tests read
        // paramVector().
        m_paramPointer = m_values;
    }
    ~LineModel() override
    {
        if (m_destroyed)
            *m_destroyed = true;
    }
    OstrelArray eval(const OstrelArray& x) const override { return m_values[0] * x + m_values[1]; }
    double eval(double x) const override { return m_values[0] * x + m_values[1]; }
    QString typeAsString() const override { return QStringLiteral("NLFitFunction - LineModel"); }

private:
    double m_values[2] = {0.0, 0.0};
    bool* m_destroyed;
};

class DecayModel : public NLFitFunction
{
public:
    DecayModel()
    {
        m_params.insert(QStringLiteral("A"), &m_values[0]);
        m_params.insert(QStringLiteral("tau"), &m_values[1]);
        m_params.insert(QStringLiteral("C"), &m_values[2]);
        m_paramPointer = m_values;
    }
    OstrelArray eval(const OstrelArray& x) const override
    {
        return m_values[0] * arma::exp(-x / m_values[1]) + m_values[2];
    }
    double eval(double x) const override { return m_values[0] * std::exp(-x / m_values[1]) + m_values[2]; }
    QString typeAsString() const override { return QStringLiteral("NLFitFunction - DecayModel"); }

private:
    // tau is a divisor in eval(), so its initial value must not be 0.
    double m_values[3] = {1.0, 1.0, 0.0};
};

// Returns one value too few: every objective evaluation fails.
class BrokenModel : public LineModel
{
public:
    // Four times give three values. x must not be empty: n_elem is unsigned, and 0 - 1 would wrap
    // round.
    OstrelArray eval(const OstrelArray& x) const override { return LineModel::eval(x).head(x.n_elem - 1); }
};

// Fails once the optimiser has made a number of evaluations, and remembers where it was evaluated.
class FailingLateModel : public LineModel
{
public:
    OstrelArray eval(const OstrelArray& x) const override
    {
        // Recorded before the check below, so the parameters of the throwing call are in the list
        // too, as its last entry. Calls 1 to 40 return values and call 41 throws.
        visited.push_back(paramVector());
        if (visited.size() > 40)
            throw std::runtime_error("model gave up");
        return LineModel::eval(x);
    }
    // Mutable because eval() is const but has to record its calls.
    mutable std::vector<std::vector<double>> visited;
};

class SingleParameterModel : public NLFitFunction
{
public:
    SingleParameterModel()
    {
        m_params.insert(QStringLiteral("a"), &m_a);
        m_paramPointer = &m_a;
    }
    OstrelArray eval(const OstrelArray& x) const override { return OstrelArray(x.n_elem, arma::fill::value(m_a)); }
    double eval(double) const override { return m_a; }
    QString typeAsString() const override { return QStringLiteral("NLFitFunction - SingleParameterModel"); }

private:
    double m_a = 1.5;
};

} // namespace

TEST(NLFit, RecoversALineFromExactData)
{
    OstrelArray x = arma::linspace(0.0, 10.0, 21);
    OstrelArray y = 0.75 * x - 2.0;
    // Declared outside the block because the model writes to it when the interpolator is destroyed
    // at the end of the block. The interpolator owns the model it is given.
    bool destroyed = false;
    {
        NLFitInterpolator fit(x, y, new LineModel(&destroyed));
        ASSERT_EQ(fit.paramCount(), 2);
        const std::vector<double> p = fit.paramVector();
        EXPECT_NEAR(p[0], 0.75, 1e-6);
        EXPECT_NEAR(p[1], -2.0, 1e-6);
        EXPECT_NEAR(fit.eval(4.0), 1.0, 1e-5);
        EXPECT_GT(fit.fitStatus(), 0);
        EXPECT_EQ(fit.typeAsString(), QStringLiteral("NLFitInterpolator"));
        // 21 points less 2 parameters.
        EXPECT_EQ(fit.function()->dof(), 19);
        // The fit's weights are gone with the fit.
        EXPECT_EQ(fit.function()->data(QStringLiteral("w")), nullptr);
        // The interpolator keeps its own copy of the data it was fitted to.
        ASSERT_NE(fit.function()->data(QStringLiteral("x")), nullptr);
        EXPECT_NE(fit.function()->data(QStringLiteral("x")), &x);
        EXPECT_FALSE(destroyed);
    }
    EXPECT_TRUE(destroyed);
}

// The function's data table ("x", "y", behind dof() and data()) stays valid after the caller's vectors
// are gone: it pointed at them, while only the construction was said to need them.
TEST(NLFit, TheInterpolatorOutlivesTheVectorsItWasFittedTo)
{
    std::unique_ptr<NLFitInterpolator> fit;
    {
        OstrelArray x = arma::linspace(0.0, 10.0, 21);
        OstrelArray y = 0.75 * x - 2.0;
        fit = std::make_unique<NLFitInterpolator>(x, y, new LineModel(nullptr));
        // Spoiling x and emptying y before they go out of scope keeps a leftover reference to them
        // from passing the checks below on stale but intact memory.
        x.fill(std::numeric_limits<double>::quiet_NaN());
        y.reset();
    }
    EXPECT_EQ(fit->function()->dof(), 19);
    const OstrelArray* x = fit->function()->data(QStringLiteral("x"));
    ASSERT_NE(x, nullptr);
    // Tolerance 0 asks for an exact copy of the times.
    EXPECT_TRUE(arma::approx_equal(*x, OstrelArray(arma::linspace(0.0, 10.0, 21)), "absdiff", 0));
    EXPECT_EQ(fit->function()->data(QStringLiteral("y"))->n_elem, 21u);
    EXPECT_NEAR(fit->eval(4.0), 1.0, 1e-5);
}

TEST(NLFit, RecoversAModelFromNoisySyntheticData)
{
    // 2 exp(−x / 3) + 0.5 with a ripple of amplitude 0.02; scipy.optimize.curve_fit on the same points
    // finds A = 2.001349156773172, tau = 2.9940563811691874, C = 0.5007258188263016 (reference_values.py).
    OstrelArray x = arma::linspace(0.0, 10.0, 60);
    OstrelArray y = 2.0 * arma::exp(-x / 3.0) + 0.5 + 0.02 * arma::sin(12.9 * x + 0.3);
    NLFit fit(x, y, new DecayModel);
    fit.fit();
    EXPECT_GT(fit.status(), 0);
    const NLFitFunction* f = fit.function();
    EXPECT_NEAR(f->param(QStringLiteral("A")), 2.001349156773172, 1e-4);
    EXPECT_NEAR(f->param(QStringLiteral("tau")), 2.9940563811691874, 1e-4);
    EXPECT_NEAR(f->param(QStringLiteral("C")), 0.5007258188263016, 1e-4);
    // The ripple moves the least-squares optimum away from the generating values, tau from 3 to
    // about 2.994, so these two checks need wider tolerances than the three against the reference
    // optimum.
    EXPECT_NEAR(f->param(QStringLiteral("A")), 2.0, 0.01);
    EXPECT_NEAR(f->param(QStringLiteral("tau")), 3.0, 0.02);
}

TEST(NLFit, AModelOfTheWrongLengthEndsTheFitQuietly)
{
    OstrelArray x{0, 1, 2, 3};
    OstrelArray y{1, 2, 3, 4};
    DebugCapture debug;
    NLFitInterpolator fit(x, y, new BrokenModel);
    // The failure is reported once for the whole fit.
    EXPECT_EQ(debug.count(QStringLiteral("Fit:")), 1);
    EXPECT_EQ(fit.fitStatus(), -1); // NLopt's failure code
    for (double p : fit.paramVector())
        EXPECT_TRUE(std::isfinite(p));
}

TEST(NLFit, AFailedFitKeepsTheBestParametersFound)
{
    OstrelArray x = arma::linspace(0.0, 5.0, 11);
    OstrelArray y = 3.0 * x + 1.0;
    // The bare pointer is kept to read the model's record after the fit; fit is still in scope at
    // its last use.
    auto* model = new FailingLateModel;
    NLFit fit(x, y, model);
    fit.fit();
    EXPECT_LT(fit.status(), 0);
    EXPECT_EQ(fit.errorText().isEmpty(), false);

    // The best of the parameter sets the optimiser tried (the last one threw).
    double bestValue = std::numeric_limits<double>::infinity();
    std::vector<double> best;
    // Writing k + 1 < size() leaves out the throwing entry and also copes with an empty list,
    // where size() - 1 would wrap round.
    for (size_t k = 0; k + 1 < model->visited.size(); ++k) {
        const auto& p = model->visited[k];
        // No uncertainties were passed to the fit, so its objective is the plain sum of squared
        // residuals.
        const double value = arma::accu(arma::square(y - (p[0] * x + p[1])));
        if (value < bestValue) {
            bestValue = value;
            best = p;
        }
    }
    // An exact comparison: the model must hold the best set again, not the one in place when the
    // exception came.
    EXPECT_EQ(model->paramVector(), best);
    EXPECT_DOUBLE_EQ(fit.objective(), bestValue);
}

TEST(NLFitFunction, NamesItsParameters)
{
    SingleParameterModel model;
    // The separator follows the last parameter as well.
    EXPECT_EQ(model.toString(), QStringLiteral("Parameters: a = 1.5; "));
    model.setParam(QStringLiteral("a"), 2.25);
    EXPECT_EQ(model.param(QStringLiteral("a")), 2.25);
    // setParam() writes by name into the storage that paramVector() reads by position.
    EXPECT_EQ(model.paramVector(), std::vector<double>{2.25});
    EXPECT_THROW(model.param(QStringLiteral("b")), std::runtime_error);
    EXPECT_THROW(model.setParam(QStringLiteral("b"), 1.0), std::runtime_error);
}
