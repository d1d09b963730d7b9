#pragma once

// A synthetic session for the reduction engine's tests: 1200 s of data sampled every second, three
// baseline selections and ten ablations, input channels that are a known baseline plus a known
// ablation signal.

#include "datamanager/datamanager.h"
#include "datareductionscheme/datareductionscheme.h"
#include "log/log.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"
#include "sessionmanager.h"
#include "testenv.h"

#include <QSettings>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace schemetest {

constexpr double kT0 = 1.7e9;   // start of the data, seconds since the epoch
constexpr int kPoints = 1200;   // one point per second
constexpr double kSignal = 1000.0;

struct Interval
{
    double start;
    double end;
};

// Offsets from kT0.
inline const Interval kBaselines[3] = {{10, 60}, {560, 590}, {1110, 1160}};
inline Interval ablation(int i)
{
    return {100.0 + 100.0 * i, 140.0 + 100.0 * i};
}

inline double constantBaseline(double)
{
    return 100.0;
}

// Rises by 0.05 counts per second from 100 at the start.
inline double linearBaseline(double t)
{
    return 100.0 + 0.05 * (t - kT0);
}

inline double signal(double t)
{
    for (int i = 0; i < 10; ++i) {
        const Interval a = ablation(i);
        if (t >= kT0 + a.start && t <= kT0 + a.end) return kSignal;
    }
    return 0.0;
}

inline OstrelArray times()
{
    return kT0 + arma::regspace<OstrelArray>(0, kPoints - 1);
}

inline QSharedPointer<TimeSeriesData> addInput(const QString& name, const OstrelArray& time, const OstrelArray& data,
                                               const QString& element = QString())
{
    auto channel = QSharedPointer<TimeSeriesData>::create(name, TimeSeriesData::tsInput,
                                                          QSharedPointer<OstrelArray>::create(time),
                                                          QSharedPointer<OstrelArray>::create(data));
    if (!element.isEmpty()) channel->setProperty("Element", element);
    Session().data()->registerTimeSeries(TimeSeriesData::tsInput, channel, true);
    return channel;
}

inline QSharedPointer<Selection> addSelection(const QSharedPointer<SelectionGroup>& group, const QString& name,
                                              double start, double end)
{
    auto s = QSharedPointer<Selection>::create(group, kT0 + start, kT0 + end);
    s->setName(name);
    group->addSelection(s);
    return s;
}

// A fresh session: channel k of the list (k = 0, 1, ...) holds (k + 1) × (baseline + signal); the
// baseline group "Baseline" holds three selections, the sample group "Ablations" ten.
inline void buildSession(const std::function<double(double)>& baseline,
                         const QStringList& channels = {"Ca43", "Mg24", "Sr88"},
                         Interpolator::InterpolatorType splineType = Interpolator::MeanMean)
{
    ASSERT_TRUE(Session().newSession());
    ostreltest::processEvents();
    DataManager* data = Session().data();
    const OstrelArray t = times();
    for (int k = 0; k < channels.size(); ++k) {
        OstrelArray v(t.n_elem);
        for (arma::uword i = 0; i < t.n_elem; ++i)
            v[i] = (k + 1) * (baseline(t[i]) + signal(t[i]));
        addInput(channels.at(k), t, v, channels.at(k).left(2));
    }
    data->calculateTotalBeam();

    const QSharedPointer<SelectionGroup> baselines =
        data->createSelectionGroup(QStringLiteral("Baseline"), SelectionGroup::sgBaseline);
    baselines->setSplineType(splineType);
    for (int i = 0; i < 3; ++i)
        addSelection(baselines, QStringLiteral("B%1").arg(i + 1), kBaselines[i].start, kBaselines[i].end);
    const QSharedPointer<SelectionGroup> ablations =
        data->createSelectionGroup(QStringLiteral("Ablations"), SelectionGroup::sgSample);
    for (int i = 0; i < 10; ++i)
        addSelection(ablations, QStringLiteral("A%1").arg(i + 1), ablation(i).start, ablation(i).end);
    ostreltest::processEvents();
}

// The messages of the log entries of one level, in order.
inline QStringList logMessages(LogEntry::LogEntryType type)
{
    QStringList list;
    for (const QSharedPointer<LogEntry>& e : OvLog().entries())
        if (e->type() == type) list.append(e->message());
    return list;
}

// A scheme made in the test itself, named "Bare", whose run only ends; checkExceptions is reachable.
class BareScheme : public DataReductionScheme
{
public:
    explicit BareScheme(const QString& name = QStringLiteral("Bare")) : DataReductionScheme(name) {}
    QWidget* settingsWidget() override { return nullptr; }
    QWidget* PTsettingsWidget() override { return nullptr; }
    void runDRS() override { emit finished(); }
    using DataReductionScheme::checkExceptions;
};

} // namespace schemetest
