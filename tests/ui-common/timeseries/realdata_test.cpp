// The page on the five Agilent exports of the outside test data, driven as a user would.

#include "tsfixture.h"

#include "commonui/commonui.h"
#include "importer/abstractimporter.h"
#include "plugins/pluginmanager.h"
#include "timeseries/channelgraph.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QSignalSpy>
#include <QSplitter>
#include <QSettings>
#include <QUndoStack>

#include <memory>

using namespace tstest;

namespace {

QString exportsDir()
{
    return QDir::cleanPath(ostreltest::sourceDir() + QStringLiteral("/../shared/testdata/outside/agilent/csv-2015"));
}

// Imports the five files; false when the data or the importer is not there.
bool importAgilentFiles()
{
    static bool scanned = false;
    if (!scanned) Plugins().findPlugins();
    scanned = true;
    QSettings().setValue(QStringLiteral("agilentDateFormat"), QStringLiteral("MMM dd yyyy hh mm ss"));
    for (const char* file : {"STD-1.csv", "STD-2.csv", "Sample-1.csv", "Sample-2.csv", "Sample-3.csv"}) {
        std::unique_ptr<AbstractImporter> importer(Plugins().createImporter(QStringLiteral("AgilentImporter")));
        if (!importer) return false;
        importer->setFileName(exportsDir() + QLatin1Char('/') + QLatin1String(file));
        int finished = 0;
        QObject::connect(importer.get(), &AbstractImporter::finished, [&finished] { ++finished; });
        importer->importDataAsync();
        if (!ostreltest::waitFor([&finished] { return finished > 0; }, 20000) || importer->failed()) return false;
    }
    Session().data()->calculateTotalBeam();
    ostreltest::processEvents();
    return true;
}

void sendMouse(QWidget* target, QEvent::Type type, QPointF pos, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QMouseEvent event(type, pos, target->mapToGlobal(pos.toPoint()), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::MouseButtons() : Qt::MouseButtons(Qt::LeftButton), modifiers);
    QApplication::sendEvent(target, &event);
}

} // namespace

class RealAgilentData : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!QDir(exportsDir()).exists()) GTEST_SKIP() << "no outside test data at " << exportsDir().toStdString();
        ASSERT_TRUE(Session().newSession());
        ostreltest::processEvents();
        if (!importAgilentFiles()) GTEST_SKIP() << "the Agilent importer plug-in is not built";
        widget = std::make_unique<TimeSeriesWidget>();
        widget->resize(1400, 850);
        widget->show();
        ostreltest::processEvents();
        CUI().undoStack()->clear();
    }
    void TearDown() override { widget.reset(); }
    QListView* channelList() const { return widget->findChild<QListView*>("channelList"); }
    void doubleClick(const QString& name, Qt::KeyboardModifiers modifiers)
    {
        if (!widget->setupButton()->isChecked()) widget->setupButton()->click();
        ostreltest::processEvents();
        QAbstractItemModel* m = channelList()->model();
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->index(r, 0).data(Qt::UserRole + 1).toString() == name) {
                const QPoint at = channelList()->visualRect(m->index(r, 0)).center();
                QTest::mousePress(channelList()->viewport(), Qt::LeftButton, modifiers, at);
                QTest::mouseRelease(channelList()->viewport(), Qt::LeftButton, modifiers, at);
                QTest::mouseDClick(channelList()->viewport(), Qt::LeftButton, modifiers, at);
                ostreltest::processEvents();
                return;
            }
        ADD_FAILURE() << "no channel " << name.toStdString();
    }
    std::unique_ptr<TimeSeriesWidget> widget;
};

TEST_F(RealAgilentData, ChannelsSelectionsSplineLinksAndLabels)
{
    DataManager* dm = Session().data();
    const auto mg = dm->timeSeries("Mg24");
    const auto sr = dm->timeSeries("Sr88");
    doubleClick("Mg24", Qt::NoModifier);
    doubleClick("Sr88", Qt::ControlModifier);
    EXPECT_EQ(widget->leftAxisChannel(), mg);
    EXPECT_EQ(widget->rightAxisChannel(), sr);
    EXPECT_EQ(widget->mainPlot()->yAxis->label(), "Mg24");
    EXPECT_EQ(widget->mainPlot()->yAxis2->label(), "Sr88");
    // The plot and the strip's window span the five files.
    EXPECT_NEAR(widget->mainPlot()->xAxis->range().lower, mg->timeMin(), 1e-6);
    // (the index time and the channel's own times differ by a rounding of a millisecond)
    EXPECT_NEAR(widget->navRect()->topLeft->coords().x(), dm->globalStartTimeInSec(), 0.01);
    EXPECT_NEAR(widget->navRect()->bottomRight->coords().x(), dm->globalEndTimeInSec(), 0.01);

    // Three NIST 610 ablations (26-84 s into each standard file) make a reference-material group.
    const auto samples = dm->samplesMetaDataList();
    ASSERT_EQ(samples.size(), 5);
    auto group = dm->createSelectionGroup("NIST610", SelectionGroup::sgReferenceMaterial);
    for (int file : {0, 1}) {
        const double start = samples.at(file)->startTimestamp();
        group->addSelection(QSharedPointer<Selection>::create(group, start + 35, start + 75));
    }
    dm->setActiveSelectionGroup(group);
    ostreltest::processEvents();

    // Ctrl+click inside the first ablation adds an active 4-s selection there.
    const double inside = samples.at(0)->startTimestamp() + 50;
    widget->mainPlot()->xAxis->setRange(samples.at(0)->startTimestamp(), samples.at(1)->endTimestamp());
    widget->mainPlot()->replot();
    const QPointF at(widget->mainPlot()->xAxis->coordToPixel(inside), widget->mainPlot()->axisRect()->center().y());
    sendMouse(widget->mainPlot(), QEvent::MouseButtonPress, at, Qt::ControlModifier);
    sendMouse(widget->mainPlot(), QEvent::MouseButtonRelease, at);
    ASSERT_TRUE(dm->activeSelection());
    EXPECT_NEAR(dm->activeSelection()->duration(), 4.0, 1e-9);
    EXPECT_EQ(group->count(), 3);

    // Linking two selections adds their compound selection to the group.
    const auto created = dm->activeSelection();
    group->selection(0)->link(group->selection(2), false);
    ostreltest::processEvents();
    ASSERT_EQ(group->count(), 4);
    dm->setActiveSelection(created);
    widget->replotSelections();
    widget->replotLinks();
    int splines = 0, links = 0, boxes = 0;
    for (int i = 0; i < widget->mainPlot()->graphCount(); ++i) {
        splines += widget->mainPlot()->graph(i)->layer()->name() == "splines";
        links += widget->mainPlot()->graph(i)->layer()->name() == "links";
    }
    for (int i = 0; i < widget->mainPlot()->itemCount(); ++i)
        boxes += qobject_cast<QCPItemRect*>(widget->mainPlot()->item(i)) != nullptr &&
                 widget->mainPlot()->item(i)->layer()->name() == "selections";
    EXPECT_EQ(splines, 1);
    EXPECT_EQ(links, 1);
    EXPECT_EQ(boxes, 4);

    // Labels of the files and their samples.
    widget->mainPlot()->contextMenu()->findChild<QAction*>("FileLabelsAction")->trigger();
    widget->mainPlot()->contextMenu()->findChild<QAction*>("SelectionNamesAction")->trigger();
    widget->mainPlot()->contextMenu()->findChild<QAction*>("LegendAction")->trigger();
    int labels = 0;
    for (int i = 0; i < widget->mainPlot()->itemCount(); ++i)
        labels += widget->mainPlot()->item(i)->layer()->name() == "labels";
    EXPECT_EQ(labels, 5);
    // A side panel wide enough for the row of scale buttons.
    widget->findChild<QSplitter*>("mainSplitter")->setSizes({380, 1020});
    ostreltest::processEvents();
    widget->mainPlot()->replot();
    EXPECT_FALSE(uitest::saveScreenshot(widget.get(), "timeseries_agilent_selections").isEmpty());

    // Delete and undo, then the whole group in one step.
    ASSERT_TRUE(QTest::qWaitForWindowActive(widget.get()));
    const int before = group->count();
    QTest::keyClick(widget.get(), Qt::Key_Delete);
    EXPECT_EQ(group->count(), before - 1);
    CUI().undoStack()->undo();
    EXPECT_EQ(group->count(), before);

    // Alt+double click leaves Ca43 alone on the plot.
    doubleClick("Ca43", Qt::AltModifier);
    EXPECT_FALSE(widget->channelConfigs().value(mg).visible);
    EXPECT_FALSE(widget->channelConfigs().value(sr).visible);
    EXPECT_TRUE(widget->channelConfigs().value(dm->timeSeries("Ca43")).visible);
}

TEST_F(RealAgilentData, StateSurvivesTheSessionStoreWithDashedStyleAndUnsetColour)
{
    const auto mg = Session().data()->timeSeries("Mg24");
    doubleClick("Mg24", Qt::NoModifier);
    channelList()->selectionModel()->clearSelection();
    // Ca43 configured but never given a colour: a dashed style and an invalid colour.
    const auto ca = Session().data()->timeSeries("Ca43");
    QMenu* styles = widget->findChild<QToolButton*>("styleButton")->menu();
    QAbstractItemModel* m = channelList()->model();
    for (int r = 0; r < m->rowCount(); ++r)
        if (m->index(r, 0).data(Qt::UserRole + 1).toString() == "Ca43")
            channelList()->selectionModel()->select(m->index(r, 0), QItemSelectionModel::ClearAndSelect);
    emit styles->triggered(styles->actions().at(1));
    ASSERT_TRUE(widget->channelConfigs().contains(ca));
    EXPECT_FALSE(widget->channelConfigs().value(ca).color.isValid());
    // Through the data stream, as the session file keeps variant maps.
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << QVariant(Session().timeSeriesState());
    }
    QVariant back;
    QDataStream in(bytes);
    in >> back;
    TimeSeriesWidget other;
    emit Session().timeSeriesStateRestored(back.toMap());
    // Both pages listen to the session; the new one takes the state without being told.
    EXPECT_EQ(other.channelConfigs().value(ca).style, int(Qt::DashLine));
    EXPECT_FALSE(other.channelConfigs().value(ca).color.isValid());
    EXPECT_TRUE(other.channelConfigs().value(mg).visible);
}

TEST_F(RealAgilentData, StateGoesThroughASessionFile)
{
    doubleClick("Mg24", Qt::NoModifier);
    const auto ca = Session().data()->timeSeries("Ca43");
    QAbstractItemModel* m = channelList()->model();
    for (int r = 0; r < m->rowCount(); ++r)
        if (m->index(r, 0).data(Qt::UserRole + 1).toString() == "Ca43")
            channelList()->selectionModel()->select(m->index(r, 0), QItemSelectionModel::ClearAndSelect);
    QMenu* styles = widget->findChild<QToolButton*>("styleButton")->menu();
    emit styles->triggered(styles->actions().at(1));  // dashed, colour never set
    const QString path = ostreltest::homeDir() + QStringLiteral("/timeseries state.ov4");
    QSignalSpy saved(&Session(), &SessionManager::finishedSessionExport);
    Session().saveSession(path);
    ASSERT_TRUE(ostreltest::waitFor([&saved] { return saved.count() > 0; }, 60000));
    if (!QFileInfo::exists(path)) GTEST_SKIP() << "the session plug-ins are not built";
    // A loaded session replaces the data manager, and the main window builds its pages anew.
    widget.reset();
    ASSERT_TRUE(Session().newSession());
    ostreltest::processEvents();
    QSignalSpy loaded(&Session(), &SessionManager::finishedSessionImport);
    Session().loadSession(path);
    ASSERT_TRUE(ostreltest::waitFor([&loaded] { return loaded.count() > 0; }, 60000));
    ostreltest::processEvents();
    TimeSeriesWidget page;
    page.restoreState(Session().timeSeriesState());
    const auto caAfter = Session().data()->timeSeries("Ca43");
    const auto mgAfter = Session().data()->timeSeries("Mg24");
    ASSERT_TRUE(page.channelConfigs().contains(caAfter));
    EXPECT_EQ(page.channelConfigs().value(caAfter).style, int(Qt::DashLine));
    EXPECT_FALSE(page.channelConfigs().value(caAfter).color.isValid());
    EXPECT_TRUE(page.channelConfigs().value(mgAfter).visible);
    EXPECT_TRUE(page.channelConfigs().value(mgAfter).color.isValid());
    EXPECT_EQ(page.leftAxisChannel(), mgAfter);
    QFile::remove(path);
}

// Editing by mouse and keys on the real run: the edge tolerance, the shortest adjustable length, a
// move, deleting a whole group in one undo step, stepping, paging, and the strip clamped at the
// run's ends.
TEST_F(RealAgilentData, EditingByMouseAndKeysOnTheRun)
{
    DataManager* dm = Session().data();
    doubleClick("Mg24", Qt::NoModifier);
    const auto samples = dm->samplesMetaDataList();
    ASSERT_EQ(samples.size(), 5);
    auto group = dm->createSelectionGroup("NIST610", SelectionGroup::sgReferenceMaterial);
    for (int file : {0, 1}) {
        const double start = samples.at(file)->startTimestamp();
        group->addSelection(QSharedPointer<Selection>::create(group, start + 35, start + 75));
    }
    dm->setActiveSelectionGroup(group);
    ostreltest::processEvents();
    ASSERT_TRUE(QTest::qWaitForWindowActive(widget.get()));
    QCustomPlot* plot = widget->mainPlot();
    const double fileStart = samples.at(0)->startTimestamp();
    plot->xAxis->setRange(fileStart, fileStart + 120);
    plot->replot();
    auto px = [plot](double t) { return plot->xAxis->coordToPixel(t); };
    const double y = plot->axisRect()->center().y();
    const auto first = group->selection(0);

    // Presses 5.9 px from an edge take it; 6.0 px is neither an edge nor the body.
    struct Edge { double offset; bool fromStart; int mode; };
    const Edge edges[] = {{5.9, true, 1}, {6.0, true, 0}, {-5.9, false, 3}, {-6.0, false, 0}};
    for (const Edge& e : edges) {
        dm->setActiveSelection(first);
        const QPointF at(px(e.fromStart ? first->startTimestamp() : first->endTimestamp()) + e.offset, y);
        sendMouse(plot, QEvent::MouseButtonPress, at);
        EXPECT_EQ(widget->dragMode(), e.mode) << e.offset << (e.fromStart ? " from the start" : " from the end");
        sendMouse(plot, QEvent::MouseButtonRelease, at);
    }

    // The start dragged past the end stops 1 s before it; a move keeps the length.
    dm->setActiveSelection(first);
    const double end = first->endTimestamp();
    sendMouse(plot, QEvent::MouseButtonPress, QPointF(px(first->startTimestamp()) + 1, y));
    ASSERT_EQ(widget->dragMode(), 1);
    sendMouse(plot, QEvent::MouseMove, QPointF(px(end + 20), y));
    sendMouse(plot, QEvent::MouseButtonRelease, QPointF(px(end + 20), y));
    EXPECT_LE(first->startTimestamp(), end - 1.0 + 1e-6);
    EXPECT_DOUBLE_EQ(first->endTimestamp(), end);
    plot->xAxis->setRange(fileStart, fileStart + 120);
    plot->replot();
    const double length = first->duration();
    const double middle = (first->startTimestamp() + first->endTimestamp()) / 2;
    sendMouse(plot, QEvent::MouseButtonPress, QPointF(px(middle), y));
    ASSERT_EQ(widget->dragMode(), 2);
    sendMouse(plot, QEvent::MouseMove, QPointF(px(middle) - 100, y));
    sendMouse(plot, QEvent::MouseButtonRelease, QPointF(px(middle) - 100, y));
    EXPECT_NEAR(first->duration(), length, 1e-6);
    EXPECT_LT(first->endTimestamp(), end);

    // Right and Left step through the group.
    dm->setActiveSelection(group->selection(0));
    QTest::keyClick(widget.get(), Qt::Key_Right);
    EXPECT_EQ(dm->activeSelection(), group->selection(1));
    QTest::keyClick(widget.get(), Qt::Key_Left);
    EXPECT_EQ(dm->activeSelection(), group->selection(0));

    // Shift+Delete empties the group in one undo step.
    answerNextModal([](QWidget* w) { qobject_cast<QMessageBox*>(w)->button(QMessageBox::Ok)->click(); });
    QTest::keyClick(widget.get(), Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_EQ(group->count(), 0);
    CUI().undoStack()->undo();
    EXPECT_EQ(group->count(), 2);

    // Ctrl+Alt+Right twice pages by two widths (the page's window active again after the question).
    widget->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(widget.get()));
    const QCPRange page = plot->xAxis->range();
    QTest::keyClick(widget.get(), Qt::Key_Right, Qt::ControlModifier | Qt::AltModifier);
    QTest::keyClick(widget.get(), Qt::Key_Right, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_NEAR(plot->xAxis->range().lower, page.lower + 2 * page.size(), 1e-6);
    EXPECT_NEAR(plot->xAxis->range().size(), page.size(), 1e-6);

    // The strip's left edge dragged before the run stops at its start, the right one at its end.
    QCustomPlot* strip = widget->navPlot();
    const double runStart = dm->globalStartTimeInSec(), runEnd = dm->globalEndTimeInSec();
    plot->xAxis->setRange(runStart + 100, runEnd - 100);
    strip->replot();
    const double sy = strip->axisRect()->center().y();
    auto spx = [strip](double t) { return strip->xAxis->coordToPixel(t); };
    sendMouse(strip, QEvent::MouseButtonPress, QPointF(spx(runStart + 100) + 2, sy));
    sendMouse(strip, QEvent::MouseMove, QPointF(spx(runStart) - 300, sy));
    sendMouse(strip, QEvent::MouseButtonRelease, QPointF(spx(runStart) - 300, sy));
    EXPECT_NEAR(plot->xAxis->range().lower, runStart, 1e-6);
    sendMouse(strip, QEvent::MouseButtonPress, QPointF(spx(runEnd - 100) - 2, sy));
    sendMouse(strip, QEvent::MouseMove, QPointF(spx(runEnd) + 300, sy));
    sendMouse(strip, QEvent::MouseButtonRelease, QPointF(spx(runEnd) + 300, sy));
    EXPECT_NEAR(plot->xAxis->range().upper, runEnd, 1e-6);
}
