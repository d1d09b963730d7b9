// The U isotope choice of the raw ratios' denominator, shared by the U-Pb schemes: which vectors each
// mode reads (and which of them it names first), when it reads the cutoff, and the vector it makes.

#include "ratios/uisotopemode.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

Q_LOGGING_CATEGORY(lcModeTest, "ostrel.test.uisotopemode", QtWarningMsg)

// 238U/235U chosen round so the expected vectors are exact by hand.
constexpr double kU = 100.0;

OstrelArray countsOf(const QString& key)
{
    if (key == QLatin1String("U238")) return {1.0e6, 3.0e6, 2.0e6};
    if (key == QLatin1String("U235")) return {1.0e4, 2.5e4, 3.0e4};
    if (key == QLatin1String("Th232")) return {5.0, 6.0, 7.0};
    ADD_FAILURE() << "unexpected key " << key.toStdString();
    return {};
}

} // namespace

TEST(UIsotopeMode, EachModeReadsItsVectorsAndMakesItsDenominator)
{
    struct Case
    {
        const char* mode;
        const char* den;
        double cutoff;
        std::vector<double> expected;
        // The reads in order, "key" for a first read and "key+" for a compared one.
        QStringList reads;
        bool readsCutoff;
    };
    const Case cases[] = {
        // Thorium whatever the mode.
        {"235 only", "Th232", 0.0, {5.0, 6.0, 7.0}, {"Th232"}, false},
        // 235U × 100 for a 238 key, 235U itself for a 235 key.
        {"235 only", "U238", 0.0, {1.0e6, 2.5e6, 3.0e6}, {"U235"}, false},
        {"235 only", "U235", 0.0, {1.0e4, 2.5e4, 3.0e4}, {"U235"}, false},
        // 238U above 2e6 (strictly: only 3e6) replaced by 2.5e4 × 100; for a 235 key all ÷ 100.
        {"235 when 238 high", "U238", 2.0e6, {1.0e6, 2.5e6, 2.0e6}, {"U238", "U235+"}, true},
        {"235 when 238 high", "U235", 2.0e6, {1.0e4, 2.5e4, 2.0e4}, {"U238", "U235+"}, true},
        // 235U above 2e4 (2.5e4 and 3e4) takes 235U × 100 at those points.
        {"238 when 235 low", "U238", 2.0e4, {1.0e6, 2.5e6, 3.0e6}, {"U238", "U235+"}, true},
        {"235 and 238", "U235", 0.0, {1.0e4, 2.5e4, 3.0e4}, {"U235"}, false},
        // The default, and a letter case that is not a mode text: 238U, ÷ 100 for a 235 key.
        {"U238", "U235", 0.0, {1.0e4, 3.0e4, 2.0e4}, {"U238"}, false},
        {"235 ONLY", "U238", 0.0, {1.0e6, 3.0e6, 2.0e6}, {"U238"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " / " + c.den);
        QStringList reads;
        bool cutoffRead = false;
        const OstrelArray D = UIsotopeMode::denominator(
            QString::fromLatin1(c.den), QString::fromLatin1(c.mode), kU,
            [&] {
                cutoffRead = true;
                return c.cutoff;
            },
            [&](const QString& key, bool first) {
                reads << (first ? key : key + QLatin1Char('+'));
                return countsOf(key);
            },
            lcModeTest);
        EXPECT_EQ(reads, c.reads);
        EXPECT_EQ(cutoffRead, c.readsCutoff);
        ASSERT_EQ(D.n_elem, c.expected.size());
        for (arma::uword i = 0; i < D.n_elem; ++i) EXPECT_DOUBLE_EQ(D[i], c.expected[i]) << "point " << i;
    }
}

TEST(UIsotopeMode, ANaNComparisonKeepsTheMeasured238)
{
    // 238U NaN at the middle point: NaN > cutoff is false, so the point keeps NaN from 238U.
    const OstrelArray D = UIsotopeMode::denominator(
        QStringLiteral("U238"), QStringLiteral("235 when 238 high"), kU, [] { return 0.0; },
        [](const QString& key, bool) {
            return key == QLatin1String("U238") ? OstrelArray{1.0, std::nan(""), 3.0} : OstrelArray{0.5, 0.6, 0.7};
        },
        lcModeTest);
    ASSERT_EQ(D.n_elem, 3u);
    EXPECT_DOUBLE_EQ(D[0], 50.0);
    EXPECT_TRUE(std::isnan(D[1]));
    EXPECT_DOUBLE_EQ(D[2], 70.0);
}
