// The scheme's error correlations as associated results, on channels the test registers itself.

#include "upbgeochronology.h"

#include "datamanager/datamanager.h"
#include "log/log.h"
#include "resultsmanager/resultsmanager.h"
#include "sessionmanager.h"
#include "testenv.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// These strings are the lookup keys for associatedResult, so they must match the names the scheme
// registers character for character.
const QString kWetherill = QStringLiteral("rho 206Pb/238U v 207Pb/235U");
const QString kTeraWasserburg = QStringLiteral("rho 207Pb/206Pb v 238U/206Pb");

// Gives each test a new session with eight time points, a sample group, a baseline group and its
// own scheme, but no channels, so a test decides when the scheme can find its inputs.
class CorrelationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QSettings().clear();
        ASSERT_TRUE(Session().newSession());
        ostreltest::processEvents();
        // Cleared after the new session has settled, so that anything logged on the way is not
        // counted where a test expects exactly one entry.
        OvLog().clear();
        // Eight points at 0 to 7 s: a point's time equals its index, so selection bounds can be
        // read as indices.
        time = QSharedPointer<OstrelArray>::create(arma::regspace<OstrelArray>(0, 7));
        Session().data()->setIndexTime(time);
        samples = Session().data()->createSelectionGroup("Zircons", SelectionGroup::sgSample);
        blanks = Session().data()->createSelectionGroup("Baseline", SelectionGroup::sgBaseline);
        scheme = std::make_unique<UPbGeochronology>();
    }

    // The values go on the shared time axis, so v needs eight of them.
    void channel(const QString& name, const OstrelArray& v)
    {
        auto c = QSharedPointer<TimeSeriesData>::create(name, TimeSeriesData::tsOutput, time,
                                                        QSharedPointer<OstrelArray>::create(v));
        Session().data()->registerTimeSeries(TimeSeriesData::tsOutput, c, true);
    }

    QSharedPointer<Selection> selection(const QSharedPointer<SelectionGroup>& g, double start, double end)
    {
        auto s = QSharedPointer<Selection>::create(g, start, end);
        g->addSelection(s);
        return s;
    }

    QSharedPointer<OstrelArray> time;
    QSharedPointer<SelectionGroup> samples;
    QSharedPointer<SelectionGroup> blanks;
    std::unique_ptr<UPbGeochronology> scheme;
};

} // namespace

TEST_F(CorrelationTest, RegistersOnlyOnceTheFinalChannelsExist)
{
    scheme->registerAssociatedResults();
    EXPECT_TRUE(Session().results()->associatedResultNames().isEmpty());
    // Fatal on a mismatch, because the next check reads the first entry.
    ASSERT_EQ(OvLog().entries().size(), 1);
    EXPECT_EQ(OvLog().entries().first()->message(), "Could not find channels to register associated results for U-Pb DRS");

    for (const char* name : {"Final Pb206/U238", "Final Pb207/U235", "Final Pb207/Pb206", "Final U238/Pb206"})
        channel(name, arma::regspace<OstrelArray>(1, 8));
    scheme->registerAssociatedResults();
    // The repeated call must leave each name in the list once.
    scheme->registerAssociatedResults();
    EXPECT_EQ(Session().results()->associatedResultNames(), (QStringList{kWetherill, kTeraWasserburg}));
}

TEST_F(CorrelationTest, CoefficientsOverTheFinitePairsOfASelection)
{
    // x and y over 8 samples; numpy.corrcoef of the finite pairs gives the expected values.
    const OstrelArray x{1.0, 2.0, 3.0, 4.0, 5.0, kNaN, 7.0, 8.0};
    // The gaps sit at different indices, so points must be dropped in pairs. Dropping each
    // channel's NaN alone would leave seven values on both sides, with 7.0 wrongly matched to
    // 12.0.
    const OstrelArray y{2.1, 3.9, 6.2, 7.8, 10.1, 12.0, kNaN, 16.0};
    channel("Final Pb206/U238", x);
    channel("Final Pb207/U235", y);
    channel("Final Pb207/Pb206", x);
    // Only index 5 is NaN here, so seven pairs remain, from (1, 28) to (8, 14).
    channel("Final U238/Pb206", -2.0 * x + 30.0);
    scheme->registerAssociatedResults();
    ResultsManager* results = Session().results();

    const QSharedPointer<Selection> all = selection(samples, 0, 7);
    // numpy.corrcoef([1,2,3,4,5,8], [2.1,3.9,6.2,7.8,10.1,16.0])[0, 1]: index 5 (x NaN) and 6 (y NaN)
    // leave both vectors.
    const Result wetherill = results->associatedResult(all, kWetherill);
    EXPECT_NEAR(wetherill.value(), 0.9995629201278189, 1e-12);
    // An exact comparison, as the uncertainty is the same fixed number for six pairs here and for
    // a single pair below.
    EXPECT_EQ(wetherill.uncertainty(), 0.001);
    // A falling straight line.
    EXPECT_NEAR(results->associatedResult(all, kTeraWasserburg).value(), -1.0, 1e-12);

    // One finite pair: 0 / 0.
    const QSharedPointer<Selection> one = selection(samples, 4, 5);
    // Index 4 gives (5.0, 10.1) and index 5 has no x; a lone pair has no spread about its mean.
    EXPECT_TRUE(std::isnan(results->associatedResult(one, kWetherill).value()));
    EXPECT_EQ(results->associatedResult(one, kWetherill).uncertainty(), 0.001);
    // No finite pair, and a baseline selection: NaN and NaN.
    const QSharedPointer<Selection> none = selection(samples, 5, 6);
    EXPECT_TRUE(std::isnan(results->associatedResult(none, kWetherill).uncertainty()));
    // Same span as the first selection, so the NaN comes from the group's type and not from the
    // data.
    const QSharedPointer<Selection> blank = selection(blanks, 0, 7);
    EXPECT_TRUE(std::isnan(results->associatedResult(blank, kWetherill).value()));
    EXPECT_TRUE(std::isnan(results->associatedResult(blank, kWetherill).uncertainty()));
}
