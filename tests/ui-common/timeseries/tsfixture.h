#pragma once

// A session with a few hand-made channels for the time-series page, and helpers to answer its
// dialogs and menus from a timer.

#include "../uitesthelpers.h"

#include "datamanager/datamanager.h"
#include "plotting/ostrelcustomplot.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"
#include "sessionmanager.h"
#include "testenv.h"
#include "timeseries/timeserieswidget.h"
#include "widgets/overlaybutton.h"

#include <QApplication>
#include <QListView>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace tstest {

// 2026-12-01 10:00:00 UTC as seconds since the epoch.
constexpr double kT0 = 1796119200.0;

inline QSharedPointer<TimeSeriesData> addChannel(const QString& name, const OstrelArray& time, const OstrelArray& values)
{
    auto c = QSharedPointer<TimeSeriesData>::create(name, TimeSeriesData::tsInput, QSharedPointer<OstrelArray>::create(time),
                                                    QSharedPointer<OstrelArray>::create(values));
    Session().data()->registerTimeSeries(TimeSeriesData::tsInput, c, false);
    return c;
}

// Runs `answer` on the next modal widget (or pop-up menu) that appears, from a timer, so code that
// blocks in exec() can be driven by a test.
inline void answerNextModal(std::function<void(QWidget*)> answer, int timeoutMs = 5000)
{
    auto* timer = new QTimer;
    auto elapsed = std::make_shared<int>(0);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, answer, elapsed, timeoutMs] {
        *elapsed += 20;
        QWidget* w = QApplication::activeModalWidget();
        if (!w) w = QApplication::activePopupWidget();
        if (w && w->isVisible()) {
            timer->stop();
            timer->deleteLater();
            answer(w);
            return;
        }
        if (*elapsed > timeoutMs) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

class TimeSeriesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Session().newSession());
        ostreltest::processEvents();
        // Mg24 rises 0..999 over 1000 s; Sr88 is a square wave 10/110 of period 100 s; Ca43 is flat 5.
        OstrelArray t(1000), mg(1000), sr(1000), ca(1000);
        for (int i = 0; i < 1000; ++i) {
            t[i] = kT0 + i;
            mg[i] = i;
            sr[i] = (i / 50) % 2 ? 110 : 10;
            ca[i] = 5;
        }
        mgChannel = addChannel("Mg24", t, mg);
        srChannel = addChannel("Sr88", t, sr);
        caChannel = addChannel("Ca43", t, ca);
        Session().data()->setIndexTime(QSharedPointer<OstrelArray>::create(t));
        Session().data()->calculateTotalBeam();
        ostreltest::processEvents();
        widget = std::make_unique<TimeSeriesWidget>();
        widget->resize(1200, 800);
        widget->show();
        ostreltest::processEvents();
    }
    void TearDown() override
    {
        widget.reset();
        ostreltest::processEvents();
    }
    template <typename T> T* child(const QString& name) const { return widget->findChild<T*>(name); }
    QListView* channelList() const { return child<QListView>("channelList"); }
    QModelIndex channelRow(const QString& name) const
    {
        QAbstractItemModel* m = channelList()->model();
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->index(r, 0).data(Qt::UserRole + 1).toString() == name) return m->index(r, 0);
        return {};
    }
    // Double-clicks a channel's row with the given modifiers held.
    void doubleClickChannel(const QString& name, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        showPanel();
        const QRect r = channelList()->visualRect(channelRow(name));
        // The widget form of mouseDClick sends the double click alone; a view wants its press first.
        QTest::mousePress(channelList()->viewport(), Qt::LeftButton, modifiers, r.center());
        QTest::mouseRelease(channelList()->viewport(), Qt::LeftButton, modifiers, r.center());
        QTest::mouseDClick(channelList()->viewport(), Qt::LeftButton, modifiers, r.center());
        ostreltest::processEvents();
    }
    // The side panel starts hidden; the Setup button shows it.
    void showPanel()
    {
        if (!widget->setupButton()->isChecked()) widget->setupButton()->click();
        ostreltest::processEvents();
    }
    void selectChannels(const QStringList& names)
    {
        channelList()->selectionModel()->clearSelection();
        for (const QString& n : names) channelList()->selectionModel()->select(channelRow(n), QItemSelectionModel::Select);
        ostreltest::processEvents();
    }
    QSharedPointer<SelectionGroup> makeGroup(const QString& name, SelectionGroup::SelectionGroupType type,
                                             const QList<QPair<double, double>>& spans)
    {
        auto g = Session().data()->createSelectionGroup(name, type);
        for (const auto& span : spans) g->addSelection(QSharedPointer<Selection>::create(g, kT0 + span.first, kT0 + span.second));
        ostreltest::processEvents();
        return g;
    }
    OstrelCustomPlot* plot() const { return widget->mainPlot(); }
    QPoint plotPoint(double time, double pixelY = -1) const
    {
        const int y = pixelY < 0 ? plot()->axisRect()->center().y() : int(pixelY);
        return QPoint(qRound(plot()->xAxis->coordToPixel(time)), y);
    }

    std::unique_ptr<TimeSeriesWidget> widget;
    QSharedPointer<TimeSeriesData> mgChannel, srChannel, caChannel;
};

} // namespace tstest
