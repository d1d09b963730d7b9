// Values a step's fixed lists do not offer: read from a template file, set by a script or given on the
// command line, each fails its step naming the value and the choices, and the step does nothing
// else; the values the lists offer (whole, or in the shortened words old files hold, or for the
// export method any text with its word) run as before.
#include "actions/ptactions.h"
#include "processingtemplate.h"
#include "pteditor.h"

#include "datamanager/datamanager.h"
#include "log/log.h"
#include "log/logentry.h"
#include "plugins/pluginmanager.h"
#include "sessionmanager.h"
#include "hangguard.h"
#include "testenv.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Every enumerated setting of every step kind, with the choices its editor offers (the lists of the
// steps' settings tables; the scheme and module lists are the installed plug-ins', which the RunDRS
// and QAQC steps check by name themselves).
struct Enumerated
{
    PTAction::Type kind;
    const char* key;
    QStringList choices;
};

QStringList splineKeys()
{
    QStringList keys{"NoData",      "MeanMean",    "MeanMedian",   "LinearFit", "WeightedLinearFit", "StepLinear",
                     "StepForward", "StepBackward", "StepAverage", "Nearest",   "Akima",             "Spline_NoSmoothing"};
    for (int i = 1; i <= 10; ++i) keys << QStringLiteral("Spline_Smooth%1").arg(i);
    return keys << "Spline_AutoSmooth";
}

const QList<Enumerated>& enumerated()
{
    static const QStringList alreadyLoaded{"Ignore", "Warn", "Fail"};
    static const QList<Enumerated> table{
        {PTAction::ImportMS, "Import Type", {"File", "Folder"}},
        {PTAction::ImportMS, "AlreadyLoaded", alreadyLoaded},
        {PTAction::ImportLaserLog, "PathMethod", {"Prompt user", "Use specified file", "Look in import folder"}},
        {PTAction::ImportLaserLog, "SyncMethod", {"Specified offset", "Auto sync"}},
        {PTAction::ImportLaserLog, "AlreadyLoaded", alreadyLoaded},
        {PTAction::Export, "method", {"Favorite", "File", "Script", "Ostrel Online™"}},
        {PTAction::Export, "sorting", {"by time", "by group then time", "by label then time", "by group then label then time"}},
        {PTAction::Export, "pythonSource", {"File", "Code"}},
        {PTAction::AutoSelections, "Source", {"Mass Spectrometer Samples", "Laser Log Samples"}},
        {PTAction::CreateSelections, "Method", {"From Mass Spectrometer Sample", "From Laser Log Sample", "From Channel Data"}},
        {PTAction::CreateSelections, "Spline type", splineKeys()},
        {PTAction::CreateSelections, "Existing", {"Append", "Replace"}},
        {PTAction::CreateSelections, "NoMatches", {"Error", "Warning", "Success"}},
        {PTAction::MoveSelections, "Method", {"Channel Value", "Channel 2SD", "Channel 2RSD", "Channel 2SE", "Channel 2RSE", "Property Value", "Duration"}},
        {PTAction::MoveSelections, "Logic", {"is greater than", "is less than", "is equal to", "is not equal to", "is not NaN"}},
        {PTAction::MoveSelections, "PropertyLogic", {"is greater than", "is less than", "is equal to", "is not equal to", "is not NaN", "contains", "does not contain"}},
        {PTAction::AddSelectionProperties, "Method", {"Set property for entire group", "Set property for selections"}},
        {PTAction::LoadISValues, "Method", {"From file", "Single value, entire session", "Single value, selection group"}},
        {PTAction::LoadISValues, "Units", {"wt %", "ppm"}},
        {PTAction::Python, "Code Source", {"File", "Code"}},
        {PTAction::SaveSession, "Mode", {"Specific", "Previously saved", "From imported files", "From imported logs"}},
    };
    return table;
}

QString quotedList(const QStringList& items)
{
    QStringList q;
    for (const QString& i : items) q << QStringLiteral("\"%1\"").arg(i);
    return q.join(QStringLiteral(", "));
}

// The step of the row read from a template file that holds only `value` for its key.
QSharedPointer<PTAction> readStep(const QString& file, const Enumerated& row, const QJsonValue& value)
{
    const QJsonObject step{{"Name", QStringLiteral("step %1").arg(row.key)},
                           {"Type", PTAction::typeAsString(row.kind)},
                           {"Settings", QJsonObject{{row.key, value}}}};
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QJsonDocument(QJsonObject{{"Actions", QJsonArray{step}}}).toJson());
    f.close();
    auto t = std::make_shared<ProcessingTemplate>(Session().data());
    t->read(file);
    EXPECT_EQ(t->n_actions(), 1);
    return t->n_actions() == 1 ? t->action(0) : QSharedPointer<PTAction>();
}

PTAction::Status runOne(const QSharedPointer<PTAction>& step)
{
    ProcessingTemplate t(Session().data());
    t.appendAction(step);
    ostreltest::HangGuard guard(30000, "one step");
    t.run();
    return step->status();
}

class StepChoices : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { Plugins().findPlugins(); }
    void SetUp() override
    {
        QSettings().setValue("PythonEnabled", true);
        ASSERT_TRUE(Session().newSession());
        ostreltest::processEvents();
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override { ostreltest::processEvents(); }
    QTemporaryDir dir;
};

} // namespace

// The table is every fixed list the editors offer: a list added to a step kind joins the checks.
TEST_F(StepChoices, TheTableHoldsEveryFixedListOfEveryKind)
{
    QStringList listed;
    for (const Enumerated& row : enumerated()) listed << PTAction::typeAsString(row.kind) + "/" + row.key;
    QStringList offered;
    const QMap<PTAction::Type, QString> kinds = PTAction::typeDescriptions();
    for (auto it = kinds.constBegin(); it != kinds.constEnd(); ++it) {
        for (const PTEditorField& f : PTEditors::layout(it.key()).fields) {
            if (f.kind != PTEditorField::FixedList || f.items.isEmpty()) continue;
            offered << PTAction::typeAsString(it.key()) + "/" + f.key;
            for (const Enumerated& row : enumerated()) {
                if (row.kind == it.key() && f.key == QLatin1String(row.key)) {
                    EXPECT_EQ(f.items, row.choices) << row.key;
                }
            }
        }
    }
    listed.sort();
    offered.sort();
    EXPECT_EQ(offered, listed);
}

TEST_F(StepChoices, AValueNoListOffersFailsItsStepNamingTheValueAndTheChoices)
{
    for (const Enumerated& row : enumerated()) {
        const QString what = PTAction::typeAsString(row.kind) + " " + row.key;
        SCOPED_TRACE(what.toStdString());
        const QString want = QStringLiteral("The setting \"%1\" is \"%2\", which is none of its choices (%3).")
                                 .arg(row.key, QStringLiteral("Nonsense"), quotedList(row.choices));
        struct Way
        {
            const char* how;
            std::function<QSharedPointer<PTAction>()> make;
        };
        const QList<Way> ways{
            {"from the template file", [&] { return readStep(dir.filePath("bad.tpl"), row, QStringLiteral("Nonsense")); }},
            {"set by a script", [&] {
                 auto a = ProcessingTemplate::createAction(row.kind, "scripted");
                 a->setSetting(row.key, QStringLiteral("Nonsense"));
                 return a;
             }},
            {"given as settings", [&] {
                 auto a = ProcessingTemplate::createAction(row.kind, "given");
                 QVariantMap s = a->settings();
                 s.insert(row.key, QStringLiteral("Nonsense"));
                 a->setSettings(s);
                 return a;
             }},
        };
        for (const Way& way : ways) {
            SCOPED_TRACE(way.how);
            ASSERT_TRUE(Session().newSession());
            const QSharedPointer<PTAction> step = way.make();
            ASSERT_TRUE(step);
            const int before = OvLog().entries().size();
            EXPECT_EQ(runOne(step), PTAction::Failed);
            EXPECT_EQ(step->statusMessage(), want);
            // One error, naming the step; nothing else happened.
            QStringList errors;
            const auto entries = OvLog().entries();
            for (int i = before; i < entries.size(); ++i)
                if (entries.at(i)->type() == LogEntry::Error) errors << entries.at(i)->message();
            EXPECT_EQ(errors, QStringList{QStringLiteral("The step \"%1\" was not run: t%2").arg(step->name(), want.mid(1))});
            EXPECT_TRUE(Session().data()->importedFilesList().isEmpty());
            EXPECT_TRUE(Session().data()->selectionGroupNames().isEmpty());
            // The step's own run from a script refuses it too.
            step->setStatus(PTAction::Ready);
            step->runStep();
            EXPECT_EQ(step->status(), PTAction::Failed);
        }
    }
}

// A value of the list, given after the bad one, or picked in the editor, makes the step run again;
// the editor saying again what it shows (a refill, an edit elsewhere) does not.
TEST_F(StepChoices, AChoiceGivenOrPickedAfterwardsReplacesTheUnknownValue)
{
    auto step = readStep(dir.filePath("log.tpl"), {PTAction::ImportLaserLog, "SyncMethod", {}}, QStringLiteral("Auto"));
    ASSERT_TRUE(step);
    EXPECT_TRUE(step->unknownChoiceMessage().contains("\"Auto\"")) << step->unknownChoiceMessage().toStdString();
    auto* editor = qobject_cast<PTHeadlessEditor*>(step->editor());
    if (editor) {
        // Another control edited: every key is reported, the list's key with what it shows.
        editor->edit("Offset", 1.5);
        EXPECT_FALSE(step->unknownChoiceMessage().isEmpty());
        editor->edit("SyncMethod", "Auto sync");
        EXPECT_TRUE(step->unknownChoiceMessage().isEmpty());
    }
    step->setSetting("SyncMethod", "Auto");
    EXPECT_FALSE(step->unknownChoiceMessage().isEmpty());
    step->setSetting("SyncMethod", "Auto sync");
    EXPECT_TRUE(step->unknownChoiceMessage().isEmpty());
    // Shortened words of an item, as old files hold them, name that item; an empty text asks for the
    // step's default.
    for (const char* accepted : {"Specified offset", "Specif offs", "Auto s", ""}) {
        step->setSettings({{"SyncMethod", accepted}});
        EXPECT_TRUE(step->unknownChoiceMessage().isEmpty()) << accepted;
    }
    // The export step reads its method by the word it holds, ignoring case: such texts are choices.
    auto exporting = ProcessingTemplate::createAction(PTAction::Export, "export");
    for (const char* accepted : {"Export to FILE", "my favorites", "online"}) {
        exporting->setSetting("method", accepted);
        EXPECT_TRUE(exporting->unknownChoiceMessage().isEmpty()) << accepted;
    }
    exporting->setSetting("method", "Excel");
    EXPECT_FALSE(exporting->unknownChoiceMessage().isEmpty());
}

// The case of the report: "Auto" where the editor offers "Auto sync" neither imports nor syncs,
// and the run stops there.
TEST_F(StepChoices, ALaserLogStepWithAnUnknownSyncMethodImportsNothing)
{
    const QString log = ostreltest::sourceDir() + "/tests/data/datamanager/laserlog/images/run1_log.csv";
    auto step = readStep(dir.filePath("log.tpl"), {PTAction::ImportLaserLog, "SyncMethod", {}}, QStringLiteral("Auto"));
    ASSERT_TRUE(step);
    step->setSetting("PathMethod", "Use specified file");
    step->setSetting("Path", log);
    auto after = ProcessingTemplate::createAction(PTAction::Pause, "after");
    ProcessingTemplate t(Session().data());
    t.appendAction(step);
    t.appendAction(after);
    t.run();
    EXPECT_EQ(step->status(), PTAction::Failed);
    EXPECT_EQ(after->status(), PTAction::Ready);
    EXPECT_EQ(step->statusMessage(),
              "The setting \"SyncMethod\" is \"Auto\", which is none of its choices (\"Specified offset\", \"Auto sync\").");
    EXPECT_TRUE(Session().data()->importedLaserLogFiles().isEmpty());
}
