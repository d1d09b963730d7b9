#include "resultstestfixture.h"

#include "hangguard.h"
#include "log/log.h"

#include <QSignalSpy>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <thread>

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// Sr88 count rates on 60 points: 10/12 alternating on 0..9 (mean 11, SD sqrt(10/9)), a flat 20 on
// 10..19, and 1000/1010 alternating on 20..59.
std::vector<double> sr88Values()
{
    std::vector<double> v;
    for (int i = 0; i < 60; ++i)
        v.push_back(i < 10 ? (i % 2 ? 12.0 : 10.0) : i < 20 ? 20.0 : (i % 2 ? 1010.0 : 1000.0));
    return v;
}

// Sr88 concentrations: 50/52 alternating, with a gap at 25 (so 9 finite points over 20..29).
std::vector<double> sr88ppmValues()
{
    std::vector<double> v;
    for (int i = 0; i < 60; ++i)
        v.push_back(i % 2 ? 52.0 : 50.0);
    v[25] = NaN;
    return v;
}

std::vector<double> constant(double x, int n = 60)
{
    return std::vector<double>(size_t(n), x);
}

// 1.0/1.2 alternating, and twice that.
std::vector<double> alternating(double a, double b, int n = 60)
{
    std::vector<double> v;
    for (int i = 0; i < n; ++i)
        v.push_back(i % 2 ? b : a);
    return v;
}

void expectLimits(const Result& r, double longerich, double howell, double pettke, const char* why)
{
    const auto near = [why](double expected, double actual, const char* which) {
        if (std::isnan(expected))
            EXPECT_TRUE(std::isnan(actual)) << why << ": " << which << " is " << actual;
        else if (std::isinf(expected))
            EXPECT_EQ(actual, expected) << why << ": " << which;
        else
            EXPECT_NEAR(actual, expected, 1e-12 * std::max(1.0, std::fabs(expected))) << why << ": " << which;
    };
    near(longerich, r.LOD_Longerich(), "Longerich");
    near(howell, r.LOD_Howell(), "Howell");
    near(pettke, r.LOD_Pettke(), "Pettke");
}

using ResultsManagerTest = ResultsFixture;

} // namespace

TEST_F(ResultsManagerTest, AResultHoldsTheChannelsStatisticsOverTheSelection)
{
    const auto ppm = addChannel("Sr88_ppm", sr88ppmValues());
    const auto s = over(addGroup(), 20, 29);
    const Result r = rm->result(s, ppm);
    // numpy on the nine finite values: mean 50.888888888888886, 2 SD 2.1081851067789197.
    EXPECT_NEAR(r.value(), 50.888888888888886, 1e-12);
    EXPECT_NEAR(r.uncertainty(), 2.1081851067789197, 1e-12);
    EXPECT_EQ(r.noOfPoints(), 10);
    EXPECT_EQ(r.numFinitePoints(), 9);
    EXPECT_EQ(r.noOfOutliers(), 0);
    EXPECT_NEAR(r.sum(), 458.0, 1e-12);
    EXPECT_EQ(rm->value(s, ppm), r.value());
    EXPECT_EQ(rm->uncertainty(s, ppm), r.uncertainty());
    EXPECT_TRUE(r.name().isEmpty());
}

TEST_F(ResultsManagerTest, UnitsFollowTheChannelsUnitsProperty)
{
    const struct
    {
        QString units;
        Result::Units expected;
    } cases[] = {
        {QString::fromUtf8("\u00B5g.g-1"), Result::ppm},
        {"ppm", Result::ppm},
        {"wtpc", Result::wtpc},
        {"ppb", Result::unknown},
        {"", Result::unknown},
    };
    const auto s = over(addGroup(), 20, 29);
    int i = 0;
    for (const auto& c : cases) {
        const auto t = addChannel(QStringLiteral("Ch%1").arg(i++), constant(1.0), {{"Units", c.units}});
        EXPECT_EQ(rm->result(s, t).units(), c.expected) << c.units.toStdString();
    }
}

TEST_F(ResultsManagerTest, NullArgumentsThrow)
{
    const auto t = addChannel("Ch", constant(1.0));
    const auto s = over(addGroup(), 1, 2);
    const char* text = "[ResultsManager] Attempted to get a result with a null selection or time serires object.";
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { rm->result(s, {}); }, [&] { rm->result({}, t); }, [&] { rm->result_ptr(s, {}); }}) {
        try {
            call();
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), text);
        }
    }
}

TEST_F(ResultsManagerTest, ASelectionOutsideTheChannelGivesAnEmptyResult)
{
    const auto t = addChannel("Ch", constant(1.0));
    const auto s = over(addGroup(), 500, 510);
    DebugCapture debug;
    const Result r = rm->result(s, t);
    EXPECT_TRUE(std::isnan(r.value()));
    EXPECT_TRUE(std::isnan(r.uncertainty()));
    EXPECT_EQ(r.noOfPoints(), 0);
    EXPECT_EQ(r.numFinitePoints(), 0);
    EXPECT_EQ(debug.count("Problem computing result for"), 1);
}

// The limits of Sr88_ppm over 20..29 (9 finite points) with the selection's sensitivity 2, against
// the baseline selections of the session's baseline group. Expected figures from Python:
//   sigma = SD of the baseline's Sr88 points, q = sqrt(1/9 + 1/10), f = 2 (or 2 * 0.5 with a yield);
//   Longerich = sigma*3*q/f, Howell the same with 7 for a zero sigma,
//   Pettke = (sqrt(0.01*mean*9*(9/10 + 1))*3.29 + 2.71) / (0.01*9*f).
struct BaselineCase
{
    const char* name;
    std::vector<std::pair<double, double>> baselines;
    double yield; // NaN: no RelativeYield channel
    double longerich, howell, pettke;
};

class DetectionLimitsAgainstBaselines : public ResultsFixture, public ::testing::WithParamInterface<BaselineCase>
{
};

TEST_P(DetectionLimitsAgainstBaselines, Limits)
{
    const BaselineCase& c = GetParam();
    auto sr = addChannel("Sr88", sr88Values(), {{"Dwell Time (ms)", 10.0}}, TimeSeriesData::tsInput);
    sr->setDwellTimeInMSecs(10.0);
    const auto ppm = addChannel("Sr88_ppm", sr88ppmValues(), {{"AssociatedInputChannel", "Sr88"}});
    if (!std::isnan(c.yield))
        addChannel("RelativeYield", constant(c.yield), {}, TimeSeriesData::tsIntermediate);
    const auto baselines = addGroup(SelectionGroup::sgBaseline);
    for (const auto& b : c.baselines)
        over(baselines, b.first, b.second);
    const auto s = over(addGroup(), 20, 29, {{"External Sensitivity Sr88", 2.0}});
    expectLimits(rm->result(s, ppm), c.longerich, c.howell, c.pettke, c.name);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DetectionLimitsAgainstBaselines,
    ::testing::Values(
        // Sensitivity 2 and no yield channel: f = 2. The only baseline lies before the sample.
        BaselineCase{"SensitivityTwoGivesFTwo", {{0, 9}}, NaN, 0.726483157256779, 0.726483157256779,
                     40.12344615067522},
        // A relative yield of 0.5 halves f and doubles every limit.
        BaselineCase{"YieldScalesTheSensitivity", {{0, 9}}, 0.5, 1.452966314513558, 1.452966314513558,
                     80.24689230135044},
        // A flat baseline (20 on 10..19): Longerich 0, Howell computed with 7.
        BaselineCase{"FlatBaselineHowellFromSeven", {{10, 19}}, NaN, 0.0, 4.824417063231578, 48.857092338502106},
        // Every baseline ends before the sample: the last one (the flat one) is used.
        BaselineCase{"AllBaselinesBeforeUseTheLast", {{0, 9}, {10, 19}}, NaN, 0.0, 4.824417063231578,
                     48.857092338502106}),
    [](const ::testing::TestParamInfo<BaselineCase>& info) { return std::string(info.param.name); });

TEST_F(ResultsManagerTest, FirstBaselineNotEarlierThanTheSampleIsUsed)
{
    // Baselines 0..9 and 40..49 around a sample at 20..29: the later one (1000/1010 alternating,
    // mean 1005, SD sqrt(250/9)) is the first whose middle is not earlier. Python:
    // Longerich = sqrt(250/9)*3*sqrt(1/9+1/10)/2.
    auto sr = addChannel("Sr88", sr88Values(), {}, TimeSeriesData::tsInput);
    sr->setDwellTimeInMSecs(10.0);
    const auto ppm = addChannel("Sr88_ppm", sr88ppmValues(), {{"AssociatedInputChannel", "Sr88"}});
    const auto baselines = addGroup(SelectionGroup::sgBaseline);
    over(baselines, 0, 9);
    over(baselines, 40, 49);
    const auto s = over(addGroup(), 20, 29, {{"External Sensitivity Sr88", 2.0}});
    const double longerich = std::sqrt(250.0 / 9.0) * 3.0 * std::sqrt(1.0 / 9.0 + 1.0 / 10.0) / 2.0;
    EXPECT_NEAR(rm->result(s, ppm).LOD_Longerich(), longerich, 1e-12);
}

TEST_F(ResultsManagerTest, LimitsNeedAPositiveSensitivity)
{
    auto sr = addChannel("Sr88", sr88Values(), {}, TimeSeriesData::tsInput);
    sr->setDwellTimeInMSecs(10.0);
    over(addGroup(SelectionGroup::sgBaseline), 0, 9);
    const QVariantMap input{{"AssociatedInputChannel", "Sr88"}};
    const struct
    {
        const char* name;
        QString channel;
        QVariantMap selectionProperties;
        double longerich, howell, pettke;
    } cases[] = {
        // No sensitivity at all: three infinite limits, whatever the name.
        {"no sensitivity, concentration", "Sr88_ppm", {}, Inf, Inf, Inf},
        {"no sensitivity, count rate", "Sr88_CPS", {}, Inf, Inf, Inf},
        {"negative sensitivity", "Sr88_ppm", {{"External Sensitivity Sr88", -1.0}}, Inf, Inf, Inf},
        // Not a concentration: a positive sensitivity leaves the limits as they were (the earlier 1, 2, 3).
        {"count rate with a sensitivity", "Sr88_CPS", {{"External Sensitivity Sr88", 2.0}}, 1.0, 2.0, 3.0},
        // The plain sensitivity stands in for a missing external one (f = 2 again).
        {"plain sensitivity", "Sr88_ppm", {{"Sensitivity Sr88", 2.0}}, 0.726483157256779, 0.726483157256779,
         40.12344615067522},
    };
    const auto samples = addGroup();
    int i = 0;
    for (const auto& c : cases) {
        const auto t = addChannel(c.channel, sr88ppmValues(), input);
        const auto s = over(samples, 20, 29, c.selectionProperties);
        // Earlier limits on the entry, then a recomputation: kept, replaced or made infinite.
        Result* earlier = rm->result_ptr(s, t);
        earlier->setLOD_Longerich(1.0);
        earlier->setLOD_Howell(2.0);
        earlier->setLOD_Pettke(3.0);
        rm->update({s}, {t});
        expectLimits(rm->result(s, t), c.longerich, c.howell, c.pettke, c.name);
        ++i;
    }
}

TEST_F(ResultsManagerTest, LimitsFromABackgroundSpreadWithoutBaselines)
{
    // A per-point background spread of 4 on the input channel; the selection spans indices 20..29,
    // n = 9. Python: 4*3*sqrt(2/9)/2 = 2.82842712474619; for a wtpc channel f is 10000 times larger.
    auto sr = addChannel("Sr88", sr88Values(), {}, TimeSeriesData::tsInput);
    sr->setArrayProperty("LIBSBackgroundSD", OstrelArray(60, arma::fill::value(4.0)));
    const QVariantMap input{{"AssociatedInputChannel", "Sr88"}};
    const auto s = over(addGroup(), 20, 29, {{"External Sensitivity Sr88", 2.0}});
    expectLimits(rm->result(s, addChannel("Sr88_ppm", sr88ppmValues(), input)), 2.82842712474619, 2.82842712474619,
                 NaN, "ppm");
    expectLimits(rm->result(s, addChannel("Sr88_wtpc", sr88ppmValues(), input)), 0.00028284271247461896,
                 0.00028284271247461896, NaN, "wtpc");

    // A spread array too short for the selection: the limits stay as they were.
    sr->setArrayProperty("LIBSBackgroundSD", OstrelArray(25, arma::fill::value(4.0)));
    DebugCapture debug;
    expectLimits(rm->result(s, addChannel("Sr88_ppm2", sr88ppmValues(), input)), NaN, NaN, NaN, "short array");
    EXPECT_EQ(debug.count("Problem computing LIBS LOD for"), 1);
    EXPECT_EQ(debug.count("End index is out of bounds for sd array."), 1);
}

TEST_F(ResultsManagerTest, ExcessErrorGivesPropagatedUncertainties)
{
    // Raw 1.0/1.2 and Ratio 2.0/2.4 over ten points, excess error 0.02 measured on Raw. Python:
    // 2SE(Raw) = 2*SD/sqrt(10); p = 2*sqrt((1.1*0.02)^2 + (2SE(Raw)*0.5)^2) = 0.0798776842706675;
    // Ratio's share p/2SE(Raw)*2SE(Ratio) = 0.159755368541335.
    const auto raw = addChannel("Raw", alternating(1.0, 1.2));
    const auto ratio = addChannel("Ratio", alternating(2.0, 2.4),
                                  {{"Excess error associated channel", "Raw"}, {"Excess error %1s", 0.02}});
    const auto s = over(addGroup(), 20, 29);
    EXPECT_NEAR(rm->result(s, ratio).propagatedUncertainty(), 0.159755368541335, 1e-13);
    EXPECT_NEAR(rm->result(s, raw).propagatedUncertainty(), 0.0798776842706675, 1e-13);

    // An associated channel that does not exist: no propagated uncertainty, the rest stands.
    const auto lost = addChannel("Lost", alternating(2.0, 2.4),
                                 {{"Excess error associated channel", "Gone"}, {"Excess error %1s", 0.02}});
    const Result r = rm->result(s, lost);
    EXPECT_TRUE(std::isnan(r.propagatedUncertainty()));
    EXPECT_NEAR(r.value(), 2.2, 1e-12);
}

// A channel whose excess error is associated with itself, or two that name each other, computed
// themselves without end (a stack overflow). Now such a chain is refused with one warning per channel
// and its results carry no excess error.
TEST_F(ResultsManagerTest, AnExcessErrorChainThatComesBackIsRefusedWithOneWarning)
{
    const auto excess = [](const QString& associated) {
        return QVariantMap{{"Excess error associated channel", associated}, {"Excess error %1s", 0.02}};
    };
    const auto self = addChannel("Self", alternating(1.0, 1.2), excess("Self"));
    const auto a = addChannel("A", alternating(1.0, 1.2), excess("B"));
    const auto b = addChannel("B", alternating(1.0, 1.2), excess("A"));
    const auto g = addGroup();
    const QList<QSharedPointer<Selection>> selections{over(g, 0, 9), over(g, 20, 29)};
    const auto cycleWarnings = [](const QString& channel) {
        int n = 0;
        for (const QSharedPointer<LogEntry>& e : OvLog().entries())
            if (e->type() == LogEntry::Warning && e->message().startsWith("The excess error of channel " + channel + " "))
                ++n;
        return n;
    };
    OvLog().clear();
    for (const auto& t : {self, a, b}) {
        SCOPED_TRACE(t->name().toStdString());
        for (const auto& s : selections) {
            ostreltest::HangGuard guard(5000, "result of a channel in an excess-error cycle");
            const Result r = rm->result(s, t);
            EXPECT_NEAR(r.value(), 1.1, 1e-12);
            EXPECT_TRUE(std::isnan(r.propagatedUncertainty()));
        }
        EXPECT_EQ(cycleWarnings(t->name()), 1);
    }
    // A bulk update meets the same channels again: no further warning.
    rm->update(selections, {self, a, b});
    EXPECT_EQ(cycleWarnings("Self") + cycleWarnings("A") + cycleWarnings("B"), 3);
}

TEST_F(ResultsManagerTest, UpdateSkipsConcentrationsOfBaselinesAndComputesLinkedSelections)
{
    const auto plain = addChannel("Sr88", constant(1.0));
    const auto ppm = addChannel("Sr88_ppm", constant(1.0));
    const auto is = addChannel("InternalStandard_Ca", constant(1.0));
    const auto b = over(addGroup(SelectionGroup::sgBaseline), 0, 9);
    const auto samples = addGroup();
    const auto a = over(samples, 20, 24);
    const auto c = over(samples, 30, 34);
    a->link(c);
    const auto linked = a->linkedSelection();
    ASSERT_TRUE(linked);
    // Linking is a change the session has already recomputed; start from an empty cache.
    rm->clear();

    rm->update(QList<QSharedPointer<Selection>>{b, a}, {plain, ppm, is});
    // Cached entries keep their old figures when the data change; missing ones are computed afresh.
    for (const auto& t : {plain, ppm, is})
        t->setData(OstrelArray(60, arma::fill::value(3.0)));
    EXPECT_EQ(rm->value(b, plain), 1.0);
    EXPECT_EQ(rm->value(b, ppm), 3.0);
    EXPECT_EQ(rm->value(b, is), 3.0);
    EXPECT_EQ(rm->value(a, ppm), 1.0);
    EXPECT_EQ(rm->value(linked, ppm), 1.0);
    EXPECT_EQ(rm->value(c, ppm), 3.0);
}

TEST_F(ResultsManagerTest, UpdateOfEverythingAndItsSignals)
{
    const auto t = addChannel("Ch", alternating(1.0, 3.0));
    const auto g = addGroup();
    const auto s1 = over(g, 0, 1);
    const auto s2 = over(g, 10, 13);
    QSignalSpy start(rm, &ResultsManager::updateStart);
    QSignalSpy finished(rm, &ResultsManager::updateFinished);
    rm->update(QList<QSharedPointer<SelectionGroup>>{}, {});
    EXPECT_EQ(start.count(), 1);
    EXPECT_EQ(finished.count(), 1);
    t->setData(OstrelArray(60, arma::fill::value(7.0)));
    EXPECT_EQ(rm->value(s1, t), 2.0);
    EXPECT_EQ(rm->value(s2, t), 2.0);
}

TEST_F(ResultsManagerTest, UpdateReportsItsDurationAboveFiftyPairs)
{
    QList<QSharedPointer<TimeSeriesData>> channels;
    for (int i = 0; i < 5; ++i)
        channels << addChannel(QStringLiteral("Ch%1").arg(i), constant(1.0));
    const auto g = addGroup();
    QList<QSharedPointer<Selection>> selections;
    for (int i = 0; i < 11; ++i)
        selections << over(g, i * 5, i * 5 + 3);

    DebugCapture debug;
    rm->update(selections.mid(0, 10), channels);
    EXPECT_EQ(debug.count("ResultsManager::update"), 0) << "10 x 5 pairs";
    rm->update(selections, channels);
    EXPECT_EQ(debug.count("ResultsManager::update"), 1) << "11 x 5 pairs";
}

TEST_F(ResultsManagerTest, PruneAndClearDropEntries)
{
    // An entry marked through its pointer shows the mark while it lives; a recomputed one has none.
    const auto mark = [this](const QSharedPointer<Selection>& s, const QSharedPointer<TimeSeriesData>& t) {
        rm->result_ptr(s, t)->setPropagatedUncertainty(-1.0);
    };
    const auto marked = [this](const QSharedPointer<Selection>& s, const QSharedPointer<TimeSeriesData>& t) {
        return rm->result(s, t).propagatedUncertainty() == -1.0;
    };
    const auto a = addChannel("A", constant(1.0));
    const auto b = addChannel("B", constant(2.0));
    const auto base = over(addGroup(SelectionGroup::sgBaseline), 0, 4);
    const auto sample = over(addGroup(), 10, 14);
    const auto markAll = [&] {
        for (const auto& s : {base, sample})
            for (const auto& t : {a, b})
                mark(s, t);
    };

    markAll();
    rm->pruneChannel("A");
    EXPECT_FALSE(marked(base, a));
    EXPECT_FALSE(marked(sample, a));
    EXPECT_TRUE(marked(base, b));

    markAll();
    rm->pruneSelections(SelectionGroup::SelectionGroupTypes(SelectionGroup::sgBaseline));
    EXPECT_FALSE(marked(base, a));
    EXPECT_FALSE(marked(base, b));
    EXPECT_TRUE(marked(sample, a));

    markAll();
    rm->pruneSelections(QList<QSharedPointer<Selection>>{sample});
    EXPECT_FALSE(marked(sample, b));
    EXPECT_TRUE(marked(base, b));

    markAll();
    rm->clear();
    EXPECT_EQ(rm->cachedSelectionCount(), 0);
    EXPECT_FALSE(marked(base, a));

    // The data manager's statistics methods prune the kinds of groups they apply to.
    markAll();
    dm->setBaselineStatsMethod(TimeSeriesData::smMeanNoOutlierRejection);
    EXPECT_FALSE(marked(base, a));
    EXPECT_TRUE(marked(sample, a));
}

// A new selection that lands at the address of a destroyed one must not inherit its results.
TEST_F(ResultsManagerTest, ADestroyedSelectionsResultsAreNotInherited)
{
    const auto t = addChannel("Sr88", sr88Values());
    const auto g = addGroup();
    auto old = over(g, 0, 9);
    ASSERT_EQ(rm->value(old, t), 11.0);
    const void* address = old.data();
    g->removeSelection(old);
    old.reset();
    EXPECT_EQ(rm->cachedSelectionCount(), 0);

    // Allocations of one size are usually handed straight back; try until the address recurs.
    QList<QSharedPointer<Selection>> tried;
    QSharedPointer<Selection> reused;
    for (int i = 0; i < 64 && !reused; ++i) {
        auto s = QSharedPointer<Selection>::create(g, 19.75, 29.25);
        if (s.data() == address)
            reused = s;
        else
            tried << s;
    }
    if (!reused)
        GTEST_SKIP() << "the allocator never handed the address out again";
    // Sr88 over 20..29: 1000/1010 alternating, mean 1005.
    EXPECT_EQ(rm->value(reused, t), 1005.0);
}

TEST_F(ResultsManagerTest, ADisabledManagerGivesEmptyResultsAndLeavesNoneBehind)
{
    const auto t = addChannel("Sr88", sr88Values());
    const auto s = over(addGroup(), 0, 9);
    rm->setEnabled(false);
    EXPECT_FALSE(rm->isEnabled());
    EXPECT_EQ(rm->value(s, t), 0.0);
    EXPECT_EQ(rm->result_ptr(s, t)->value(), 0.0);
    rm->update(QList<QSharedPointer<Selection>>{s}, {t});
    EXPECT_EQ(rm->value(s, t), 0.0);
    rm->setEnabled(true);
    EXPECT_EQ(rm->value(s, t), 11.0);
}

// Eight threads ask for every result of a cold cache at once, while a ninth empties the cache now and
// then; every answer must be the channel's mean over the selection.
TEST_F(ResultsManagerTest, ResultIsSafeFromEightThreadsAtOnce)
{
    constexpr int kChannels = 4;
    constexpr int kSelections = 30;
    QList<QSharedPointer<TimeSeriesData>> channels;
    for (int k = 0; k < kChannels; ++k) {
        std::vector<double> v;
        for (int i = 0; i < kSelections * 10; ++i)
            v.push_back(1000.0 * k + i);
        channels << addChannel(QStringLiteral("C%1").arg(k), v);
    }
    const auto g = addGroup();
    QList<QSharedPointer<Selection>> selections;
    for (int j = 0; j < kSelections; ++j)
        selections << over(g, 10 * j, 10 * j + 9);

    std::atomic<int> wrong{0};
    std::atomic<bool> done{false};
    std::vector<std::thread> threads;
    for (int n = 0; n < 8; ++n) {
        threads.emplace_back([&, n] {
            for (int round = 0; round < 20; ++round) {
                for (int j = 0; j < kSelections; ++j) {
                    const int jj = (j + n * 7) % kSelections;
                    for (int k = 0; k < kChannels; ++k) {
                        // Mean of 1000k + 10j .. 1000k + 10j + 9.
                        const double expected = 1000.0 * k + 10.0 * jj + 4.5;
                        if (rm->result(selections[jj], channels[k]).value() != expected)
                            ++wrong;
                    }
                }
            }
        });
    }
    std::thread clearer([&] {
        while (!done) {
            rm->clear();
            std::this_thread::yield();
        }
    });
    for (auto& th : threads)
        th.join();
    done = true;
    clearer.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(ResultsManagerTest, GroupStatisticsCountLinkedSelectionsOnceAndPreferPropagated)
{
    // Value v over four points alternating v -/+ 1: 2 SD = 2*sqrt(4/3), 2 SE = sqrt(4/3).
    std::vector<double> v(60, NaN);
    const double levels[] = {10, 20, 30, 40, 50};
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 4; ++i)
            v[size_t(10 * j + i)] = levels[j] + (i % 2 ? 1.0 : -1.0);
    const auto t = addChannel("Ch", v);
    const auto g = addGroup();
    QList<QSharedPointer<Selection>> s;
    for (int j = 0; j < 5; ++j)
        s << over(g, 10 * j, 10 * j + 3);
    // 30 and 40 become components of one linked selection over both (mean 35).
    s[2]->link(s[3]);
    ASSERT_TRUE(s[2]->linkedSelection());

    // Counted: 10, 20, 50 and the linked selection's 35 -> mean 28.75, and 4 values.
    const GroupStatsStruct plain =
        rm->groupStats(g, t, ResultsManager::None, ResultsManager::Mean, ResultsManager::TwoSDabsolute, false);
    EXPECT_EQ(plain.totalResults, 4);
    EXPECT_NEAR(plain.mean, 28.75, 1e-12);
    EXPECT_NEAR(rm->groupMean(g, t), 28.75, 1e-12);

    // Propagated uncertainties replace the 2 SE only where they are normal numbers.
    rm->result_ptr(s[0], t)->setPropagatedUncertainty(0.5);
    rm->result_ptr(s[1], t)->setPropagatedUncertainty(0.0);
    rm->result_ptr(s[4], t)->setPropagatedUncertainty(NaN);
    const double se = std::sqrt(4.0 / 3.0);
    const double seLinked = rm->result(s[2]->linkedSelection(), t).uncertaintyAs2SE();
    const QVector<ResultsManager::GroupStatsInput> expected{{10, 0.5, 4}, {20, se, 4}, {35, seLinked, 8}, {50, se, 4}};
    const GroupStatsStruct weighted = rm->groupStats(g, t, ResultsManager::None, ResultsManager::WeightedMean,
                                                     ResultsManager::TwoSEabsolute, true);
    // numpy, from the figures above: the linked selection's eight points 29, 31, 29, 31, 39, 41, 39, 41
    // give 2 SE = 2 * std(ddof=1) / sqrt(8) = 3.8544964466377256; each weight is 1 / (u sqrt(f) / 2)^2
    // (4, 0.75, 7/208, 0.75), the mean sum(w x) / sum(w), the MSWD sum(((x - mean) / (u / 2))^2) / 3.
    EXPECT_NEAR(seLinked, 3.8544964466377256, 1e-12);
    EXPECT_NEAR(weighted.mean, 16.928757602085145, 1e-12);
    EXPECT_NEAR(weighted.MSWD, 1388.4881201025667, 1e-9);
    // The same figures handed over directly give the same statistics.
    const GroupStatsStruct reference = ResultsManager::groupStats(
        expected, ResultsManager::None, ResultsManager::WeightedMean, ResultsManager::TwoSEabsolute);
    EXPECT_NEAR(reference.mean, 16.928757602085145, 1e-12);
    EXPECT_TRUE(std::isnan(rm->groupStats({}, t, ResultsManager::None, ResultsManager::Mean,
                                          ResultsManager::TwoSDabsolute, false)
                               .mean));
}

// An update of many selections and channels (enough to be spread over threads) leaves every pair's
// statistics in the cache, each the one of its own selection and channel: with the manager switched
// off afterwards nothing more is computed, and each value is the mean of its points.
TEST_F(ResultsManagerTest, AnUpdateOfManyPairsCachesEachPairsOwnStatistics)
{
    constexpr int kSelections = 400;
    constexpr int kChannels = 6;
    constexpr int kPoints = kSelections * 10;
    QList<QSharedPointer<TimeSeriesData>> channels;
    for (int c = 0; c < kChannels; ++c) {
        // Point i of channel c holds 1000 c + i.
        std::vector<double> values(kPoints);
        for (int i = 0; i < kPoints; ++i)
            values[size_t(i)] = 1000.0 * c + i;
        channels << addChannel(QStringLiteral("Many%1").arg(c), values);
    }
    const auto group = addGroup();
    QList<QSharedPointer<Selection>> selections;
    for (int k = 0; k < kSelections; ++k)
        selections << over(group, 10 * k, 10 * k + 4); // five points, 10 k .. 10 k + 4

    rm->update(QList<QSharedPointer<SelectionGroup>>{group}, channels);
    EXPECT_EQ(rm->cachedSelectionCount(), kSelections);

    rm->setEnabled(false);
    for (int k = 0; k < kSelections; ++k) {
        for (int c = 0; c < kChannels; ++c) {
            const Result r = rm->result(selections[k], channels[c]);
            // The mean of five consecutive values starting at 1000 c + 10 k: its middle one.
            ASSERT_EQ(r.value(), 1000.0 * c + 10 * k + 2) << "selection " << k << ", channel " << c;
            ASSERT_EQ(r.noOfPoints(), 5) << "selection " << k << ", channel " << c;
        }
    }
}

// A bulk update forms each selection's statistics by the method of its own group (the session's
// baseline method for baselines, its normal method for the rest), on one thread and on several.
// Every selection covers 1, 2, 3, 4, 100: mean 22, median 3 (by hand).
TEST_F(ResultsManagerTest, AnUpdateUsesEachSelectionsOwnStatisticsMethod)
{
    dm->setBaselineStatsMethod(TimeSeriesData::smMedianMADNoOutlierRejection);
    const struct
    {
        const char* name;
        int selections; // half baselines, half samples; 6 channels (400 x 6 pairs are spread over threads)
    } cases[] = {{"one thread", 4}, {"several threads", 400}};
    for (const auto& c : cases) {
        std::vector<double> values;
        for (int k = 0; k < c.selections; ++k)
            values.insert(values.end(), {1.0, 2.0, 3.0, 4.0, 100.0, 0.0, 0.0, 0.0, 0.0, 0.0});
        QList<QSharedPointer<TimeSeriesData>> channels;
        for (int j = 0; j < 6; ++j)
            channels << addChannel(QStringLiteral("%1 %2").arg(QLatin1String(c.name)).arg(j), values);
        const auto baselines = addGroup(SelectionGroup::sgBaseline);
        const auto samples = addGroup();
        QList<QSharedPointer<Selection>> selections;
        for (int k = 0; k < c.selections; ++k)
            selections << over(k % 2 ? samples : baselines, 10 * k, 10 * k + 4);
        rm->update(selections, channels);
        rm->setEnabled(false);
        for (int k = 0; k < c.selections; ++k)
            for (const auto& t : channels)
                ASSERT_EQ(rm->result(selections[k], t).value(), k % 2 ? 22.0 : 3.0)
                    << c.name << ", selection " << k << ", " << t->name().toStdString();
        rm->setEnabled(true);
        rm->clear();
    }
}

// Channels on one shared time vector, and one on a time vector of its own that starts later: an
// update in either channel order gives each channel the mean of its own points, for a plain selection,
// a linked one and one outside the late channel (no value). Means by hand: A = i, B = 100 + 2i on the
// times 0..19; C = 1000 + k on the times 10 + k.
TEST_F(ResultsManagerTest, AnUpdateGivesEveryChannelTheMeanOfItsOwnPoints)
{
    auto shared = QSharedPointer<OstrelArray>::create(arma::regspace<OstrelArray>(0, 19));
    const auto on = [&](const QString& name, QSharedPointer<OstrelArray> time, const OstrelArray& values) {
        auto c = QSharedPointer<TimeSeriesData>::create(name, TimeSeriesData::tsOutput, time,
                                                        QSharedPointer<OstrelArray>::create(values));
        dm->registerTimeSeries(TimeSeriesData::tsOutput, c, true);
        return c;
    };
    const auto a = on("shared A", shared, arma::regspace<OstrelArray>(0, 19));
    const auto b = on("shared B", shared, 100.0 + 2.0 * arma::regspace<OstrelArray>(0, 19));
    const auto c = on("own C", QSharedPointer<OstrelArray>::create(arma::regspace<OstrelArray>(10, 29)),
                      1000.0 + arma::regspace<OstrelArray>(0, 19));
    const auto g = addGroup();
    const auto early = over(g, 2, 5);
    const auto late = over(g, 12, 15);
    const auto first = over(g, 0, 1);
    const auto second = over(g, 18, 19);
    first->link(second);
    const QSharedPointer<Selection> linked = first->linkedSelection();
    ASSERT_TRUE(linked);

    const struct
    {
        const char* name;
        QList<QSharedPointer<TimeSeriesData>> order;
    } cases[] = {{"own first", {c, a, b}}, {"shared first", {a, b, c}}, {"own between", {a, c, b}}};
    const struct
    {
        QSharedPointer<Selection> selection;
        double a, b, c;
    } expected[] = {{early, 3.5, 107.0, NaN}, {late, 13.5, 127.0, 1003.5}, {linked, 9.5, 119.0, NaN}};
    for (const auto& k : cases) {
        rm->clear();
        rm->update({early, late, first, second}, k.order);
        rm->setEnabled(false); // reads the cache only
        for (const auto& e : expected) {
            EXPECT_DOUBLE_EQ(rm->result(e.selection, a).value(), e.a) << k.name;
            EXPECT_DOUBLE_EQ(rm->result(e.selection, b).value(), e.b) << k.name;
            const double got = rm->result(e.selection, c).value();
            if (std::isnan(e.c))
                EXPECT_TRUE(std::isnan(got)) << k.name << ": " << got;
            else
                EXPECT_DOUBLE_EQ(got, e.c) << k.name;
        }
        rm->setEnabled(true);
    }
    rm->clear();
    for (const auto& t : {a, b, c})
        dm->removeTimeSeries(t);
}

// A group's type is read afresh by each bulk call: after the group becomes a baseline group, the next
// update and the next list of results use the baseline method. Every selection covers 1, 2, 3, 4,
// 100: mean 22, median 3 (by hand).
TEST_F(ResultsManagerTest, AGroupsChangedTypeTakesEffectInTheNextBulkCall)
{
    dm->setBaselineStatsMethod(TimeSeriesData::smMedianMADNoOutlierRejection);
    const struct
    {
        const char* name;
        bool update; // update() of every pair, or results() of one channel over the list
    } cases[] = {{"update", true}, {"results", false}};
    for (const auto& c : cases) {
        std::vector<double> values;
        for (int k = 0; k < 4; ++k)
            values.insert(values.end(), {1.0, 2.0, 3.0, 4.0, 100.0});
        const auto t = addChannel(QStringLiteral("changed type %1").arg(QLatin1String(c.name)), values);
        const auto g = addGroup();
        QList<QSharedPointer<Selection>> selections;
        for (int k = 0; k < 4; ++k)
            selections << over(g, 5 * k, 5 * k + 4);
        for (const double expected : {22.0, 3.0}) {
            std::vector<Result> got;
            if (c.update) {
                rm->update(selections, {t});
                for (const auto& s : selections)
                    got.push_back(rm->result(s, t));
            } else {
                rm->clear();
                got = rm->results(selections, t);
            }
            ASSERT_EQ(got.size(), size_t(selections.size()));
            for (size_t k = 0; k < got.size(); ++k)
                EXPECT_EQ(got[k].value(), expected) << c.name << ", selection " << k;
            g->setType(SelectionGroup::sgBaseline);
        }
        rm->clear();
    }
}

// Each selection's own sensitivity gives its limits in one update of several selections: f = 2 gives
// the limits of DetectionLimitsAgainstBaselines' first case, f = 4 half of them, no sensitivity none.
TEST_F(ResultsManagerTest, AnUpdateTakesEachSelectionsOwnSensitivity)
{
    auto sr = addChannel("Sr88", sr88Values(), {}, TimeSeriesData::tsInput);
    sr->setDwellTimeInMSecs(10.0);
    const auto ppm = addChannel("Sr88_ppm", sr88ppmValues(), {{"AssociatedInputChannel", "Sr88"}});
    over(addGroup(SelectionGroup::sgBaseline), 0, 9);
    const auto samples = addGroup();
    const auto two = over(samples, 20, 29, {{"External Sensitivity Sr88", 2.0}});
    const auto four = over(samples, 20, 29, {{"External Sensitivity Sr88", 4.0}});
    const auto none = over(samples, 20, 29);
    rm->update(QList<QSharedPointer<Selection>>{two, four, none}, {sr, ppm});
    expectLimits(rm->result(two, ppm), 0.726483157256779, 0.726483157256779, 40.12344615067522, "f = 2");
    expectLimits(rm->result(four, ppm), 0.726483157256779 / 2, 0.726483157256779 / 2, 40.12344615067522 / 2, "f = 4");
    expectLimits(rm->result(none, ppm), Inf, Inf, Inf, "no sensitivity");
}

// An update leaves the concentrations of baselines alone, except those the reference material's
// uncertainty is added to: those are there when it ends, with their total uncertainty. The baseline
// covers 2, 4, 6, 8, 10: mean 6, two SD 2 sqrt(10); total sqrt((2 sqrt 10)^2 + (0.1 x 6)^2) = sqrt(40.36).
TEST_F(ResultsManagerTest, AnUpdateComputesTheBaselineConcentrationsTheMaterialUncertaintyNeeds)
{
    const std::vector<double> values{2, 4, 6, 8, 10, 1, 1, 1, 1, 1};
    const auto withUncertainty = addChannel("Sr88_ppm", values, {{"Reference Material uncertainty", 0.1},
                                                                 {"Reference Material", "NIST"}});
    const auto without = addChannel("Ca43_ppm", values);
    const auto baseline = over(addGroup(SelectionGroup::sgBaseline), 0, 4);
    const auto sample = over(addGroup(), 5, 9);
    rm->update(QList<QSharedPointer<Selection>>{baseline, sample}, {withUncertainty, without});

    rm->setEnabled(false); // nothing more is computed: only what the update cached is found
    const Result r = rm->result(baseline, withUncertainty);
    EXPECT_EQ(r.value(), 6.0);
    EXPECT_NEAR(r.totalUncertainty(), std::sqrt(40.36), 1e-12);
    // An empty result (no points) where nothing was cached.
    EXPECT_EQ(rm->result(baseline, without).noOfPoints(), 0) << "no result over the baseline";
    EXPECT_EQ(r.noOfPoints(), 5);
    EXPECT_EQ(rm->result(sample, without).value(), 1.0);
}

// The reference material's uncertainty added over a list mixing results already cached (their total
// cleared first), results not yet computed, the material's own selections and a zero result. Totals
// by hand: sqrt(u^2 + (0.1 v)^2) with u the two SD of the points; the material's own and the zero
// result keep no total.
TEST_F(ResultsManagerTest, MaterialUncertaintyOverCachedAndMissingResults)
{
    const std::vector<double> values{2, 4, 6, 8, 10, 1, 2, 3, 4, 5, 0, 0, 0, 0, 0};
    const auto c = addChannel("Sr88_ppm", values, {{"Reference Material uncertainty", 0.1},
                                                   {"Reference Material", "NIST"}});
    const auto samples = addGroup();
    const auto nist = addGroup(SelectionGroup::sgReferenceMaterial, QStringLiteral("NIST"));
    const auto cached = over(samples, 0, 4);   // mean 6, two SD 2 sqrt(10)
    const auto missing = over(samples, 5, 9);  // mean 3, two SD 2 sqrt(2.5)
    const auto own = over(nist, 0, 4);
    const auto zero = over(samples, 10, 14);
    for (const auto& s : {cached, own, zero}) {
        rm->result(s, c);
        ASSERT_TRUE(rm->setTotalUncertainty(s, c->name(), NaN));
    }
    ASSERT_TRUE(rm->setTotalUncertainty(missing, c->name(), NaN) == false);

    rm->addRefMatUncertsInQuad(QList<QSharedPointer<Selection>>{cached, missing, own, zero, cached}, {c});

    struct Case
    {
        QSharedPointer<Selection> s;
        double value;
        double total; // NaN: none
        const char* what;
    };
    const Case cases[] = {
        {cached, 6.0, std::sqrt(40.36), "cached before"},
        {missing, 3.0, std::sqrt(10.09), "computed by the call"},
        {own, 6.0, NaN, "the material's own selection"},
        {zero, 0.0, NaN, "zero result"},
    };
    rm->setEnabled(false); // only what is cached is found
    for (const Case& k : cases) {
        const Result r = rm->result(k.s, c);
        EXPECT_EQ(r.value(), k.value) << k.what;
        if (std::isnan(k.total))
            EXPECT_TRUE(std::isnan(r.totalUncertainty())) << k.what << " " << r.totalUncertainty();
        else
            EXPECT_NEAR(r.totalUncertainty(), k.total, 1e-12) << k.what;
    }
}

// Many selections, so that their entries lie all over the cache: counting, pruning a channel or some
// selections, the placeholders handed out while disabled and clearing reach every one of them.
TEST_F(ResultsManagerTest, PruneClearAndPlaceholdersReachEveryCachedSelection)
{
    const int n = 200;
    const auto a = addChannel("A", constant(1.0, 2 * n));
    const auto b = addChannel("B", constant(2.0, 2 * n));
    const auto g = addGroup();
    QList<QSharedPointer<Selection>> all, even;
    for (int i = 0; i < n; ++i) {
        all << over(g, 2 * i, 2 * i + 1);
        if (i % 2 == 0)
            even << all.last();
    }
    const auto markAll = [&] {
        for (const auto& s : qAsConst(all))
            for (const auto& t : {a, b})
                rm->result_ptr(s, t)->setPropagatedUncertainty(-1.0);
    };
    const auto countMarked = [&](const QSharedPointer<TimeSeriesData>& t) {
        int marked = 0;
        for (const auto& s : qAsConst(all))
            marked += rm->result(s, t).propagatedUncertainty() == -1.0;
        return marked;
    };

    markAll();
    EXPECT_EQ(rm->cachedSelectionCount(), n);
    rm->pruneChannel("A");
    EXPECT_EQ(countMarked(a), 0);
    EXPECT_EQ(countMarked(b), n);

    markAll();
    rm->pruneSelections(even);
    EXPECT_EQ(rm->cachedSelectionCount(), n / 2);
    EXPECT_EQ(countMarked(b), n / 2) << "only the odd selections keep their entries";

    rm->clear();
    EXPECT_EQ(rm->cachedSelectionCount(), 0);

    // Empty results handed out while disabled are recomputed once enabled again.
    rm->setEnabled(false);
    for (const auto& s : qAsConst(all))
        EXPECT_EQ(rm->result_ptr(s, b)->noOfPoints(), 0);
    rm->setEnabled(true);
    int recomputed = 0;
    for (const auto& s : qAsConst(all))
        recomputed += rm->result(s, b).value() == 2.0 && rm->result(s, b).noOfPoints() == 2;
    EXPECT_EQ(recomputed, n);
}
