// The down-hole fit review pages of the U-Pb settings page: the fit page of each ratio, its controls
// and plots, Back and Continue, the summary, and a whole interactive run through stage 1, the review
// and stage 2 on the synthetic zircon session.

#include "upbgeochronology.h"
#include "upbsettingswidget.h"

#include "../upbsession.h"

#include "datamanager/datamanager.h"
#include "log/log.h"
#include "plotting/ostrelcustomplot.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "sessionmanager.h"
#include "testenv.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

QString screenshot(QWidget* w, const QString& name)
{
    // The pages ask for queued redraws: let them happen before the picture is taken.
    ostreltest::processEvents();
    const QString dir = ostreltest::screenshotDir();
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    w->grab().save(path);
    return path;
}

// Down-hole profiles of three selections for every ratio: ratio(t) = base·(1 + 0.08·e^(−t/8)) at
// beam seconds 0.5 … 25, the mean padded with NaN up to 40 s.
constexpr double kBase[3] = {0.0537, 0.3938, 0.0168};

OstrelArray profile(const OstrelArray& t, double base)
{
    return base * (1.0 + 0.08 * arma::exp(-t / 8.0));
}

class UPbReviewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QSettings().setValue("Multithreading/DRS", false);
        ASSERT_TRUE(Session().newSession());
        ostreltest::processEvents();
        scheme = std::make_unique<UPbGeochronology>();
        group = Session().data()->createSelectionGroup(QStringLiteral("Plešovice"),
                                                       SelectionGroup::sgReferenceMaterial);
        for (int i = 0; i < 3; ++i)
            selections.append(
                upbtest::addSelection(group, QStringLiteral("P%1").arg(i + 1), 50.0 * i, 50.0 * i + 30.0));
        const OstrelArray t = arma::regspace<OstrelArray>(0.5, 0.5, 25.0);
        for (int r = 0; r < 3; ++r) {
            FitRecord& record = scheme->fitRecords[UPbGeochronology::FitRatio(r)];
            for (int i = 0; i < 3; ++i)
                record.setSelectionData(selections[i], t, profile(t, kBase[r]) * (1.0 + 0.01 * (i - 1)));
            record.meanTimes = arma::join_cols(t, arma::regspace<OstrelArray>(25.5, 0.5, 40.0));
            record.meanValues =
                arma::join_cols(profile(t, kBase[r]), OstrelArray(30, arma::fill::value(std::nan(""))));
            scheme->downholeCompiled[UPbGeochronology::FitRatio(r)] = true;
        }
        scheme->calculatePb208Th232 = true;
        w.reset(qobject_cast<UPbSettingsWidget*>(scheme->settingsWidget()));
        ASSERT_TRUE(w);
        w->resize(1200, 900);
        w->show();
    }

    void TearDown() override
    {
        w.reset();
        scheme.reset();
    }

    void startReview()
    {
        emit scheme->stage1Complete();
        ostreltest::processEvents();
    }

    template <typename T> T* child(const char* name)
    {
        T* found = w->findChild<T*>(QString::fromLatin1(name));
        EXPECT_TRUE(found) << name;
        return found;
    }

    FitRecord& record(int r) { return scheme->fitRecords[UPbGeochronology::FitRatio(r)]; }
    OstrelCustomPlot* ratioPlot() { return child<OstrelCustomPlot>("ratioPlot"); }
    void choose(const QString& text) { emit child<QComboBox>("equationComboBox")->textActivated(text); }
    void setManual()
    {
        auto* automatic = child<QCheckBox>("automaticCheckBox");
        if (automatic->isChecked())
            QTest::mouseClick(automatic, Qt::LeftButton, Qt::NoModifier, QPoint(5, automatic->height() / 2));
    }
    int visibleParameterRows()
    {
        int n = 0;
        for (int i = 1; i <= 5; ++i)
            if (w->findChild<QDoubleSpinBox*>(QStringLiteral("param%1Value").arg(i))->isVisibleTo(w.get()))
                ++n;
        return n;
    }
    QList<QCPItemRect*> shading()
    {
        QList<QCPItemRect*> out;
        for (int i = 0; i < ratioPlot()->itemCount(); ++i)
            if (auto* rect = qobject_cast<QCPItemRect*>(ratioPlot()->item(i))) out.append(rect);
        return out;
    }

    std::unique_ptr<UPbGeochronology> scheme;
    std::unique_ptr<UPbSettingsWidget> w;
    QSharedPointer<SelectionGroup> group;
    QList<QSharedPointer<Selection>> selections;
};

TEST_F(UPbReviewTest, StageOneCompleteShowsTheFirstRatioWithItsSignalsMeanAndFit)
{
    startReview();
    EXPECT_EQ(w->stack()->currentIndex(), 1);
    EXPECT_EQ(w->stack()->property("ratio").toInt(), 0);
    EXPECT_TRUE(w->waitingForReview());
    EXPECT_EQ(child<QLabel>("ratioLabel")->text(), QStringLiteral("<sup>206</sup>Pb/<sup>238</sup>U"));
    EXPECT_EQ(child<QPushButton>("continueButton")->text(), QStringLiteral("Continue"));
    for (const char* name : {"startButton", "backButton", "continueButton", "ratioLabel"})
        EXPECT_TRUE(child<QWidget>(name)->isVisible()) << name;
    // "DefaultFitType" is "Exponential": three parameters, read-only in automatic mode.
    EXPECT_EQ(child<QComboBox>("equationComboBox")->currentText(), QStringLiteral("Exponential"));
    EXPECT_EQ(child<QLabel>("equationLabel")->text(), QStringLiteral("y = a + b * exp(-c * t)"));
    EXPECT_EQ(visibleParameterRows(), 3);
    EXPECT_TRUE(child<QDoubleSpinBox>("param1Value")->isReadOnly());
    // Graphs: three selections (with their selection), the mean in red, the fit in black.
    ASSERT_EQ(ratioPlot()->graphCount(), 5);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ratioPlot()->graph(i)->property("Selection").value<QSharedPointer<Selection>>(),
                  selections[i]);
    EXPECT_FALSE(ratioPlot()->graph(3)->property("Selection").isValid());
    EXPECT_EQ(ratioPlot()->graph(3)->pen().color(), QColor(Qt::red));
    EXPECT_EQ(ratioPlot()->graph(4), scheme->fitGraph);
    EXPECT_EQ(ratioPlot()->yAxis->label(), QStringLiteral("²⁰⁶Pb/²³⁸U"));
    // The automatic exponential fit recovers the profile: a = base, b = 0.08·base, c = 1/8.
    EXPECT_NEAR(record(0).param1, kBase[0], 1e-4);
    EXPECT_NEAR(record(0).param3, 0.125, 1e-2);
    EXPECT_EQ(scheme->fitGraph->dataCount(), int(record(0).meanTimes.n_elem));
    EXPECT_LT(std::abs(child<QLineEdit>("biasOfFitLineEdit")->text().toDouble()), 0.01);
    screenshot(w.get(), QStringLiteral("upb_fit_page_206_238"));
    // The page goes, and with it the graph the scheme points at.
    w.reset();
    EXPECT_EQ(scheme->fitGraph, nullptr);
}

// The fit page's widgets by object name, with their texts, and the plots' fixed labels.
TEST_F(UPbReviewTest, FitPageWidgetsCarryTheirNamesAndTexts)
{
    const struct
    {
        const char* name;
        const char* text;
    } labels[] = {{"label_1", "Equation"},
                  {"label", "Start trim"},
                  {"label_2", "End trim"},
                  {"standardErrorLabel", "Standard error %"},
                  {"biasOfFitLabel", "Bias of fit %"}};
    for (const auto& l : labels)
        EXPECT_EQ(child<QLabel>(l.name)->text(), QString::fromUtf8(l.text)) << l.name;
    EXPECT_EQ(child<QCheckBox>("automaticCheckBox")->text(), QStringLiteral("Automatic fit"));
    EXPECT_EQ(child<QGroupBox>("groupBox")->title(), QStringLiteral("Quality of fit"));
    QStringList types;
    auto* combo = child<QComboBox>("equationComboBox");
    for (int i = 0; i < combo->count(); ++i)
        types << combo->itemText(i);
    EXPECT_EQ(types, (QStringList{"Linear", "Exponential", "Exponential with linear", "Double exponential",
                                  "Smoothed cubic spline", "Running median", "None"}));
    EXPECT_TRUE(child<QLabel>("equationLabel")->styleSheet().contains(QStringLiteral("font: 18pt;")));
    for (const char* name : {"standardErrorLineEdit", "biasOfFitLineEdit"}) {
        EXPECT_TRUE(child<QLineEdit>(name)->isReadOnly()) << name;
        EXPECT_FALSE(child<QLineEdit>(name)->hasFrame()) << name;
    }
    EXPECT_EQ(child<QDoubleSpinBox>("startTrimSpinBox")->singleStep(), 0.1);
    EXPECT_EQ(child<OstrelCustomPlot>("qualityPlot")->height(), 200);
    EXPECT_EQ(child<OstrelCustomPlot>("residualPlot")->minimumHeight(), 150);
    EXPECT_EQ(ratioPlot()->xAxis->label(), QStringLiteral("Beam seconds (s)"));
    EXPECT_EQ(child<OstrelCustomPlot>("residualPlot")->yAxis->label(), QStringLiteral("Residual %"));
    EXPECT_EQ(child<OstrelCustomPlot>("qualityPlot")->xAxis->label(), QStringLiteral("Residual %"));
    EXPECT_EQ(ratioPlot()->selectionRectMode(), QCP::srmZoom);
    EXPECT_FALSE(child<QPushButton>("startButton")->icon().isNull());
    EXPECT_FALSE(child<QPushButton>("continueButton")->icon().isNull());
}

// Each fit type as the combo offers it: its equation, the parameter rows shown, and the record.
TEST_F(UPbReviewTest, ChoosingAFitTypeShowsItsEquationAndParameterRows)
{
    startReview();
    const struct
    {
        const char* text;
        const char* equation;
        int rows;
    } cases[] = {
        {"Linear", "y = mt + b", 2},
        {"Exponential", "y = a + b * exp(-c * t)", 3},
        {"Exponential with linear", "y = a + b * t + c * exp(-d * t)", 4},
        {"Double exponential", "y = a + b * exp(-c * t) + d * exp(-e * t)", 5},
        {"Smoothed cubic spline", "spline with smoothing factor a", 1},
        {"Running median", "Running median of 'a' elements", 1},
        {"None", "None", 0},
    };
    for (int type = 0; type < 7; ++type) {
        const auto& c = cases[type];
        choose(QString::fromLatin1(c.text));
        EXPECT_EQ(record(0).fitFunction, type) << c.text;
        EXPECT_FALSE(record(0).defaultFitFunction) << c.text;
        EXPECT_EQ(child<QLabel>("equationLabel")->text(), QString::fromLatin1(c.equation)) << c.text;
        EXPECT_EQ(visibleParameterRows(), c.rows) << c.text;
        EXPECT_EQ(child<QComboBox>("equationComboBox")->currentIndex(), type);
    }
    // In manual mode the window of 5 stays (an automatic fit would choose its own).
    setManual();
    choose(QStringLiteral("Running median"));
    auto* p1 = child<QDoubleSpinBox>("param1Value");
    EXPECT_EQ(record(0).param1, 5.0);
    EXPECT_EQ(p1->value(), 5.0);
    EXPECT_EQ(p1->minimum(), 1.0);
    EXPECT_EQ(p1->maximum(), 100.0);
    EXPECT_EQ(p1->decimals(), 0);
    EXPECT_EQ(child<QLabel>("param1Label")->text(), QStringLiteral("a"));
    // The other ratios keep following the default type.
    EXPECT_TRUE(record(1).defaultFitFunction);
}

// The display names in any letter case (and the enumerators' names earlier files hold) name their
// types; a text the declaration refuses (which no run takes) shows as Exponential and warns in the log.
TEST_F(UPbReviewTest, DefaultFitTypeIsFollowedUntilTheUserChoosesAndUnknownTextsMeanExponential)
{
    const struct
    {
        const char* setting;
        int type;
        bool warns;
    } cases[] = {{"Linear", 0, false},
                 {"Running median", 5, false},
                 {"linear", 0, false},
                 {"double exponential", 3, false},
                 {"ExponentialWithLinear", 2, false},
                 {"SmoothedCubicSpline", 4, false},
                 {"Smoothed_Cubic_Spline", 1, true},
                 {"Cubic", 1, true},
                 {"", 1, true}};
    for (const auto& c : cases) {
        OvLog().clear();
        scheme->setSetting("DefaultFitType", QString::fromLatin1(c.setting));
        w->stack()->setProperty("ratio", 1);
        w->showFitPage(1);
        EXPECT_EQ(record(1).fitFunction, c.type) << c.setting;
        EXPECT_TRUE(record(1).defaultFitFunction);
        QStringList warnings;
        for (const QSharedPointer<LogEntry>& e : OvLog().entries())
            if (e->type() == LogEntry::Warning) warnings << e->message();
        EXPECT_EQ(warnings.size(), c.warns ? 1 : 0) << c.setting << " " << warnings.join(" | ").toStdString();
        if (c.warns) {
            EXPECT_TRUE(warnings.first().contains(
                QStringLiteral("\"DefaultFitType\" is \"%1\", which is none of its choices").arg(c.setting)))
                << warnings.first().toStdString();
        }
    }
}

// Manual Linear m = 0, b = 0.0537·1.08 against the profile: the residuals are worked out here from the
// profile itself, Σr/n and sqrt(Σr²/(n − 1)) over the 50 finite mean points.
TEST_F(UPbReviewTest, ManualParametersRefitAndTheQualityNumbersFollow)
{
    startReview();
    setManual();
    EXPECT_FALSE(record(0).autoFit);
    EXPECT_FALSE(child<QDoubleSpinBox>("param1Value")->isReadOnly());
    choose(QStringLiteral("Linear"));
    const double level = kBase[0] * 1.08;
    child<QDoubleSpinBox>("param1Value")->setValue(0.0);
    child<QDoubleSpinBox>("param2Value")->setValue(level);
    EXPECT_EQ(record(0).param2, std::round(level * 1e6) / 1e6); // the box keeps six decimals
    const OstrelArray t = arma::regspace<OstrelArray>(0.5, 0.5, 25.0);
    const OstrelArray r = (profile(t, kBase[0]) - record(0).param2) * 100.0 / record(0).param2;
    const double bias = arma::accu(r) / 50.0;
    const double se = std::sqrt(arma::accu(arma::square(r)) / 49.0);
    EXPECT_NEAR(child<QLineEdit>("biasOfFitLineEdit")->text().toDouble(), bias, 1e-4 * std::abs(bias));
    EXPECT_NEAR(child<QLineEdit>("standardErrorLineEdit")->text().toDouble(), se, 1e-4 * se);
    ASSERT_EQ(record(0).fitValues.n_elem, record(0).meanTimes.n_elem);
    EXPECT_DOUBLE_EQ(record(0).fitValues[3], record(0).param2);
    // Automatic mode ignores typed parameters.
    QTest::mouseClick(child<QCheckBox>("automaticCheckBox"), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_TRUE(record(0).autoFit);
    const double fitted = record(0).param2;
    child<QDoubleSpinBox>("param2Value")->setValue(fitted + 1.0);
    EXPECT_EQ(record(0).param2, fitted);
}

// "None" draws the mean of the kept points (beam seconds strictly inside 0 … 25: 0.5 to 24.5);
// "Running median" then "Smoothed cubic spline" in manual mode clamps the window 5 to the smoothing
// range 0 … 1, which counts as the user's value.
TEST_F(UPbReviewTest, NoneDrawsTheMeanAndTheSplineRangeClampsTheWindowIntoTheRecord)
{
    startReview();
    setManual();
    choose(QStringLiteral("None"));
    const OstrelArray t = arma::regspace<OstrelArray>(0.5, 0.5, 24.5);
    const double mean = arma::mean(profile(t, kBase[0]));
    EXPECT_NEAR(record(0).fitValues[0], mean, 1e-12);
    EXPECT_NEAR(record(0).fitValues[40], mean, 1e-12);

    choose(QStringLiteral("Running median"));
    EXPECT_EQ(record(0).param1, 5.0);
    choose(QStringLiteral("Smoothed cubic spline"));
    EXPECT_EQ(record(0).param1, 1.0);
    EXPECT_EQ(child<QDoubleSpinBox>("param1Value")->maximum(), 1.0);
    EXPECT_EQ(child<QDoubleSpinBox>("param1Value")->decimals(), 6);
}

// Trims: the shading runs from 0 to the start trim and from the last beam second with a mean back by
// the end trim (25 s here, not the padding's 40 s); a value equal to the stored one changes nothing.
TEST_F(UPbReviewTest, TrimsAreStoredAtOnceAndTheEndTrimCountsFromTheLastMean)
{
    startReview();
    child<QDoubleSpinBox>("startTrimSpinBox")->setValue(2.0);
    child<QDoubleSpinBox>("endTrimSpinBox")->setValue(5.0);
    EXPECT_EQ(record(0).startTrim, 2.0);
    EXPECT_EQ(record(0).endTrim, 5.0);
    const QList<QCPItemRect*> rects = shading();
    ASSERT_EQ(rects.size(), 2);
    EXPECT_EQ(rects[0]->topLeft->coords().x(), 0.0);
    EXPECT_EQ(rects[0]->bottomRight->coords().x(), 2.0);
    EXPECT_EQ(rects[1]->topLeft->coords().x(), 20.0);
    EXPECT_EQ(rects[1]->bottomRight->coords().x(), 40.0);
    EXPECT_EQ(rects[0]->brush().color(), QColor(200, 180, 120, 70));
    // An unchanged value does not redraw: the shading items stay the same objects.
    child<QDoubleSpinBox>("startTrimSpinBox")->setValue(2.0);
    EXPECT_EQ(shading().first(), rects.first());
    // A stored trim with more decimals than the box keeps is rounded and stored when the page is built.
    record(1).startTrim = 1.234;
    w->stack()->setProperty("ratio", 1);
    w->showFitPage(1);
    EXPECT_EQ(record(1).startTrim, 1.23);
    screenshot(w.get(), QStringLiteral("upb_fit_page_trims"));
}

TEST_F(UPbReviewTest, RatioNotCompiledShowsTheFailureMessageAndEmptyQuality)
{
    scheme->downholeCompiled[UPbGeochronology::Pb206_U238] = false;
    startReview();
    EXPECT_EQ(ratioPlot()->plottableCount(), 0);
    EXPECT_EQ(scheme->fitGraph, nullptr);
    ASSERT_EQ(ratioPlot()->itemCount(), 1);
    auto* text = qobject_cast<QCPItemText*>(ratioPlot()->item(0));
    ASSERT_TRUE(text);
    EXPECT_EQ(
        text->text(),
        QStringLiteral(
            "The downhole fit for this ratio was not successful.\nPlease check the settings and try again."));
    EXPECT_TRUE(child<QLineEdit>("standardErrorLineEdit")->text().isEmpty());
    // The controls stay usable and keep showing the message.
    child<QDoubleSpinBox>("startTrimSpinBox")->setValue(3.0);
    EXPECT_EQ(ratioPlot()->itemCount(), 1);
    screenshot(w.get(), QStringLiteral("upb_fit_page_not_compiled"));
}

// Manual curves over trims that leave no point: no curve (NaN throughout), zero quality, no crash.
TEST_F(UPbReviewTest, TrimsLeavingNoPointGiveNoCurveAndZeroQuality)
{
    startReview();
    setManual();
    for (const char* type : {"Smoothed cubic spline", "Running median", "None"}) {
        choose(QString::fromLatin1(type));
        child<QDoubleSpinBox>("startTrimSpinBox")->setValue(30.0);
        ASSERT_EQ(record(0).fitValues.n_elem, record(0).meanTimes.n_elem) << type;
        EXPECT_EQ(arma::uvec(arma::find_finite(record(0).fitValues)).n_elem, 0u) << type;
        EXPECT_EQ(child<QLineEdit>("standardErrorLineEdit")->text(), QStringLiteral("0")) << type;
        child<QDoubleSpinBox>("startTrimSpinBox")->setValue(0.0);
        EXPECT_GT(arma::uvec(arma::find_finite(record(0).fitValues)).n_elem, 0u) << type;
    }
}

TEST_F(UPbReviewTest, NoFiniteResidualGivesZeroQualityAndAUnitHistogramSpan)
{
    for (double& v : record(0).meanValues)
        v = std::nan("");
    startReview();
    setManual();
    choose(QStringLiteral("Linear"));
    EXPECT_EQ(child<QLineEdit>("standardErrorLineEdit")->text(), QStringLiteral("0"));
    EXPECT_EQ(child<QLineEdit>("biasOfFitLineEdit")->text(), QStringLiteral("0"));
    auto* quality = child<OstrelCustomPlot>("qualityPlot");
    QCPBars* bars = nullptr;
    for (int i = 0; i < quality->plottableCount(); ++i)
        if (auto* b = qobject_cast<QCPBars*>(quality->plottable(i))) bars = b;
    ASSERT_TRUE(bars);
    EXPECT_EQ(bars->width(), 0.0);
    EXPECT_NEAR(bars->data()->at(0)->key, -1.0, 1e-12);
    EXPECT_NEAR(bars->data()->at(bars->dataCount() - 1)->key, 1.0, 1e-12);
}

// Damaged records: a stored fit type outside 0 … 6 is shown and evaluated as Linear; a record with
// no data at all draws empty plots and zero quality.
TEST_F(UPbReviewTest, DamagedRecordsAreShownWithoutHarm)
{
    record(0).fitFunction = 9;
    record(0).defaultFitFunction = false;
    record(0).autoFit = false;
    record(0).param1 = 0.0;
    record(0).param2 = 2.0;
    startReview();
    EXPECT_EQ(child<QComboBox>("equationComboBox")->currentText(), QStringLiteral("Linear"));
    EXPECT_EQ(visibleParameterRows(), 2);
    EXPECT_EQ(record(0).fitValues[0], 2.0);

    FitRecord& empty = record(1);
    empty.clearData();
    w->stack()->setProperty("ratio", 1);
    w->showFitPage(1);
    EXPECT_EQ(ratioPlot()->graphCount(), 2); // the mean and the fit, both empty
    EXPECT_EQ(child<QLineEdit>("standardErrorLineEdit")->text(), QStringLiteral("0"));
    w->showSummaryPage();
    EXPECT_EQ(w->stack()->currentIndex(), 2);
    screenshot(w.get(), QStringLiteral("upb_summary_damaged"));
}

// Back and Continue through the ratios, with and without the third ratio.
TEST_F(UPbReviewTest, BackAndContinueWalkTheRatiosAndTheSummary)
{
    // A channel, so that the reduction engine accepts stage 2 (which then fails for want of isotopes).
    upbtest::addInput(QStringLiteral("U238"), 238.05, upbtest::kT0 + arma::regspace<OstrelArray>(0, 199),
                      OstrelArray(200, arma::fill::value(1000.0)));
    Session().data()->calculateTotalBeam();
    for (const bool third : {true, false}) {
        scheme->calculatePb208Th232 = third;
        startReview();
        auto* back = child<QPushButton>("backButton");
        auto* next = child<QPushButton>("continueButton");
        const auto at = [this] {
            return std::make_pair(w->stack()->currentIndex(), w->stack()->property("ratio").toInt());
        };
        QTest::mouseClick(back, Qt::LeftButton);
        EXPECT_EQ(at(), std::make_pair(0, 0)) << third; // the start page, buttons still there
        EXPECT_TRUE(next->isVisible());
        QTest::mouseClick(next, Qt::LeftButton);
        EXPECT_EQ(at(), std::make_pair(1, 1));
        EXPECT_EQ(child<QLabel>("ratioLabel")->text(), QStringLiteral("<sup>207</sup>Pb/<sup>235</sup>U"));
        EXPECT_EQ(next->text(), QStringLiteral("Continue"));
        QTest::mouseClick(back, Qt::LeftButton);
        EXPECT_EQ(at(), std::make_pair(1, 0));
        QTest::mouseClick(next, Qt::LeftButton);
        if (third) {
            QTest::mouseClick(next, Qt::LeftButton);
            EXPECT_EQ(at(), std::make_pair(1, 2));
            EXPECT_EQ(next->text(), QStringLiteral("Finish running DRS"));
            screenshot(w.get(), QStringLiteral("upb_fit_page_208_232"));
        }
        // The last ratio starts stage 2 (on this empty session it fails) and shows the summary.
        QSignalSpy finished(scheme.get(), &DataReductionScheme::finished);
        QTest::mouseClick(next, Qt::LeftButton);
        EXPECT_EQ(w->stack()->currentIndex(), 2);
        EXPECT_EQ(child<QLabel>("ratioLabel")->text(), QStringLiteral("Summary"));
        EXPECT_FALSE(next->isVisible());
        EXPECT_EQ(finished.count(), 1);
        EXPECT_FALSE(w->waitingForReview());
        // Until the stage's end reaches the page, the review cannot be changed.
        EXPECT_TRUE(w->stageRunning());
        EXPECT_FALSE(back->isEnabled());
        EXPECT_FALSE(child<QWidget>("fitPage")->isEnabled());
        ostreltest::processEvents();
        EXPECT_TRUE(back->isEnabled());
        auto* summary = child<OstrelCustomPlot>("summaryPlot");
        EXPECT_EQ(summary->axisRectCount(), third ? 4 : 3);
        screenshot(w.get(), third ? QStringLiteral("upb_summary_with_208")
                                  : QStringLiteral("upb_summary_without_208"));
        // Back from the summary returns to the last ratio reviewed.
        QTest::mouseClick(back, Qt::LeftButton);
        EXPECT_EQ(at(), std::make_pair(1, third ? 2 : 1));
        w->startOver();
    }
}

// On a session without data the reduction engine refuses stage 2 by throwing before it starts: the
// summary is shown, the refusal logged, and the review usable again at once.
TEST_F(UPbReviewTest, StageTwoRefusedBeforeItStartsLeavesTheReviewUsable)
{
    scheme->calculatePb208Th232 = false;
    startReview();
    auto* next = child<QPushButton>("continueButton");
    QTest::mouseClick(next, Qt::LeftButton);
    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_EQ(w->stack()->currentIndex(), 2);
    EXPECT_FALSE(w->stageRunning());
    EXPECT_TRUE(child<QPushButton>("backButton")->isEnabled());
    EXPECT_FALSE(upbtest::logMessages(LogEntry::Error).isEmpty());
}

// A template run ends with stage2Complete: the summary with only "Start over".
TEST_F(UPbReviewTest, StageTwoCompleteShowsTheSummaryWithStartOverOnly)
{
    emit scheme->stage2Complete();
    ostreltest::processEvents();
    EXPECT_EQ(w->stack()->currentIndex(), 2);
    EXPECT_TRUE(child<QPushButton>("startButton")->isVisible());
    EXPECT_FALSE(child<QPushButton>("backButton")->isVisible());
    EXPECT_FALSE(child<QPushButton>("continueButton")->isVisible());
    QSignalSpy finished(scheme.get(), &DataReductionScheme::finished);
    QTest::mouseClick(child<QPushButton>("startButton"), Qt::LeftButton);
    EXPECT_EQ(w->stack()->currentIndex(), 0);
    EXPECT_EQ(finished.count(), 0); // nothing waits for a review
}

TEST_F(UPbReviewTest, SummaryLegendShowsOnlyTheSelectedRatiosBars)
{
    scheme->downholeCompiled[UPbGeochronology::Pb207_U235] = false;
    w->showSummaryPage();
    auto* summary = child<OstrelCustomPlot>("summaryPlot");
    QList<QCPBars*> bars;
    for (int i = 0; i < summary->plottableCount(); ++i)
        if (auto* b = qobject_cast<QCPBars*>(summary->plottable(i))) bars.append(b);
    // The uncompiled ratio has no bars; its panel still carries its quality text.
    ASSERT_EQ(bars.size(), 2);
    EXPECT_EQ(bars[0]->name(), QStringLiteral("²⁰⁶Pb/²³⁸U"));
    EXPECT_EQ(bars[1]->name(), QStringLiteral("²⁰⁸Pb/²³²Th"));
    int texts = 0;
    for (int i = 0; i < summary->itemCount(); ++i)
        if (auto* t = qobject_cast<QCPItemText*>(summary->item(i)))
            texts += t->text().startsWith("Error %: ") ? 1 : 0;
    EXPECT_EQ(texts, 3);
    QCPAbstractLegendItem* first = nullptr;
    for (QCPLayoutElement* e : summary->axisRect(3)->insetLayout()->elements(false))
        if (auto* legend = qobject_cast<QCPLegend*>(e)) first = legend->item(0);
    ASSERT_TRUE(first);
    first->setSelected(true);
    emit summary->selectionChangedByUser();
    EXPECT_TRUE(bars[0]->visible());
    EXPECT_FALSE(bars[1]->visible());
    first->setSelected(false);
    emit summary->selectionChangedByUser();
    EXPECT_TRUE(bars[0]->visible());
    EXPECT_TRUE(bars[1]->visible());
}

// The pointer on a selection's graph thickens it and offers "Goto selection"; on the mean it is
// released and the last entry stays.
TEST_F(UPbReviewTest, ClosestSelectionGraphIsHighlightedAndOffersGotoSelection)
{
    startReview();
    OstrelCustomPlot* plot = ratioPlot();
    emit plot->closestGraph(1);
    EXPECT_EQ(plot->graph(1)->pen().width(), 3);
    const auto gotoActions = [plot] {
        QList<QAction*> found;
        for (QAction* a : plot->contextMenu()->actions())
            if (a->text() == QStringLiteral("Goto selection")) found.append(a);
        return found;
    };
    ASSERT_EQ(gotoActions().size(), 1);
    QSignalSpy requested(Session().data(), &DataManager::requestTimeRange);
    gotoActions().first()->trigger();
    ASSERT_EQ(requested.count(), 1);
    EXPECT_EQ(requested.first().at(0).toDateTime(), selections[1]->startDateTime());
    emit plot->closestGraph(2);
    EXPECT_EQ(plot->graph(1)->pen().width(), 1);
    EXPECT_EQ(gotoActions().size(), 1);
    emit plot->closestGraph(3); // the mean: no selection
    EXPECT_EQ(plot->graph(2)->pen().width(), 1);
    EXPECT_EQ(gotoActions().size(), 1);
    emit plot->closestGraph(-1);
}

// A whole interactive run on the synthetic zircon session: stage 1 hands over to the review, Continue
// on each ratio, stage 2 makes the final ages from the reviewed fits; in the calling thread and on the
// pool, where the review stays disabled until the stage has finished.
TEST(UPbReviewRun, InteractiveRunReviewsEachRatioAndStageTwoMakesTheFinalAges)
{
    for (const bool pool : {false, true}) {
        SCOPED_TRACE(pool ? "pool" : "calling thread");
        QSettings().setValue("Multithreading/DRS", pool);
        upbtest::buildSession();
        auto scheme = std::make_unique<UPbGeochronology>();
        upbtest::configure(*scheme);
        std::unique_ptr<UPbSettingsWidget> w(qobject_cast<UPbSettingsWidget*>(scheme->settingsWidget()));
        ASSERT_TRUE(w);
        w->resize(1200, 900);
        w->show();
        QSignalSpy finished(scheme.get(), &DataReductionScheme::finished);
        scheme->runDRSAsync();
        ASSERT_TRUE(ostreltest::waitFor([&] { return w->stack()->currentIndex() == 1; }, 60000));
        EXPECT_EQ(finished.count(), 0);
        auto* next = w->findChild<QPushButton*>(QStringLiteral("continueButton"));
        auto* back = w->findChild<QPushButton*>(QStringLiteral("backButton"));
        for (int r = 0; r < 3; ++r) {
            EXPECT_EQ(w->stack()->property("ratio").toInt(), r);
            auto* plot = w->findChild<OstrelCustomPlot*>(QStringLiteral("ratioPlot"));
            EXPECT_EQ(plot->graphCount(), 20 + 2) << r; // twenty Plešovice spots, mean, fit
            if (!pool) screenshot(w.get(), QStringLiteral("upb_review_run_ratio_%1").arg(r));
            QTest::mouseClick(next, Qt::LeftButton);
        }
        EXPECT_TRUE(w->stageRunning());
        EXPECT_FALSE(back->isEnabled());
        ASSERT_TRUE(ostreltest::waitFor([&] { return finished.count() > 0 && !w->stageRunning(); }, 60000));
        EXPECT_TRUE(back->isEnabled());
        EXPECT_EQ(w->stack()->currentIndex(), 2);
        EXPECT_TRUE(scheme->finishedSuccessfully());
        const OstrelArray age = upbtest::channelData(QStringLiteral("Final Pb206/U238 age"));
        EXPECT_GT(arma::uvec(arma::find_finite(age)).n_elem, 0u);
        // The fit record reviewed is stored with the settings.
        EXPECT_EQ(scheme->settings().value(QStringLiteral("Pb206_U238")).toMap(),
                  scheme->fitRecords[UPbGeochronology::Pb206_U238].toMap());
        if (!pool) screenshot(w.get(), QStringLiteral("upb_review_run_summary"));
        w.reset();
        scheme->waitForPoolRun();
    }
    QSettings().setValue("Multithreading/DRS", false);
}

} // namespace
