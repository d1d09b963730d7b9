// Raw ratios and ages of the U-Pb scheme on a four-point session whose count-rate channels the test
// registers itself.

#include "upbgeochronology.h"

#include "datamanager/datamanager.h"
#include "sessionmanager.h"
#include "testenv.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kU = 137.818;

class RawRatioTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QSettings().clear();
        ASSERT_TRUE(Session().newSession());
        ostreltest::processEvents();
        time = QSharedPointer<OstrelArray>::create(OstrelArray{0, 1, 2, 3});
        Session().data()->setIndexTime(time);
        scheme = std::make_unique<UPbGeochronology>();
        for (const char* key : {"Pb206", "Pb207", "Pb208", "Th232", "U235", "U238"})
            scheme->channelNames.insert(key, key);
    }

    void counts(const QString& key, const OstrelArray& values)
    {
        auto c = QSharedPointer<TimeSeriesData>::create(key + "_CPS", TimeSeriesData::tsIntermediate, time,
                                                        QSharedPointer<OstrelArray>::create(values));
        Session().data()->registerTimeSeries(TimeSeriesData::tsIntermediate, c, true);
    }

    void make(const QString& num, const QString& den, double l)
    {
        // A private slot: reached by name, as scripts reach it.
        ASSERT_TRUE(QMetaObject::invokeMethod(scheme.get(), "makeRawRatioAndAge", Qt::DirectConnection,
                                              Q_ARG(QString, num), Q_ARG(QString, den), Q_ARG(double, l)));
    }

    static OstrelArray data(const QString& name) { return *Session().data()->timeSeries(name)->data(); }

    QSharedPointer<OstrelArray> time;
    std::unique_ptr<UPbGeochronology> scheme;
};

} // namespace

TEST_F(RawRatioTest, UraniumModesChooseTheDenominatorPointByPoint)
{
    // U238 at 1e6, exactly the 2e6 cutoff, 2.5e6 and 3e6; U235 above the cutoff only at the last point.
    const OstrelArray u238{1.0e6, 2.0e6, 2.5e6, 3.0e6};
    const OstrelArray u235{7.0e3, 1.5e4, 1.9e4, 2.5e6};
    counts("U238", u238);
    counts("U235", u235);
    counts("Pb206", OstrelArray(4, arma::fill::value(1e5)));
    counts("Pb207", OstrelArray(4, arma::fill::value(1e4)));

    struct ModeCase
    {
        const char* mode;
        OstrelArray d238; // the 206/238 denominator, point by point, by hand
        OstrelArray d235; // the 207/235 denominator
    };
    const ModeCase cases[] = {
        {"U238", u238, u238 / kU}, // what earlier versions stored for 238 only
        {"238 only", u238, u238 / kU},
        {"235 only", u235 * kU, u235},
        {"235 when 238 high",
         {1.0e6, 2.0e6, 1.9e4 * kU, 2.5e6 * kU},
         OstrelArray{1.0e6, 2.0e6, 1.9e4 * kU, 2.5e6 * kU} / kU},
        {"238 when 235 low",
         {1.0e6, 2.0e6, 2.5e6, 2.5e6 * kU},
         OstrelArray{1.0e6, 2.0e6, 2.5e6, 2.5e6 * kU} / kU},
        {"235 and 238", u238, u235},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.mode);
        scheme->setSetting("UIsotopeMode", c.mode);
        make("Pb206", "U238", 1.55125e-10);
        make("Pb207", "U235", 9.8485e-10);
        const OstrelArray r68 = data("Pb206/U238");
        const OstrelArray r75 = data("Pb207/U235");
        for (arma::uword i = 0; i < 4; ++i) {
            EXPECT_NEAR(r68[i], 1e5 / c.d238[i], 1e-12 * r68[i]) << i;
            EXPECT_NEAR(r75[i], 1e4 / c.d235[i], 1e-12 * r75[i]) << i;
        }
    }
    // Running twice left one channel of each name.
    EXPECT_EQ(Session().data()->channelList(TimeSeriesData::tsIntermediate, "Pb206/U238").size(), 2);
    // A mode that is none of the choices (letter case matters) makes no ratio.
    for (const QVariant& mode : {QVariant("235 ONLY"), QVariant(5)}) {
        scheme->setSetting("UIsotopeMode", mode);
        EXPECT_THROW(make("Pb206", "U238", 1.55125e-10), SettingRefused) << mode.toString().toStdString();
    }
}

TEST_F(RawRatioTest, ThoriumIgnoresTheUraniumModeAndCutoffComparesOnlyNumbers)
{
    counts("Th232", OstrelArray{10, 20, 40, 80});
    counts("Pb208", OstrelArray{1, 1, 1, 1});
    counts("U238", OstrelArray{3e6, kNaN, 3e6, 3e6});
    counts("U235", OstrelArray{1, 1, 1, 1});
    scheme->setSetting("UIsotopeMode", "235 only");
    make("Pb208", "Th232", 4.9475e-11);
    const OstrelArray r82 = data("Pb208/Th232");
    EXPECT_DOUBLE_EQ(r82[3], 1.0 / 80.0);

    // A NaN comparison keeps the measured 238U value.
    counts("Pb206", OstrelArray{1, 1, 1, 1});
    scheme->setSetting("UIsotopeMode", "235 when 238 high");
    make("Pb206", "U238", 1.55125e-10);
    const OstrelArray r68 = data("Pb206/U238");
    EXPECT_DOUBLE_EQ(r68[0], 1.0 / kU);
    EXPECT_TRUE(std::isnan(r68[1]));
}

TEST_F(RawRatioTest, AgesFollowTheDecayEquation)
{
    // ln(R + 1) · 1e-6 / λ with λ = 1e-6: R = 0 → 0, e − 1 → 1 Ma, −1 → −∞, −2 → NaN.
    counts("Pb206", OstrelArray{0.0, std::exp(1.0) - 1.0, -1.0, -2.0});
    counts("U238", OstrelArray{1, 1, 1, 1});
    make("Pb206", "U238", 1e-6);
    const OstrelArray age = data("Pb206/U238 age");
    EXPECT_EQ(age[0], 0.0);
    EXPECT_NEAR(age[1], 1.0, 1e-15);
    EXPECT_TRUE(std::isinf(age[2]) && age[2] < 0);
    EXPECT_TRUE(std::isnan(age[3]));

    // Zero and NaN count rates give infinite and NaN ratios, not errors.
    counts("U238", OstrelArray{0, kNaN, 0, 1});
    make("Pb206", "U238", 1e-6);
    const OstrelArray r = data("Pb206/U238");
    EXPECT_TRUE(std::isnan(r[0])); // 0 / 0
    EXPECT_TRUE(std::isnan(r[1]));
    EXPECT_TRUE(std::isinf(r[2]) && r[2] < 0);

    // The channels share the index time and carry the scheme's name.
    const QSharedPointer<TimeSeriesData> c = Session().data()->timeSeries("Pb206/U238 age");
    EXPECT_EQ(c->time(), time);
    EXPECT_EQ(c->type(), TimeSeriesData::tsIntermediate);
    EXPECT_EQ(c->property("DRS").toString(), "U-Pb Geochronology");
}

TEST_F(RawRatioTest, MissingAndMismatchedChannelsFailTheCall)
{
    counts("Pb206", OstrelArray{1, 2, 3, 4});
    counts("U238", OstrelArray{1, 2, 3, 4});
    scheme->channelNames.remove("Th232");
    counts("Pb208", OstrelArray{1, 2, 3, 4});
    try {
        make("Pb208", "Th232", 4.9475e-11);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "No Th232 count-rate channel: the run found no input channel of mass 232.");
    }
    EXPECT_FALSE(Session().data()->timeSeriesExists("Pb208/Th232"));

    // A count-rate channel of its own, shorter time (a channel that is not on the index time).
    auto shorter = QSharedPointer<TimeSeriesData>::create(
        "Pb206_CPS", TimeSeriesData::tsIntermediate, QSharedPointer<OstrelArray>::create(OstrelArray{0, 1, 2}),
        QSharedPointer<OstrelArray>::create(OstrelArray{1, 2, 3}));
    Session().data()->registerTimeSeries(TimeSeriesData::tsIntermediate, shorter, true);
    try {
        make("Pb206", "U238", 1.55125e-10);
        FAIL() << "no error";
    } catch (const std::logic_error& e) {
        EXPECT_NE(std::string(e.what()).find("element-wise division"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(Session().data()->timeSeriesExists("Pb206/U238"));
}
