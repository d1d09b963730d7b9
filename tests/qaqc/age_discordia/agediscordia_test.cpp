// The discordia age check on hand-made sessions whose final ratios lie on a chord of the concordia.

#include "agediscordiaqaqc.h"
#include "upbagetestdata.h"
#include "upbagecheck.h"

#include "widgets/qaqc/qaqcmodulewidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSignalSpy>
#include <QTextEdit>

#include <QDir>
#include <QJsonArray>
#include <QLabel>
#include <QScrollBar>

#include <memory>

using namespace qaqctest;

class DiscordiaCheckTest : public ModuleTest
{
};

TEST_F(DiscordiaCheckTest, DiscordiaInterceptsAndTheirComparison)
{
    addUPbGroup("Chord", onChord(2000, 500, 5));
    struct Case
    {
        double accepted;
        QAQCModule::Status status;
    };
    // Upper 2000 fails against 510 but the lower passes (10 x 100 / 510 = 1.96 %); 1000 fails both.
    const Case cases[] = {{510, QAQCModule::Success}, {1000, QAQCModule::Error}, {2050, QAQCModule::Success}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.accepted);
        for (const QString& rm : Session().RMs()->referenceMaterialNames()) Session().RMs()->removeReferenceMaterial(rm);
        addAgeMaterial("Chord", c.accepted);
        AgeDiscordiaQAQC m;
        m.setSetting("GroupName", "Chord");
        m.run();
        ASSERT_TRUE(m.result().valid) << m.result().error.toStdString();
        EXPECT_NEAR(m.result().upper, 2000, 5);
        EXPECT_NEAR(m.result().lower, 500, 5);
        EXPECT_EQ(m.status(), c.status);
        // The intercepts, and on a failure each intercept that failed: 2000 Ma is 100 % from
        // 1000 Ma, 500 Ma 50 %.
        ASSERT_EQ(m.messages().size(), c.status == QAQCModule::Error ? 3 : 1);
        EXPECT_TRUE(m.messages().first().text.startsWith("Upper: "));
        if (c.status == QAQCModule::Error) {
            const QStringList failed{m.messages().at(1).text, m.messages().at(2).text};
            SCOPED_TRACE(failed.join('\n').toStdString());
            EXPECT_TRUE(failed.at(0).startsWith("The upper intercept 2000"));
            EXPECT_TRUE(failed.at(0).contains(" Ma differs from the accepted 1000 Ma by 100"));
            EXPECT_TRUE(failed.at(1).startsWith("The lower intercept 50"));
            EXPECT_TRUE(failed.at(1).contains(" Ma differs from the accepted 1000 Ma by 50"));
            for (int i : {1, 2}) {
                EXPECT_EQ(m.messages().at(i).level, QAQCModule::ErrorMessage);
                EXPECT_TRUE(m.messages().at(i).text.endsWith(" %, more than the allowed 5 %"));
            }
        }
        EXPECT_EQ(m.points().size(), 5);
        if (c.accepted == 510) saveFigure(m.figures().first(), "discordia_wetherill");
    }
}

TEST_F(DiscordiaCheckTest, AnchoredDiscordiaRowsAndTheEmptyGroupNotice)
{
    addUPbGroup("Chord", onChord(2000, 500, 4));
    struct Case
    {
        bool tw;
        double x, y, sx, sy;
    };
    const double y = 1000 / (0.8 * kU85);
    const Case cases[] = {{true, 0, 0.8, 1e-5, 8e-6}, {false, 1000, y, 0.01, y * 1e-5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tw);
        AgeDiscordiaQAQC m;
        m.setSetting("GroupName", "Chord");
        m.setSetting("TW", c.tw);
        m.setSetting("UseAnchor", true);
        m.run();
        ASSERT_EQ(m.points().size(), 5);
        const auto& a = m.points().first();
        EXPECT_DOUBLE_EQ(a.x, c.x);
        EXPECT_NEAR(a.y, c.y, 1e-12 * std::max(1.0, c.y));
        EXPECT_NEAR(a.sx, c.sx, 1e-15);
        EXPECT_NEAR(a.sy, c.sy, 1e-15);
        EXPECT_EQ(a.rho, 0.0);
    }
    AgeDiscordiaQAQC empty;
    empty.run();
    EXPECT_EQ(empty.status(), QAQCModule::Error);
    EXPECT_EQ(empty.html(), "<h3>Please select a group in the settings panel.</h3>");
    EXPECT_TRUE(empty.figures().isEmpty());
}

TEST_F(DiscordiaCheckTest, EditorsRunWhenOpenedOnlyWhereTheirCheckBoxesAreToggled)
{
    addUPbGroup("Zircon", onChord(2000, 500, 3));
    addAgeMaterial("Zircon", 1000);
    addAgeMaterial("91500", 1065);
    struct Case
    {
        const char* key;
        bool inTemplate;
        int runs;
    };
    // Both check boxes are connected before they are set: either one true runs the check once.
    const Case cases[] = {{"TW", false, 1}, {"UseProp", false, 1}, {"UseProp", true, 0}, };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " template " << c.inTemplate);
        auto m = std::make_unique<AgeDiscordiaQAQC>();
        m->setPTAction(c.inTemplate);
        m->setSetting("GroupName", "Zircon");
        m->setSetting(c.key, true);
        QSignalSpy finished(m.get(), &QAQCModule::finished);
        std::unique_ptr<QWidget> editor(m->settingsWidget());
        EXPECT_EQ(finished.count(), c.runs);
        auto* groups = editor->findChild<QComboBox*>("GroupName");
        ASSERT_TRUE(groups);
        EXPECT_EQ(groups->count(), 2); // "91500" and "Zircon", sorted, each once
        EXPECT_EQ(groups->itemText(0), "91500");
        EXPECT_EQ(groups->currentText(), "Zircon");
    }
}

// A chord that meets the curve's extension at -150 Ma: the lower intercept is shown as lying below
// 0 Ma, never as an age, and it never passes the comparison.
TEST_F(DiscordiaCheckTest, LowerInterceptBelowZeroIsShownAsSuchAndNeverPasses)
{
    addUPbGroup("Chord", onChord(1500, -150, 6));
    struct Case
    {
        double accepted;
        QAQCModule::Status status;
    };
    const Case cases[] = {{1500, QAQCModule::SuccessWithWarnings}, {150, QAQCModule::Error}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.accepted);
        for (const QString& rm : Session().RMs()->referenceMaterialNames()) Session().RMs()->removeReferenceMaterial(rm);
        addAgeMaterial("Chord", c.accepted);
        AgeDiscordiaQAQC m;
        m.setSetting("GroupName", "Chord");
        m.run();
        ASSERT_TRUE(m.result().valid) << m.result().error.toStdString();
        EXPECT_NEAR(m.result().upper, 1500, 1);
        EXPECT_NEAR(m.result().lower, -150, 1);
        EXPECT_TRUE(m.result().lowerNegative);
        EXPECT_EQ(m.status(), c.status);
        // On a failure both intercepts are named: the upper by its difference, the lower as no age.
        ASSERT_EQ(m.messages().size(), c.status == QAQCModule::Error ? 4 : 2);
        if (c.status == QAQCModule::Error) {
            EXPECT_TRUE(m.messages().at(2).text.startsWith("The upper intercept 150")) << m.messages().at(2).text.toStdString();
            EXPECT_TRUE(m.messages().at(3).text.startsWith("The lower intercept -1")) << m.messages().at(3).text.toStdString();
            EXPECT_TRUE(m.messages().at(3).text.endsWith(" Ma lies below 0 Ma and is no age to compare with the accepted "
                                                          "150 Ma"))
                << m.messages().at(3).text.toStdString();
        }
        const QString text = m.messages().first().text;
        EXPECT_TRUE(text.contains("Lower: below 0 Ma (")) << text.toStdString();
        EXPECT_TRUE(text.contains("no age")) << text.toStdString();
        EXPECT_EQ(m.messages().at(1).level, QAQCModule::WarningMessage);
        EXPECT_TRUE(m.messages().at(1).text.contains("below 0 Ma")) << m.messages().at(1).text.toStdString();
        if (c.accepted == 1500) saveFigure(m.figures().first(), "discordia_negative_lower");
    }
}

// A check that names no group runs on the material group with an age that its editor shows, not on
// an empty name.
TEST_F(DiscordiaCheckTest, AFreshCheckRunsOnTheGroupItsEditorShows)
{
    addUPbGroup("Chord", onChord(2000, 500, 5));
    addAgeMaterial("Chord", 2000);
    AgeDiscordiaQAQC m;
    m.run();
    EXPECT_EQ(m.settings().value("GroupName").toString(), "Chord");
    EXPECT_EQ(m.status(), QAQCModule::Success);
    EXPECT_EQ(m.figures().size(), 1);
    std::unique_ptr<QWidget> editor(m.settingsWidget());
    EXPECT_EQ(editor->findChild<QComboBox*>("GroupName")->currentText(), "Chord");
}

// A zircon sample on a chord from 1,800 to 400 Ma, built forward from the concordia equation, with
// 0.1 % one-sigma ratios: at the range of the whole chord each ellipse is about a pixel across, under
// the dashed discordia line. Every analysis stays visible, as a marker of a least size above the line,
// in the module's figure, in its window on the QA/QC page and in the saved report, in both diagrams.
TEST_F(DiscordiaCheckTest, EveryAnalysisOfAZirconChordIsVisibleInTheFigureTheWindowAndTheReport)
{
    constexpr int kAnalyses = 7;
    addUPbGroup("Zircon", onChord(1800, 400, kAnalyses), 0.001);
    for (const bool tw : {false, true}) {
        SCOPED_TRACE(tw ? "Tera-Wasserburg" : "Wetherill");
        AgeDiscordiaQAQC m;
        m.setSetting("GroupName", "Zircon");
        m.setSetting("TW", tw);
        QAQCModuleWidget window(&m);
        window.resize(700, 680);
        window.show();
        ASSERT_TRUE(QAQCModuleWidget::runModule(&m));
        ostreltest::processEvents();
        ASSERT_TRUE(m.result().valid) << m.result().error.toStdString();
        // Exact points on the chord: the intercepts come back within their stated uncertainty.
        EXPECT_NEAR(m.result().upper, 1800, (m.result().upper_plus - m.result().upper_minus) / 2);
        EXPECT_NEAR(m.result().lower, 400, (m.result().lower_plus - m.result().lower_minus) / 2);
        ASSERT_EQ(m.figures().size(), 1);

        const QString folder = ostreltest::screenshotDir();
        QDir().mkpath(folder);
        const QString name = tw ? QStringLiteral("discordia_zircon_tw") : QStringLiteral("discordia_zircon_wetherill");
        const QString figure = folder + "/" + name + ".png";
        const QString grab = folder + "/" + name + "_window.png";
        const QString report = folder + "/" + name + "_report.html";
        ASSERT_TRUE(m.figures().first().save(figure));
        // The window shows the whole figure, not scrolled.
        EXPECT_EQ(window.reportView()->verticalScrollBar()->maximum(), 0);
        ASSERT_TRUE(window.grab().save(grab));
        ASSERT_TRUE(window.saveReport(QAQCModuleWidget::HTML, report));

        const QList<QList<int>> pictures = analysisMarks({figure, grab, report});
        ASSERT_EQ(pictures.size(), 3);
        for (int i = 0; i < pictures.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(pictures.at(i).size(), kAnalyses);
            // A disc of five pixels holds at least its 3 x 3 core.
            for (int pixels : pictures.at(i)) EXPECT_GE(pixels, 9);
        }
    }
}

// Ten analyses at one spot of 1000 Ma in Wetherill space, scattered by ± 0.01 % along the line through
// the origin: any line through the spot fits them, and the fit's lower intercept (at 0 Ma) has a 95 %
// half-width of some 3e5 Myr, far beyond the 10,000 Myr (-4500 to 5500 Ma) over which intercepts are
// sought. That is no age: run from its window, the check ends as an error naming the intercept and why,
// whatever the accepted age (it used to pass, on the upper intercept at the spot).
// Beside it, a chord from 2000 to 500 Ma keeps its intercepts: their half-widths are a few Myr.
TEST_F(DiscordiaCheckTest, AFitWhoseInterceptIsUndeterminedIsNoAge)
{
    addUPbGroup("Spot", atOneSpot(1000, 10, 1e-4));
    addAgeMaterial("Spot", 1000);
    AgeDiscordiaQAQC m;
    m.setSetting("GroupName", "Spot");
    QAQCModuleWidget window(&m);
    window.show();
    ASSERT_TRUE(QAQCModuleWidget::runModule(&m));
    ostreltest::processEvents();
    EXPECT_EQ(m.status(), QAQCModule::Error);
    EXPECT_FALSE(m.result().valid);
    ASSERT_EQ(m.messages().size(), 1);
    EXPECT_EQ(m.messages().first().level, QAQCModule::ErrorMessage);
    const QString text = m.messages().first().text;
    EXPECT_TRUE(text.startsWith("No discordia ages for Spot: the lower intercept ")) << text.toStdString();
    EXPECT_TRUE(text.contains(" is undetermined: its uncertainty is larger than the 10000 Myr (-4500 to 5500 Ma) over "
                              "which intercepts are sought, so the points do not fix the discordia line"))
        << text.toStdString();
    EXPECT_TRUE(window.summaryLabel()->text().contains(text)) << window.summaryLabel()->text().toStdString();

    addUPbGroup("Chord", onChord(2000, 500, 5));
    addAgeMaterial("Chord", 2000);
    m.setSetting("GroupName", "Chord");
    ASSERT_TRUE(QAQCModuleWidget::runModule(&m));
    EXPECT_EQ(m.status(), QAQCModule::Success);
    EXPECT_LT((m.result().lower_plus - m.result().lower_minus) / 2, 100.0);
}

// An accepted age given in Myr is read as such; one in a unit of no age is refused, naming it.
TEST_F(DiscordiaCheckTest, AnAcceptedAgeIsReadInItsUnitOrRefused)
{
    addUPbGroup("Chord", onChord(2000, 500, 5));
    struct Case
    {
        QJsonValue value;
        const char* units;
        QAQCModule::Status status;
        const char* said;
    };
    // 2 Ga and 500 Myr are the chord's intercepts; 1000 Myr is neither (100 % and 50 % away).
    const Case cases[] = {
        {2.0, "Ga", QAQCModule::Success, ""},
        {500.0, "Myr", QAQCModule::Success, ""},
        {1000.0, "Myr", QAQCModule::Error, "The upper intercept 2000"},
        {1000.0, "ppb", QAQCModule::Error,
         "The accepted \"Age\" of Chord is given in \"ppb\", which is no unit of age (a, ka, Ma, Ga, or yr, kyr, Myr, "
         "Gyr); the intercepts are compared with nothing."},
        {"two billion years", "Ma", QAQCModule::SuccessWithWarnings,
         "The accepted \"Age\" of Chord is the text \"two billion years\", not a number; the intercepts are compared "
         "with nothing."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.units);
        for (const QString& rm : Session().RMs()->referenceMaterialNames()) Session().RMs()->removeReferenceMaterial(rm);
        addWrittenAgeMaterial("Chord", c.value, QString::fromUtf8(c.units));
        AgeDiscordiaQAQC m;
        m.setSetting("GroupName", "Chord");
        m.run();
        EXPECT_EQ(m.status(), c.status);
        QStringList texts;
        for (const auto& message : m.messages()) texts << message.text;
        if (*c.said) {
            EXPECT_TRUE(texts.join('\n').contains(QString::fromUtf8(c.said))) << texts.join('\n').toStdString();
        } else {
            EXPECT_EQ(texts.size(), 1) << texts.join('\n').toStdString();
        }
    }
}
