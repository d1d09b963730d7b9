// Excess error of a reference-material group and the uncertainties it propagates to, and the
// reference material's own uncertainty added in quadrature.

#include "resultsmanager/errorpropagation.h"
#include "resultsmanager/resultsmanager.h"
#include "hangguard.h"
#include "schemefixture.h"

#include <cmath>
#include <limits>

using namespace schemetest;

namespace {

// Selection i of the reference-material group spans 20 + 40 i ... 30 + 40 i s; in it the ratio
// channel is a ramp v_i + c_i × (-5 ... 5) over 11 points: mean v_i, two standard errors 2 c_i
// (standard deviation c_i √11 over √11 points), relative standard error c_i / v_i.
double rampValue(int i)
{
    return 100.0 + 2.0 * i + 3.0 * std::sin(1.7 * i);
}

double rampHalfWidth(int i)
{
    return 0.5 + 0.1 * (i % 3);
}

class ErrorPropagationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QSettings().clear();
        ASSERT_TRUE(Session().newSession());
        ostreltest::processEvents();
    }

    // The reference-material group "G_RM" with n selections (blank: the ratio is NaN in that one),
    // the sample group "Samples" with two, the ratio "Ratio68" before drift correction and its
    // corrected form "Final68" = 2 × Ratio68 as an output channel.
    void build(int n, int blank = -1)
    {
        const OstrelArray t = kT0 + arma::regspace<OstrelArray>(0, 699);
        OstrelArray v(t.n_elem, arma::fill::value(100.0));
        for (int i = 0; i < n; ++i)
            for (int j = 0; j <= 10; ++j)
                v[arma::uword(20 + 40 * i + j)] =
                    i == blank ? std::numeric_limits<double>::quiet_NaN() : rampValue(i) + rampHalfWidth(i) * (j - 5);
        // The samples: ramps 200 + (-5 ... 5), mean 200, two standard errors 2.
        for (int j = 0; j <= 10; ++j) {
            v[arma::uword(600 + j)] = 200.0 + (j - 5);
            v[arma::uword(640 + j)] = 200.0 + (j - 5);
        }
        m_ratio = addInput("Ratio68", t, v);
        m_final = QSharedPointer<TimeSeriesData>::create("Final68", TimeSeriesData::tsOutput,
                                                         QSharedPointer<OstrelArray>::create(t),
                                                         QSharedPointer<OstrelArray>::create(2.0 * v));
        Session().data()->registerTimeSeries(TimeSeriesData::tsOutput, m_final, true);

        m_rm = Session().data()->createSelectionGroup("G_RM", SelectionGroup::sgReferenceMaterial);
        m_rm->setSplineType(Interpolator::LinearFit);
        for (int i = 0; i < n; ++i)
            addSelection(m_rm, QStringLiteral("RM%1").arg(i + 1), 20 + 40 * i, 30 + 40 * i);
        m_samples = Session().data()->createSelectionGroup("Samples", SelectionGroup::sgSample);
        addSelection(m_samples, "S1", 600, 610);
        addSelection(m_samples, "S2", 640, 650);
        OvLog().clear();
    }

    void propagate()
    {
        ErrorPropagation::propagateErrors(*Session().results(), {m_rm, m_samples}, {m_final}, m_ratio, "G_RM");
    }

    ResultsManager& results() { return *Session().results(); }

    QSharedPointer<TimeSeriesData> m_ratio;
    QSharedPointer<TimeSeriesData> m_final;
    QSharedPointer<SelectionGroup> m_rm;
    QSharedPointer<SelectionGroup> m_samples;
};

} // namespace

// Expected numbers from numpy: np.mean and np.polyfit(t, v, 1) over the other points.
TEST(ErrorPropagationSteps, LeaveOneOutResidualsAgainstTheOtherPoints)
{
    const OstrelArray t{1, 2, 3, 4, 5, 6, 7};
    const OstrelArray v{10, 12, 11, 13, 12.5, 11.5, 12};
    const OstrelArray e{0.01, 0.02, 0.015, 0.01, 0.012, 0.02, 0.018};
    struct Case
    {
        Interpolator::InterpolatorType type;
        OstrelArray expected;
    };
    const Case cases[] = {
        {Interpolator::MeanMean,
         {-0.2, 0.02777777777777783, -0.07575757575757582, 0.11538461538461539, 0.07333333333333329,
          -0.02173913043478261, 0.02777777777777783}},
        {Interpolator::LinearFit,
         {-0.19000000000000003, 0.08750000000000006, -0.05335968379446596, 0.11538461538461565, 0.05391304347826107,
          -0.08260869565217431, -0.06388888888888895}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        const OstrelArray r = ErrorPropagation::leaveOneOutResiduals(t, v, e, c.type);
        EXPECT_TRUE(arma::approx_equal(r, c.expected, "absdiff", 1e-12)) << r.t();
    }
    EXPECT_THROW(ErrorPropagation::leaveOneOutResiduals(t, v, e, Interpolator::InterpolatorType(99)), std::runtime_error);
}

// The iteration written out again in numpy: ε = 0.10521896756560788 for the linear-fit residuals
// above; residuals within their uncertainties need none.
TEST(ErrorPropagationSteps, ExcessErrorIteration)
{
    const OstrelArray e{0.01, 0.02, 0.015, 0.01, 0.012, 0.02, 0.018};
    const OstrelArray r{-0.19000000000000003, 0.08750000000000006, -0.05335968379446596, 0.11538461538461565,
                        0.05391304347826107, -0.08260869565217431, -0.06388888888888895};
    EXPECT_NEAR(ErrorPropagation::excessError(r, e), 0.10521896756560788, 1e-12);
    EXPECT_EQ(ErrorPropagation::excessError({0.001, -0.001, 0.0005, -0.0005}, {0.01, 0.01, 0.01, 0.01}), 0.0);
}

TEST_F(ErrorPropagationTest, TheNumberOfSelectionsDecidesWhatHappens)
{
    // ε from numpy for the ramps above: leave-one-out residuals of np.polyfit(t, v, 1), the ends
    // dropped, the same iteration.
    struct Case
    {
        int n;
        QStringList warnings;
        double epsilon; // NaN: nothing computed
    };
    const double none = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {7, {"Propagate errors failed because there are too few selections (7) in group G_RM"}, none},
        {8,
         {"Propagate error warning - although excess uncertainties have been calculated, only 6 selections were "
          "available. The suggested minimum is 15."},
         0.026187184625564984},
        {14,
         {"Propagate error warning - although excess uncertainties have been calculated, only 12 selections were "
          "available. The suggested minimum is 15."},
         0.022791036111932245},
        {15, {}, 0.021532719550191065},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        SetUp();
        build(c.n);
        propagate();

        EXPECT_EQ(logMessages(LogEntry::Warning), c.warnings);
        if (std::isnan(c.epsilon)) {
            EXPECT_FALSE(m_ratio->property("Excess error %1s").isValid());
            EXPECT_FALSE(results().result(m_samples->selection(0), m_final).hasPropagatedUncertainty());
            continue;
        }
        const double epsilon = m_ratio->property("Excess error %1s").toDouble();
        EXPECT_NEAR(epsilon, c.epsilon, 1e-9);
        EXPECT_EQ(m_final->property("Excess error %1s").toDouble(), epsilon);
        EXPECT_EQ(m_final->property("Excess error associated channel").toString(), "Ratio68");

        // Each selection: P = 2 √((v ε)² + SE²) on the ratio; the corrected ratio, with twice the
        // standard error, gets twice P.
        for (int i = 0; i < c.n; ++i) {
            const QSharedPointer<Selection> s = m_rm->selection(i);
            const double P = 2.0 * std::hypot(rampValue(i) * epsilon, rampHalfWidth(i));
            EXPECT_NEAR(results().result(s, m_ratio).propagatedUncertainty(), P, 1e-9 * P) << i;
            EXPECT_NEAR(results().result(s, m_final).propagatedUncertainty(), 2.0 * P, 2e-9 * P) << i;
        }
        // The samples' ramps have a standard error of 1.
        const double P = 2.0 * std::hypot(200.0 * epsilon, 1.0);
        EXPECT_NEAR(results().result(m_samples->selection(0), m_ratio).propagatedUncertainty(), P, 1e-9 * P);
    }
}

TEST_F(ErrorPropagationTest, ABlankSelectionCanLeaveTooFewPoints)
{
    build(8, 3);
    propagate();
    EXPECT_EQ(logMessages(LogEntry::Warning),
              (QStringList{"While propagating errors, Ostrel found a blank G_RM selection for channel Ratio68 starting "
                           "at 2023-11-14 22:15:40.000 with name 'RM4'. You might want to check this selection...",
                           "Propagate errors failed because some selections for reference material G_RM were blank for "
                           "the channel Ratio68, resulting in less than the minimum of 8 usable selections. Perhaps "
                           "check the selections for G_RM"}));
    EXPECT_FALSE(m_ratio->property("Excess error %1s").isValid());
    EXPECT_FALSE(results().result(m_rm->selection(0), m_ratio).hasPropagatedUncertainty());
}

TEST_F(ErrorPropagationTest, NoChannelsOrAnUnknownMaterial)
{
    build(8);
    ErrorPropagation::propagateErrors(results(), {}, {}, m_ratio, "G_RM");
    EXPECT_EQ(logMessages(LogEntry::Error), QStringList{"Propagate errors failed because no channels were specified."});
    EXPECT_THROW(ErrorPropagation::propagateErrors(results(), {}, {m_final}, m_ratio, "Unknown"), std::runtime_error);
}

// Sample S1 on "Final68" is a ramp 400 + 2 × (-5 ... 5): two standard deviations 4 √11. With the
// material's relative uncertainty 0.01 the total is 400 √((4 √11 / 400)² + 0.01²) = √(176 + 16).
TEST_F(ErrorPropagationTest, ReferenceMaterialUncertaintyAddsInQuadrature)
{
    build(8);
    m_final->setProperty("Reference Material", "G_RM");
    m_final->setProperty("Reference Material uncertainty", 0.01);
    const QSharedPointer<Selection> s1 = m_samples->selection(0);
    const QSharedPointer<Selection> s2 = m_samples->selection(1);
    const QSharedPointer<Selection> own = m_rm->selection(0);
    struct Case
    {
        const char* what;
        std::function<void()> call;
        int reached; // selections whose results the step computed (the material's own are skipped)
    };
    const Case cases[] = {
        {"selections", [&] { ErrorPropagation::addRefMatUncertsInQuad(results(), QList<QSharedPointer<Selection>>{s1, own}, {m_final}); }, 1},
        {"groups", [&] { ErrorPropagation::addRefMatUncertsInQuad(results(), QList<QSharedPointer<SelectionGroup>>{m_samples, m_rm}, {m_final}); }, 2},
        {"everything", [&] { ErrorPropagation::addRefMatUncertsInQuad(results()); }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        results().clear();
        c.call();
        EXPECT_EQ(results().cachedSelectionCount(), c.reached);
        EXPECT_NEAR(results().result(s1, m_final).totalUncertainty(), std::sqrt(176.0 + 16.0), 1e-9);
        // A result read afterwards goes through the same step when it is computed.
        EXPECT_TRUE(results().result(s2, m_final).hasTotalUncertainty());
        EXPECT_FALSE(results().result(own, m_final).hasTotalUncertainty()); // the material's own selection
        EXPECT_FALSE(results().result(s1, m_ratio).hasTotalUncertainty());  // no uncertainty recorded on it
    }

    // A propagated uncertainty p stands for p √n: with p = 3 over 11 points, √(9 × 11 + 16).
    results().clear();
    results().result_ptr(s1, m_final)->setPropagatedUncertainty(3.0);
    ErrorPropagation::addRefMatUncertsInQuad(results(), QList<QSharedPointer<Selection>>{s1}, {m_final});
    EXPECT_NEAR(results().result(s1, m_final).totalUncertainty(), std::sqrt(99.0 + 16.0), 1e-9);
}

// The totals come out the same whether the cache holds every result asked for (set in one pass over
// the cached entries), only some (the rest computed) or none. S1 and S2 on "Final68" are both the
// ramp 400 + 2 × (-5 ... 5): total √(176 + 16) as above.
TEST_F(ErrorPropagationTest, TotalsAreTheSameWhateverTheCacheHolds)
{
    build(8);
    m_final->setProperty("Reference Material", "G_RM");
    m_final->setProperty("Reference Material uncertainty", 0.01);
    const QSharedPointer<Selection> s1 = m_samples->selection(0);
    const QSharedPointer<Selection> s2 = m_samples->selection(1);
    const QSharedPointer<Selection> own = m_rm->selection(0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char* what;
        QList<QSharedPointer<Selection>> cachedBefore;
    };
    const Case cases[] = {
        {"all cached", {s1, s2, own}},
        {"some cached", {s2}},
        {"none cached", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        results().clear();
        for (const QSharedPointer<Selection>& s : c.cachedBefore) {
            results().result(s, m_final);
            // A total left from before is replaced, not kept.
            results().setTotalUncertainty(s, "Final68", nan);
        }
        ErrorPropagation::addRefMatUncertsInQuad(results(), QList<QSharedPointer<Selection>>{s1, s2, own}, {m_final});
        EXPECT_EQ(results().cachedSelectionCount(), std::max(2, c.cachedBefore.size()));
        std::vector<Result> cached;
        std::vector<char> found;
        results().cachedResults({s1, s2, own}, "Final68", cached, found);
        ASSERT_TRUE(found[0] && found[1]);
        EXPECT_NEAR(cached[0].totalUncertainty(), std::sqrt(176.0 + 16.0), 1e-9);
        EXPECT_NEAR(cached[1].totalUncertainty(), std::sqrt(176.0 + 16.0), 1e-9);
        // The material's own selection gets none, cached or not.
        EXPECT_TRUE(!found[2] || !cached[2].hasTotalUncertainty());
    }
}

// The channel before drift correction among the channels to propagate to: it became its own
// associated channel, and the next computation of its result after a clear recursed without end.
TEST_F(ErrorPropagationTest, TheChannelBeforeDriftCorrectionIsNeverItsOwnAssociatedChannel)
{
    build(12);
    ErrorPropagation::propagateErrors(results(), {m_rm}, {m_ratio, m_final}, m_ratio, "G_RM");
    EXPECT_FALSE(m_ratio->property("Excess error associated channel").isValid());
    EXPECT_EQ(m_final->property("Excess error associated channel").toString(), "Ratio68");
    const double epsilon = m_ratio->property("Excess error %1s").toDouble();
    EXPECT_EQ(m_final->property("Excess error %1s").toDouble(), epsilon);

    const QSharedPointer<Selection> s = m_rm->selection(4);
    const double P = 2.0 * std::hypot(rampValue(4) * epsilon, rampHalfWidth(4));
    EXPECT_NEAR(results().result(s, m_ratio).propagatedUncertainty(), P, 1e-9 * P);

    results().clear();
    {
        ostreltest::HangGuard guard(5000, "result of the channel before drift correction");
        const Result r = results().result(s, m_ratio);
        EXPECT_NEAR(r.value(), rampValue(4), 1e-9);
    }
    // The corrected ratio restores its own propagated uncertainty and that of the ratio.
    EXPECT_NEAR(results().result(s, m_final).propagatedUncertainty(), 2.0 * P, 2e-9 * P);
    EXPECT_NEAR(results().result(s, m_ratio).propagatedUncertainty(), P, 1e-9 * P);
    EXPECT_TRUE(logMessages(LogEntry::Warning).filter("leads back").isEmpty());
}
