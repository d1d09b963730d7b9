// The z-score check on a hand-made session: one constant per selection and channel, so every z-score
// is a hand calculation.

#include "qaqctestsupport.h"
#include "zscoresqaqc.h"

#include <QDoubleSpinBox>
#include <QSignalSpy>

#include <qcustomplot.h>

#include <cmath>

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
    EXPECT_TRUE(m->settings().isEmpty());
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
        EXPECT_TRUE(m.messages().isEmpty());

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
    // Sr three times, Ca twice (its first z is 0).
    EXPECT_EQ(rows.size(), 5);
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
        {std::nan(""), std::nan(""), QAQCModule::Success, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warn);
        ZScoresQAQC m;
        m.setSettings({{"GroupName", kRM}, {"Warn", c.warn}, {"Alarm", c.alarm}});
        m.run();
        EXPECT_EQ(m.status(), c.status);
        EXPECT_EQ(readReport(m.html())["rows"].toArray().size(), c.rows);
    }
}

TEST_F(ZScoresTest, EditorEditsRunAtOnceAlsoInATemplate)
{
    buildSession();
    ZScoresQAQC m;
    m.setPTAction(true);
    m.setSettings({{"GroupName", kRM}, {"Warn", 30.0}, {"Alarm", -5.0}});
    std::unique_ptr<QWidget> editor(m.settingsWidget());
    auto* warn = editor->findChild<QDoubleSpinBox*>("Warn");
    auto* alarm = editor->findChild<QDoubleSpinBox*>("Alarm");
    ASSERT_TRUE(warn && alarm);
    // Filled while the box had its first range: 30 shows as 20, -5 as 0; filling ran nothing.
    EXPECT_EQ(warn->value(), 20.0);
    EXPECT_EQ(alarm->value(), 0.0);
    EXPECT_EQ(m.status(), QAQCModule::NotRun);
    alarm->setValue(3.0);
    EXPECT_EQ(m.settings().value("Alarm").toDouble(), 3.0);
    EXPECT_EQ(m.status(), QAQCModule::SuccessWithAlerts);
    editor->resize(300, 160);
    saveFigure(editor->grab(), "z_score_editor");
}
