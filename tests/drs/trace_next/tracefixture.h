#pragma once

// A hand-made session for the trace-element schemes, small enough to work out on paper, and a record
// of what one run of a scheme showed.
//
// One point per second from kT0. Ten-point baselines (Ca43 100, Sr88 alternately 9 and 11) lie
// around every block: the reference material "RM_A" (Ca 10 wtpc, Sr 100 ppm) twice for 20 points
// at Ca43 10 100 and Sr88 5 010, and one sample of 20 points at 20 100 and 2 010.
//
//   index  0- 9 B1 | 10-29 RM1 | 30-39 B2 | 40-59 RM2 | 60-69 B3 | 70-89 S1 | 90-99 B4
//
// Baseline subtracted: RM Ca43 10 000, Sr88 5 000; sample 20 000 and 2 000.

#include "datamanager/datamanager.h"
#include "datareductionscheme/datareductionscheme.h"
#include "log/log.h"
#include "plugins/pluginmanager.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"
#include "referencematerialmanager/referencematerial.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "resultsmanager/resultsmanager.h"
#include "sessionmanager.h"
#include "testenv.h"

#include <QCoreApplication>
#include <QSettings>
#include <QStringList>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace tracetest {

constexpr double kT0 = 1.7e9;
constexpr int kPoints = 100;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Block
{
    const char* name;
    int first;
    int last;
};

inline const Block kBaselines[] = {{"B1", 0, 9}, {"B2", 30, 39}, {"B3", 60, 69}, {"B4", 90, 99}};
inline const Block kRM[] = {{"RM1", 10, 29}, {"RM2", 40, 59}};
inline const Block kSample = {"S1", 70, 89};

// A selection that holds exactly the points first to last, however its ends are read.
inline QSharedPointer<Selection> addSelection(const QSharedPointer<SelectionGroup>& group, const Block& b)
{
    auto s = QSharedPointer<Selection>::create(group, kT0 + b.first - 0.25, kT0 + b.last + 0.25);
    s->setName(QString::fromLatin1(b.name));
    group->addSelection(s);
    return s;
}

inline void setInternalStandard(const QSharedPointer<Selection>& s, const QVariant& element, const QVariant& value,
                                const QVariant& units)
{
    s->setProperty(QStringLiteral("Internal element"), element);
    s->setProperty(QStringLiteral("Internal value"), value);
    s->setProperty(QStringLiteral("Internal units"), units);
}

inline QSharedPointer<TimeSeriesData> addInput(const QString& name, const OstrelArray& time, const OstrelArray& data,
                                               const QString& element, const QString& mass)
{
    auto channel = QSharedPointer<TimeSeriesData>::create(name, TimeSeriesData::tsInput,
                                                          QSharedPointer<OstrelArray>::create(time),
                                                          QSharedPointer<OstrelArray>::create(data));
    channel->setProperty("Element", element);
    channel->setProperty("Mass", mass);
    channel->setDwellTimeInMSecs(10.0);
    Session().data()->registerTimeSeries(TimeSeriesData::tsInput, channel, true);
    return channel;
}

// Counts of one channel: baseline everywhere, the block values inside the blocks (those of the first
// points only, for a shorter channel).
struct Counts
{
    double baselineEven;
    double baselineOdd;
    double rm;
    double sample;
};

inline OstrelArray countsOf(const Counts& c, int points = kPoints)
{
    OstrelArray v(points);
    for (int i = 0; i < points; ++i) v[i] = (i % 2 == 0) ? c.baselineEven : c.baselineOdd;
    for (const Block& b : kRM)
        for (int i = b.first; i <= b.last && i < points; ++i) v[i] = c.rm;
    for (int i = kSample.first; i <= kSample.last && i < points; ++i) v[i] = c.sample;
    return v;
}

inline OstrelArray fixtureTime(int points = kPoints)
{
    return kT0 + arma::regspace<OstrelArray>(0, points - 1);
}

inline ReferenceMaterial* addMaterial(const QString& name, const QList<std::tuple<QString, double, double, Result::Units>>& values)
{
    auto* rm = new ReferenceMaterial();
    rm->setProperty(QStringLiteral("Name"), name);
    for (const auto& v : values) rm->addResult(std::get<0>(v), std::get<1>(v), std::get<2>(v), std::get<3>(v));
    Session().RMs()->addReferenceMaterial(rm);
    return rm;
}

struct HandSession
{
    QSharedPointer<SelectionGroup> baselines;
    QSharedPointer<SelectionGroup> rm;
    QSharedPointer<SelectionGroup> samples;
    QSharedPointer<Selection> sample;
    QList<QSharedPointer<Selection>> rmSelections;
};

// The session above, the sample's internal standard Ca43 at 5 wtpc and the material's at 10 wtpc.
inline HandSession buildHandSession()
{
    HandSession h;
    DataManager* data = Session().data();
    const OstrelArray t = fixtureTime();
    addInput(QStringLiteral("Ca43"), t, countsOf({100, 100, 10100, 20100}), "Ca", "43")
        ->setProperty("External standard", QStringLiteral("RM_A"));
    addInput(QStringLiteral("Sr88"), t, countsOf({9, 11, 5010, 2010}), "Sr", "88")
        ->setProperty("External standard", QStringLiteral("RM_A"));
    data->calculateTotalBeam();

    addMaterial(QStringLiteral("RM_A"), {{"Ca", 10.0, 0.1, Result::wtpc}, {"Sr", 100.0, 2.0, Result::ppm}});

    h.baselines = data->createSelectionGroup(QStringLiteral("Baseline"), SelectionGroup::sgBaseline);
    for (const Block& b : kBaselines) addSelection(h.baselines, b);
    h.rm = data->createSelectionGroup(QStringLiteral("RM_A"), SelectionGroup::sgReferenceMaterial);
    for (const Block& b : kRM) {
        const auto s = addSelection(h.rm, b);
        setInternalStandard(s, QStringLiteral("Ca43"), 10.0, QStringLiteral("wtpc"));
        h.rmSelections.append(s);
    }
    h.samples = data->createSelectionGroup(QStringLiteral("Sample"), SelectionGroup::sgSample);
    h.sample = addSelection(h.samples, kSample);
    setInternalStandard(h.sample, QStringLiteral("Ca43"), 5.0, QStringLiteral("wtpc"));
    ostreltest::processEvents();
    return h;
}

inline QSharedPointer<TimeSeriesData> channel(const QString& name)
{
    return Session().data()->timeSeries(name, TimeSeriesData::AllTimeSeriesTypes);
}

inline bool hasChannel(const QString& name)
{
    try {
        channel(name);
        return true;
    } catch (const std::runtime_error&) {
        return false;
    }
}

inline Result resultOf(const QSharedPointer<Selection>& s, const QString& name)
{
    return Session().results()->result(s, channel(name));
}

// What one run showed: its signals, and the log entries it added.
struct RunRecord
{
    int finished = 0;
    // The data manager's announcement of the end of a run.
    int drsFinished = 0;
    QStringList messages;
    QList<double> progress;
    QVector<QSharedPointer<LogEntry>> log;
    bool success = false;

    QStringList logOf(LogEntry::LogEntryType type) const
    {
        QStringList texts;
        for (const auto& e : log)
            if (e->type() == type) texts << e->message();
        return texts;
    }
    QStringList errors() const { return logOf(LogEntry::Error); }
    QStringList warnings() const { return logOf(LogEntry::Warning); }
};

// Signals of a run arrive on the thread that emits them (the run's, or the workers' of its parallel
// steps): they are recorded under a lock, in the order they were emitted.
inline RunRecord runScheme(DataReductionScheme* scheme, int timeoutMs = 20000)
{
    RunRecord record;
    std::mutex mutex;
    const auto locked = [&mutex](const std::function<void()>& f) {
        std::lock_guard<std::mutex> lock(mutex);
        f();
    };
    std::atomic<int> finished{0};
    std::atomic<int> drsFinished{0};
    QList<QMetaObject::Connection> connections{
        QObject::connect(scheme, &DataReductionScheme::finished, [&finished] { ++finished; }),
        QObject::connect(scheme, &DataReductionScheme::message,
                         [&](const QString& m) { locked([&] { record.messages << m; }); }),
        QObject::connect(scheme, &DataReductionScheme::progress,
                         [&](double p) { locked([&] { record.progress << p; }); }),
        QObject::connect(Session().data(), &DataManager::drsFinishedSuccessfully, [&drsFinished] { ++drsFinished; }),
    };
    const unsigned long before = OvLog().messageCount();
    scheme->runDRSAsync();
    EXPECT_TRUE(ostreltest::waitFor([&finished] { return finished.load() > 0; }, timeoutMs)) << "the run did not end";
    // Let a pool run come to its end, and a second finished() arrive if there were one.
    ostreltest::waitFor([scheme] { return !scheme->isRunning(); }, timeoutMs);
    ostreltest::processEvents();
    for (const QMetaObject::Connection& c : connections) QObject::disconnect(c);
    record.finished = finished.load();
    record.drsFinished = drsFinished.load();
    for (unsigned long i = before; i < OvLog().messageCount(); ++i) record.log << OvLog().entryAt(i);
    record.success = scheme->finishedSuccessfully();
    return record;
}

// Each test starts from a new session with the shipped plug-ins found once and default settings.
class SchemeTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { Plugins().findPlugins(); }

    void SetUp() override
    {
        QSettings().clear();
        ASSERT_TRUE(Session().newSession());
        ostreltest::processEvents();
        OvLog().clear();
    }

    void TearDown() override
    {
        m_schemes.clear();
        ostreltest::processEvents();
    }

    // A new instance of the named scheme plug-in, owned by the test.
    DataReductionScheme* scheme(const QString& name)
    {
        DataReductionScheme* s = Plugins().createDRS(name);
        if (!s) {
            ADD_FAILURE() << "no scheme plug-in " << name.toStdString();
            return nullptr;
        }
        m_schemes.emplace_back(s);
        return s;
    }

    std::vector<std::unique_ptr<DataReductionScheme>> m_schemes;
};

} // namespace tracetest
