// The secondary reference-material check on hand-made sessions: output channels that hold one constant
// per selection, so that every mean, 2 SD, minimum and maximum is known, and temporary materials.

#include "qaqctestsupport.h"
#include "rmaccuracyqaqc.h"

#include "qaqc/qaqcreportdocument.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QPalette>
#include <QSignalSpy>

#include <qcustomplot.h>

#include <cmath>

using namespace qaqctest;

namespace {

const QString kRM = QStringLiteral("RMX");

struct Channel
{
    const char* name;
    const char* element;
    QVector<double> values; // per selection
};

// Six elements at 100 ppm (uncertainty 2) in RMX and a group RMX of two selections. The K39 channel
// alternates 90 and 110: mean 100, 2 SD = 2 x 14.1421 (numpy: 2 * np.std([90, 110], ddof=1) = 28.2843).
const Channel kThresholdChannels[] = {
    {"Na23_ppm", "Na", {115, 115}}, // +15 %: equal to the warning threshold, no finding
    {"Mg24_ppm", "Mg", {120, 120}}, // +20 %: equal to the alarm threshold, an alarm
    {"Al27_ppm", "Al", {117, 117}}, // +17 %: a warning, after an alarm
    {"Si29_ppm", "Si", {75, 75}},   // -25 %: an alarm by its absolute value
    {"P31_ppm", "P", {110, 110}},   // +10 %: an alarm against its own thresholds 2 and 4
    {"K39_ppm", "K", {90, 110}},    // 0 %, 28.28 %RSD: an alarm against its own variation alarm 28
};

void buildThresholdSession()
{
    QList<std::tuple<QString, double, double, Result::Units>> values;
    for (const Channel& c : kThresholdChannels) values.append({c.element, 100.0, 2.0, Result::ppm});
    addMaterial(kRM, values);
    addGroup(kRM, {"RMX 1", "RMX 2"});
    for (const Channel& c : kThresholdChannels) addOutput(c.name, c.element, c.values, 2);
}

QVariantMap thresholdExceptions()
{
    return {{"P31_ppm", QStringList{"2", "4"}}, {"K39_ppm", QStringList{"1", "2", "20", "28"}}};
}

QString defaultColour()
{
    const QColor c = QGuiApplication::palette().color(QPalette::Active, QPalette::WindowText);
    return QStringLiteral("rgb(%1,%2,%3)").arg(c.red()).arg(c.green()).arg(c.blue());
}

} // namespace

class RmAccuracyTest : public ModuleTest
{
};

TEST_F(RmAccuracyTest, ThePluginManagerMakesTheModuleWithItsDefaults)
{
    QAQCModule* m = module("Secondary Check");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->name(), "Secondary Check");
    EXPECT_EQ(m->status(), QAQCModule::NotRun);
    const QVariantMap s = m->settings();
    EXPECT_EQ(s.value("RefMat").toString(), "---");
    EXPECT_EQ(s.value("Default Accuracy Alarm Value").toDouble(), 20);
    EXPECT_EQ(s.value("Default Accuracy Warning Value").toDouble(), 15);
    EXPECT_EQ(s.value("Default Variation Alarm Value").toDouble(), 30);
    EXPECT_EQ(s.value("Default Variation Warning Value").toDouble(), 25);
    EXPECT_TRUE(s.value("exceptions").toMap().isEmpty());
    EXPECT_TRUE(s.value("MaskBelowLOD").toBool());
}

TEST_F(RmAccuracyTest, ThresholdsExceptionsAndTheSumRow)
{
    buildThresholdSession();
    RmAccuracyQAQC m;
    m.setSettings({{"RefMat", kRM}});
    m.setSetting("Default Accuracy Alarm Value", 20);
    m.setSetting("Default Accuracy Warning Value", 15);
    m.setSetting("Default Variation Alarm Value", 30);
    m.setSetting("Default Variation Warning Value", 25);
    m.setSetting("exceptions", thresholdExceptions());
    QSignalSpy finished(&m, &QAQCModule::finished);
    m.run();

    ASSERT_EQ(finished.count(), 1);
    // An alarm found before a warning still decides the status.
    EXPECT_EQ(m.status(), QAQCModule::SuccessWithAlerts);
    EXPECT_EQ(finished.first().first().value<QAQCModule::Status>(), QAQCModule::SuccessWithAlerts);

    struct Finding
    {
        QAQCModule::MessageLevel level;
        const char* text;
    };
    const Finding expected[] = {
        {QAQCModule::AlertMessage, "Mg24_ppm had a percentage difference from the accepted value (20%) greater than "
                                   "the alert threshold amount of 20%."},
        {QAQCModule::WarningMessage, "Al27_ppm had a percentage difference from the accepted value (17%) greater "
                                     "than the warning threshold amount of 15%."},
        {QAQCModule::AlertMessage, "Si29_ppm had a percentage difference from the accepted value (-25%) greater "
                                   "than the alert threshold amount of 20%."},
        {QAQCModule::AlertMessage, "P31_ppm had a percentage difference from the accepted value (10%) greater than "
                                   "the alert threshold amount of 4%."},
        {QAQCModule::AlertMessage, "K39_ppm results had a variation (28.2843% RSD) greater than the alarm threshold "
                                   "amount of 28% RSD."},
    };
    const auto messages = m.messages();
    ASSERT_EQ(messages.size(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(messages[i].level, expected[i].level) << i;
        EXPECT_EQ(messages[i].text, QString::fromLatin1(expected[i].text));
        EXPECT_TRUE(messages[i].channel.isNull() && messages[i].selection.isNull() && messages[i].group.isNull());
    }

    const QJsonObject report = readReport(m.html());
    EXPECT_EQ(report["headings"].toArray().first().toString(), kRM);
    EXPECT_EQ(report["headers"].toArray().size(), 10);
    const QJsonArray rows = report["rows"].toArray();
    // Six channels in mass order, then the sum row.
    ASSERT_EQ(rows.size(), 7);
    const QStringList na = rowTexts(rows[0].toArray());
    EXPECT_EQ(na, (QStringList{"Na23_ppm", "Na", "115", "100", "15.00", "0.00", "115", "115", "No", ""}));
    const QStringList k = rowTexts(rows[5].toArray());
    EXPECT_EQ(k, (QStringList{"K39_ppm", "K", "100", "100", "0.00", "28.28", "90", "110", "No", ""}));
    // Colour of the % Diff cell (column 4) and of the variation cell (column 5) per row.
    const char* diffColours[] = {"", "red", "orange", "red", "red", ""};
    for (int i = 0; i < 6; ++i) {
        const QJsonArray row = rows[i].toArray();
        const QString want = *diffColours[i] ? QString::fromLatin1(diffColours[i]) : defaultColour();
        EXPECT_EQ(row[4].toObject()["colour"].toString(), want) << i;
    }
    EXPECT_EQ(rows[5].toArray()[5].toObject()["colour"].toString(), "red");
    EXPECT_EQ(rows[4].toArray()[5].toObject()["colour"].toString(), defaultColour());
    // 15 + 20 + 17 + 25 + 10 + 0
    EXPECT_EQ(rowTexts(rows[6].toArray()), (QStringList{"Sum of Abs % Diffs", "", "", "", "87"}));
    EXPECT_TRUE(report["unclosed"].toArray().isEmpty()) << QJsonDocument(report["unclosed"].toArray()).toJson().toStdString();

    // The figure: its size, something drawn, saved for a look.
    const QJsonObject image = report["images"].toArray().first().toObject();
    EXPECT_EQ(image["width"].toInt(), 850);
    EXPECT_EQ(image["height"].toInt(), 425);
    EXPECT_TRUE(image["drawn"].toBool());
    ASSERT_EQ(m.figures().size(), 1);
    saveFigure(m.figures().first(), "secondary_check_thresholds");

    // A report update without a run replaces its findings instead of adding them again.
    m.setSetting("Default Accuracy Warning Value", 15.0);
    m.updateReport();
    EXPECT_EQ(m.messages().size(), 5);
    EXPECT_EQ(m.status(), QAQCModule::SuccessWithAlerts);
    // Raising every threshold clears the findings of the earlier update.
    m.setSetting("exceptions", QVariantMap());
    m.setSetting("Default Accuracy Alarm Value", 50.0);
    m.setSetting("Default Accuracy Warning Value", 40.0);
    EXPECT_EQ(m.messages().size(), 1); // K39's variation: 28.28 between 25 and 30
    EXPECT_EQ(m.status(), QAQCModule::SuccessWithWarnings);
}

TEST_F(RmAccuracyTest, WeightPercentChannelsAndTheDetectionLimitMask)
{
    // Ca stored as 85 000 ppm = 8.5 wt%. Limits set by hand on every selection's result, in ppm.
    addMaterial(kRM, {{"Ca", 85000.0, 850.0, Result::ppm}});
    const auto group = addGroup(kRM, {"a", "b"});
    struct Case
    {
        const char* name;
        double value;
        double lod;
        bool below;
    };
    const Case cases[] = {
        {"Ca42_ppm", 85000, 90000, true},  // 90 000 > 85 000
        {"Ca43_wtpc", 8.5, 90000, true},   // 90 000 x 0.0001 = 9 > 8.5
        {"Ca44_wtpc", 8.5, 80000, false},  // 8 < 8.5
    };
    for (const Case& c : cases) {
        const auto channel = addOutput(c.name, "Ca", {c.value, c.value}, 2);
        for (const auto& s : group->selections()) Session().results()->result_ptr(s, channel)->setLOD_Longerich(c.lod);
    }

    for (const bool mask : {true, false}) {
        SCOPED_TRACE(mask ? "masked" : "not masked");
        RmAccuracyQAQC m;
        m.setSettings({{"RefMat", kRM}, {"MaskBelowLOD", mask}, {"Default Accuracy Alarm Value", 20},
                       {"Default Accuracy Warning Value", 15}, {"Default Variation Alarm Value", 30},
                       {"Default Variation Warning Value", 25}});
        m.run();
        EXPECT_EQ(m.status(), QAQCModule::Success);
        const auto records = m.records();
        ASSERT_EQ(records.size(), 3);
        for (const Case& c : cases) {
            const auto r = records.value(c.name);
            EXPECT_EQ(r.belowLOD, c.below) << c.name;
            EXPECT_DOUBLE_EQ(r.accepted, c.value) << c.name;
            EXPECT_NEAR(r.percentDifference, 0, 1e-9) << c.name;
            EXPECT_DOUBLE_EQ(r.acceptedUncertaintyPercent, 1.0) << c.name;
        }
        // The figure leaves the below-limit channels out when masked; the table lists them all.
        QCPGraph* graph = m.plot()->graph(0);
        ASSERT_EQ(graph->dataCount(), 3);
        EXPECT_EQ(std::isnan(graph->data()->at(0)->value), mask);
        EXPECT_EQ(std::isnan(graph->data()->at(1)->value), mask);
        EXPECT_FALSE(std::isnan(graph->data()->at(2)->value));
        const QJsonArray rows = readReport(m.html())["rows"].toArray();
        ASSERT_EQ(rows.size(), 4);
        EXPECT_EQ(rows[1].toArray()[8].toObject()["text"].toString(), "Yes");
        EXPECT_EQ(rows[1].toArray()[8].toObject()["colour"].toString(), "red");
        EXPECT_EQ(rows[2].toArray()[8].toObject()["text"].toString(), "No");
    }
}

TEST_F(RmAccuracyTest, EarlyEndsSetErrorAndSignalIt)
{
    struct Case
    {
        const char* what;
        bool outputs;
        QVariant refMat;
        const char* message;
    };
    const Case cases[] = {
        {"no output channel", false, kRM,
         "QAQC module Secondary Ref Mat Check was run, but no output channels were available. Have you run a DRS yet?"},
        // The placeholder "---" of a module nobody set is no material that could be missing.
        {"a fresh module in a session without a material group", true, "---",
         "No reference material was chosen: the setting \"RefMat\" names none."},
        {"a number", true, 5,
         "The QA/QC module \"Secondary Check\" cannot check with its settings: the setting \"RefMat\" is \"5\", which "
         "is no name of a reference material."},
        {"a group without material", true, "OnlyGroup",
         "The reference material \"OnlyGroup\" chosen by the setting \"RefMat\" was not available, or did not have "
         "any results."},
        {"an empty list", true, QStringList(),
         "No reference material was chosen: the setting \"RefMat\" names none."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        addMaterial(kRM, {{"Na", 100.0, 2.0, Result::ppm}});
        // The fresh module would take the material of a group named after one.
        if (c.refMat.toString() != "---") addGroup(kRM, {"a"});
        addGroup("OnlyGroup", {"b"}, 1);
        if (c.outputs) addOutput("Na23_ppm", "Na", {100, 100}, 2);
        RmAccuracyQAQC m;
        if (c.refMat.toString() != "---") m.setSetting("RefMat", c.refMat);
        // A successful run first: an early end must not leave its status behind.
        if (c.outputs && c.refMat.toString() != "---") {
            RmAccuracyQAQC good;
            good.setSetting("RefMat", kRM);
            good.run();
            EXPECT_EQ(good.status(), QAQCModule::Success);
        }
        QSignalSpy finished(&m, &QAQCModule::finished);
        m.run();
        EXPECT_EQ(m.status(), QAQCModule::Error);
        ASSERT_EQ(finished.count(), 1);
        EXPECT_EQ(finished.first().first().value<QAQCModule::Status>(), QAQCModule::Error);
        ASSERT_EQ(m.messages().size(), 1);
        EXPECT_EQ(m.messages().first().level, QAQCModule::ErrorMessage);
        EXPECT_EQ(m.messages().first().text, QString::fromLatin1(c.message));
        // The report says it too, instead of staying empty.
        EXPECT_TRUE(m.html().contains(QString::fromLatin1(c.message).toHtmlEscaped())) << m.html().toStdString();
        // A report made again (from a script, or after a setting changed) keeps the run's Error and says why.
        m.updateReport();
        EXPECT_EQ(m.status(), QAQCModule::Error);
        EXPECT_EQ(m.messages().size(), 1);
        EXPECT_TRUE(m.html().contains(QString::fromLatin1(c.message).toHtmlEscaped())) << m.html().toStdString();
    }
}

TEST_F(RmAccuracyTest, AFreshCheckTakesAGlassOfTheSessionThatIsNoCalibrant)
{
    // Three materials; the session's groups name two, and the channels are calibrated on "CAL".
    addMaterial("AAA-unused", {{"Na", 100.0, 2.0, Result::ppm}});
    addMaterial("CAL", {{"Na", 100.0, 2.0, Result::ppm}});
    addMaterial("SEC", {{"Na", 100.0, 2.0, Result::ppm}});
    addGroup("CAL", {"c"});
    addGroup("SEC", {"s"});
    addOutput("Na23_ppm", "Na", {100, 100}, 2);
    auto input = QSharedPointer<TimeSeriesData>::create(
        QStringLiteral("Na23"), TimeSeriesData::tsInput, QSharedPointer<OstrelArray>::create(OstrelArray{kT0, kT0 + 1}),
        QSharedPointer<OstrelArray>::create(OstrelArray{1.0, 2.0}));
    input->setProperty("External standard", "CAL");
    Session().data()->registerTimeSeries(TimeSeriesData::tsInput, input, true);
    RmAccuracyQAQC m;
    std::unique_ptr<QWidget> editor(m.settingsWidget());
    EXPECT_EQ(m.settings().value("RefMat").toString(), "SEC");
    EXPECT_EQ(editor->findChild<QComboBox*>("RefMatCombo")->currentText(), "SEC");
    m.run();
    EXPECT_EQ(m.status(), QAQCModule::Success);
    // A material the user chose stays, also when the session lacks it.
    RmAccuracyQAQC chosen;
    chosen.setSetting("RefMat", "AAA-unused");
    chosen.run();
    EXPECT_EQ(chosen.settings().value("RefMat").toString(), "AAA-unused");
    EXPECT_EQ(chosen.status(), QAQCModule::Error);
}

TEST_F(RmAccuracyTest, BadValuesAndSettingsGiveAWellFormedReport)
{
    // Na's accepted value is NaN, Mg's 0 (an infinite difference), Al's uncertainty NaN.
    addMaterial(kRM, {{"Na", std::nan(""), 1.0, Result::ppm}, {"Mg", 0.0, 1.0, Result::ppm},
                      {"Al", 100.0, std::nan(""), Result::ppm}});
    addGroup(kRM, {"a", "b"});
    addOutput("Na23_ppm", "Na", {100, 100}, 2);
    addOutput("Mg24_ppm", "Mg", {100, 100}, 2);
    addOutput("Al27_ppm", "Al", {100, 100}, 2);
    addOutput("NoElement_ppm", "", {1, 1}, 2);
    struct Case
    {
        const char* what;
        QVariantMap settings;
        // The settings refused, named in the one finding of a check that judged nothing; empty: none.
        QStringList refused;
    };
    const Case cases[] = {
        // Only Mg's infinite difference is a finding beyond a threshold: NaN never is.
        {"defaults", {}, {}},
        // Thresholds that are no numbers judge nothing: the check names them and compares nothing.
        {"thresholds that are not numbers",
         {{"Default Accuracy Alarm Value", "abc"}, {"Default Accuracy Warning Value", std::nan("")}},
         {"the setting \"Default Accuracy Alarm Value\" is \"abc\", which is no number",
          "the setting \"Default Accuracy Warning Value\" is \"nan\", which is no number"}},
        {"exceptions not a map", {{"exceptions", 12}}, {"the setting \"exceptions\" is \"12\", which is no set of settings"}},
        {"a short exception",
         {{"exceptions", QVariantMap{{"Mg24_ppm", QStringList{"1"}}}}},
         {"the setting \"exceptions/Mg24_ppm\" is \"[\"1\"]\", which has 1 entry, fewer than 2"}},
        {"an exception that is no number",
         {{"exceptions", QVariantMap{{"Mg24_ppm", QStringList{"abc", "5"}}}}},
         {"the setting \"exceptions/Mg24_ppm/1\" is \"abc\", which is no number"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RmAccuracyQAQC m;
        m.setSetting("RefMat", kRM);
        for (auto it = c.settings.cbegin(); it != c.settings.cend(); ++it) m.setSetting(it.key(), it.value());
        m.run();
        if (!c.refused.isEmpty()) {
            EXPECT_EQ(m.status(), QAQCModule::Error);
            ASSERT_EQ(m.messages().size(), 1);
            EXPECT_EQ(m.messages().first().text.toStdString(),
                      ("The QA/QC module \"Secondary Check\" cannot check with its settings: " + c.refused.join("; ") + ".")
                          .toStdString());
            continue;
        }
        // Na23_ppm, whose NaN difference compared nothing, is named in one warning.
        EXPECT_EQ(m.status(), QAQCModule::SuccessWithAlerts);
        EXPECT_EQ(m.messages().size(), 2);
        EXPECT_EQ(qaqcFindings(m.messages()).filter("no measured and accepted value to compare for Na23_ppm.").size(), 1);
        const QJsonObject report = readReport(m.html());
        EXPECT_EQ(report["rows"].toArray().size(), 4); // three channels with an element, and the sum
        EXPECT_TRUE(report["unclosed"].toArray().isEmpty());
    }
}

TEST_F(RmAccuracyTest, NamesFromTheDataAppearAsText)
{
    const QString name = QStringLiteral("<i>R</i>&M");
    addMaterial(name, {{"Sr", 100.0, 2.0, Result::ppm}});
    addGroup(name, {"<b>x</b>&"});
    const auto channel = addOutput("Sr88_ppm", "Sr", {101}, 1);
    channel->setProperty("Reference Material", "<script>alert(1)</script>");
    RmAccuracyQAQC m;
    m.setSetting("RefMat", name);
    m.run();
    ASSERT_EQ(m.status(), QAQCModule::Success);
    const QJsonObject report = readReport(m.html());
    EXPECT_EQ(report["headings"].toArray().first().toString(), name);
    EXPECT_TRUE(report["foreign"].toArray().isEmpty()) << QJsonDocument(report["foreign"].toArray()).toJson().toStdString();
    EXPECT_EQ(report["rows"].toArray().first().toArray()[9].toObject()["text"].toString(), "<script>alert(1)</script>");
}

TEST_F(RmAccuracyTest, ADarkPaletteColoursHeaderAndDefaultCells)
{
    const QPalette saved = QApplication::palette();
    QPalette dark = saved;
    dark.setColor(QPalette::Active, QPalette::Highlight, QColor(20, 30, 40));
    dark.setColor(QPalette::Active, QPalette::WindowText, QColor(200, 210, 220));
    QApplication::setPalette(dark);

    RmAccuracyQAQC m;
    // A report before any run: head, an empty plot, an empty table with the sum 0, and Success.
    m.updateReport();
    QApplication::setPalette(saved);
    EXPECT_EQ(m.status(), QAQCModule::Success);
    const QJsonObject report = readReport(m.html());
    const QString style = report["style"].toString();
    EXPECT_TRUE(style.contains("background-color: rgb(20,30,40)")) << style.toStdString();
    EXPECT_TRUE(style.contains("color: rgb(200,210,220)")) << style.toStdString();
    const QJsonArray rows = report["rows"].toArray();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rowTexts(rows[0].toArray()).last(), "0");
    const QJsonObject image = report["images"].toArray().first().toObject();
    EXPECT_EQ(image["width"].toInt(), 850);
    EXPECT_EQ(image["height"].toInt(), 425);
    EXPECT_TRUE(image["drawn"].toBool()); // axes and box
}

TEST_F(RmAccuracyTest, ChannelOrderIsByMassThenName)
{
    struct Case
    {
        const char* a;
        const char* b;
        bool less;
    };
    const Case cases[] = {
        {"Ca43_ppm", "Sr88_ppm", true},  {"Sr88_ppm", "Ca43_ppm", false}, {"Total", "Li7_ppm", true},
        {"Li7_ppm", "Total", false},     {"Sr88_ppm", "Sr88_wtpc", true}, {"Sr88_wtpc", "Sr88_ppm", false},
        {"Ca43_ppm", "Ca43_ppm", false}, {"43Ca_ppm", "Li7_ppm", true},
    };
    for (const Case& c : cases) EXPECT_EQ(RmAccuracyQAQC::lessByMass(c.a, c.b), c.less) << c.a << " " << c.b;
}

TEST_F(RmAccuracyTest, EditorEditsRunOnlyOutsideATemplate)
{
    buildThresholdSession();
    for (const bool template_ : {true, false}) {
        SCOPED_TRACE(template_ ? "template" : "QA/QC page");
        RmAccuracyQAQC m;
        m.setPTAction(template_);
        m.setSetting("RefMat", kRM);
        std::unique_ptr<QWidget> editor(m.settingsWidget());
        auto* spin = editor->findChild<QDoubleSpinBox*>("Default Accuracy Alarm Value");
        ASSERT_TRUE(spin);
        spin->setValue(30);
        EXPECT_EQ(m.settings().value("Default Accuracy Alarm Value").toDouble(), 30.0);
        // Only a run fills the records (a report update alone leaves them as they were).
        EXPECT_EQ(m.records().size(), template_ ? 0 : 6);
        editor->resize(400, 300);
        saveFigure(editor->grab(), template_ ? "secondary_check_editor_template" : "secondary_check_editor");
    }
}

// The plot's range holds its points and its bars alike: Sr is 5 % off an accepted value whose own
// uncertainty is 40 %, Ba 30 % off one of 2 %. Largest plotted magnitude 40, so the axis spans
// ±44 (1.1 times it, by hand), not ±33 from the differences alone.
TEST_F(RmAccuracyTest, TheYRangeHoldsTheUncertaintyBarsAsWellAsThePoints)
{
    addMaterial(kRM, {{"Sr", 100.0, 40.0, Result::ppm}, {"Ba", 100.0, 2.0, Result::ppm}});
    addGroup(kRM, {"RMX 1", "RMX 2"});
    addOutput("Sr88_ppm", "Sr", {105, 105}, 2);
    addOutput("Ba137_ppm", "Ba", {130, 130}, 2);
    RmAccuracyQAQC m;
    m.setSettings({{"RefMat", kRM}});
    m.run();
    EXPECT_NEAR(m.plot()->yAxis->range().lower, -44, 1e-9);
    EXPECT_NEAR(m.plot()->yAxis->range().upper, 44, 1e-9);
    saveFigure(m.figures().first(), "accuracy_bars_in_range");
}
