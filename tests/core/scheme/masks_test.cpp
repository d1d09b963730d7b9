// Masks on the index time, by cutoff and by laser log, and their application to channels.

#include "stepfixture.h"

#include <stdexcept>

using namespace steptest;

namespace {

class MaskTest : public StepTest
{
protected:
    QSharedPointer<OstrelArray> cutoffMask(const std::vector<double>& values, double cutoff, double trim)
    {
        m_scheme->set({{"MaskResults", true}, {"MaskMethod", "Cutoff"}, {"MaskChannel", "Signal"},
                      {"MaskCutoff", cutoff}, {"MaskTrim", trim}});
        indexChannel("Signal", values);
        return m_scheme->createMask();
    }
};

} // namespace

TEST_F(MaskTest, MaskingOffGivesOnesAndNoChannel)
{
    indexChannel("Signal", {1, 2, 3, 4});
    expectVector(*m_scheme->createMask(), {1, 1, 1, 1});
    EXPECT_FALSE(Session().data()->timeSeriesExists("Mask"));
    // The absent settings are added with empty values.
    EXPECT_TRUE(m_scheme->map().contains("MaskResults"));
}

// Expected masks by hand: 1 strictly above the cutoff, then a moving average of window
// ceil(trim / step) in which any NaN gives NaN and points beyond the ends count as 0.
TEST_F(MaskTest, CutoffMaskRunsAndTrims)
{
    struct Case
    {
        const char* what;
        std::vector<double> data;
        double trim;
        std::vector<double> expected;
    };
    const std::vector<double> runs{0, 5, 5, 5, 5, 0, 5, 5, 5, 0, 5, 0};
    const Case cases[] = {
        {"at or below the cutoff is dropped, NaN stays", {500, 2000, 3000, 1000, kNaN}, 0, {kNaN, 1, 1, kNaN, kNaN}},
        {"no trim", runs, 0, {kNaN, 1, 1, 1, 1, kNaN, 1, 1, 1, kNaN, 1, kNaN}},
        // window 3: a run loses one point at each end; three ones keep the middle; one disappears
        {"window 3", runs, 2.5, {kNaN, kNaN, 1, 1, kNaN, kNaN, kNaN, 1, kNaN, kNaN, kNaN, kNaN}},
        // window 2 averages a point with the next one: a run keeps its first point, loses its last
        {"window 2", runs, 1.5, {kNaN, 1, 1, 1, kNaN, kNaN, 1, 1, kNaN, kNaN, kNaN, kNaN}},
        // ones at the very start are averaged with the zero before the vector
        {"window 3 at the start", {5, 5, 5, 0}, 3.0, {2.0 / 3, 1, kNaN, kNaN}},
        // a trim above minus one step and at most 0 trims nothing (it once zeroed the whole mask)
        {"trim between minus one step and 0", {0, 5, 5, 0}, -0.5, {kNaN, 1, 1, kNaN}},
        {"negative trim", {0, 5, 5, 0}, -3.0, {kNaN, 1, 1, kNaN}},
        {"NaN trim", {0, 5, 5, 0}, kNaN, {kNaN, 1, 1, kNaN}},
        {"infinite trim", {0, 5, 5, 0}, std::numeric_limits<double>::infinity(), {kNaN, 1, 1, kNaN}},
        {"subnormal trim", {0, 5, 5, 0}, std::numeric_limits<double>::denorm_min(), {kNaN, 1, 1, kNaN}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const double cutoff = c.data.front() == 500 ? 1000 : 1;
        // A trim no mask can have (below 0, NaN, infinite) is refused as a setting, naming it; the step
        // itself, which a script may call with any trim, trims nothing with it.
        if (!(c.trim >= 0) || std::isinf(c.trim)) {
            EXPECT_THROW(cutoffMask(c.data, cutoff, c.trim), SettingRefused);
            const auto direct = m_scheme->createMaskFromCutoff(Session().data()->timeSeries("Signal"), cutoff, c.trim);
            expectVector(*direct, c.expected);
            SetUp();
            continue;
        }
        const auto mask = cutoffMask(c.data, cutoff, c.trim);
        expectVector(*mask, c.expected);
        const auto channel = Session().data()->timeSeries("Mask");
        EXPECT_EQ(channel->type(), TimeSeriesData::tsIntermediate);
        EXPECT_EQ(channel->properties().value("DRS").toString(), "Steps");
        EXPECT_EQ(channel->data(), mask);
        EXPECT_EQ(channel->time(), Session().data()->indexTime());
    }
}

// The channel on its own time base (0, 2, 4, 6 s), the index time every second from -1 to 7 s.
TEST_F(MaskTest, CutoffMaskIsInterpolatedOntoTheIndexTime)
{
    const OstrelArray time = schemetest::kT0 + OstrelArray{0, 2, 4, 6};
    const auto coarse = schemetest::addInput("Coarse", time, OstrelArray{5, 5, 5, 0});
    Session().data()->setIndexTime(
        QSharedPointer<OstrelArray>::create(schemetest::kT0 + arma::regspace<OstrelArray>(-1, 7)));
    // Exact matches take their sample; 1 s takes the mean of 1 and 1, 5 s mixes 1 and NaN.
    expectVector(*m_scheme->createMaskFromCutoff(coarse, 1, 0), {kNaN, 1, 1, 1, 1, 1, kNaN, kNaN, kNaN});
}

TEST_F(MaskTest, FailedCutoffMaskThrowsAndKeepsThePreviousMask)
{
    const auto previous = cutoffMask({0, 5, 5, 0}, 1, 0);
    // One point has no time step, so the trim cannot be turned into points.
    schemetest::addInput("Short", schemetest::kT0 + OstrelArray{1}, OstrelArray{5});
    m_scheme->set({{"MaskResults", true}, {"MaskChannel", "Short"}, {"MaskCutoff", 1}, {"MaskTrim", 2.0}});
    try {
        m_scheme->createMask();
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("Problem creating mask: ")) << e.what();
    }
    EXPECT_EQ(Session().data()->timeSeries("Mask")->data(), previous);
    const QStringList debug = schemetest::logMessages(LogEntry::Debug);
    ASSERT_FALSE(debug.isEmpty());
    EXPECT_TRUE(debug.last().startsWith("Problem creating mask: "));
}

TEST_F(MaskTest, CutoffSettingErrors)
{
    indexChannel("Signal", {0, 5, 5, 0});
    m_scheme->set({{"MaskResults", true}, {"MaskMethod", "Cutoff"}});
    try {
        m_scheme->createMask();
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Mask channel is empty?");
    }
    EXPECT_TRUE(Session().data()->timeSeriesExists("Mask"));
    m_scheme->set({{"MaskResults", true}, {"MaskMethod", "Cutoff"}, {"MaskChannel", "Nowhere"}});
    EXPECT_THROW(m_scheme->createMask(), std::runtime_error);
}

// Index time 0 .. 9 s; points from the first at or after the start to the last before the end.
TEST_F(MaskTest, LaserLogMask)
{
    struct Case
    {
        const char* what;
        QString method;
        std::vector<std::pair<double, double>> samples;
        double trim;
        std::vector<double> expected;
    };
    const Case cases[] = {
        {"no samples", "Laser log", {}, 0, std::vector<double>(10, kNaN)},
        {"one sample", "Laser log", {{1.5, 6}}, 0, {kNaN, kNaN, 1, 1, 1, 1, kNaN, kNaN, kNaN, kNaN}},

        {"one point only, and outside", "Laser log", {{2, 2.5}, {20, 30}}, 0, std::vector<double>(10, kNaN)},
        {"window 3", "Laser log", {{1.5, 6}}, 2.5, {kNaN, kNaN, kNaN, 1, 1, kNaN, kNaN, kNaN, kNaN, kNaN}},
        {"trim between minus one step and 0", "Laser log", {{1.5, 6}}, -0.5, {kNaN, kNaN, 1, 1, 1, 1, kNaN, kNaN, kNaN, kNaN}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        indexChannel("Signal", std::vector<double>(10, 5.0));
        for (const auto& s : c.samples)
            laserSample(s.first, s.second);
        if (c.trim < 0) {
            // Refused as a setting; the step itself trims nothing with it.
            m_scheme->set({{"MaskResults", true}, {"MaskMethod", c.method}, {"MaskTrim", c.trim}});
            EXPECT_THROW(m_scheme->createMask(), SettingRefused);
            expectVector(*m_scheme->createMaskFromLaserLog(c.trim), c.expected);
            continue;
        }
        m_scheme->set({{"MaskResults", true}, {"MaskMethod", c.method}, {"MaskTrim", c.trim}});
        expectVector(*m_scheme->createMask(), c.expected);
    }
    // The method is one of its two words as written: another case or another word is refused, never
    // read as the cutoff or the laser log.
    for (const QString method : {"LASER LOG", "log", "Laser", "Nope99"}) {
        SCOPED_TRACE(method.toStdString());
        m_scheme->set({{"MaskResults", true}, {"MaskMethod", method}});
        EXPECT_THROW(m_scheme->createMask(), SettingRefused);
    }
}

TEST_F(MaskTest, LaserLogMaskWithNaNTrimFails)
{
    indexChannel("Signal", std::vector<double>(10, 5.0));
    laserSample(1.5, 6);
    EXPECT_THROW(m_scheme->createMaskFromLaserLog(kNaN), std::runtime_error);
}

TEST_F(MaskTest, ApplyMaskMultipliesInPlace)
{
    const auto signal = indexChannel("Signal", {0, 5, 5, 0});
    const auto other = schemetest::addInput("Other", *signal->time(), OstrelArray{1, 2, 3, 4});
    const QSharedPointer<OstrelArray> otherData = other->data();

    // No mask channel and masking off: ones, and still no channel.
    m_scheme->applyMask({other});
    expectVector(*other->data(), {1, 2, 3, 4});
    EXPECT_FALSE(Session().data()->timeSeriesExists("Mask"));

    m_scheme->set({{"MaskResults", true}, {"MaskChannel", "Signal"}, {"MaskCutoff", 1}});
    m_scheme->applyMask({other});
    expectVector(*other->data(), {kNaN, 2, 3, kNaN});
    EXPECT_EQ(other->data(), otherData);

    // An existing mask is used as it is, whatever the settings say now.
    m_scheme->set({});
    const auto third = schemetest::addInput("Third", *signal->time(), OstrelArray{1, 1, 1, 1});
    m_scheme->applyMask({third});
    expectVector(*third->data(), {kNaN, 1, 1, kNaN});
}

TEST_F(MaskTest, ApplyMaskStopsAtAChannelOfAnotherLength)
{
    const auto signal = indexChannel("Signal", {0, 5, 5, 0});
    m_scheme->set({{"MaskResults", true}, {"MaskChannel", "Signal"}, {"MaskCutoff", 1}});
    m_scheme->createMask();
    const auto first = schemetest::addInput("First", *signal->time(), OstrelArray{1, 1, 1, 1});
    const auto wrong = schemetest::addInput("Wrong", schemetest::kT0 + OstrelArray{0, 1}, OstrelArray{1, 1});
    const auto last = schemetest::addInput("Last", *signal->time(), OstrelArray{1, 1, 1, 1});
    EXPECT_THROW(m_scheme->applyMask({first, wrong, last}), std::runtime_error);
    expectVector(*first->data(), {kNaN, 1, 1, kNaN});
    expectVector(*last->data(), {1, 1, 1, 1});
}
