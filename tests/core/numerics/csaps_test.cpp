#include "helpers/csaps.h"
#include "interpolators/weightedlinearfitinterpolator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

// Reference values: a dense numpy version of the same recipe (hat matrix in full, numpy.linalg
// solves, the same golden-section search) with scipy's natural CubicSpline through the fitted values;
// see reference_values.py.

namespace {

const arma::vec kX{0.0, 0.7, 1.5, 2.1, 3.4, 4.0, 4.6, 6.0, 7.2, 7.9, 9.1, 10.0};
const arma::vec kY{1.02, 1.35, 1.21, 1.78, 2.41, 2.2, 2.65, 3.1, 2.87, 3.52, 3.31, 3.95};
// The variances 0.1², 0.15², …
const arma::vec kW = arma::square(arma::vec{0.1, 0.15, 0.1, 0.2, 0.1, 0.12, 0.1, 0.25, 0.1, 0.1, 0.3, 0.1});
const arma::vec kXX{-1.0, 0.0, 0.35, 2.1, 5.0, 7.55, 10.0, 12.0};

const arma::vec kCX{0.01, 0.86, 0.94, 1.14, 1.6,  2.37, 2.84, 2.93, 2.98, 3.14, 3.91, 4.31, 4.33,
                    4.79, 5.17, 5.82, 5.87, 6.49, 6.96, 7.35, 7.38, 8.01, 8.92, 9.56, 9.73};
const arma::vec kCY{0.167, 0.997,  0.372,  0.467,  1.018,  0.661,  0.901,  1.259,  1.171,
                    1.027, 1.128,  -0.014, 1.135,  0.391,  0.028,  0.312,  0.415,  -0.237,
                    -0.655, -0.501, -0.537, -0.338, -0.744, -0.94, -0.655};
const arma::vec kCXX{-0.5, 0.0, 2.5, 5.0, 7.77, 10.0, 11.0};

struct Case
{
    const arma::vec* x;
    const arma::vec* y;
    arma::vec w;
    const arma::vec* xx;
    double pIn;
    double p, gcv, sigma2;
    arma::vec yy, band95;
};

void expectClose(const arma::vec& actual, const arma::vec& expected, double tolerance, const char* what)
{
    ASSERT_EQ(actual.n_elem, expected.n_elem) << what;
    for (arma::uword i = 0; i < actual.n_elem; ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance * std::max(1.0, std::abs(expected[i]))) << what << " " << i;
}

std::string errorOf(const arma::vec& x, const arma::vec& y, const arma::vec& w)
{
    try {
        OstrelHelpers::csaps(x, y, w, x, 1.0);
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

} // namespace

TEST(Csaps, MatchesADenseImplementationOfTheRecipe)
{
    const Case cases[] = {
        {&kX, &kY, kW, &kXX, 10.0, 10.0, 524.9946591785473, 0.06607664856743883,
         {0.7363698468478106, 0.9958321490146671, 1.086989353643399, 1.668841609675456, 2.6665362472488745,
          3.212120881227539, 3.940994595300747, 4.533026445401575},
         {0.4514084493690043, 0.23197099140295413, 0.3567854770155478, 0.19178584123509856, 0.33377560810413553,
          0.26182439518680656, 0.34869893188237144, 0.1839177482573022, 0.35700884235714103, 0.3568466951024788,
          0.1438038943074311, 0.48280402367424213}},
        {&kX, &kY, kW, &kXX, 1000.0, 1000.0, 550.314718168989, 0.03942529942328757,
         {0.5158793584251443, 1.029677310499518, 1.1956761041366544, 1.7136283686802596, 2.865783741918463,
          3.1936427716848432, 3.942974986843717, 5.314135136156712},
         {0.3857834410913301, 0.3513143656115139, 0.36652222617521923, 0.32672842083275777, 0.3716293219482466,
          0.34044208450043006, 0.373061055383434, 0.3516434390839489, 0.37553109299275567, 0.37584437648223595,
          0.33184122550702144, 0.3877744395423271}},
        {&kCX, &kCY, arma::vec(25, arma::fill::ones), &kCXX, 0.0, 197.91651053909135, 0.11472778787752043,
         0.09361293252524405,
         {0.2055882522695295, 0.36178099596974156, 0.9372317066223759, 0.4245373421064515, -0.5089880778234804,
          -0.8849155030723759, -1.0301646180250186},
         {0.43273255685292583, 0.26305634159237284, 0.2557272721969988, 0.24311233110119151, 0.2335031258584816,
          0.224205853923137, 0.214739410057086, 0.21365724238069267, 0.21324862968408378, 0.21282147379383368,
          0.216197941390551, 0.21744121265917357, 0.21755249786595096, 0.22148110273306928, 0.22514085155853936,
          0.2286376157958501, 0.22883873797466406, 0.23151779022448463, 0.23414211773965185, 0.23975864904966346,
          0.24039743270716396, 0.2568669084104169, 0.2808895845632087, 0.35007997400491947, 0.3866613349482901}},
        {&kCX, &kCY, arma::vec(25, arma::fill::value(0.09)), &kCXX, -1.0, 17.812932496179123, 14.163924429362188,
         0.09361283252676736,
         {0.20558433200624573, 0.3617781994100038, 0.9372330431523426, 0.4245371119582827, -0.508988995334928,
          -0.8849140988274045, -1.0301620219719323},
         {0.43273351509826713, 0.2630564611064654, 0.2557274168472532, 0.24311259450909412, 0.23350372778890457,
          0.22420647213078798, 0.21473983209594952, 0.21365764634376677, 0.21324902888133634, 0.21282188130406898,
          0.2161984690777355, 0.21744173459824676, 0.21755302030596177, 0.22148166640502462, 0.22514145314002826,
          0.22863819756241818, 0.2288393160512368, 0.2315183159007449, 0.2341425950967938, 0.23975917256925386,
          0.24039796542041603, 0.25686768508341995, 0.2808899831909434, 0.35008012614372586, 0.3866616988816635}},
    };
    for (const Case& c : cases) {
        const csaps_result_t r = OstrelHelpers::csaps(*c.x, *c.y, c.w, *c.xx, c.pIn);
        EXPECT_NEAR(r.p, c.p, 1e-6 * c.p) << c.pIn;
        EXPECT_NEAR(r.gcv, c.gcv, 1e-8 * c.gcv) << c.pIn;
        EXPECT_NEAR(r.sigma2, c.sigma2, 1e-8 * c.sigma2) << c.pIn;
        expectClose(r.yy, c.yy, 1e-9, "yy");
        expectClose(r.band95, c.band95, 1e-8, "band95");
    }
}

TEST(Csaps, ZeroAndNegativePBothChooseAutomatically)
{
    const arma::vec w(25, arma::fill::ones);
    const csaps_result_t zero = OstrelHelpers::csaps(kCX, kCY, w, kCXX, 0.0);
    const csaps_result_t negative = OstrelHelpers::csaps(kCX, kCY, w, kCXX, -3.0);
    EXPECT_EQ(zero.p, negative.p);
    EXPECT_TRUE(arma::approx_equal(zero.yy, negative.yy, "absdiff", 0.0));
}

TEST(Csaps, RunsFromTheWeightedLineToTheInterpolatingSpline)
{
    // Large p: nearly through the data. Small p: nearly the weighted straight line, w being variances
    // (uncertainties √w).
    const csaps_result_t stiff = OstrelHelpers::csaps(kX, kY, kW, kX, 1e10);
    expectClose(stiff.yy, kY, 1e-4, "interpolating");
    const csaps_result_t loose = OstrelHelpers::csaps(kX, kY, kW, kXX, 1e-5);
    const WeightedLinearFitInterpolator line(kX, kY, arma::sqrt(kW));
    expectClose(loose.yy, line.eval(kXX), 1e-4, "straight");
}

TEST(Csaps, RejectsInconsistentInput)
{
    const arma::vec x{0, 1, 2, 3};
    const arma::vec one(4, arma::fill::ones);
    EXPECT_EQ(errorOf(x, arma::vec{1, 2, 3}, one), "x and y do not have the same number of elements");
    EXPECT_EQ(errorOf(x, one, arma::vec{1, 2}), "x and w do not have the same number of elements");
    EXPECT_EQ(errorOf(arma::vec{0, 2, 1, 3}, one, one), "x must be sorted");
    EXPECT_EQ(errorOf(arma::vec{0, std::nan(""), 1, 3}, one, one), "x must be sorted");
    EXPECT_FALSE(errorOf(arma::vec{0, 1}, arma::vec{1, 2}, arma::vec{1, 1}).empty());
    EXPECT_EQ(errorOf(arma::vec{0, 1, 1, 3}, one, one), "solve(): solution not found");
}

TEST(Csaps, EvaluatesAnyRangeOfAbscissae)
{
    const csaps_result_t r = OstrelHelpers::csaps(kX, kY, kW, arma::vec(), 50.0);
    EXPECT_TRUE(r.yy.is_empty());
    EXPECT_EQ(r.band95.n_elem, kX.n_elem);
    // Straight beyond the ends.
    const csaps_result_t ends = OstrelHelpers::csaps(kX, kY, kW, arma::vec{-3, -2, -1, 11, 12, 13}, 50.0);
    EXPECT_NEAR(ends.yy[2] - ends.yy[1], ends.yy[1] - ends.yy[0], 1e-12);
    EXPECT_NEAR(ends.yy[5] - ends.yy[4], ends.yy[4] - ends.yy[3], 1e-12);
}
