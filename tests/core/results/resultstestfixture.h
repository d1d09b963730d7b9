/*
 * Gives tests a session with known statistics and no leftover results, and a way to read what the
 * code logs. The channels and groups a test makes through the fixture go into the session's shared
 * data manager and are also kept in private lists, which teardown walks to take them out again.
 * Selections hang on their group and are not tracked separately. The log capture works on
 * process-wide Qt state for as long as its object lives, so it belongs in a local variable around
 * the calls under test.
 */
#pragma once

#include "datamanager/datamanager.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"
#include "resultsmanager/resultsmanager.h"
#include "sessionmanager.h"

#include <QLoggingCategory>
#include <QUuid>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

// Channels on the times 0, 1, 2, ... registered with the session, selection groups, and selections
// over index ranges; everything is removed and the cache emptied when the test ends. Both statistics
// methods are the plain mean (restored afterwards), so a result's value is the mean of its points.
class ResultsFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dm = Session().data();
        rm = Session().results();
        // The managers belong to the session and outlive the test, so the current methods must be
        // saved before they are overwritten; teardown puts them back.
        m_normal = dm->normalStatsMethod();
        m_baseline = dm->baselineStatsMethod();
        dm->setNormalStatsMethod(TimeSeriesData::smMeanNoOutlierRejection);
        dm->setBaselineStatsMethod(TimeSeriesData::smMeanNoOutlierRejection);
        rm->clear();
    }

    void TearDown() override
    {
        for (const auto& c : m_channels)
            dm->removeTimeSeries(c);
        for (const auto& g : m_groups)
            dm->removeSelectionGroup(g);
        m_channels.clear();
        m_groups.clear();
        // Setup does not enable the manager, so a test that disables it relies on this to leave it
        // enabled for the next one.
        rm->setEnabled(true);
        rm->clear();
        dm->setNormalStatsMethod(m_normal);
        dm->setBaselineStatsMethod(m_baseline);
    }

    QSharedPointer<TimeSeriesData> addChannel(const QString& name, const std::vector<double>& values,
                                              const QVariantMap& properties = {},
                                              TimeSeriesData::TimeSeriesType type = TimeSeriesData::tsOutput)
    {
        // The size becomes a double before 1 is subtracted; four values give the times 0, 1, 2, 3.
        // Pass at least one value, since the end would otherwise be -1.
        auto time = QSharedPointer<OstrelArray>::create(arma::regspace<OstrelArray>(0, double(values.size()) - 1));
        auto data = QSharedPointer<OstrelArray>::create(values);
        auto c = QSharedPointer<TimeSeriesData>::create(name, type, time, data);
        for (auto it = properties.begin(); it != properties.end(); ++it)
            c->setProperty(it.key().toUtf8().constData(), it.value());
        dm->registerTimeSeries(type, c, true);
        m_channels.append(c);
        return c;
    }

    QSharedPointer<SelectionGroup> addGroup(SelectionGroup::SelectionGroupType type = SelectionGroup::sgSample,
                                            const QString& name = QString())
    {
        // Groups without a name get a random one, so several can exist in one test without sharing
        // a name.
        auto g = dm->createSelectionGroup(name.isEmpty() ? QUuid::createUuid().toString() : name, type);
        m_groups.append(g);
        return g;
    }

    // A selection over the points first..last (inclusive) of channels on times 0, 1, 2, ...
    static QSharedPointer<Selection> over(const QSharedPointer<SelectionGroup>& g, double first, double last,
                                          const QVariantMap& properties = {})
    {
        // The quarter-step margin keeps both end points inside without reaching their neighbours:
        // 0 to 3 becomes -0.25 to 3.25, which takes in the point at 3 but not the one at 4.
        auto s = QSharedPointer<Selection>::create(g, first - 0.25, last + 0.25);
        for (auto it = properties.begin(); it != properties.end(); ++it)
            s->setProperty(it.key(), it.value());
        g->addSelection(s);
        return s;
    }

    DataManager* dm = nullptr;
    ResultsManager* rm = nullptr;

private:
    QList<QSharedPointer<TimeSeriesData>> m_channels;
    QList<QSharedPointer<SelectionGroup>> m_groups;
    TimeSeriesData::StatsMethod m_normal = TimeSeriesData::smMeanNoOutlierRejection;
    TimeSeriesData::StatsMethod m_baseline = TimeSeriesData::smMeanNoOutlierRejection;
};

// Collects the data diagnostics (switched on for its lifetime) written to the Qt debug output.
class DebugCapture
{
public:
    DebugCapture()
    {
        // The lines are static, so those of an earlier capture are still there and must go before
        // the handler starts adding new ones.
        lines().clear();
        QLoggingCategory::setFilterRules(QStringLiteral("ostrel.data.debug=true"));
        m_previous = qInstallMessageHandler(&DebugCapture::handle);
    }
    ~DebugCapture()
    {
        qInstallMessageHandler(m_previous);
        QLoggingCategory::setFilterRules(QString());
    }
    // Counts messages that contain the text, not occurrences: a message holding it twice adds one.
    // The match is case-sensitive.
    int count(const QString& text) const
    {
        std::lock_guard<std::mutex> lock(mutex());
        int n = 0;
        for (const QString& l : lines())
            n += l.contains(text) ? 1 : 0;
        return n;
    }
    QStringList all() const
    {
        std::lock_guard<std::mutex> lock(mutex());
        return lines();
    }

private:
    // Stores every Qt message that arrives, whatever its category or severity, and does not pass
    // it on to the previous handler. Static because Qt takes a plain function pointer; the lock is
    // there because messages may come from any thread.
    static void handle(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        std::lock_guard<std::mutex> lock(mutex());
        lines().append(message);
    }
    static QStringList& lines()
    {
        static QStringList l;
        return l;
    }
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
    QtMessageHandler m_previous = nullptr;
};
