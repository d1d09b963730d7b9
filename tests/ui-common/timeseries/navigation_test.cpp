// The overview strip, time ranges asked for by other pages, the selection list, the view state
// with the session, presets, and the selection pop-up with its laser picture.

#include "tsfixture.h"

#include "log/log.h"
#include "timeseries/channelgraph.h"
#include "widgets/popupwidget.h"

#include <QDateTimeEdit>
#include <QFile>
#include <QImage>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPainter>
#include <QProcess>
#include <QProcessEnvironment>

#include <cstdio>
#include <limits>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QWheelEvent>

#include <cmath>

using namespace tstest;

namespace {

void sendMouse(QWidget* target, QEvent::Type type, QPointF pos, Qt::MouseButton button = Qt::LeftButton)
{
    QMouseEvent event(type, pos, target->mapToGlobal(pos.toPoint()), type == QEvent::MouseMove ? Qt::NoButton : button,
                      type == QEvent::MouseButtonRelease ? Qt::MouseButtons() : Qt::MouseButtons(button), Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

void sendWheel(QWidget* target, QPoint angle, Qt::KeyboardModifiers modifiers)
{
    const QPointF pos = target->rect().center();
    QWheelEvent event(pos, target->mapToGlobal(pos.toPoint()), QPoint(), angle, Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

} // namespace

TEST_F(TimeSeriesTest, StripDragsMoveEdgesOrTheWindowClampedAtTheDataEnds)
{
    QCustomPlot* strip = widget->navPlot();
    strip->replot();
    auto stripPx = [&](double t) { return strip->xAxis->coordToPixel(kT0 + t); };
    const double y = strip->axisRect()->center().y();
    plot()->xAxis->setRange(kT0 + 200, kT0 + 400);
    // 3 px inside the left edge moves that edge only, never before the start.
    sendMouse(strip, QEvent::MouseButtonPress, QPointF(stripPx(200) + 3, y));
    sendMouse(strip, QEvent::MouseMove, QPointF(stripPx(-300), y));
    sendMouse(strip, QEvent::MouseButtonRelease, QPointF(stripPx(-300), y));
    EXPECT_DOUBLE_EQ(plot()->xAxis->range().lower, kT0);
    EXPECT_DOUBLE_EQ(plot()->xAxis->range().upper, kT0 + 400);
    // The window's middle moves both edges by the travel; the right one stops at the end.
    sendMouse(strip, QEvent::MouseButtonPress, QPointF(stripPx(200), y));
    sendMouse(strip, QEvent::MouseMove, QPointF(stripPx(300), y));
    const double travel = strip->xAxis->pixelToCoord(stripPx(300)) - strip->xAxis->pixelToCoord(stripPx(200));
    EXPECT_NEAR(plot()->xAxis->range().lower, kT0 + travel, 1e-6);
    // Against the end the right edge stops and the left one goes on: the window narrows.
    sendMouse(strip, QEvent::MouseMove, QPointF(stripPx(800), y));
    sendMouse(strip, QEvent::MouseButtonRelease, QPointF(stripPx(800), y));
    const double farTravel = strip->xAxis->pixelToCoord(stripPx(800)) - strip->xAxis->pixelToCoord(stripPx(200));
    EXPECT_DOUBLE_EQ(plot()->xAxis->range().upper, kT0 + 999);
    EXPECT_NEAR(plot()->xAxis->range().lower, kT0 + farTravel, 1e-6);
    // Dragged past the end altogether the window would turn inside out: it stays where it was.
    sendMouse(strip, QEvent::MouseButtonPress, QPointF(stripPx(800), y));
    sendMouse(strip, QEvent::MouseMove, QPointF(stripPx(1900), y));
    sendMouse(strip, QEvent::MouseButtonRelease, QPointF(stripPx(1900), y));
    EXPECT_DOUBLE_EQ(plot()->xAxis->range().upper, kT0 + 999);
    EXPECT_LT(plot()->xAxis->range().lower, kT0 + 999);
    // The window follows the main plot.
    EXPECT_DOUBLE_EQ(widget->navRect()->bottomRight->coords().x(), kT0 + 999);
    // Moves without a press only change the cursor; a press outside the window drags nothing.
    const QCPRange before = plot()->xAxis->range();
    sendMouse(strip, QEvent::MouseMove, QPointF(stripPx(10), y));
    EXPECT_EQ(plot()->xAxis->range(), before);
    plot()->xAxis->setRange(kT0 + 500, kT0 + 600);
    sendMouse(strip, QEvent::MouseButtonPress, QPointF(stripPx(100), y));
    sendMouse(strip, QEvent::MouseMove, QPointF(stripPx(150), y));
    sendMouse(strip, QEvent::MouseButtonRelease, QPointF(stripPx(150), y));
    EXPECT_DOUBLE_EQ(plot()->xAxis->range().lower, kT0 + 500);
    // A double click shows the whole span.
    QTest::mouseDClick(strip, Qt::LeftButton, Qt::NoModifier, strip->rect().center());
    EXPECT_DOUBLE_EQ(plot()->xAxis->range().lower, kT0);
    EXPECT_DOUBLE_EQ(plot()->xAxis->range().upper, kT0 + 999);
}

TEST_F(TimeSeriesTest, WheelOverTheStripShiftsOrZoomsByTheHorizontalDelta)
{
    struct Case { QPoint angle; Qt::KeyboardModifiers modifiers; double lower; double upper; };
    // From [100, 200] s: +120 shifts by 120 s; with Shift the width grows by 1.2 x |dx|/120 = 20 %
    // either way; vertical turns shift nothing; other modifiers leave the range as it is.
    const Case cases[] = {
        {QPoint(120, 0), Qt::NoModifier, 220, 320},
        {QPoint(0, 120), Qt::NoModifier, 100, 200},
        {QPoint(120, 0), Qt::ShiftModifier, 90, 210},
        {QPoint(-120, 0), Qt::ShiftModifier, 90, 210},
        {QPoint(120, 0), Qt::ControlModifier, 100, 200},
    };
    for (const Case& c : cases) {
        plot()->xAxis->setRange(kT0 + 100, kT0 + 200);
        sendWheel(widget->navPlot(), c.angle, c.modifiers);
        EXPECT_NEAR(plot()->xAxis->range().lower, kT0 + c.lower, 1e-6) << c.angle.x() << "," << c.angle.y() << " " << int(c.modifiers);
        EXPECT_NEAR(plot()->xAxis->range().upper, kT0 + c.upper, 1e-6) << c.angle.x() << "," << c.angle.y() << " " << int(c.modifiers);
    }
}

TEST_F(TimeSeriesTest, TimeRangeRequestsWidenByTenSecondsAndActivateTheSelection)
{
    auto g = makeGroup("G", SelectionGroup::sgSample, {{100, 130}});
    const auto s = g->selection(0);
    emit Session().data()->requestTimeRange(s->startDateTime(), s->endDateTime(), s);
    EXPECT_NEAR(plot()->xAxis->range().lower, kT0 + 90, 1e-3);
    EXPECT_NEAR(plot()->xAxis->range().upper, kT0 + 140, 1e-3);
    EXPECT_EQ(Session().data()->activeSelectionGroup(), g);
    EXPECT_EQ(Session().data()->activeSelection(), s);
    // The time labels switch to milliseconds below 5 s and back at 5 s or more.
    auto format = [&] { return plot()->xAxis->ticker().dynamicCast<QCPAxisTickerDateTime>()->dateTimeFormat(); };
    struct Step { double width; const char* format; };
    const Step steps[] = {{10, "HH:mm:ss\ndd/MM/yyyy"}, {4, "HH:mm:ss.zzz\ndd/MM/yyyy"}, {3, "HH:mm:ss.zzz\ndd/MM/yyyy"},
                          {6, "HH:mm:ss\ndd/MM/yyyy"}};
    for (const Step& step : steps) {
        plot()->xAxis->setRange(kT0, kT0 + step.width);
        EXPECT_EQ(format(), QString::fromUtf8(step.format)) << step.width;
    }
}

TEST_F(TimeSeriesTest, SelectionListZoomsToTheInitialExtentGivenAsEpochSeconds)
{
    showPanel();
    QSettings().setValue("TimeSeriesWidget/ZoomToOriginalExtent", true);
    auto g = makeGroup("G", SelectionGroup::sgSample, {{100, 130}, {400, 420}});
    g->selection(1)->setProperty("Initial StartTime", kT0 + 390);
    g->selection(1)->setProperty("Initial EndTime", kT0 + 450);
    Session().data()->setActiveSelectionGroup(g);
    ostreltest::processEvents();
    auto* list = child<QListView>("selectionsList");
    ASSERT_EQ(list->model()->rowCount(), 2);
    list->setCurrentIndex(list->model()->index(1, 0));
    ostreltest::processEvents();
    EXPECT_EQ(Session().data()->activeSelection(), g->selection(1));
    EXPECT_NEAR(plot()->xAxis->range().lower, kT0 + 380, 1e-3);
    EXPECT_NEAR(plot()->xAxis->range().upper, kT0 + 460, 1e-3);
    // Without the setting the selection's own extent is shown.
    QSettings().setValue("TimeSeriesWidget/ZoomToOriginalExtent", false);
    list->setCurrentIndex(list->model()->index(0, 0));
    list->setCurrentIndex(list->model()->index(1, 0));
    EXPECT_NEAR(plot()->xAxis->range().lower, kT0 + 390, 1e-3);
    QSettings().remove("TimeSeriesWidget/ZoomToOriginalExtent");
}

TEST_F(TimeSeriesTest, StateNamesChannelsAxesAndSwitches)
{
    const QVariantMap empty = widget->state();
    EXPECT_TRUE(empty.value("channels").toMap().isEmpty());
    EXPECT_EQ(empty.value("axes").toMap().keys(), QStringList{"time"});
    const QVariantMap show = empty.value("show").toMap();
    EXPECT_EQ(show.keys(), (QStringList{"file_labels", "file_sample_labels", "legend", "log_sample_labels", "selection_names"}));
    for (const QVariant& v : show) EXPECT_FALSE(v.toBool());

    doubleClickChannel("Mg24");
    doubleClickChannel("Sr88", Qt::ControlModifier);
    widget->channelConfigs().value(mgChannel).axis->setRange(10, 20);
    plot()->contextMenu()->findChild<QAction*>("FileLabelsAction")->trigger();
    const QVariantMap state = widget->state();
    const QVariantMap mg = state.value("channels").toMap().value("Mg24").toMap();
    EXPECT_DOUBLE_EQ(mg.value("rangeLower").toDouble(), 10);
    EXPECT_EQ(state.value("axes").toMap().value("left").toMap().value("channel").toString(), "Mg24");
    EXPECT_EQ(state.value("axes").toMap().value("right").toMap().value("channel").toString(), "Sr88");
    EXPECT_TRUE(state.value("show").toMap().value("file_labels").toBool());
    // Every change is mirrored into the session at once.
    EXPECT_EQ(Session().timeSeriesState().value("show").toMap().value("file_labels"), true);

    // A fresh page takes it back.
    TimeSeriesWidget other;
    other.restoreState(state);
    EXPECT_TRUE(other.channelConfigs().value(mgChannel).visible);
    EXPECT_DOUBLE_EQ(other.channelConfigs().value(mgChannel).axis->range().upper, 20);
    EXPECT_EQ(other.leftAxisChannel(), mgChannel);
    EXPECT_EQ(other.rightAxisChannel(), srChannel);
    EXPECT_TRUE(other.mainPlot()->contextMenu()->findChild<QAction*>("FileLabelsAction")->isChecked());
    EXPECT_EQ(other.mainPlot()->xAxis->range(), plot()->xAxis->range());
}

TEST_F(TimeSeriesTest, DamagedStatesApplyWhatTheyCanAndWarnAboutTheRest)
{
    doubleClickChannel("Mg24");
    const QCPRange time = plot()->xAxis->range();
    struct Case { const char* what; QVariantMap state; };
    const Case cases[] = {
        {"channels not a map", {{"channels", 5}, {"axes", "x"}, {"show", QVariantList{1, 2}}}},
        {"unknown name", {{"channels", QVariantMap{{"Nope", QVariantMap{{"visible", true}}}}}}},
        {"NaN ranges", {{"channels", QVariantMap{{"Sr88", QVariantMap{{"visible", true}, {"axisType", 2},
                                                                      {"rangeLower", std::nan("")}, {"rangeUpper", 3}}}}},
                        {"axes", QVariantMap{{"time", QVariantMap{{"min", std::nan("")}, {"max", 1}}}}}}},
        {"reversed", {{"axes", QVariantMap{{"time", QVariantMap{{"min", 10.0}, {"max", 5.0}}},
                                           {"left", QVariantMap{{"channel", "Gone"}}}}}}},
        {"entry of wrong types", {{"channels", QVariantMap{{"Ca43", QString("text")}}}}},
        {"equal", {{"channels", QVariantMap{{"Sr88", QVariantMap{{"visible", true}, {"axisType", 2},
                                                                 {"rangeLower", 7.0}, {"rangeUpper", 7.0}}}}},
                   {"axes", QVariantMap{{"time", QVariantMap{{"min", kT0 + 5}, {"max", kT0 + 5}}}}}}},
    };
    for (const Case& c : cases) {
        widget->restoreState(c.state);
        EXPECT_EQ(plot()->xAxis->range(), time) << c.what;
        EXPECT_EQ(widget->leftAxisChannel(), mgChannel) << c.what;
    }
    // The NaN range kept the library's initial range instead.
    EXPECT_DOUBLE_EQ(widget->channelConfigs().value(srChannel).axis->range().lower, 0);
    EXPECT_DOUBLE_EQ(widget->channelConfigs().value(srChannel).axis->range().upper, 5);
    EXPECT_FALSE(widget->channelConfigs().contains(QSharedPointer<TimeSeriesData>()));
    // Without "show" every switch is off.
    EXPECT_FALSE(plot()->legend->visible());
}

TEST_F(TimeSeriesTest, PresetsStoreChannelsByNameAndRefuseSlashes)
{
    doubleClickChannel("Mg24");
    selectChannels({"Mg24"});
    QMenu* styles = child<QToolButton>("styleButton")->menu();
    emit styles->triggered(styles->actions().at(1));  // dashed
    answerNextModal([](QWidget* w) {
        auto* dialog = qobject_cast<QInputDialog*>(w);
        EXPECT_EQ(dialog->windowTitle(), "Save Preset");
        EXPECT_EQ(dialog->labelText(), "Preset Name");
        dialog->setTextValue("Dashed Mg");
        dialog->accept();
    });
    widget->savePlotSettings();
    QSettings settings;
    settings.sync();
    // Read back by a settings object of its own, as another process would.
    QSettings reader;
    const QVariantMap stored = reader.value("TimeSeriesWidget/Presets/Dashed Mg").toMap();
    ASSERT_TRUE(stored.contains("Mg24"));
    EXPECT_EQ(ChannelConfig::fromVariantMap(stored.value("Mg24").toMap()).style, int(Qt::DashLine));
    // The entry holds the plotted channel's range, which loading does not apply.
    EXPECT_TRUE(stored.value("Mg24").toMap().contains("rangeLower"));

    // "/" or a backslash would make a subgroup no menu lists: refused with a message.
    for (const char* name : {"a/b", "a\\b", "/", "\\lead"}) {
        const QStringList before = QSettings().allKeys();
        bool told = false;
        answerNextModal([name, &told](QWidget* w) {
            auto* dialog = qobject_cast<QInputDialog*>(w);
            dialog->setTextValue(QString::fromLatin1(name));
            answerNextModal([&told](QWidget* box) {
                told = qobject_cast<QMessageBox*>(box) != nullptr;
                qobject_cast<QMessageBox*>(box)->accept();
            });
            dialog->accept();
        });
        widget->savePlotSettings();
        EXPECT_TRUE(told) << name;
        EXPECT_EQ(QSettings().allKeys(), before) << name;
    }

    // Loading replaces the configuration; absent channels are skipped with a warning each.
    QVariantMap withMissing = stored;
    withMissing.insert("Zr90", QVariantMap{{"visible", true}});
    QSettings().setValue("TimeSeriesWidget/Presets/Mixed", withMissing);
    widget->loadPlotSettings("Mixed");
    EXPECT_EQ(widget->channelConfigs().size(), 1);
    EXPECT_EQ(widget->channelConfigs().value(mgChannel).style, int(Qt::DashLine));
    EXPECT_EQ(widget->graphOf(mgChannel)->pen().style(), Qt::DashLine);
    widget->loadPlotSettings("Never stored");
    EXPECT_TRUE(widget->channelConfigs().isEmpty());
    QSettings().remove("TimeSeriesWidget/Presets");
}

TEST_F(TimeSeriesTest, EditorWritesThroughAndRefusesAnEndBeforeTheStart)
{
    doubleClickChannel("Mg24");
    auto g = makeGroup("G", SelectionGroup::sgSample, {{100, 130}});
    const auto s = g->selection(0);
    Session().data()->setActiveSelectionGroup(g);
    Session().data()->setActiveSelection(s);
    ASSERT_TRUE(QTest::qWaitForWindowActive(widget.get()));
    QTest::keyClick(widget.get(), Qt::Key_A);
    ostreltest::processEvents();
    PopupWidget* editor = widget->selectionEditor();
    EXPECT_TRUE(editor->isVisible());
    auto* name = editor->findChild<QLineEdit*>();
    QTest::keyClicks(name, "x");
    EXPECT_TRUE(s->name().endsWith("x"));
    editor->findChild<QTextEdit*>()->setPlainText("a note");
    EXPECT_EQ(s->comment(), "a note");
    const QList<QDateTimeEdit*> edits = editor->findChildren<QDateTimeEdit*>();
    ASSERT_EQ(edits.size(), 2);
    edits.at(1)->setDateTime(Selection::dateTimeFromSeconds(kT0 + 50));  // before the start
    EXPECT_DOUBLE_EQ(s->endTimestamp(), kT0 + 130);
    edits.at(1)->setDateTime(Selection::dateTimeFromSeconds(kT0 + 150));
    EXPECT_NEAR(s->endTimestamp(), kT0 + 150, 1e-3);
    uitest::saveScreenshot(editor, "timeseries_selection_editor");
    editor->hide();
}

class ImagePopup : public TimeSeriesTest
{
protected:
    // A 400 x 200 picture: left half blue, right half yellow, a 100 x 50 green block in the middle.
    QString makePicture()
    {
        QImage image(400, 200, QImage::Format_RGB32);
        image.fill(Qt::blue);
        QPainter p(&image);
        p.fillRect(200, 0, 200, 200, Qt::yellow);
        p.fillRect(150, 75, 100, 50, Qt::green);
        p.end();
        const QString path = dir.filePath("spot.png");
        image.save(path);
        return path;
    }
    QTemporaryDir dir;
};

TEST_F(ImagePopup, ZoomCropsTheCentreAndDrawsTheMarkers)
{
    const QString path = makePicture();
    // Zoom 4 keeps the central 100 x 50: all green but for the red dotted markers.
    const QPixmap four = TimeSeriesWidget::laserImage(path, 4, 100);
    ASSERT_FALSE(four.isNull());
    EXPECT_EQ(four.size(), QSize(100, 50));
    const QImage img = four.toImage();
    EXPECT_EQ(img.pixelColor(10, 10), QColor(Qt::green));
    EXPECT_EQ(img.pixelColor(90, 40), QColor(Qt::green));
    // One vertical line at W/2 and one horizontal at H/2 (dotted: the line's first pixel is drawn).
    EXPECT_EQ(img.pixelColor(50, 0), QColor(Qt::red));
    EXPECT_EQ(img.pixelColor(0, 25), QColor(Qt::red));
    // "Ablation_done" in the text gives two vertical lines at a quarter and three quarters.
    const QString done = dir.filePath("Ablation_done.png");
    QFile::copy(path, done);
    const QImage two = TimeSeriesWidget::laserImage(done, 1, 400).toImage();
    EXPECT_EQ(two.pixelColor(100, 0), QColor(Qt::red));
    EXPECT_EQ(two.pixelColor(300, 0), QColor(Qt::red));
    EXPECT_NE(two.pixelColor(200, 1), QColor(Qt::red));
    // Zoom 1 keeps the halves.
    const QImage one = TimeSeriesWidget::laserImage(path, 1, 400).toImage();
    EXPECT_EQ(one.pixelColor(20, 20), QColor(Qt::blue));
    EXPECT_EQ(one.pixelColor(380, 20), QColor(Qt::yellow));
}

TEST_F(ImagePopup, DamagedNamesAndZoomsGiveNoPictureOrTheFullOne)
{
    const QString path = makePicture();
    struct Case { QString text; bool picture; };
    const Case cases[] = {
        {QString(), false},
        {";;", false},
        {dir.filePath("missing.png"), false},
        {dir.filePath("missing.klb") + ";;some/entry.png", false},
        {path + ";;", true},  // the first part names an existing picture
        {dir.filePath("x.KLB;;"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(!TimeSeriesWidget::laserImage(c.text, 1, 200).isNull(), c.picture) << c.text.toStdString();
    // A stored zoom of 0 (or anything not offered) reads as 1, so nothing divides by zero.
    for (const QVariant& stored : {QVariant(0), QVariant(3), QVariant("abc"), QVariant(-4)}) {
        QSettings().setValue("TimeSeriesWidget/PopupImageZoom", stored);
        EXPECT_EQ(TimeSeriesWidget::popupImageZoom(), 1) << stored.toString().toStdString();
    }
    QSettings().setValue("TimeSeriesWidget/PopupImageZoom", 8);
    EXPECT_EQ(TimeSeriesWidget::popupImageZoom(), 8);
    EXPECT_EQ(TimeSeriesWidget::laserImage(path, 0, 200).width(), 200);
    QSettings().remove("TimeSeriesWidget/PopupImageZoom");
}

TEST_F(ImagePopup, HugePicturesAreDecodedAtABoundedSize)
{
    // 20,000 x 20,000 pixels would take 1.6 GB decoded; the reader scales it down while reading.
    const QString path = dir.filePath("huge.png");
    {
        QImage image(20000, 20000, QImage::Format_Mono);
        if (image.isNull()) GTEST_SKIP() << "cannot make the picture";
        image.fill(0);
        ASSERT_TRUE(image.save(path));
    }
    const QPixmap shown = TimeSeriesWidget::laserImage(path, 2, 380);
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown.width(), 380);
}

TEST_F(ImagePopup, KeyAShowsThePictureAndTheZoomMenuChecksTheStoredFactor)
{
    const QString path = makePicture();
    doubleClickChannel("Mg24");
    auto g = makeGroup("G", SelectionGroup::sgSample, {{100, 130}});
    g->selection(0)->setProperty("Image", path);
    Session().data()->setActiveSelectionGroup(g);
    Session().data()->setActiveSelection(g->selection(0));
    QSettings().setValue("TimeSeriesWidget/PopupImageZoom", 2);
    ASSERT_TRUE(QTest::qWaitForWindowActive(widget.get()));
    const QSize before = widget->selectionEditor()->size();
    QTest::keyClick(widget.get(), Qt::Key_A);
    ostreltest::processEvents();
    QLabel* label = widget->editorImageLabel();
    ASSERT_TRUE(label->isVisible());
    const QPixmap shown = label->pixmap(Qt::ReturnByValue);
    EXPECT_EQ(shown.width(), int(0.95 * before.width()));
    EXPECT_EQ(widget->selectionEditor()->height(), before.height() + shown.height());
    EXPECT_EQ(label->toolTip(), path);
    uitest::saveScreenshot(widget->selectionEditor(), "timeseries_popup_with_image");
    QStringList entries;
    QString checked;
    answerNextModal([&](QWidget* w) {
        auto* menu = qobject_cast<QMenu*>(w);
        for (QAction* a : menu->actions()) {
            entries << a->text();
            if (a->isChecked()) checked = a->text();
        }
        for (QAction* a : menu->actions())
            if (a->text() == "4 x") {
                menu->close();
                a->trigger();
                return;
            }
    });
    emit label->customContextMenuRequested(QPoint(5, 5));
    EXPECT_EQ(entries, (QStringList{"1 x", "2 x", "4 x", "8 x", "16 x"}));
    EXPECT_EQ(checked, "2 x");
    EXPECT_EQ(QSettings().value("TimeSeriesWidget/PopupImageZoom").toInt(), 4);
    // A selection without a picture shrinks the pop-up back.
    widget->selectionEditor()->hide();
    g->selection(0)->setProperty("Image", QString());
    QTest::keyClick(widget.get(), Qt::Key_A);
    EXPECT_FALSE(label->isVisible());
    EXPECT_EQ(widget->selectionEditor()->height(), before.height());
    widget->selectionEditor()->hide();
    QSettings().remove("TimeSeriesWidget/PopupImageZoom");
}

TEST_F(ImagePopup, PictureInsideAKlbArchiveWithZoomTwoShowsTheCentralQuarter)
{
    const QString picture = makePicture();
    const QString archive = dir.filePath("run.klb");
    // The archive is written by Python's zipfile, independent of the program's own reader.
    QProcess python;
    python.start("/usr/bin/python3", {"-c",
                                      "import sys, zipfile\n"
                                      "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                      "    z.writestr('Experiment.xml', '<?xml version=\"1.0\"?><Experiment><Drawings></Drawings></Experiment>')\n"
                                      "    z.write(sys.argv[2], 'ScanData/id-1/Images/Before.png')\n",
                                      archive, picture});
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QImage shown = TimeSeriesWidget::laserImage(archive + ";;ScanData/id-1/Images/Before.png", 2, 200).toImage();
    ASSERT_FALSE(shown.isNull());
    // The central 200 x 100 of 400 x 200: blue on the left, yellow on the right, the green block
    // in the middle.
    EXPECT_EQ(shown.size(), QSize(200, 100));
    EXPECT_EQ(shown.pixelColor(5, 5), QColor(Qt::blue));
    EXPECT_EQ(shown.pixelColor(195, 5), QColor(Qt::yellow));
    EXPECT_EQ(shown.pixelColor(60, 40), QColor(Qt::green));
    // The archive marker may be written in capitals.
    const QString upper = dir.filePath("RUN2.KLB");
    QFile::copy(archive, upper);
    EXPECT_FALSE(TimeSeriesWidget::laserImage(upper + ";;ScanData/id-1/Images/Before.png", 1, 200).isNull());
    // A missing entry gives no picture.
    EXPECT_TRUE(TimeSeriesWidget::laserImage(archive + ";;ScanData/none.png", 1, 200).isNull());
}

TEST_F(TimeSeriesTest, PresetSavedInOneProcessLoadsInAnotherWithItsStyle)
{
    doubleClickChannel("Mg24");
    selectChannels({"Mg24"});
    QMenu* styles = child<QToolButton>("styleButton")->menu();
    emit styles->triggered(styles->actions().at(3));  // DashDotLine
    answerNextModal([](QWidget* w) {
        auto* dialog = qobject_cast<QInputDialog*>(w);
        dialog->setTextValue("Across");
        dialog->accept();
    });
    widget->savePlotSettings();
    QSettings settings;
    settings.sync();
    // This same program, run again with a settings store of its own, reads the stored file.
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("OSTREL_PRESET_SOURCE", settings.fileName());
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=TimeSeriesTest.PresetChildProcessLoadsTheStoredPreset"});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString out = QString::fromLocal8Bit(child.readAllStandardOutput() + child.readAllStandardError());
    EXPECT_EQ(child.exitCode(), 0) << out.right(2000).toStdString();
    EXPECT_TRUE(out.contains("preset loaded with pen style 4")) << out.right(2000).toStdString();
    QSettings().remove("TimeSeriesWidget/Presets");
}

// Run only as the child of the test above.
TEST_F(TimeSeriesTest, PresetChildProcessLoadsTheStoredPreset)
{
    const QString source = qEnvironmentVariable("OSTREL_PRESET_SOURCE");
    if (source.isEmpty()) GTEST_SKIP() << "runs as the child of PresetSavedInOneProcessLoadsInAnotherWithItsStyle";
    QSettings stored(source, QSettings::IniFormat);
    const QVariant preset = stored.value("TimeSeriesWidget/Presets/Across");
    ASSERT_TRUE(preset.isValid()) << source.toStdString();
    QSettings().setValue("TimeSeriesWidget/Presets/Across", preset);
    widget->loadPlotSettings("Across");
    const int style = widget->channelConfigs().value(mgChannel).style;
    EXPECT_EQ(style, int(Qt::DashDotLine));
    ASSERT_TRUE(widget->graphOf(mgChannel));
    EXPECT_EQ(widget->graphOf(mgChannel)->pen().style(), Qt::DashDotLine);
    std::printf("preset loaded with pen style %d\n", style);
    std::fflush(stdout);
}

// Presets written by hand or by another version: values that are no map load as an empty preset,
// entries of the wrong types read their defaults, and every one of them draws.
TEST_F(TimeSeriesTest, GarbagePresetsLoadWhatTheyCanAndDraw)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        QVariant preset;
        bool configured;
        bool plotted;
    };
    const Case cases[] = {
        {"a text", QString("text"), false, false},
        {"a number", 5, false, false},
        {"a list", QVariantList{1, 2}, false, false},
        {"an entry that is no map", QVariantMap{{"Mg24", QString("text")}}, true, false},
        {"entry of wrong types",
         QVariantMap{{"Mg24", QVariantMap{{"weight", std::nan("")}, {"style", "Bogus"}, {"color", "notacolour"},
                                          {"axisType", 99}, {"visible", "true"}}}},
         true, true},
        {"negative weight", QVariantMap{{"Mg24", QVariantMap{{"visible", true}, {"weight", -3}}}}, true, true},
        {"infinite weight", QVariantMap{{"Mg24", QVariantMap{{"visible", true}, {"weight", inf}}}}, true, true},
    };
    for (const Case& c : cases) {
        doubleClickChannel("Sr88");
        QSettings().setValue("TimeSeriesWidget/Presets/Garbage", c.preset);
        widget->loadPlotSettings("Garbage");
        // The preset replaces what was plotted, as a preset of other channels would.
        EXPECT_FALSE(widget->channelConfigs().value(srChannel).visible) << c.what;
        EXPECT_EQ(widget->channelConfigs().contains(mgChannel), c.configured) << c.what;
        EXPECT_EQ(widget->graphOf(mgChannel) != nullptr, c.plotted) << c.what;
        if (c.plotted) {
            EXPECT_EQ(widget->channelConfigs().value(mgChannel).axisType, int(QCPAxis::atLeft)) << c.what;
        }
        EXPECT_FALSE(widget->grab().isNull()) << c.what;
    }
    QSettings().remove("TimeSeriesWidget/Presets");
}

// A session without data has the span [0, 0]: the strip's gestures and the page's keys find nothing
// to show, and the main plot keeps a range it can draw.
TEST(TimeSeriesWithoutData, StripGesturesAndKeysLeaveADrawableRange)
{
    ASSERT_TRUE(Session().newSession());
    ostreltest::processEvents();
    TimeSeriesWidget page;
    page.resize(1000, 700);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    QCustomPlot* strip = page.navPlot();
    const QPointF middle = strip->rect().center();
    const QCPRange before = page.mainPlot()->xAxis->range();
    QTest::mouseDClick(strip, Qt::LeftButton, Qt::NoModifier, middle.toPoint());
    sendMouse(strip, QEvent::MouseButtonPress, middle);
    sendMouse(strip, QEvent::MouseMove, middle + QPointF(200, 0));
    sendMouse(strip, QEvent::MouseButtonRelease, middle + QPointF(200, 0));
    sendWheel(strip, QPoint(120, 0), Qt::ShiftModifier);
    struct Key { Qt::Key key; Qt::KeyboardModifiers modifiers; };
    const Key keys[] = {{Qt::Key_Right, Qt::NoModifier}, {Qt::Key_Left, Qt::NoModifier}, {Qt::Key_Down, Qt::AltModifier},
                        {Qt::Key_Up, Qt::AltModifier}, {Qt::Key_A, Qt::NoModifier}, {Qt::Key_Delete, Qt::NoModifier},
                        {Qt::Key_Delete, Qt::ShiftModifier}, {Qt::Key_Right, Qt::ControlModifier | Qt::AltModifier}};
    for (const Key& k : keys) QTest::keyClick(&page, k.key, k.modifiers);
    ostreltest::processEvents();
    const QCPRange after = page.mainPlot()->xAxis->range();
    EXPECT_TRUE(std::isfinite(after.lower) && std::isfinite(after.upper));
    EXPECT_LT(after.lower, after.upper);
    // The Shift wheel widened it by 20 % about its centre, the paging key moved it by that width;
    // the double click and the drag, clamped to [0, 0], left it alone.
    const double w = before.size();
    EXPECT_NEAR(after.lower, before.lower - 0.1 * w + 1.2 * w, 1e-9);
    EXPECT_NEAR(after.size(), 1.2 * w, 1e-9);
    EXPECT_FALSE(page.grab().isNull());
    // Its state goes back in as it came out.
    page.restoreState(page.state());
    EXPECT_EQ(page.mainPlot()->xAxis->range(), after);
}

// A later refresh of the strip keeps the window's time edges where the main plot put them and
// stretches the window over the new value range.
TEST_F(TimeSeriesTest, StripRefreshKeepsTheWindowAndFollowsTheNewTotalBeam)
{
    plot()->xAxis->setRange(kT0 + 200, kT0 + 300);
    const double before = widget->navPlot()->yAxis->range().upper;
    OstrelArray t(1000), loud(1000);
    for (int i = 0; i < 1000; ++i) {
        t[i] = kT0 + i;
        loud[i] = 1e6;
    }
    addChannel("Pb208", t, loud);
    Session().data()->calculateTotalBeam();
    widget->updateNavPlot();
    const QCPRange values = widget->navPlot()->yAxis->range();
    EXPECT_GT(values.upper, before);
    EXPECT_DOUBLE_EQ(widget->navRect()->topLeft->coords().x(), kT0 + 200);
    EXPECT_DOUBLE_EQ(widget->navRect()->bottomRight->coords().x(), kT0 + 300);
    EXPECT_DOUBLE_EQ(widget->navRect()->topLeft->coords().y(), values.upper);
    EXPECT_DOUBLE_EQ(widget->navRect()->bottomRight->coords().y(), values.lower);
    EXPECT_EQ(widget->navPlot()->graphCount(), 1);
}
