// Steps that have nothing to do never end as a success in silence: one table of such steps, with at
// least one row for every step kind there is (PTAction::Type; a kind added later fails the table until
// it has its row) and one for a template without steps. Each row ends with warnings that name what
// was not done, or fails where the step cannot mean anything, saying why, on every road: the template
// file as --template runs it, from ostrel.pt, on the Templates page, and (the schemes, the export)
// their own calls from a script and the scheme page's run. On an empty session, or on the hand-made
// session of the trace-element tests (tracefixture.h).

#include "roads.h"

#include "pythonschemes.h"
#include "tracefixture.h"

#include "editors/ptdialogs.h"
#include "hangguard.h"
#include "page/templatewidget.h"
#include "processingtemplate.h"
#include "ptaction.h"
#include "ptprompts.h"
#include "records/samplemetadata.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMetaEnum>
#include <QSet>
#include <QTemporaryDir>
#include <QToolButton>

using namespace tracetest;
using roads::Outcome;

namespace {

// The shipped scheme template (src/ui-common/pythontemplates/PythonDRS.py) less its header lines, which
// the scheme folder's file gets anew: it reports its progress and makes nothing.
QString shippedTemplateBody()
{
    QFile file(ostreltest::sourceDir() + QStringLiteral("/src/ui-common/pythontemplates/PythonDRS.py"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    QStringList body;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')))
        if (!line.startsWith(QStringLiteral("#/"))) body << line;
    return body.join(QLatin1Char('\n'));
}

// Warns and returns without drs.finished().
const char* const kReturningBody = R"PY(
def runDRS():
    OvLog.warning("no isotope of interest found")
    return
)PY";

QString writeActions(const QString& path, const QJsonArray& actions)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(QJsonDocument(QJsonObject{{"Actions", actions}}).toJson());
    return path;
}

// The Templates page's road: the file loaded on the page and run with its Run button, nobody
// answering its questions. What the page shows: the failed step's sentence above the list, the
// steps that ended with warnings, "Resume" on the button of a run that paused, a notice it opened.
Outcome byPage(const QString& path)
{
    QStringList notices;
    PTDialogs::setAnswerer([&notices](const PTDialogRequest& r) {
        if (r.kind == PTDialogRequest::Information) notices << r.label;
        return PTDialogAnswer();
    });
    PTPrompts::setAnswerer([](const PTFileRequest&) { return QStringList(); });
    Outcome o;
    {
        TemplateWidget page;
        page.loadTemplate(path);
        {
            ostreltest::HangGuard guard(60000, "template run on the page");
            page.runTemplate();
            ostreltest::waitFor([&page] { return !page.processingTemplate()->isRunning(); }, 50000);
            ostreltest::processEvents();
        }
        QString warned;
        for (const auto& a : page.processingTemplate()->actions())
            if (a->status() == PTAction::DoneWithWarnings) warned += a->statusMessage() + QLatin1Char('\n');
        const QToolButton* run = page.findChild<QToolButton*>(QStringLiteral("RunButton"));
        // The strip under the list tells a failure, and (in its own colour) a run that ended with
        // warnings.
        const QLabel* strip = page.runOutcomeLabel();
        const bool shown = strip->isVisibleTo(&page);
        if (shown && strip->property("outcome").toString() == QLatin1String("failure"))
            o = {Outcome::Failed, strip->text()};
        else if (!warned.isEmpty())
            o = {Outcome::Warned, warned};
        else if (run && run->text() == QLatin1String("Resume"))
            o = {Outcome::Warned, QStringLiteral("Resume")};
        else if (!notices.isEmpty())
            o = {Outcome::Warned, notices.join(QLatin1Char('\n'))};
        else if (shown)
            o = {Outcome::Warned, strip->text()};
    }
    PTDialogs::setAnswerer({});
    PTPrompts::setAnswerer({});
    return o;
}

// data.exportFile from a script: raises, or returns (with a warning in the log when it left names out).
Outcome byExportFile(const QString& path, const QVariantMap& config)
{
    const LoggedProblems logged;
    const QString error = roads::python(
        QStringLiteral("import json\n"
                       "try:\n"
                       "    data.exportFile(%1, {'config': json.loads(%2)})\n"
                       "    road_kind, road_said = 'done', ''\n"
                       "except RuntimeError as e:\n"
                       "    road_kind, road_said = 'failed', str(e)\n")
            .arg(roads::jsonText({{"p", path}}) + QStringLiteral("['p']"),
                 roads::jsonText({{"j", roads::jsonText(config)}}) + QStringLiteral("['j']")));
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    if (roads::pythonText("road_kind") == QLatin1String("failed")) return {Outcome::Failed, roads::pythonText("road_said")};
    if (!logged.messages().isEmpty()) return {Outcome::Warned, logged.messages().join(QLatin1Char('\n'))};
    return {};
}

QJsonObject stepOf(const char* type, const QJsonObject& settings, const char* name = nullptr)
{
    return QJsonObject{{"Name", QLatin1String(name ? name : type)}, {"Type", QLatin1String(type)}, {"Settings", settings}};
}

// The session a row starts from.
enum class Start { Empty, Hand };

// Kinds of no step at all: a template without steps.
constexpr int kNoStep = -1;

struct Case
{
    int kind;
    const char* what;
    QJsonArray actions;
    Start start;
    Outcome::Kind outcome;
    // What every road names, unless a road has its own words below.
    QString named;
    QHash<QString, QString> namedOn = {};
    // The scheme or export as its own call from a script, when it has one.
    std::function<Outcome()> script = nullptr;
    // A file the step must not leave behind.
    QString unwritten = QString();
    // The scheme as the scheme page runs it, when the step runs one.
    std::function<Outcome()> schemePage = nullptr;
    // A step that may as well be refused when its template is read (its misspelt key named): what it
    // must never do is pass.
    bool refusalToo = false;
    // A change of the session the row starts from, made before the run.
    std::function<void()> prepare = nullptr;
};

class StepsThatDoNothing : public PythonSchemeTest
{
protected:
    void start(const Case& c)
    {
        SetUp();
        if (c.start == Start::Hand) buildHandSession();
        if (c.prepare) c.prepare();
        ostreltest::processEvents();
    }

    QJsonObject exportStep(const QJsonObject& settings) const
    {
        QJsonObject s{{"method", "File"}, {"exportpath", m_dir.filePath("results.csv")}, {"stats", true},
                      {"csv", true}, {"excel", false}, {"mean", true}};
        for (auto it = settings.constBegin(); it != settings.constEnd(); ++it) s.insert(it.key(), it.value());
        return stepOf("Export", s);
    }
};

// A sample record of the hand session's data file, from `from` to `to` s after its first point.
void addSample(const QString& name, double from, double to)
{
    Session().data()->appendSampleToSampleList(QSharedPointer<OstrelSampleMetaData>::create(
        name, QDateTime::fromMSecsSinceEpoch(qint64((kT0 + from) * 1000)),
        QDateTime::fromMSecsSinceEpoch(qint64((kT0 + to) * 1000)), QDir(QStringLiteral("/data/hand.csv"))));
}

} // namespace

TEST_F(StepsThatDoNothing, EndWithWarningsOrFailNamingWhyOnEveryRoad)
{
    addPythonScheme(QStringLiteral("Template Body"), shippedTemplateBody());
    addPythonScheme(QStringLiteral("Returning Scheme"), kReturningBody);
    const QString csv = m_dir.filePath("results.csv");
    const QString noChannel = QStringLiteral("made no channel");
    const QString emptyFolder = m_dir.filePath("nothing here");
    QDir().mkpath(emptyFolder);
    const QString emptyLog = m_dir.filePath("empty_log.csv");
    QFile(emptyLog).open(QIODevice::WriteOnly);
    const QJsonObject spotsAboveAll = stepOf(
        "CreateSelections",
        {{"Method", "From Channel Data"}, {"Group", "Spots"}, {"Min duration", 1}, {"Max duration", 100}, {"NoMatches", "Error"},
         {"Criteria", QJsonObject{{"Criteria 1", QJsonObject{{"channel", "TotalBeam"}, {"comparator", "GreaterThan"},
                                                              {"first value", 1e15}, {"second value", 0}, {"enabled", true}}}}}});
    const auto emptyGroup = [] {
        Session().data()->createSelectionGroup(QStringLiteral("Empty"), SelectionGroup::sgSample);
    };
    const Case cases[] = {
        {PTAction::ImportMS, "an import of a folder without data files",
         {stepOf("ImportMS", {{"Import Type", "Folder"}, {"Path", emptyFolder}})}, Start::Empty, Outcome::Warned,
         QStringLiteral("holds no file that an importer reads")},
        {PTAction::ImportLaserLog, "a laser log without rows",
         {stepOf("ImportLaserLog", {{"PathMethod", "Use specified file"}, {"Path", emptyLog}, {"SyncMethod", "Specified offset"},
                                    {"Offset", 0}})},
         Start::Hand, Outcome::Failed, QStringLiteral("was not imported")},
        {PTAction::ImportLaserLog, "a laser log beside data that is not there",
         {stepOf("ImportLaserLog", {{"PathMethod", "Look in import folder"}})}, Start::Empty, Outcome::Failed,
         QStringLiteral("requires mass-spectrometer data to be already loaded")},
        {PTAction::Export, "an export of an empty session", {exportStep({})}, Start::Empty, Outcome::Warned,
         QStringLiteral("it holds no selection: the session has no selection group to export"),
         {}, [csv] { return byExportFile(csv, {{"csv", true}, {"stats", true}}); }},
        {PTAction::Export, "an export of only the file table", {exportStep({{"stats", false}, {"timeseries", false}})},
         Start::Hand, Outcome::Warned, QStringLiteral("it holds only the table of imported files"), {},
         [csv] { return byExportFile(csv, {{"csv", true}, {"stats", false}, {"timeseries", false}}); }},
        {PTAction::Export, "an export of a group without selections", {exportStep({{"groups", "Sample;Empty"}})},
         Start::Hand, Outcome::Warned, QStringLiteral("the selection group \"Empty\" (named in \"groups\") has no selections"),
         {}, [csv] { return byExportFile(csv, {{"csv", true}, {"stats", true}, {"groups", "Sample;Empty"}}); }, QString(),
         nullptr, false, emptyGroup},
        {PTAction::Export, "an export of groups without selections only", {exportStep({{"groups", "Empty"}})}, Start::Hand,
         Outcome::Warned, QStringLiteral("the selection groups exported have no selections"), {}, nullptr, QString(), nullptr,
         false, emptyGroup},
        {PTAction::Export, "an export without a format", {exportStep({{"csv", false}, {"excel", false}})}, Start::Hand,
         Outcome::Failed, QStringLiteral("neither \"csv\" nor \"excel\" is set"), {}, nullptr, csv},
        {PTAction::Export, "an export online", {exportStep({{"method", "Ostrel Online"}})}, Start::Hand, Outcome::Failed,
         QStringLiteral("exports online are not available"), {}, nullptr, csv},
        {PTAction::Export, "a script export without code",
         {exportStep({{"method", "Script"}, {"pythonSource", "Code"}, {"pythonCode", ""}})}, Start::Hand, Outcome::Warned,
         QStringLiteral("\"pythonCode\" is empty"), {}, nullptr, csv},
        {PTAction::Export, "an export of groups the session lacks", {exportStep({{"groups", "Nope;Nada"}})}, Start::Hand,
         Outcome::Failed, QStringLiteral("the session has no selection groups \"Nope\", \"Nada\" (named in \"groups\")"), {},
         [csv] { return byExportFile(csv, {{"csv", true}, {"stats", true}, {"groups", "Nope;Nada"}}); }, csv},
        {PTAction::Export, "an export of channels the session lacks", {exportStep({{"channels", "Zz99"}})}, Start::Hand,
         Outcome::Failed, QStringLiteral("the session has no channel \"Zz99\" (named in \"channels\")"), {},
         [csv] { return byExportFile(csv, {{"csv", true}, {"stats", true}, {"channels", "Zz99"}}); }, csv},
        {PTAction::SyncInstruments, "a kind this program has no step of", {stepOf("SyncInstruments", {})}, Start::Hand,
         Outcome::Failed, QStringLiteral("unknown step kind \"SyncInstruments\"")},
        {PTAction::AutoSelections, "automatic selections from a laser log that is not there",
         {stepOf("AutoSelections", {{"Source", "Laser Log Samples"}})}, Start::Hand, Outcome::Warned,
         QStringLiteral("the session has no laser-log samples (no laser log is imported)")},
        // Hand: the sample 20 s to 10 s before the first point, its baseline 8 s from 10 s before it.
        {PTAction::AutoSelections, "automatic baselines where there is no data",
         {stepOf("AutoSelections", {{"Source", "Mass Spectrometer Samples"}, {"AutoBaseline", true}, {"BaselineName", "Base"},
                                    {"BaselineRevTrim", 10}, {"BaselineDuration", 8}})},
         Start::Hand, Outcome::Warned, QStringLiteral("1 of 1 baselines were not made: the baseline before 'Early'"), {},
         nullptr, QString(), nullptr, false, [] { addSample(QStringLiteral("Early"), -20, -10); }},
        {PTAction::CreateSelections, "selections where the criteria hold nowhere", {spotsAboveAll}, Start::Hand,
         Outcome::Failed, QStringLiteral("no stretch of the index time meets its criteria TotalBeam GreaterThan 1e+15")},
        {PTAction::MoveSelections, "a move that finds nothing to move",
         {stepOf("MoveSelections", {{"Method", "Property Value"}, {"FromGroup", "Sample"}, {"ToGroup", "Elsewhere"},
                                    {"PropertyLogic", "contains"}, {"Property", "Material"}, {"PropertyValue", "NIST610"}})},
         Start::Hand, Outcome::Warned, QStringLiteral("Nothing moved: none of the 1 selections of \"Sample\" meets")},
        {PTAction::LinkSelections, "a link of a group of one selection",
         {stepOf("LinkSelections", {{"Group", "Sample"}, {"MaxGap", 10}})}, Start::Hand, Outcome::Warned,
         QStringLiteral("Nothing linked: the group \"Sample\" has 1 selections, too few to link")},
        {PTAction::AdjustSelections, "an adjustment of an empty group",
         {stepOf("AdjustSelections", {{"Group", "Empty"}, {"Criteria", QJsonObject()}})}, Start::Hand, Outcome::Warned,
         QStringLiteral("Nothing adjusted: the group \"Empty\" has no selections"), {}, nullptr, QString(), nullptr, false,
         emptyGroup},
        {PTAction::AddSelectionProperties, "a property without a name",
         {stepOf("AddSelectionProperties", {{"Method", "Set property for entire group"}, {"GroupName", "Sample"},
                                            {"PropertyName", ""}, {"PropertyValue", "x"}})},
         Start::Hand, Outcome::Failed, QStringLiteral("the setting \"PropertyName\" is empty")},
        {PTAction::LoadISValues, "internal standards for an empty session",
         {stepOf("LoadISValues", {{"Method", "Single value, entire session"}, {"Channel", "Ca43"}, {"Value", 40}})},
         Start::Empty, Outcome::Warned, QStringLiteral("the session has no sample or reference-material selections")},
        {PTAction::RunDRS, "a trace-element scheme on an empty session",
         {roads::schemeStep(QStringLiteral("Trace Elements Next"), {})}, Start::Empty, Outcome::Failed,
         QStringLiteral("Could not get time series data for the specified index channel")},
        {PTAction::RunDRS, "the scheme template's body", {roads::schemeStep(QStringLiteral("Template Body"), {})}, Start::Hand,
         Outcome::Warned, noChannel, {}, [] { return roads::schemeByRun(QStringLiteral("Template Body"), {}); }, QString(),
         [] { return roads::schemeByPage(QStringLiteral("Template Body"), {}); }},
        {PTAction::RunDRS, "a scheme returning without finished()", {roads::schemeStep(QStringLiteral("Returning Scheme"), {})},
         Start::Hand, Outcome::Warned, noChannel, {}, [] { return roads::schemeByRun(QStringLiteral("Returning Scheme"), {}); },
         QString(), [] { return roads::schemeByPage(QStringLiteral("Returning Scheme"), {}); }},
        // Nobody resumes a batch run; a script's run ends at the pause; the page offers to resume.
        {PTAction::Pause, "a pause", {stepOf("Pause", {{"ShowMessage", false}})}, Start::Hand, Outcome::Warned, QString(),
         {{"template", QStringLiteral("The step \"Pause\" did not pause the run")},
          {"ostrel.pt", QStringLiteral("The run paused at its last step, \"Pause\"")},
          {"template page", QStringLiteral("Resume")}}},
        {PTAction::Python, "a Python step without code", {stepOf("Python", {{"Code Source", "Code"}, {"Code", ""}})},
         Start::Hand, Outcome::Warned, QStringLiteral("Nothing ran: the step's \"Code\" is empty")},
        {PTAction::JavaScript, "a step of an older version's kind", {stepOf("JavaScript", {{"Code", "1"}})}, Start::Hand,
         Outcome::Failed, QStringLiteral("unknown step kind \"JavaScript\"")},
        {PTAction::QAQC, "a check without a module",
         {QJsonObject{{"Name", "Check"}, {"Type", "QAQC"}, {"Settings", QJsonObject{{"ModuleString", ""}}}, {"Module settings", QJsonObject()}}},
         Start::Hand, Outcome::Warned, QStringLiteral("No QA/QC module is chosen")},
        {PTAction::QAQC, "a check whose settings are misspelt",
         {QJsonObject{{"Name", "Check"}, {"Type", "QAQC"}, {"Setting", QJsonObject{{"ModuleString", "RM Accuracy"}}}}},
         Start::Hand, Outcome::Warned, QStringLiteral("No QA/QC module is chosen"), {}, nullptr, QString(), nullptr, true},
        {PTAction::SaveLog, "a log saved in no format", {stepOf("SaveLog", {{"SaveFilePath", m_dir.filePath("log")}})},
         Start::Hand, Outcome::Failed,
         QStringLiteral("none of \"saveExcelFile\", \"saveCSVFile\" and \"saveJSONFile\" is set"), {}, nullptr,
         m_dir.filePath("log.csv")},
        {PTAction::SaveSession, "an empty session saved",
         {stepOf("SaveSession", {{"Mode", "Specific"}, {"Path", m_dir.filePath("empty.ov4")}})}, Start::Empty,
         Outcome::Warned, QStringLiteral("the session holds no data")},
        {PTAction::Calculator, "a calculator without calculations",
         {stepOf("Calculator", {{"Config", QJsonObject{{"calculations", QJsonArray()}}}})}, Start::Hand, Outcome::Warned,
         QStringLiteral("its list of calculations is empty")},
        {PTAction::Database, "a database of an empty session",
         {stepOf("Database", {{"dbpath", m_dir.filePath("day.sqlite")}})}, Start::Empty, Outcome::Warned,
         QStringLiteral("the session holds no data"), {}, nullptr, m_dir.filePath("day.sqlite")},
        {PTAction::Undefined, "a step of a kind no version has", {stepOf("Undefined", {})}, Start::Hand, Outcome::Failed,
         QStringLiteral("unknown step kind \"Undefined\"")},
        {kNoStep, "a template without steps", {}, Start::Hand, Outcome::Warned, QStringLiteral("has no step: nothing was done"),
         {{"template page", QStringLiteral("Please add actions to the template before trying to run it.")}}},
    };

    // Every kind has its row.
    QSet<int> covered;
    for (const Case& c : cases) covered.insert(c.kind);
    const QMetaEnum kinds = QMetaEnum::fromType<PTAction::Type>();
    for (int i = 0; i < kinds.keyCount(); ++i)
        EXPECT_TRUE(covered.contains(kinds.value(i))) << "no row for a step of the kind " << kinds.key(i) << " with nothing to do";
    EXPECT_TRUE(covered.contains(kNoStep)) << "no row for a template without steps";

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = writeActions(m_dir.filePath("step.tpl"), c.actions);
        struct Road
        {
            QString name;
            std::function<Outcome()> run;
        };
        QList<Road> roadsToTry{{"template", [&path] { return roads::byTemplate(path); }},
                               {"ostrel.pt", [&path] { return roads::byPt(path); }},
                               {"template page", [&path] { return byPage(path); }}};
        if (c.script) roadsToTry.append({"script", c.script});
        if (c.schemePage) roadsToTry.append({"scheme page", c.schemePage});
        for (const Road& road : roadsToTry) {
            SCOPED_TRACE(road.name.toStdString());
            start(c);
            QFile::remove(csv);
            if (!c.unwritten.isEmpty()) QFile::remove(c.unwritten);
            const Outcome o = road.run();
            if (c.refusalToo && o.kind == Outcome::Failed) {
                EXPECT_TRUE(o.said.contains(QStringLiteral("Setting"))) << o;
                continue;
            }
            const QString named = c.namedOn.value(road.name, c.named);
            EXPECT_EQ(o.kind, c.outcome) << o;
            EXPECT_TRUE(o.said.contains(named)) << o << "\n  lacks: " << named.toStdString();
            if (!c.unwritten.isEmpty()) {
                EXPECT_FALSE(QFileInfo::exists(c.unwritten)) << "nothing is written";
            }
        }
    }
    // The Python scheme's own warning is among what its run() returns.
    SetUp();
    buildHandSession();
    const Outcome warned = roads::schemeByRun(QStringLiteral("Returning Scheme"), {});
    EXPECT_TRUE(warned.said.contains(QStringLiteral("no isotope of interest found"))) << warned;
}
