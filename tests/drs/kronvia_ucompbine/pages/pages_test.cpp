// The settings widget of the common-Pb U-Pb scheme through QTest: the start page's five centred
// groups and their bindings, the fit pages after a real stage one, the "not ready" display, Continue
// into stage two and the summary page, Start over, and the disabled controls while a stage runs on
// the pool. Screenshots of each state go to the build tree.

#include "testenv.h"
#include "kronviasession.h"
#include "ucpbsettingswidget.h"

#include "plotting/ostrelcustomplot.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace kronviatest;

namespace {

QString screenshot(QWidget* w, const QString& name)
{
    ostreltest::processEvents();
    const QString dir = ostreltest::screenshotDir();
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    w->grab().save(path);
    return path;
}

class KronviaPagesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QSettings().clear();
        buildSession();
        scheme = std::make_unique<KronviaUComPbine>();
        configure(*scheme);
        widget.reset(qobject_cast<UCPbSettingsWidget*>(scheme->settingsWidget()));
        ASSERT_TRUE(widget);
        widget->resize(1100, 900);
        widget->show();
        ostreltest::processEvents();
    }
    void TearDown() override
    {
        widget.reset();
        scheme.reset();
    }

    template <typename T> T* child(const char* name)
    {
        T* w = widget->findChild<T*>(QString::fromLatin1(name));
        EXPECT_TRUE(w) << name;
        return w;
    }

    // Stage one through the engine (on the calling thread unless the pool is on) and the queued
    // stage-one signal delivered.
    void runStageOne(RunRecorder& rec)
    {
        scheme->runDRSAsync();
        ASSERT_TRUE(ostreltest::waitFor([&] { return rec.stage1 == 1 && !scheme->isRunning(); }, 30000));
        ostreltest::processEvents();
    }

    std::unique_ptr<KronviaUComPbine> scheme;
    std::unique_ptr<UCPbSettingsWidget> widget;
};

TEST_F(KronviaPagesTest, StartPageShowsFiveCentredGroupsBoundToTheSettings)
{
    const char* groups[] = {"groupBox_3", "groupBox_2", "maskGroupBox", "groupBox_4", "groupBox"};
    QWidget* page = child<QWidget>("startPage");
    for (const char* name : groups) {
        auto* g = child<QGroupBox>(name);
        ASSERT_TRUE(g);
        EXPECT_EQ(g->width(), 400) << name;
        const int centre = g->mapTo(page, g->rect().center()).x();
        EXPECT_NEAR(centre, page->width() / 2, 3) << name;
    }
    screenshot(widget.get(), "kronvia_start_page");

    // Edits write the map straight away.
    auto* composition = child<QComboBox>("commonPbCompositionComboBox");
    composition->setCurrentText("Stacey-Kramers");
    EXPECT_TRUE(scheme->settings().value("UseStaceyKramers").toBool());
    EXPECT_EQ(scheme->settings().value("CommonPbCompositionText").toString(), "Stacey-Kramers");
    auto* l235 = child<QDoubleSpinBox>("l235SpinBox");
    EXPECT_DOUBLE_EQ(l235->value(), 0.98485);
    l235->setValue(0.98);
    EXPECT_DOUBLE_EQ(scheme->settings().value("l235").toDouble(), 0.98e-9);
    auto* method = child<QComboBox>("commonPbMethodComboBox");
    EXPECT_EQ(method->currentText(), QStringLiteral("²⁰⁷Pb"));
    method->setCurrentText(QStringLiteral("²⁰⁴Pb"));
    EXPECT_EQ(scheme->settings().value("CommonPbMethod").toString(), QStringLiteral("²⁰⁴Pb"));

    // The 208 methods say what they assume of thorium: Th/U calibrated on the primary's accepted
    // value (91500 of the session holds U and Th), or none at all; no note for the others.
    auto* note = child<QLabel>("commonPbNoteLabel");
    EXPECT_FALSE(note->isVisible());
    method->setCurrentText(QStringLiteral("²⁰⁸Pb"));
    EXPECT_TRUE(note->isVisible());
    EXPECT_TRUE(note->text().contains("calibrated on the accepted ²³²Th/²³⁸U of Z_91500")) << note->text().toStdString();
    screenshot(widget.get(), "kronvia_start_page_208_note");
    addMaterial("Thorium-free", {{"206Pb/238U", 0.18, Result::ratio}, {"U", 100.0, Result::ppm}});
    ostreltest::processEvents();
    auto* primary = child<QComboBox>("referenceMateriralComboBox");
    primary->setCurrentText("Thorium-free");
    ASSERT_EQ(primary->currentText(), "Thorium-free");
    EXPECT_TRUE(note->text().contains("Thorium-free has no accepted Th/U")) << note->text().toStdString();
    screenshot(widget.get(), "kronvia_start_page_208_no_accepted");
    primary->setCurrentText("Z_91500");
    method->setCurrentText(QStringLiteral("²⁰⁸Pb (no Th)"));
    EXPECT_TRUE(note->text().contains("taken as common")) << note->text().toStdString();
    method->setCurrentText(QStringLiteral("²⁰⁴Pb"));
    EXPECT_FALSE(note->isVisible());

    // The factor: shown for "Factor" only, never 0, five decimals, 1 by default.
    auto* pbpb = child<QComboBox>("pbPbReferenceComboBox");
    auto* factor = child<QDoubleSpinBox>("pbPbRefValueDoubleSpinBox");
    // "None", "Factor", "Same", a separator, then the reference materials.
    EXPECT_EQ(pbpb->itemText(2), QStringLiteral("Same"));
    EXPECT_TRUE(pbpb->itemText(3).isEmpty());
    EXPECT_GT(pbpb->findText(QStringLiteral("Plešovice")), 3);
    EXPECT_FALSE(factor->isVisible());
    pbpb->setCurrentText("Factor");
    EXPECT_TRUE(factor->isVisible());
    EXPECT_EQ(factor->value(), 1.0);
    EXPECT_GE(factor->decimals(), 5);
    factor->setValue(0.0);
    EXPECT_GT(scheme->settings().value("PbPbReferenceValue").toDouble(), 0.0);
    factor->setValue(1.00123);
    EXPECT_DOUBLE_EQ(scheme->settings().value("PbPbReferenceValue").toDouble(), 1.00123);
    screenshot(widget.get(), "kronvia_start_page_factor");

    // Mask group: unchecked hides its controls.
    child<QGroupBox>("maskGroupBox")->setChecked(false);
    EXPECT_FALSE(scheme->settings().value("MaskResults").toBool());
    EXPECT_FALSE(child<QComboBox>("maskMethodComboBox")->isVisible());
}

TEST_F(KronviaPagesTest, FitPagesContinueIntoStageTwoAndTheSummary)
{
    RunRecorder rec(*scheme);
    runStageOne(rec);
    auto* stack = widget->stack();
    ASSERT_EQ(stack->currentIndex(), 1);
    EXPECT_EQ(stack->property("ratio").toInt(), 0);
    auto* ratioPlot = child<OstrelCustomPlot>("ratioPlot");
    // Twenty selection curves, the mean and the fit; two trim shades.
    EXPECT_EQ(ratioPlot->graphCount(), 22);
    EXPECT_EQ(ratioPlot->itemCount(), 2);
    EXPECT_EQ(child<QLabel>("equationLabel")->text(), "y = a + b * exp(-c * t)");
    EXPECT_TRUE(child<QCheckBox>("automaticCheckBox")->isChecked());
    EXPECT_FALSE(child<QLineEdit>("standardErrorLineEdit")->text().isEmpty());
    EXPECT_EQ(child<OstrelCustomPlot>("qualityPlot")->plottableCount(), 2);
    // The selection curves know their selections (the go-to entry of the context menu).
    EXPECT_TRUE(ratioPlot->graph(3)->property("Selection").value<QSharedPointer<Selection>>());
    widget->highlightClosestGraph(3);
    EXPECT_EQ(ratioPlot->graph(3)->pen().width(), 3);
    // Choosing "Running median" by hand: its one parameter "a" starts at 5, from 1 to 100, whole.
    auto* equation = child<QComboBox>("equationComboBox");
    QTest::keyClicks(equation, QString()); // focus
    const int median = equation->findText("Running median");
    equation->setCurrentIndex(median);
    emit equation->textActivated(QStringLiteral("Running median"));
    const KronviaFitRecord& rec68 = scheme->fitRecords[KronviaUComPbine::Pb206_U238];
    EXPECT_EQ(rec68.fitFunction, KronviaUComPbine::RunningMedian);
    EXPECT_FALSE(rec68.defaultFitFunction);
    EXPECT_EQ(child<QLabel>("param1Label")->text(), "a");
    EXPECT_FALSE(child<QDoubleSpinBox>("param2Value")->isVisible());
    EXPECT_EQ(child<QDoubleSpinBox>("param1Value")->decimals(), 0);
    EXPECT_EQ(child<QDoubleSpinBox>("param1Value")->maximum(), 100.0);
    EXPECT_EQ(child<QLabel>("equationLabel")->text(), "Running median of 'a' elements");
    screenshot(widget.get(), "kronvia_fit_page_running_median");
    equation->setCurrentIndex(1);
    emit equation->textActivated(QStringLiteral("Exponential"));
    EXPECT_EQ(rec68.fitFunction, KronviaUComPbine::Exponential);
    // A trim redraws the fit and moves the shade.
    child<QDoubleSpinBox>("startTrimSpinBox")->setValue(4.0);
    EXPECT_EQ(scheme->fitRecords[KronviaUComPbine::Pb206_U238].startTrim, 4.0);
    screenshot(widget.get(), "kronvia_fit_page_206_238");

    // The ratio not ready.
    scheme->downholeReady[KronviaUComPbine::Pb207_U235] = false;
    QTest::mouseClick(child<QPushButton>("continueButton"), Qt::LeftButton);
    EXPECT_EQ(stack->property("ratio").toInt(), 1);
    bool failureShown = false;
    for (int i = 0; i < ratioPlot->itemCount(); ++i)
        if (auto* t = qobject_cast<QCPItemText*>(ratioPlot->item(i)))
            failureShown =
                failureShown || t->text().startsWith("The downhole fit for this ratio was not successful.");
    EXPECT_TRUE(failureShown);
    EXPECT_TRUE(child<QLineEdit>("standardErrorLineEdit")->text().isEmpty());
    screenshot(widget.get(), "kronvia_fit_page_not_ready");
    scheme->downholeReady[KronviaUComPbine::Pb207_U235] = true;

    // Back and forth; then Continue to 208/232 and to stage two.
    QTest::mouseClick(child<QPushButton>("backButton"), Qt::LeftButton);
    EXPECT_EQ(stack->property("ratio").toInt(), 0);
    QTest::mouseClick(child<QPushButton>("continueButton"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>("continueButton"), Qt::LeftButton);
    EXPECT_EQ(stack->property("ratio").toInt(), 2);
    EXPECT_EQ(child<QPushButton>("continueButton")->text(), "Finish running DRS");
    screenshot(widget.get(), "kronvia_fit_page_208_232");
    QTest::mouseClick(child<QPushButton>("continueButton"), Qt::LeftButton);
    ASSERT_TRUE(ostreltest::waitFor([&] { return rec.finished == 1 && !scheme->isRunning(); }, 30000));
    ostreltest::processEvents();
    EXPECT_EQ(stack->currentIndex(), 2);
    EXPECT_TRUE(scheme->finishedSuccessfully());
    EXPECT_TRUE(Session().data()->timeSeriesExists("Final Pb206/U238 age"));
    auto* summary = child<OstrelCustomPlot>("summaryPlot");
    EXPECT_EQ(summary->axisRectCount(), 4);
    EXPECT_EQ(summary->plotLayout()->elementCount(), 4);
    // Three histograms in the legend, one per ratio.
    int bars = 0;
    for (int i = 0; i < summary->plottableCount(); ++i)
        bars += qobject_cast<QCPBars*>(summary->plottable(i)) ? 1 : 0;
    EXPECT_EQ(bars, 3);
    screenshot(widget.get(), "kronvia_summary_page");

    // Selecting the 207Pb/235U legend entry shows its histogram alone; no selection shows all.
    QCPAxisRect* H = summary->axisRects().last();
    auto* legend = qobject_cast<QCPLegend*>(H->insetLayout()->elementAt(0));
    ASSERT_TRUE(legend);
    QList<QCPBars*> histograms;
    for (int i = 0; i < summary->plottableCount(); ++i)
        if (auto* b = qobject_cast<QCPBars*>(summary->plottable(i))) histograms << b;
    ASSERT_EQ(histograms.size(), 3);
    EXPECT_EQ(histograms[1]->name(), QStringLiteral("²⁰⁷Pb/²³⁵U"));
    legend->itemWithPlottable(histograms[1])->setSelected(true);
    emit summary->selectionChangedByUser();
    EXPECT_FALSE(histograms[0]->visible());
    EXPECT_TRUE(histograms[1]->visible());
    EXPECT_FALSE(histograms[2]->visible());
    legend->itemWithPlottable(histograms[1])->setSelected(false);
    emit summary->selectionChangedByUser();
    for (QCPBars* b : histograms)
        EXPECT_TRUE(b->visible());

    // Without the 208/232 work the summary has three rectangles and the cell at row 1, column 0
    // stays empty.
    scheme->calculate208232 = false;
    widget->setupSummaryPage();
    EXPECT_EQ(summary->axisRectCount(), 3);
    EXPECT_FALSE(summary->plotLayout()->hasElement(1, 0));
    screenshot(widget.get(), "kronvia_summary_page_without_208");
}

TEST_F(KronviaPagesTest, StoredFitsReturnWithANewWidget)
{
    KronviaFitRecord stored;
    stored.fitFunction = KronviaUComPbine::Linear;
    stored.defaultFitFunction = false;
    stored.startTrim = 2.5;
    scheme->setSetting("Pb207_U235", stored.toMap());
    std::unique_ptr<QWidget> another(scheme->settingsWidget());
    const KronviaFitRecord& r = scheme->fitRecords[KronviaUComPbine::Pb207_U235];
    EXPECT_EQ(r.fitFunction, KronviaUComPbine::Linear);
    EXPECT_FALSE(r.defaultFitFunction);
    EXPECT_EQ(r.startTrim, 2.5);
    // The template's widget is the same widget.
    std::unique_ptr<QWidget> forTemplates(scheme->PTsettingsWidget());
    EXPECT_TRUE(qobject_cast<UCPbSettingsWidget*>(forTemplates.get()));
}

TEST_F(KronviaPagesTest, StartOverEndsAWaitingRunOnce)
{
    RunRecorder rec(*scheme);
    runStageOne(rec);
    ASSERT_EQ(rec.finished, 0);
    // Back on the first fit page returns to the start page; the run still waits.
    QTest::mouseClick(child<QPushButton>("backButton"), Qt::LeftButton);
    EXPECT_EQ(widget->stack()->currentIndex(), 0);
    EXPECT_EQ(rec.finished, 0);
    QTest::mouseClick(child<QPushButton>("startButton"), Qt::LeftButton);
    EXPECT_EQ(rec.finished, 1);
    EXPECT_EQ(widget->stack()->currentIndex(), 0);
    EXPECT_FALSE(child<QPushButton>("startButton")->isVisible());
    widget->startOver();
    EXPECT_EQ(rec.finished, 1);
}

TEST_F(KronviaPagesTest, ControlsWaitForAStageOnThePool)
{
    QSettings().setValue("Multithreading/DRS", true);
    RunRecorder rec(*scheme);
    runStageOne(rec);
    ASSERT_EQ(widget->stack()->currentIndex(), 1);
    auto* fitPage = child<QWidget>("fitPage");
    // Through the 207/235 and 208/232 pages to stage two.
    QTest::mouseClick(child<QPushButton>("continueButton"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>("continueButton"), Qt::LeftButton);
    // The last Continue starts stage two on the pool; its finished() reaches the widget through
    // the event loop, which has not run yet.
    widget->continueClicked();
    ASSERT_TRUE(widget->stageRunning());
    EXPECT_FALSE(fitPage->isEnabled());
    EXPECT_FALSE(child<QWidget>("startPage")->isEnabled());
    EXPECT_FALSE(child<QPushButton>("backButton")->isEnabled());
    // Back and Start over do nothing meanwhile.
    widget->backClicked();
    widget->startOver();
    EXPECT_EQ(widget->stack()->currentIndex(), 2);
    ASSERT_TRUE(ostreltest::waitFor([&] { return rec.finished == 1 && !scheme->isRunning(); }, 30000));
    ostreltest::processEvents();
    EXPECT_FALSE(widget->stageRunning());
    EXPECT_TRUE(fitPage->isEnabled());
    EXPECT_TRUE(child<QPushButton>("backButton")->isEnabled());
}

} // namespace
