// The z-score check on a hand-made session: one constant per selection and channel, so every z-score
// is a hand calculation.

#include "qaqctestsupport.h"
#include "zscoresqaqc.h"

#include "widgets/qaqc/qaqcmodulewidget.h"
#include "widgets/qaqc/qaqcwidget.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <qcustomplot.h>

#include <cmath>
#include <memory>

using namespace qaqctest;

namespace {

const QString kRM = QStringLiteral("RMZ");
const QString kMarkup = QStringLiteral("<b>x</b>&");

// RMZ: Sr 100 ± 2 ppm, Ca 10 ± 0.1 wt% (stored in wt%: 100 000 ± 1 000 ppm), Ba 50 ± 0 ppm.
// Selections s1, s2 and one named with markup.
//   Sr88_ppm   101, 105, 93          -> z  0.5, 2.5, -3.5
//   Ca43_ppm   100000, 101000, 102000 -> z  0, 1, 2 (in ppm; in the stored wt% they would be ~1e6)
//   Ba137_ppm  50, 51, 50            -> uncertainty 0: NaN, infinite (stored NaN), NaN
//   Total_ppm  no element            -> NaN
void buildSession()
{
    addMaterial(kRM, {{"Sr", 100.0, 2.0, Result::ppm}, {"Ca", 10.0, 0.1, Result::wtpc}, {"Ba", 50.0, 0.0, Result::ppm}});
    addGroup(kRM, {"s1", "s2", kMarkup});
    addOutput("Sr88_ppm", "Sr", {101, 105, 93}, 3);
    addOutput("Ca43_ppm", "Ca", {100000, 101000, 102000}, 3);
    addOutput("Ba137_ppm", "Ba", {50, 51, 50}, 3);
    addOutput("Total_ppm", "", {1, 1, 1}, 3);
}

double zOf(const ZScoresQAQC& m, const QString& selection, const QString& channel)
{
    for (const auto& e : m.zScores())
        if (e.first.first->name() == selection && e.first.second->name() == channel) return e.second;
    ADD_FAILURE() << "no z-score for " << selection.toStdString() << " " << channel.toStdString();
    return 0;
}

} // namespace

class ZScoresTest : public ModuleTest
{
};

TEST_F(ZScoresTest, ThePluginManagerMakesAModuleWithoutSettings)
{
    QAQCModule* m = module("Z Score");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->name(), "Z Score");
    // Nothing is set: every setting reads as its default.
    const QVariantMap defaults{{"GroupName", ""}, {"ByChannel", false}, {"Alarm", 0.0}, {"Warn", 0.0}};
    EXPECT_EQ(m->settings(), defaults);
    // A fresh module names an empty group and fails.
    QSignalSpy finished(m, &QAQCModule::finished);
    m->run();
    EXPECT_EQ(m->status(), QAQCModule::Error);
    ASSERT_EQ(finished.count(), 1);
    ASSERT_GE(OvLog().messageCount(), 1u);
    bool logged = false;
    for (unsigned long i = 0; i < OvLog().messageCount(); ++i)
        logged |= OvLog().entryAt(i)->message() ==
                  "QAQC Z-score couldn't find a selection group / reference material named ";
    EXPECT_TRUE(logged);
    // The window's summary and the report file name the failure too.
    ASSERT_EQ(m->messages().size(), 1);
    EXPECT_EQ(m->messages().first().level, QAQCModule::ErrorMessage);
    EXPECT_EQ(m->messages().first().text, "QAQC Z-score couldn't find a selection group / reference material named ");
}

TEST_F(ZScoresTest, ScoresInTheChannelsUnitsStatusAndTable)
{
    buildSession();
    for (const bool byChannel : {false, true}) {
        SCOPED_TRACE(byChannel ? "channels" : "selections");
        ZScoresQAQC m;
        m.setSettings({{"GroupName", kRM}, {"Warn", 2.0}, {"Alarm", 3.0}, {"ByChannel", byChannel}});
        m.run();
        EXPECT_NEAR(zOf(m, "s1", "Sr88_ppm"), 0.5, 1e-12);
        EXPECT_NEAR(zOf(m, "s2", "Sr88_ppm"), 2.5, 1e-12);
        EXPECT_NEAR(zOf(m, kMarkup, "Sr88_ppm"), -3.5, 1e-12);
        EXPECT_NEAR(zOf(m, "s1", "Ca43_ppm"), 0, 1e-9);
        EXPECT_NEAR(zOf(m, kMarkup, "Ca43_ppm"), 2, 1e-9);
        for (const QString s : {"s1", "s2"}) EXPECT_TRUE(std::isnan(zOf(m, s, "Ba137_ppm")));
        EXPECT_TRUE(std::isnan(zOf(m, "s1", "Total_ppm")));
        // The warning at s2 comes first, the alarm after it: the status is the highest level found.
        EXPECT_EQ(m.status(), QAQCModule::SuccessWithAlerts);
        // Each score beyond a tolerance is a finding of its level, in selection then channel order.
        const QList<QAQCModule::QAQCMessage> findings = m.messages();
        ASSERT_EQ(findings.size(), 2);
        EXPECT_EQ(findings[0].level, QAQCModule::WarningMessage);
        EXPECT_EQ(findings[0].text, "Sr88_ppm of s2 had a z-score of 2.5, beyond the warning tolerance of 2.");
        EXPECT_EQ(findings[0].selection->name(), "s2");
        EXPECT_EQ(findings[0].channel->name(), "Sr88_ppm");
        EXPECT_EQ(findings[1].level, QAQCModule::AlertMessage);
        EXPECT_EQ(findings[1].text, "Sr88_ppm of " + kMarkup + " had a z-score of -3.5, beyond the alarm tolerance of 3.");

        // One graph per selection (channel mode) or per channel (selection mode).
        EXPECT_EQ(m.plot()->graphCount(), byChannel ? 3 : 4);
        EXPECT_EQ(m.plot()->yAxis->range().lower, -4.5);

        const QJsonObject report = readReport(m.html());
        EXPECT_EQ(report["headers"].toArray().size(), 3);
        const QJsonArray rows = report["rows"].toArray();
        // Only |z| > 2: Sr at s2 (orange) and at the third selection (red); Ca's 2 is not beyond it.
        ASSERT_EQ(rows.size(), 2);
        QMap<QString, QString> colourOf;
        for (const QJsonValue& r : rows) {
            const QStringList t = rowTexts(r.toArray());
            colourOf.insert(t.at(1) + " " + t.at(2), r.toArray()[2].toObject()["colour"].toString());
            EXPECT_EQ(t.at(0), "Sr88_ppm");
        }
        EXPECT_EQ(colourOf.value("s2 2.5"), "rgb(255,165,0)");
        EXPECT_EQ(colourOf.value(kMarkup + " -3.5"), "rgb(255,0,0)");
        EXPECT_TRUE(report["foreign"].toArray().isEmpty());
        EXPECT_TRUE(report["unclosed"].toArray().isEmpty());
        const QJsonObject image = report["images"].toArray().first().toObject();
        EXPECT_EQ(image["width"].toInt(), 900);
        EXPECT_EQ(image["height"].toInt(), 600);
        EXPECT_TRUE(image["drawn"].toBool());
        saveFigure(m.figures().first(), byChannel ? "z_score_channels" : "z_score_selections");
    }
}

TEST_F(ZScoresTest, ZeroTolerancesMakeEveryNonZeroScoreAnAlarm)
{
    buildSession();
    ZScoresQAQC m;
    m.setSettings({{"GroupName", kRM}});
    m.run();
    EXPECT_EQ(m.status(), QAQCModule::SuccessWithAlerts);
    const QJsonArray rows = readReport(m.html())["rows"].toArray();
    // Sr three times, Ca twice (its first z is 0); the same five are the findings, all alarms.
    EXPECT_EQ(rows.size(), 5);
    ASSERT_EQ(m.messages().size(), 5);
    for (const auto& finding : m.messages()) EXPECT_EQ(finding.level, QAQCModule::AlertMessage);
    for (const QJsonValue& r : rows) EXPECT_EQ(r.toArray()[2].toObject()["colour"].toString(), "rgb(255,0,0)");
}

TEST_F(ZScoresTest, TolerancesOnTheEdgeAndStatusCases)
{
    buildSession();
    struct Case
    {
        double warn;
        double alarm;
        QAQCModule::Status status;
        int rows;
    };
    const Case cases[] = {
        {3.5, 4.0, QAQCModule::Success, 0},               // |-3.5| equal to the warning tolerance
        {3.0, 3.5, QAQCModule::SuccessWithWarnings, 1},   // equal to the alarm tolerance, above the warning
        {2.0, 10.0, QAQCModule::SuccessWithWarnings, 2},
        // A tolerance that is not a number judges nothing: the check fails and says which.
        {std::nan(""), std::nan(""), QAQCModule::Error, 0},
        {std::nan(""), 3.0, QAQCModule::Error, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.warn << " " << c.alarm);
        ZScoresQAQC m;
        m.setSettings({{"GroupName", kRM}, {"Warn", c.warn}, {"Alarm", c.alarm}});
        m.run();
        EXPECT_EQ(m.status(), c.status);
        EXPECT_EQ(readReport(m.html())["rows"].toArray().size(), c.rows);
        if (c.status != QAQCModule::Error) {
            EXPECT_EQ(m.messages().size(), c.rows);
            continue;
        }
        ASSERT_EQ(m.messages().size(), 1);
        EXPECT_EQ(m.messages().first().level, QAQCModule::ErrorMessage);
        // Each tolerance that is no number is named with its value.
        QStringList named;
        if (std::isnan(c.alarm)) named << "the setting \"Alarm\" is \"nan\", which is no number";
        if (std::isnan(c.warn)) named << "the setting \"Warn\" is \"nan\", which is no number";
        EXPECT_EQ(m.messages().first().text,
                  "The QA/QC module \"Z Score\" cannot check with its settings: " + named.join("; ") + ".");
    }
}

TEST_F(ZScoresTest, EditorEditsRunAtOnceAlsoInATemplate)
{
    buildSession();
    ZScoresQAQC m;
    m.setPTAction(true);
    m.setSettings({{"GroupName", kRM}, {"Warn", 30.0}, {"Alarm", 50.0}});
    std::unique_ptr<QWidget> editor(m.settingsWidget());
    auto* warn = editor->findChild<QDoubleSpinBox*>("Warn");
    auto* alarm = editor->findChild<QDoubleSpinBox*>("Alarm");
    ASSERT_TRUE(warn && alarm);
    // The boxes show the tolerances the run uses, in the declared range of 0 to 100; filling ran nothing.
    EXPECT_EQ(warn->value(), 30.0);
    EXPECT_EQ(alarm->value(), 50.0);
    EXPECT_EQ(alarm->minimum(), 0.0);
    EXPECT_EQ(warn->maximum(), 100.0);
    EXPECT_EQ(m.status(), QAQCModule::NotRun);
    alarm->setValue(3.0);
    EXPECT_EQ(m.settings().value("Alarm").toDouble(), 3.0);
    EXPECT_EQ(m.status(), QAQCModule::SuccessWithAlerts);
    editor->resize(300, 160);
    saveFigure(editor->grab(), "z_score_editor");
}

// Every score drawn lies inside the y range with room for its marker, negative ones as much as
// positive ones, whatever the tolerances. Expected ranges by hand: the band is 1.5 times the larger
// tolerance; scores beyond it (Sr -3.5 to 2.5 here) widen it to their extent plus 5 % of the span on
// each side they reach.
TEST_F(ZScoresTest, TheYRangeHoldsEveryScoreDrawn)
{
    // Nothing drawn and no tolerances (a group without output channels): an axis of its own height,
    // not the plot's default of 0 to 5. With nothing compared the check does not pass.
    addMaterial("Quiet", {{"Sr", 100.0, 2.0, Result::ppm}});
    addGroup("Quiet", {"q1"}, 5);
    ZScoresQAQC none;
    none.setSettings({{"GroupName", "Quiet"}});
    none.run();
    EXPECT_EQ(none.status(), QAQCModule::Error);
    EXPECT_EQ(none.plot()->yAxis->range(), QCPRange(-1, 1));

    buildSession();
    struct Case
    {
        double warn, alarm, lower, upper;
    };
    const Case cases[] = {
        {0, 0, -3.8, 2.8},       // no tolerances set: span 6, margin 0.3
        {2, 3, -4.5, 4.5},       // the band holds every score
        {0.5, 1, -3.8, 2.8},     // scores beyond the band on both sides
        {3, 2.4, -4.5, 4.5},     // a warning tolerance above the alarm one: its lines stay inside
    };
    for (const bool byChannel : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(QStringLiteral("%1 %2/%3").arg(byChannel).arg(c.warn).arg(c.alarm).toStdString());
            ZScoresQAQC m;
            m.setSettings({{"GroupName", kRM}, {"Warn", c.warn}, {"Alarm", c.alarm}, {"ByChannel", byChannel}});
            m.run();
            const QCPRange range = m.plot()->yAxis->range();
            EXPECT_NEAR(range.lower, c.lower, 1e-9);
            EXPECT_NEAR(range.upper, c.upper, 1e-9);
            int negative = 0;
            for (int g = 0; g < m.plot()->graphCount(); ++g)
                for (auto it = m.plot()->graph(g)->data()->constBegin(); it != m.plot()->graph(g)->data()->constEnd(); ++it) {
                    EXPECT_GT(it->value, range.lower);
                    EXPECT_LT(it->value, range.upper);
                    negative += it->value < 0;
                }
            EXPECT_EQ(negative, 1);
            if (c.alarm == 0 && byChannel == false) saveFigure(m.figures().first(), "z_score_negative_scores");
        }
    }
}

// A check that names no group runs on the reference-material group its panel shows, not on an empty
// name; a group the session lacks shows as no choice and the run says which one it missed.
TEST_F(ZScoresTest, ACheckThatNamesNoGroupRunsOnTheGroupItsPanelShows)
{
    // The baseline group comes first, as an import makes it; it names no material.
    addGroup("Baseline", {"b1"}, 3, SelectionGroup::sgBaseline);
    buildSession();
    {
        ZScoresQAQC m;
        m.run();
        EXPECT_EQ(m.settings().value("GroupName").toString(), kRM);
        EXPECT_EQ(m.status(), QAQCModule::SuccessWithAlerts);
        std::unique_ptr<QWidget> editor(m.settingsWidget());
        EXPECT_EQ(editor->findChild<QComboBox*>("GroupCombo")->currentText(), kRM);
    }
    {
        ZScoresQAQC m;
        std::unique_ptr<QWidget> editor(m.settingsWidget());
        EXPECT_EQ(editor->findChild<QComboBox*>("GroupCombo")->currentText(), kRM);
        // Opening the panel changes and runs nothing (a template opened in its editor stays as it was).
        EXPECT_EQ(m.settings().value("GroupName").toString(), "");
        EXPECT_EQ(m.status(), QAQCModule::NotRun);
        m.run();
        EXPECT_EQ(m.settings().value("GroupName").toString(), kRM);
    }
    {
        ZScoresQAQC m;
        m.setSettings({{"GroupName", "Gone"}});
        std::unique_ptr<QWidget> editor(m.settingsWidget());
        EXPECT_EQ(editor->findChild<QComboBox*>("GroupCombo")->currentIndex(), -1);
        m.run();
        EXPECT_EQ(m.status(), QAQCModule::Error);
        ASSERT_EQ(m.messages().size(), 1);
        EXPECT_EQ(m.messages().first().text,
                  "QAQC Z-score couldn't find a selection group / reference material named Gone");
    }
}

// On the QA/QC page, as a new user runs it: Run Module without opening Settings checks the material
// group, the window names every finding under the verdict, the plot draws the negative scores, and the
// saved report holds the verdict and the findings.
TEST_F(ZScoresTest, OnThePageAFirstRunNamesItsFindingsAndTheSavedReportHoldsThem)
{
    addGroup("Baseline", {"b1"}, 3, SelectionGroup::sgBaseline);
    buildSession();
    QAQCWidget page;
    page.resize(1300, 820);
    page.show();
    ostreltest::processEvents();
    QTableView* table = page.moduleTable();
    for (int r = 0; r < table->model()->rowCount(); ++r)
        if (table->model()->index(r, 0).data().toString() == "Z Score") table->setCurrentIndex(table->model()->index(r, 0));
    page.findChild<QPushButton*>("runButton")->click();
    ostreltest::processEvents();
    ASSERT_EQ(page.mdiArea()->subWindowList().size(), 1);
    auto* window = qobject_cast<QAQCModuleWidget*>(page.mdiArea()->subWindowList().first()->widget());
    ASSERT_TRUE(window);
    QAQCModule* module = window->module();
    EXPECT_EQ(module->settings().value("GroupName").toString(), kRM);
    EXPECT_EQ(module->status(), QAQCModule::SuccessWithAlerts);

    // With no tolerances set every non-zero score is an alarm: Sr three times, Ca twice.
    const QStringList lines = window->summaryLabel()->text().split('\n');
    ASSERT_EQ(lines.size(), 6) << window->summaryLabel()->text().toStdString();
    EXPECT_EQ(lines.at(0), "This QA/QC module has passed with an alert.");
    EXPECT_TRUE(lines.contains(QStringLiteral("\u2022 Sr88_ppm of ") + kMarkup +
                               " had a z-score of -3.5, beyond the alarm tolerance of 0."));
    for (const QSize size : {QSize(1300, 820), QSize(1920, 1080)}) {
        page.resize(size);
        ostreltest::processEvents();
        saveFigure(page.grab(), QStringLiteral("z_score_page_%1").arg(size.width()));
    }
    saveFigure(window->grab(), "z_score_window");

    // The panel shows the group the run used.
    window->showSettings();
    ostreltest::processEvents();
    QDialog* popup = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("qaqcSettingsPopup") && w->isVisible()) popup = qobject_cast<QDialog*>(w);
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->findChild<QComboBox*>("GroupCombo")->currentText(), kRM);
    saveFigure(popup->grab(), "z_score_settings_popup");
    popup->reject();
    ostreltest::processEvents();

    QTemporaryDir dir;
    ASSERT_TRUE(window->saveReport(QAQCModuleWidget::HTML, dir.filePath("zscores.html")));
    QFile file(dir.filePath("zscores.html"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject report = readReport(QString::fromUtf8(file.readAll()));
    EXPECT_EQ(report["verdict"].toString(), "This QA/QC module has passed with an alert.");
    const QJsonArray findings = report["findings"].toArray();
    ASSERT_EQ(findings.size(), 5);
    EXPECT_EQ(findings[0].toString(), "Sr88_ppm of s1 had a z-score of 0.5, beyond the alarm tolerance of 0.");
    EXPECT_EQ(report["rows"].toArray().size(), 5);
    EXPECT_TRUE(report["unclosed"].toArray().isEmpty());
}

// The tolerance boxes hold the declared 0 to 100. A number typed beyond that is set to the nearest bound when the
// editing ends, and the note under the boxes says so, where a plain spin box would have dropped the
// keystroke that left the range (30 becoming 3) without a word.
TEST_F(ZScoresTest, AToleranceTypedBeyondItsRangeIsSetToTheBoundAndSaidSo)
{
    buildSession();
    ZScoresQAQC m;
    m.setSettings({{"GroupName", kRM}, {"Warn", 2.0}, {"Alarm", 3.0}});
    std::unique_ptr<QWidget> editor(m.settingsWidget());
    editor->resize(360, 200);
    editor->show();
    auto* warn = editor->findChild<QDoubleSpinBox*>("Warn");
    auto* alarm = editor->findChild<QDoubleSpinBox*>("Alarm");
    auto* note = editor->findChild<QLabel*>("ToleranceNote");
    ASSERT_TRUE(warn && alarm && note);
    EXPECT_TRUE(note->isHidden());
    const struct
    {
        QDoubleSpinBox* box;
        const char* typed;
        double set;
        const char* said;
    } cases[] = {
        {alarm, "300", 100.0, "300 is beyond the range of the alarm tolerance (0.0 to 100.0): it is set to 100.0."},
        {warn, "-45", 0.0, "-45 is beyond the range of the warning tolerance (0.0 to 100.0): it is set to 0.0."},
        {alarm, "4.5", 4.5, nullptr},
    };
    // The note stands while the box holds the bound; another value typed takes it away.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        c.box->setFocus();
        c.box->selectAll();
        QTest::keyClicks(c.box, QString::fromLatin1(c.typed));
        QTest::keyClick(c.box, Qt::Key_Return);
        ostreltest::processEvents();
        EXPECT_EQ(c.box->value(), c.set);
        EXPECT_EQ(m.settings().value(c.box->objectName()).toDouble(), c.set);
        if (c.said) {
            EXPECT_TRUE(note->isVisible());
            EXPECT_EQ(note->text(), QString::fromLatin1(c.said));
            editor->adjustSize();
            saveFigure(editor->grab(), QStringLiteral("z_score_tolerance_clamped_%1").arg(c.box->objectName()));
        } else {
            EXPECT_TRUE(note->isHidden()) << note->text().toStdString();
        }
    }
}

// In the settings pop-up of the QA/QC page, laid out before the note showed, the note under a
// tolerance set to its bound shows its whole text: the pop-up grows to hold every wrapped line.
TEST_F(ZScoresTest, TheNoteOfAClampedToleranceShowsWholeInTheSettingsPopup)
{
    buildSession();
    ZScoresQAQC m;
    m.setSettings({{"GroupName", kRM}, {"Warn", 2.0}, {"Alarm", 3.0}});
    QAQCModuleWidget window(&m);
    window.resize(700, 600);
    window.show();
    window.showSettings();
    ostreltest::processEvents();
    QDialog* popup = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "qaqcSettingsPopup" && w->isVisible()) popup = qobject_cast<QDialog*>(w);
    ASSERT_TRUE(popup);
    auto* alarm = popup->findChild<QDoubleSpinBox*>("Alarm");
    auto* note = popup->findChild<QLabel*>("ToleranceNote");
    ASSERT_TRUE(alarm && note);
    const QString said = "300 is beyond the range of the alarm tolerance (0.0 to 100.0): it is set to 100.0.";
    alarm->setFocus();
    alarm->selectAll();
    QTest::keyClicks(alarm, "300");
    QTest::keyClick(alarm, Qt::Key_Return);
    ostreltest::processEvents();
    ASSERT_TRUE(note->isVisible());
    ASSERT_EQ(note->text(), said);
    // The text takes more than one line at the pop-up's width, and the label is as tall as its lines.
    const int lines = note->heightForWidth(note->width()) / note->fontMetrics().lineSpacing();
    EXPECT_GE(lines, 2) << note->width();
    EXPECT_GE(note->height(), note->heightForWidth(note->width()));
    const QRect shown = QRect(note->mapTo(popup, QPoint(0, 0)), note->size());
    EXPECT_TRUE(popup->rect().contains(shown)) << shown.bottom() << " " << popup->height();
    saveFigure(popup->grab(), "z_score_popup_clamped_note");
    popup->reject();
    ostreltest::processEvents();
}

// At the size the main window first opens with, the Z Score tab of the QA/QC page shows its findings
// in at most a quarter of its height, scrolling beyond that, and the report with its plot keeps the
// rest; the report names the group it checked.
TEST_F(ZScoresTest, AtTheFirstStartSizeTheFindingsLeaveThePlotItsHeight)
{
    // Twelve selections far from the accepted strontium: a dozen alarms and more.
    addMaterial(kRM, {{"Sr", 100.0, 2.0, Result::ppm}, {"Ca", 10.0, 0.1, Result::wtpc}});
    QStringList names;
    QVector<double> sr, ca;
    for (int i = 1; i <= 12; ++i) {
        names << QStringLiteral("spot %1").arg(i);
        sr << 100.0 + 10.0 * i;
        ca << 100000.0 + 5000.0 * i;
    }
    addGroup(kRM, names);
    addOutput("Sr88_ppm", "Sr", sr, 12);
    addOutput("Ca43_ppm", "Ca", ca, 12);
    QAQCWidget page;
    // The page's share of a main window of 726 x 552, the size it opens with at first.
    page.resize(700, 480);
    page.show();
    ostreltest::processEvents();
    QTableView* table = page.moduleTable();
    for (int r = 0; r < table->model()->rowCount(); ++r)
        if (table->model()->index(r, 0).data().toString() == "Z Score") table->setCurrentIndex(table->model()->index(r, 0));
    page.findChild<QPushButton*>("runButton")->click();
    ostreltest::processEvents();
    ASSERT_EQ(page.mdiArea()->subWindowList().size(), 1);
    auto* window = qobject_cast<QAQCModuleWidget*>(page.mdiArea()->subWindowList().first()->widget());
    ASSERT_TRUE(window);
    ASSERT_EQ(window->module()->status(), QAQCModule::SuccessWithAlerts);
    ASSERT_GT(window->summaryLabel()->text().count('\n'), 10);
    EXPECT_TRUE(window->summaryArea()->isVisible());
    EXPECT_LE(window->summaryArea()->height(), window->height() / 4 + 1);
    EXPECT_GE(window->reportView()->height(), window->height() / 2) << window->reportView()->height() << " of "
                                                                     << window->height();
    // The findings not shown scroll into view.
    EXPECT_GT(window->summaryArea()->verticalScrollBar()->maximum(), 0);
    saveFigure(page.grab(), "z_score_page_first_start");

    const QJsonObject report = readReport(window->module()->html());
    EXPECT_EQ(report["headings"].toArray(), QJsonArray{kRM});
}
