#pragma once

// A small session for the results page: two input channels with samples (Cu63, Zn66, a few
// non-finite samples among them) and two concentration channels whose per-selection results are
// set by hand, so that every plotted figure can be worked out from the numbers below. Groups: a
// baseline group (two selections), a reference-material group (three), a sample group "Zircon"
// with two components linked into one selection, five further spots and a spot far off the rest.

#include "commonui/commonui.h"
#include "datamanager/datamanager.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "resultsmanager/resultsmanager.h"
#include "sessionmanager.h"
#include "testenv.h"
#include "uitesthelpers.h"

#include <QApplication>
#include <QSettings>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace resultstest {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

class ResultsSession : public ::testing::Test
{
public:
    void SetUp() override
    {
        // No groups ticked on an earlier page.
        for (const char* key : {"Results/Groups", "Results/XYGroups"})
            QSettings().remove(QLatin1String(key));
        ASSERT_TRUE(Session().newSession());
        ostreltest::processEvents();
        data = Session().data();
        results = Session().results();

        // Samples one a second from 0 to 199 s.
        const int n = 200;
        OstrelArray cu(n), zn(n);
        for (int i = 0; i < n; ++i) {
            cu[i] = 100.0 + 10.0 * std::sin(i * 0.7) + (i % 7);
            zn[i] = 50.0 + 5.0 * std::cos(i * 0.3) + 0.5 * cu[i] + (i % 3);
        }
        cu[35] = kNaN;
        zn[33] = kNaN;
        zn[47] = kInf;
        cuIn = add("Cu63", TimeSeriesData::tsInput, cu);
        znIn = add("Zn66", TimeSeriesData::tsInput, zn);
        cuPpm = add("Cu63_ppm", TimeSeriesData::tsOutput, cu / 10.0);
        znPpm = add("Zn66_ppm", TimeSeriesData::tsOutput, zn / 10.0);
        cuPpm->setProperty("Excess error %1s", 0.02);

        baseline = data->createSelectionGroup("Baseline_1", SelectionGroup::sgBaseline);
        rmName = Session().RMs()->referenceMaterialNames().value(0);
        ASSERT_FALSE(rmName.isEmpty());
        rm = data->createSelectionGroup(rmName, SelectionGroup::sgReferenceMaterial);
        zircon = data->createSelectionGroup("Zircon", SelectionGroup::sgSample);
        b1 = select(baseline, 0, 6, "b1");
        b2 = select(baseline, 190, 196, "b2");
        r1 = select(rm, 8, 18, "r1");
        r2 = select(rm, 150, 160, "r2");
        r3 = select(rm, 170, 180, "r3");
        c1 = select(zircon, 20, 28, "c1");
        c2 = select(zircon, 29, 34, "");
        c2->setProperty("UUID", "{00000000-0000-0000-0000-0000000000c2}");
        spots << select(zircon, 40, 50, "z1") << select(zircon, 52, 62, "z2") << select(zircon, 64, 74, "z3")
              << select(zircon, 76, 86, "z4") << select(zircon, 88, 98, "z5");
        far = select(zircon, 100, 110, "<b>far</b>&");
        c1->link(c2);
        ostreltest::processEvents();
        link = c1->linkedSelection();
        ASSERT_TRUE(link);
        link->setName("linked");
        ostreltest::processEvents();

        // Cu63_ppm: value, two standard deviations, points (4 points: the 2SE is half the 2SD).
        set(b1, cuPpm, 0.5, 0.1, 4);
        set(b2, cuPpm, 0.7, 0.1, 4);
        set(r1, cuPpm, 20.0, 1.0, 4);
        set(r2, cuPpm, 22.0, 1.0, 4);
        set(r3, cuPpm, 24.0, 1.0, 4);
        const double spotValues[] = {10.0, 10.2, 9.8, 10.1, 9.9};
        for (int i = 0; i < spots.size(); ++i) set(spots[i], cuPpm, spotValues[i], 0.3, 4);
        set(far, cuPpm, 50.0, 0.3, 4);
        set(link, cuPpm, 10.0, 0.3, 4);
        set(c1, cuPpm, 10.05, 0.3, 4);
        set(c2, cuPpm, 9.95, 0.3, 4);
        for (const auto& s : {r1, r2, r3}) {
            results->result_ptr(s, cuPpm)->setPropagatedUncertainty(1.5);
            results->result_ptr(s, cuPpm)->setLOD_Longerich(0.05);
        }
        // The other channels: Cu63 7.2 with 2SE 0.3 on z1, nothing on z2, 1.2e-05 on z3, 7 on r1, 3 elsewhere.
        for (const auto& s : allSelections()) {
            set(s, cuIn, 3.0, 0.2, 4);
            set(s, znIn, 2.0, 0.2, 4);
            set(s, znPpm, 1.0, 0.1, 4);
        }
        set(spots[0], cuIn, 7.2, 0.6, 4);
        set(r1, cuIn, 7.0, 0.2, 4);
        set(spots[1], cuIn, 0.0, 0.0, 0);
        set(spots[2], cuIn, 1.2e-5, 1e-7, 4);
        spots[0]->setComment("rim of a grain");
        spots[1]->setComment("core");
        spots[2]->setComment("Rim");
    }

    void TearDown() override
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowFlags().testFlag(Qt::Popup)) w->close();
        ostreltest::processEvents();
    }

    QList<QSharedPointer<Selection>> allSelections() const
    {
        QList<QSharedPointer<Selection>> list{b1, b2, r1, r2, r3, c1, c2, link, far};
        list << spots;
        return list;
    }

    QSharedPointer<TimeSeriesData> add(const QString& name, TimeSeriesData::TimeSeriesType type, const OstrelArray& values)
    {
        const OstrelArray time = arma::regspace(0.0, 1.0, double(values.n_elem - 1));
        auto c = QSharedPointer<TimeSeriesData>::create(name, type, QSharedPointer<OstrelArray>::create(time),
                                                        QSharedPointer<OstrelArray>::create(values));
        data->registerTimeSeries(type, c, false);
        return c;
    }
    static QSharedPointer<Selection> select(const QSharedPointer<SelectionGroup>& g, double start, double end, const QString& name)
    {
        auto s = QSharedPointer<Selection>::create(g, start, end);
        s->setName(name);
        g->addSelection(s);
        return s;
    }
    Result* set(const QSharedPointer<Selection>& s, const QSharedPointer<TimeSeriesData>& c, double value, double sd, int points)
    {
        Result* r = results->result_ptr(s, c);
        *r = Result(value, sd, points, 0, points, value * points);
        return r;
    }

    DataManager* data = nullptr;
    ResultsManager* results = nullptr;
    QSharedPointer<TimeSeriesData> cuIn, znIn, cuPpm, znPpm;
    QSharedPointer<SelectionGroup> baseline, rm, zircon;
    QSharedPointer<Selection> b1, b2, r1, r2, r3, c1, c2, link, far;
    QList<QSharedPointer<Selection>> spots;
    QString rmName;
};

} // namespace resultstest
