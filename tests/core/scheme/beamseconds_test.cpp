// Beam seconds by the four methods, and the index channel.

#include "stepfixture.h"

#include <stdexcept>

using namespace steptest;

namespace {

// Computes the "BeamSeconds" channel, the time since the beam came on, from an index channel's
// values, from laser log samples or from the sample list. Tests lay down an index channel, run one
// of the static methods directly or let the scheme choose by its settings, and compare the channel
// point by point with values worked out by hand. The last test covers the choice of index channel,
// which fixes the time that all of these methods count on.
class BeamSecondsTest : public StepTest
{
protected:
    // Returns a copy, so the values do not change when a later run replaces the channel. Each
    // reading also checks that the channel lies on the session's index time.
    static OstrelArray beamSeconds()
    {
        const auto channel = Session().data()->timeSeries("BeamSeconds", TimeSeriesData::tsIntermediate);
        EXPECT_EQ(channel->time(), Session().data()->indexTime());
        return *channel->data();
    }

    // Writes out runs of equal values: {{0, 2}, {5, 3}} becomes 0, 0, 5, 5, 5.
    static std::vector<double> repeat(const std::vector<std::pair<double, int>>& runs)
    {
        std::vector<double> v;
        for (const auto& r : runs)
            v.insert(v.end(), size_t(r.second), r.first);
        return v;
    }
};

} // namespace

// Expected values by hand from the 5-point averages (points beyond the ends count as 0).
TEST_F(BeamSecondsTest, CutoffMethod)
{
    struct Case
    {
        const char* what;
        std::vector<double> data;
        double step;
        double cutoff;
        std::vector<double> expected;
    };
    std::vector<double> tenHigh = repeat({{0, 5}, {0, 10}, {0, 5}});
    // 0 × 5, 100 × 10, 0 × 5: the averages exceed 50 exactly on the ten high points (60 at both ends).
    std::vector<double> tenHighData = repeat({{0, 5}, {100, 10}, {0, 5}});
    // The first point with the beam on counts as one tick, not zero, so points 5 to 14 hold 1 to
    // 10. Point 4 averages 40 and is still off.
    for (int i = 0; i < 10; ++i)
        tenHigh[size_t(5 + i)] = i + 1;
    // A run needs a beginning, a point above the cutoff after one that is not. In the half-second
    // case point 1 is the first such point and gets 0.5, and point 8 gets 8 × 0.5 = 4.
    const Case cases[] = {
        {"ten high points", tenHighData, 1.0, 50, tenHigh},
        // the average around a single 100 is 20
        {"a lone spike", {0, 0, 0, 0, 100, 0, 0, 0, 0}, 1.0, 50, std::vector<double>(9, 0.0)},
        // averages 6, 8, 10, 10, 10, 10, 10, 10, 8, 6: above 7 from the second to the ninth point
        {"half-second tick", std::vector<double>(10, 10.0), 0.5, 7, {0, 0.5, 1, 1.5, 2, 2.5, 3, 3.5, 4, 0}},
        // averages 6, 8, 10, 8, 6: on from the first point, which has no beginning
        {"run from the first point", {10, 10, 10, 10, 10}, 1.0, 1, {0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto idx = indexChannel("Idx", c.data, c.step);
        DataReductionScheme::createBeamSecondsFromCutoff(idx, c.cutoff);
        expectVector(beamSeconds(), c.expected);
    }
    // Ticks of 0.5 and 1 s are ordinary and must not set off the warning tested below.
    EXPECT_TRUE(schemetest::logMessages(LogEntry::Warning).isEmpty());
}

TEST_F(BeamSecondsTest, CutoffMethodWarnsOfALongTick)
{
    const auto idx = indexChannel("Idx", repeat({{0, 5}, {100, 10}, {0, 5}}), 120.0);
    DataReductionScheme::createBeamSecondsFromCutoff(idx, 50);
    EXPECT_EQ(schemetest::logMessages(LogEntry::Warning),
              QStringList{"Very long index time tick (120s) determined from Idx. This could be an error."});
    // The warning does not stop the method: point 6 is the second with the beam on, so it holds 2
    // × 120 s.
    EXPECT_DOUBLE_EQ(beamSeconds()[6], 240.0);
}

// 0 × 6, 50 × 6: 5-point averages 0, 0, 0, 0, 10, 20, 30, 40, 50, 50, 40, 30, steps 0, 0, 0, 10,
// 10, 10, 10, 10, 0, -10, -10.
TEST_F(BeamSecondsTest, JumpMethod)
{
    const std::vector<double> data = repeat({{0, 6}, {50, 6}});
    const auto idx = indexChannel("Idx", data);
    DataReductionScheme::createBeamSecondsFromJump(idx, 5);
    // A step larger than the threshold, up or down, sets the count back to 0 at the point it leads
    // to; otherwise the count grows by one tick. Steps of 10 lead to points 4 to 8, the level step
    // to point 9 gives 1, and the steps of -10 reset points 10 and 11.
    expectVector(beamSeconds(), {0, 1, 2, 3, 0, 0, 0, 0, 0, 1, 0, 0});
    DataReductionScheme::createBeamSecondsFromJump(idx, 15);
    // No step exceeds 15, so the count runs through from the first point.
    expectVector(beamSeconds(), {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
}

// Index time 0 .. 20 s. A window start + trim <= t < end - trim of n points gets k × n × tick / (n - 1).
TEST_F(BeamSecondsTest, LaserLogAndSampleMethods)
{
    // Samples are start and end in seconds. nonZero maps a point's index to its value, and points
    // not listed are expected to be 0.
    struct Case
    {
        const char* what;
        std::vector<std::pair<double, double>> samples;
        double trim;
        std::vector<std::pair<int, double>> nonZero;
    };
    // The scaling makes the last point of a window equal n ticks: three points give 0, 1.5, 3. One
    // point would divide by n - 1 = 0, so it gets one tick instead. With a trim of 1, the sample 2
    // to 4 leaves 3 <= t < 3, which is empty, and 5 to 6 is turned round.
    const Case cases[] = {
        {"two points", {{10, 14}}, 1, {{11, 0}, {12, 2}}},
        {"three points", {{10, 15}}, 1, {{11, 0}, {12, 1.5}, {13, 3}}},
        {"one point gets one tick", {{10, 12}}, 0.5, {{11, 1}}},
        {"empty and inverted windows are skipped", {{2, 4}, {5, 6}, {10, 15}}, 1, {{11, 0}, {12, 1.5}, {13, 3}}},
    };
    for (const bool laserLog : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(laserLog ? "laser log: " : "samples: ") + c.what);
            // Called again by hand because the test framework runs it only once per test; samples
            // of the previous case would otherwise add their windows to this one.
            SetUp();
            indexChannel("Idx", std::vector<double>(21, 1.0));
            for (const auto& s : c.samples) {
                // The same windows go in through either source and must give the same numbers.
                if (laserLog)
                    laserSample(s.first, s.second);
                else
                    Session().data()->appendSampleToSampleList(QSharedPointer<OstrelSampleMetaData>::create(
                        "S", schemetest::kT0 + s.first, schemetest::kT0 + s.second, QDir()));
            }
            if (laserLog)
                DataReductionScheme::createBeamSecondsFromLaserLog(c.trim);
            else
                DataReductionScheme::createBeamSecondsFromSamples(c.trim);
            std::vector<double> expected(21, 0.0);
            for (const auto& p : c.nonZero)
                expected[size_t(p.first)] = p.second;
            expectVector(beamSeconds(), expected);
        }
    }
}

TEST_F(BeamSecondsTest, ShortIndexTimeIsRefused)
{
    // A single point gives no interval from which a tick could be determined.
    const auto idx = indexChannel("Idx", {5});
    EXPECT_THROW(DataReductionScheme::createBeamSecondsFromLaserLog(0), std::runtime_error);
    EXPECT_THROW(DataReductionScheme::createBeamSecondsFromCutoff(idx, 1), std::runtime_error);
    EXPECT_THROW(DataReductionScheme::createBeamSecondsFromSamples(0), std::runtime_error);
    // The refusal comes before anything is registered, so no half-made channel is left behind.
    EXPECT_FALSE(Session().data()->timeSeriesExists("BeamSeconds"));
}

TEST_F(BeamSecondsTest, CreateBeamSecondsFollowsTheMethodSetting)
{
    const std::vector<double> data = repeat({{0, 5}, {100, 10}, {0, 5}});
    indexChannel("Idx", data);
    laserSample(3, 6); // points 3, 4, 5 → 0, 1.5, 3

    // A negative expectedAt5 marks a method text that must be refused.
    struct Case
    {
        const char* method;
        double expectedAt5;
    };
    // "Cutoff threshold": point 5 is the first beam-on point (1 tick). "Jump threshold": the averages
    // rise by 20 per point, below the threshold 50, so the count runs from the start (5 ticks). "Laser
    // log" counts from the log's sample at 3 s. Another text (another case, none) is refused.
    const Case cases[] = {{"Cutoff threshold", 1}, {"cutoff threshold", -1}, {"", -1}, {"Jump threshold", 5},
                          {"Laser log", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        if (c.expectedAt5 < 0) {
            m_scheme->set({{"BeamSecondsMethod", c.method}, {"BeamSecondsSensitivity", 50}, {"IndexChannel", "Idx"}});
            // The text is matched exactly, including its case, and an unknown one is not replaced
            // by a default method.
            EXPECT_THROW(m_scheme->createBeamSeconds(), SettingRefused);
            continue;
        }
        m_scheme->set({{"BeamSecondsMethod", c.method}, {"BeamSecondsSensitivity", 50}, {"IndexChannel", "Idx"}});
        const auto values = m_scheme->createBeamSeconds();
        const auto channel = Session().data()->timeSeries("BeamSeconds");
        // The returned vector and the registered channel's data are the same object, not two equal
        // copies.
        EXPECT_EQ(channel->data(), values);
        EXPECT_EQ(channel->properties().value("DRS").toString(), "Steps");
        EXPECT_DOUBLE_EQ((*values)[5], c.expectedAt5);
    }
    // The laser log method does not read the index channel's values, yet a channel that cannot be
    // found still stops the step.
    m_scheme->set({{"BeamSecondsMethod", "Laser log"}, {"IndexChannel", "Missing"}});
    EXPECT_THROW(m_scheme->createBeamSeconds(), std::runtime_error);
}

TEST_F(BeamSecondsTest, IndexChannelSetsTheIndexTime)
{
    const auto coarse = schemetest::addInput("Coarse", schemetest::kT0 + OstrelArray{0, 2, 4}, OstrelArray{1, 2, 3});
    schemetest::addInput("Fine", schemetest::kT0 + arma::regspace<OstrelArray>(0, 9), OstrelArray(10, arma::fill::ones));
    // Starts from the other channel's time, so that the change to "Coarse" can be seen.
    Session().data()->setIndexTime(Session().data()->timeSeries("Fine")->time());

    m_scheme->set({{"IndexChannel", "Coarse"}});
    const auto time = m_scheme->setupIndexChannel();
    EXPECT_EQ(time, coarse->time());
    EXPECT_EQ(Session().data()->indexTime(), coarse->time());
    // Repeating the setup with the same setting changes nothing, so steps may call it again.
    EXPECT_EQ(m_scheme->setupIndexChannel(), coarse->time());

    const auto fine = Session().data()->timeSeries("Fine");
    // Takes effect at once, without the setting: "IndexChannel" still says "Coarse" here. The
    // shared pointer above keeps the channel alive while its raw pointer is in use.
    m_scheme->setIndexChannel(fine.data());
    EXPECT_EQ(Session().data()->indexTime(), fine->time());

    struct Case
    {
        QString name;
        const char* error;
    };
    const Case errors[] = {
        {"", "No index channel specified."},
        {"Nowhere", "Could not get time series data for the specified index channel: Nowhere"},
    };
    for (const Case& c : errors) {
        m_scheme->set({{"IndexChannel", c.name}});
        try {
            m_scheme->setupIndexChannel();
            ADD_FAILURE() << "no error for " << c.error;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
        // A failed setup leaves the index time as it was, on the channel set last.
        EXPECT_EQ(Session().data()->indexTime(), fine->time());
    }
}
