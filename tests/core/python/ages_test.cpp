#include "pythontestutil.h"

#include "python/ages.h"

#include <cmath>
#include <random>

using namespace OstrelHelpers;

namespace {

constexpr double l235 = 9.8485e-10;
constexpr double l238 = 1.55125e-10;

// Five analyses scattered by 0.05 - 0.2 % about the concordia point of 1000 Ma, 1 % uncertainties,
// error correlation 0.6.
struct ConcordantSet
{
    arma::vec x{1.6807650632477886, 1.6740554222767396, 1.6790876530050263, 1.6757328325195018, 1.6774102427622641};
    arma::vec y{0.16763612354549826, 0.1679717314004442, 0.16788782943670771, 0.16772002550923476,
                0.16780392747297124};
    arma::vec sx = 0.01 * x;
    arma::vec sy = 0.01 * y;
    arma::vec rho = arma::vec(5, arma::fill::value(0.6));
};

} // namespace

// Reference figures from an independent calculation run once with /usr/bin/python3 (numpy 1.24,
// scipy 1.10): the weighted mean from explicit inverse covariance matrices, the age by bounded
// minimisation of the concordance statistic, its uncertainty from the curve's derivative.
TEST_F(PythonTest, ConcordiaAgeOfConcordantAnalyses)
{
    const ConcordantSet d;
    const ConcordiaAgeData r = calculateConcAge(d.x, d.y, d.sx, d.sy, d.rho, false, 0.95);
    ASSERT_TRUE(r.valid) << r.error.toStdString();
    EXPECT_NEAR(r.t, 999.9959, 0.01);
    EXPECT_NEAR(r.sigma_t, 5.5434, 0.005);
    EXPECT_NEAR(r.mswd_conc, 0.0, 1e-4);
    EXPECT_NEAR(r.prob_conc, 1.0, 1e-3);
    EXPECT_NEAR(r.mswd_equiv, 0.0314453, 1e-6);
    EXPECT_NEAR(r.prob_equiv, 0.99999057, 1e-6);
    EXPECT_NEAR(r.mswd_comb, 0.0279514, 1e-5);
    EXPECT_NEAR(r.x_bar, 1.67739935, 1e-7);
    EXPECT_NEAR(r.y_bar, 0.16780325, 1e-7);
    EXPECT_NEAR(r.sigma_x_bar, std::sqrt(5.62736477e-05), 1e-9);
    EXPECT_NEAR(r.cov_xy_bar, 3.37768638e-06, 1e-12);
    EXPECT_EQ(r.n, 5);
    ASSERT_EQ(r.points.size(), 5);
    EXPECT_DOUBLE_EQ(r.points[2].cov, 0.6 * d.sx[2] * d.sy[2]);
    EXPECT_EQ(r.points[2].x, d.x[2]);
}

TEST_F(PythonTest, ConcordiaAgeOfIdenticalPointsIsThePointsAge)
{
    // Two identical analyses exactly on the Tera-Wasserburg concordia at 500 Ma.
    const double t = 500e6;
    const double X = 1 / (std::exp(l238 * t) - 1);
    const double Y = (std::exp(l235 * t) - 1) / (137.818 * (std::exp(l238 * t) - 1));
    const arma::vec x{X, X}, y{Y, Y}, sx{0.01 * X, 0.01 * X}, sy{0.01 * Y, 0.01 * Y}, rho{0.0, 0.0};
    const ConcordiaAgeData r = calculateConcAge(x, y, sx, sy, rho, true, 0.95);
    ASSERT_TRUE(r.valid) << r.error.toStdString();
    EXPECT_NEAR(r.t, 500.0, 0.01);
    EXPECT_NEAR(r.mswd_equiv, 0.0, 1e-12);
    EXPECT_NEAR(r.x_bar, X, 1e-9 * X);
}

// The age of a set of aliquots does not depend on the diagram. Ten aliquots near 250 Ma, 2 % and
// 1 % uncertainties with correlations 0.40 to 0.76, given in Wetherill ratios and in the same
// ratios converted to Tera-Wasserburg (238/206 = 1/y, 207/206 = x/(137.818 y), relative errors
// sqrt(ex² + ey² − 2ρ ex ey) and ey with the correlation (ey² − ρ ex ey)/(eX eY)). Reference age
// from an independent calculation run once with /usr/bin/python3: the weighted mean by explicit
// inverse covariance matrices and the concordance statistic minimised by scipy's bounded
// minimize_scalar: 249.9769997 Ma (Ludwig 1998).
TEST_F(PythonTest, ConcordiaAgeIsTheSameInBothDiagrams)
{
    const arma::vec i = arma::regspace(0, 9);
    const double x0 = std::expm1(l235 * 250e6), y0 = std::expm1(l238 * 250e6);
    const arma::vec x = x0 * (1 + 0.01 * arma::sin(i)), y = y0 * (1 + 0.006 * arma::cos(1.3 * i));
    const arma::vec sx = 0.02 * x, sy = 0.01 * y, rho = 0.4 + 0.04 * i;
    const ConcordiaAgeData wetherill = calculateConcAge(x, y, sx, sy, rho, false, 0.95);
    ASSERT_TRUE(wetherill.valid) << wetherill.error.toStdString();
    EXPECT_NEAR(wetherill.t, 249.9769997, 1e-4);

    const arma::vec ex = sx / x, ey = sy / y;
    const arma::vec X = 1.0 / y, Y = x / (137.818 * y);
    const arma::vec eY = arma::sqrt(ex % ex + ey % ey - 2.0 * rho % ex % ey);
    const arma::vec rhoTW = (ey % ey - rho % ex % ey) / (ey % eY);
    const ConcordiaAgeData tw = calculateConcAge(X, Y, ey % X, eY % Y, rhoTW, true, 0.95);
    ASSERT_TRUE(tw.valid) << tw.error.toStdString();
    EXPECT_NEAR(tw.t, wetherill.t, 0.001);
    EXPECT_NEAR(tw.sigma_t, wetherill.sigma_t, 0.001);
    EXPECT_NEAR(tw.mswd_equiv, wetherill.mswd_equiv, 1e-9);
    EXPECT_NEAR(tw.mswd_conc, wetherill.mswd_conc, 1e-9);
    // The mean is drawn in the diagram of the data: the Wetherill mean's point in Tera-Wasserburg.
    EXPECT_NEAR(tw.x_bar, 1.0 / wetherill.y_bar, 1e-9 * tw.x_bar);
    EXPECT_NEAR(tw.y_bar, wetherill.x_bar / (137.818 * wetherill.y_bar), 1e-9 * tw.y_bar);
    EXPECT_NEAR(tw.sigma_x_bar / tw.x_bar, wetherill.sigma_y_bar / wetherill.y_bar, 1e-9);
}

TEST_F(PythonTest, DiscordantAnalysesSuppressTheProbabilities)
{
    ConcordantSet d;
    d.x *= 1.3; // far right of the curve: concordance statistic way above 1000
    const ConcordiaAgeData r = calculateConcAge(d.x, d.y, d.sx, d.sy, d.rho, false, 0.95);
    ASSERT_TRUE(r.valid);
    EXPECT_GT(r.mswd_conc, 1000.0);
    EXPECT_EQ(r.prob_conc, 0.0);
    EXPECT_EQ(r.prob_equiv, 0.0);
    EXPECT_EQ(r.prob_comb, 0.0);
}

TEST_F(PythonTest, DiscordiaThroughAChordFindsBothIntercepts)
{
    // Six analyses on the straight line between the Wetherill concordia points of 500 and 2500 Ma.
    const double x1 = std::exp(l235 * 500e6) - 1, y1 = std::exp(l238 * 500e6) - 1;
    const double x2 = std::exp(l235 * 2500e6) - 1, y2 = std::exp(l238 * 2500e6) - 1;
    arma::vec f = arma::linspace(0.1, 0.9, 6);
    arma::vec x = x1 + f * (x2 - x1), y = y1 + f * (y2 - y1);
    const DiscordiaAgeData r = calculateDiscordia(x, y, 0.005 * x, 0.005 * y, arma::vec(6, arma::fill::zeros), false, 0.95);
    ASSERT_TRUE(r.valid) << r.error.toStdString();
    EXPECT_NEAR(r.lower, 500.0, 1e-3);
    EXPECT_NEAR(r.upper, 2500.0, 1e-3);
    EXPECT_NEAR(r.m, (y2 - y1) / (x2 - x1), 1e-9);
    EXPECT_NEAR(r.b, y1 - x1 * (y2 - y1) / (x2 - x1), 1e-9);
    EXPECT_LE(r.lower_minus, r.lower);
    EXPECT_LE(r.lower, r.lower_plus);
    EXPECT_LE(r.upper_minus, r.upper);
    EXPECT_LE(r.upper, r.upper_plus);
    EXPECT_TRUE(r.points.isEmpty());
}

// York's classic test of straight-line fits with errors in both variables: Pearson's data with York's
// weights; published solution slope -0.4805, intercept 5.4799 (York et al. 2004, Am. J. Phys. 72, 367).
TEST_F(PythonTest, YorkFitReproducesThePublishedPearsonYorkSolution)
{
    run(QStringLiteral("import numpy as np\n"
                       "x = np.array([0.0, 0.9, 1.8, 2.6, 3.3, 4.4, 5.2, 6.1, 6.5, 7.4])\n"
                       "y = np.array([5.9, 5.4, 4.4, 4.6, 3.5, 3.7, 2.8, 2.8, 2.4, 1.5])\n"
                       "wx = np.array([1000, 1000, 500, 800, 200, 80, 60, 20, 1.8, 1.0])\n"
                       "wy = np.array([1, 1.8, 4, 8, 20, 20, 70, 70, 100, 500.0])\n"
                       "york = fitLine(x, wx ** -0.5, y, wy ** -0.5, np.zeros(10))"));
    EXPECT_NEAR(eval(QStringLiteral("york['m']")).toDouble(), -0.4805334, 1e-6);
    EXPECT_NEAR(eval(QStringLiteral("york['b']")).toDouble(), 5.4799102, 1e-6);
    // Standard errors of the same paper's solution (from the adjusted points): 0.0580 and 0.2950.
    EXPECT_NEAR(eval(QStringLiteral("york['sigma_m']")).toDouble(), 0.0580, 5e-5);
    EXPECT_NEAR(eval(QStringLiteral("york['sigma_b']")).toDouble(), 0.2950, 5e-5);
    // The covariance of slope and intercept is -x_adjusted_bar * sigma_m^2 and the errors are not
    // enlarged (probability of fit 0.157 for S = 11.87 on 8 degrees of freedom).
    EXPECT_LT(eval(QStringLiteral("york['cov_mb']")).toDouble(), 0.0);
    EXPECT_NEAR(eval(QStringLiteral("york['mswd']")).toDouble(), 1.4833, 1e-4);
    EXPECT_FALSE(eval(QStringLiteral("york['overdispersed']")).toBool());
}

namespace {

// A Wetherill discordia between the concordia points of 300 and 2000 Ma: twelve analyses spread from
// 15 to 85 % along the chord, 1 % errors with correlation 0.8, drawn about their true positions.
struct Chord
{
    double x1 = std::expm1(l235 * 300e6), y1 = std::expm1(l238 * 300e6);
    double x2 = std::expm1(l235 * 2000e6), y2 = std::expm1(l238 * 2000e6);
    arma::vec x, y, sx, sy, rho;

    void draw(std::mt19937& rng)
    {
        const arma::vec f = arma::linspace(0.15, 0.85, 12);
        const arma::vec X = x1 + f * (x2 - x1), Y = y1 + f * (y2 - y1);
        sx = 0.01 * X;
        sy = 0.01 * Y;
        rho = arma::vec(12, arma::fill::value(0.8));
        x.set_size(12);
        y.set_size(12);
        std::normal_distribution<double> normal;
        for (arma::uword i = 0; i < 12; ++i) {
            // Correlated normal pair through the Cholesky factor of [[1, 0.8], [0.8, 1]].
            const double a = normal(rng), b = normal(rng);
            x[i] = X[i] + sx[i] * a;
            y[i] = Y[i] + sy[i] * (0.8 * a + std::sqrt(1 - 0.64) * b);
        }
    }
};

} // namespace

// The intercepts' 95 % uncertainties come from the covariance of slope and intercept, so over many
// seeded draws about 95 % of them cover the true ages (at least 90 % is asked for).
TEST_F(PythonTest, DiscordiaInterceptsCoverTheTrueAgesOverSeededDraws)
{
    std::mt19937 rng(20240613);
    Chord chord;
    int upperCovered = 0, lowerCovered = 0;
    constexpr int kDraws = 200;
    for (int k = 0; k < kDraws; ++k) {
        chord.draw(rng);
        const DiscordiaAgeData r = calculateDiscordia(chord.x, chord.y, chord.sx, chord.sy, chord.rho, false, 0.95);
        ASSERT_TRUE(r.valid) << r.error.toStdString();
        ASSERT_FALSE(r.lowerNegative);
        // The bounds are the age less and plus the 95 % half-width.
        EXPECT_NEAR(r.upper_plus - r.upper, r.upper_95, 1e-9 * r.upper);
        EXPECT_NEAR(r.upper - r.upper_minus, r.upper_95, 1e-9 * r.upper);
        if (std::abs(r.upper - 2000.0) <= r.upper_95) ++upperCovered;
        if (std::abs(r.lower - 300.0) <= r.lower_95) ++lowerCovered;
    }
    EXPECT_GE(upperCovered, 180);
    EXPECT_GE(lowerCovered, 180);
}

TEST_F(PythonTest, ExactChordGivesItsInterceptsAndAnUncertaintyFromTheCovariance)
{
    Chord chord;
    const arma::vec f = arma::linspace(0.15, 0.85, 12);
    chord.x = chord.x1 + f * (chord.x2 - chord.x1);
    chord.y = chord.y1 + f * (chord.y2 - chord.y1);
    chord.sx = 0.01 * chord.x;
    chord.sy = 0.01 * chord.y;
    chord.rho = arma::vec(12, arma::fill::value(0.8));
    const DiscordiaAgeData r = calculateDiscordia(chord.x, chord.y, chord.sx, chord.sy, chord.rho, false, 0.95);
    ASSERT_TRUE(r.valid) << r.error.toStdString();
    EXPECT_NEAR(r.upper, 2000.0, 1e-3);
    EXPECT_NEAR(r.lower, 300.0, 1e-3);
    EXPECT_NEAR(r.mswd, 0.0, 1e-12);
    EXPECT_FALSE(r.overdispersed);
    EXPECT_EQ(r.n, 12);
    // Delta method by hand: t solves cy(t) - m cx(t) - b = 0, so
    // var t = (var b + cx^2 var m + 2 cx cov(m, b)) / (cy' - m cx')^2, and 95 % is 1.959964 of it.
    const double t = 2000e6;
    const double cx = std::expm1(l235 * t);
    const double dF = l238 * std::exp(l238 * t) - r.m * l235 * std::exp(l235 * t);
    const double se = std::sqrt(r.sigma_b * r.sigma_b + cx * cx * r.sigma_m * r.sigma_m + 2 * cx * r.cov_mb) / std::abs(dF);
    EXPECT_NEAR(r.upper_se, se / 1e6, 1e-6 * r.upper_se);
    EXPECT_NEAR(r.upper_95, 1.959964 * r.upper_se, 1e-5 * r.upper_95);
    EXPECT_TRUE(r.note.isEmpty()) << r.note.toStdString();
}

TEST_F(PythonTest, LowerInterceptBelowZeroIsFlaggedAndOverdispersionNoted)
{
    // A chord from the Wetherill curve's point at -200 Ma (its extension below the origin) to 1500 Ma,
    // scattered far beyond its 0.1 % errors.
    const double x1 = std::expm1(l235 * -200e6), y1 = std::expm1(l238 * -200e6);
    const double x2 = std::expm1(l235 * 1500e6), y2 = std::expm1(l238 * 1500e6);
    const arma::vec f = arma::linspace(0.3, 0.9, 8);
    arma::vec x = x1 + f * (x2 - x1), y = y1 + f * (y2 - y1);
    const arma::vec wobble{1.004, 0.997, 1.003, 0.996, 1.005, 0.995, 1.002, 0.998};
    y %= wobble;
    const DiscordiaAgeData r =
        calculateDiscordia(x, y, 0.001 * x, 0.001 * y, arma::vec(8, arma::fill::zeros), false, 0.95);
    ASSERT_TRUE(r.valid) << r.error.toStdString();
    EXPECT_LT(r.lower, 0.0);
    EXPECT_TRUE(r.lowerNegative);
    EXPECT_TRUE(r.overdispersed);
    EXPECT_GT(r.mswd, 5.0);
    EXPECT_TRUE(r.note.contains(QStringLiteral("below 0 Ma"))) << r.note.toStdString();
    EXPECT_TRUE(r.note.contains(QStringLiteral("MSWD"))) << r.note.toStdString();
}

TEST_F(PythonTest, TooFewPointsOrAPythonErrorGiveNaNAndAFailureFlag)
{
    const arma::vec one{1.0}, two{1.0, 2.0};
    const ConcordiaAgeData single = calculateConcAge(one, one, one, one, one, false, 0.95);
    EXPECT_FALSE(single.valid);
    EXPECT_TRUE(std::isnan(single.t));
    EXPECT_FALSE(single.error.isEmpty());
    // The point is still there for callers that draw it: x, y, sx, sy, cov = rho sx sy, rho.
    ASSERT_EQ(single.points.size(), 1);
    EXPECT_EQ(single.points.first().x, 1.0);
    EXPECT_EQ(single.points.first().cov, 1.0);
    // Vectors of unequal length give no points at all.
    EXPECT_TRUE(calculateConcAge(two, one, two, two, two, false, 0.95).points.isEmpty());
    const DiscordiaAgeData mismatched = calculateDiscordia(two, one, two, two, two, false, 0.95);
    EXPECT_FALSE(mismatched.valid);
    EXPECT_TRUE(std::isnan(mismatched.upper));

    run(QStringLiteral("def concordiaAge(*args, **kwargs):\n    raise RuntimeError('helper broke')"));
    const ConcordantSet d;
    const ConcordiaAgeData failed = calculateConcAge(d.x, d.y, d.sx, d.sy, d.rho, false, 0.95);
    run(QStringLiteral("from ostrel_helpers import concordiaAge"));
    EXPECT_FALSE(failed.valid);
    EXPECT_TRUE(std::isnan(failed.t));
    EXPECT_TRUE(std::isnan(failed.mswd_conc));
    EXPECT_TRUE(failed.error.contains(QStringLiteral("helper broke"))) << failed.error.toStdString();
    EXPECT_EQ(failed.points.size(), 5);
    EXPECT_TRUE(calculateConcAge(d.x, d.y, d.sx, d.sy, d.rho, false, 0.95).valid);
}

// A concordia age needs neither SciPy's statistics nor its solvers (their imports cost more than the
// calculation); the chi-squared probabilities computed without them agree with scipy.stats.chi2.sf
// (imported here only to check) over degrees of freedom 1 to 3,999 and values 0 to 10,000.
TEST_F(PythonTest, ConcordiaAgesImportNoSciPyAndTheirProbabilitiesMatchIt)
{
    const bool scipyBefore = OvPy().mainModule().evalScript(QStringLiteral("'scipy' in __import__('sys').modules"), 258).toBool();
    const ConcordantSet d;
    const ConcordiaAgeData r = calculateConcAge(d.x, d.y, d.sx, d.sy, d.rho, false, 0.95);
    ASSERT_TRUE(r.valid) << r.error.toStdString();
    EXPECT_NEAR(r.t, 999.9959, 0.01);
    if (!scipyBefore) {
        EXPECT_FALSE(OvPy().mainModule().evalScript(QStringLiteral("'scipy' in __import__('sys').modules"), 258).toBool());
    }

    OstrelPyObject m = OvPy().createUniqueModule();
    m.evalScript(QStringLiteral("import ostrel_helpers as h\n"
                       "from scipy import stats\n"
                       "worst = 0.0\n"
                       "for k in (1, 2, 3, 4, 5, 7, 10, 17, 38, 100, 1000, 3999):\n"
                       "    for x in (0, 1e-8, 1e-3, 0.1, 0.5, 1, 2, 3.5, 5, 10, 20, 50, 100, 500, 1000, 4000, 1e4):\n"
                       "        a, b = h._stats().chi2.sf(x, k), float(stats.chi2.sf(x, k))\n"
                       "        worst = max(worst, abs(a - b) / b if b > 1e-300 else abs(a - b))\n"
                       "import math\n"
                       "edges = (math.isnan(h._stats().chi2.sf(float('nan'), 3)), math.isnan(h._stats().chi2.sf(1, 0)),\n"
                       "         h._stats().chi2.sf(math.inf, 3), h._stats().chi2.sf(-1, 3))\n"),
                 257);
    ASSERT_FALSE(OvPy().hasError());
    ASSERT_TRUE(m.getVariable(QStringLiteral("worst")).isValid());
    EXPECT_LT(m.getVariable(QStringLiteral("worst")).toDouble(), 1e-11);
    EXPECT_EQ(m.evalScript(QStringLiteral("edges == (True, True, 0.0, 1.0)"), 258).toBool(), true);
}
