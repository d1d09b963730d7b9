// Values a step's fixed lists do not offer: read from a template file, set by a script or given on the
// command line, each fails its step naming the value and the choices, and the step does nothing
// else; the values the lists offer (whole, or in the shortened words old files hold, or for the
// export method any text with its word) run as before.
#include "actions/ptactions.h"
#include "processingtemplate.h"
#include "pteditor.h"

#include "datamanager/datamanager.h"
#include "datamanager/importedlaserlogfile.h"
#include "datamanager/importedmsfile.h"
#include "log/log.h"
#include "log/logentry.h"
#include "plugins/pluginmanager.h"
#include "records/samplemetadata.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"
#include "sessionmanager.h"
#include "hangguard.h"
#include "testenv.h"

#include <QDir>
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

namespace {

// Every shortened form of an item that its step's check accepts: each word cut to the same length,
// and each word alone cut, the others whole; a cut that is another item ("Spline_Smooth1" of
// "Spline_Smooth10") or that names several is none.
QStringList acceptedShortForms(PTAction::Type kind, const QString& key, const QString& item, const QStringList& items)
{
    const QStringList words = item.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QStringList forms;
    int longest = 0;
    for (const QString& w : words) longest = qMax(longest, w.size());
    for (int n = 1; n < longest; ++n) {
        QStringList cut;
        for (const QString& w : words) cut << w.left(n);
        forms << cut.join(QLatin1Char(' '));
    }
    for (int i = 0; i < words.size(); ++i)
        for (int n = 1; n < words.at(i).size(); ++n) {
            QStringList cut = words;
            cut[i] = words.at(i).left(n);
            forms << cut.join(QLatin1Char(' '));
        }
    forms.removeDuplicates();
    forms.removeAll(item);
    QStringList accepted;
    auto probe = ProcessingTemplate::createAction(kind, "probe");
    for (const QString& form : forms) {
        if (PTEditors::canonicalItem(form, items) != item) continue;
        probe->setSettings({{key, form}});
        if (probe->unknownChoiceMessage().isEmpty()) accepted << form;
    }
    return accepted;
}

// The places a scene uses: the data file the session holds, a laser log beside it that its name
// finds, one elsewhere, and the folder steps write to.
struct ScenePaths
{
    QString dataFolder;
    QString dataFile;
    QString logBeside;
    QString logElsewhere;
    QString out;
    QString script;
};

// A session the steps have something to work on: a data file of 300 s around the laser log, one
// sample, a sample group of three selections with properties and a baseline group; with `withLog`
// the log from elsewhere is imported as well.
void buildScene(const ScenePaths& p, bool withLog)
{
    DataManager* dm = Session().data();
    const double start = double(QDateTime(QDate(2020, 5, 1), QTime(9, 59, 0)).toSecsSinceEpoch());
    const int n = 300;
    const OstrelArray time = start + arma::regspace<OstrelArray>(0, double(n) - 1);
    OstrelArray ca(n);
    ca.fill(100.0);
    ca.subvec(60, 120).fill(5000.0);
    OstrelArray sr = time - start;
    const QHash<QString, OstrelArray*> data{{"Ca43", &ca}, {"Sr88", &sr}};
    const QDateTime from = QDateTime::fromSecsSinceEpoch(qint64(start));
    const QDateTime to = QDateTime::fromSecsSinceEpoch(qint64(time.back()));
    ASSERT_TRUE(dm->addRawDataToInputData(p.dataFile, {"Ca43", "Sr88"}, data, &time, from, to, n, "M"));
    auto record = QSharedPointer<ImportedMassSpecFile>::create(from, to, QDir(p.dataFile), QDateTime::currentDateTime(), n,
                                                               QStringList{"Ca43", "Sr88"});
    dm->appendFileToFileList(record);
    dm->appendSampleToSampleList(QSharedPointer<OstrelSampleMetaData>::create(QStringLiteral("run1"), from, to, QDir(p.dataFile)));
    dm->calculateTotalBeam();
    auto samples = dm->createSelectionGroup("Samples", SelectionGroup::sgSample);
    QList<QSharedPointer<Selection>> list;
    const QList<QPair<int, QString>> spans{{10, "a1"}, {20, "b"}, {30, "a2"}};
    double at = start + 20;
    for (const auto& span : spans) {
        auto sel = QSharedPointer<Selection>::create(samples, at, at + span.first);
        sel->setProperty("Kind", span.second);
        sel->setProperty("Size", span.first);
        list << sel;
        at += span.first + 40;
    }
    samples->addSelections(list, false);
    auto baseline = dm->createSelectionGroup("Base", SelectionGroup::sgBaseline);
    baseline->addSelections({QSharedPointer<Selection>::create(baseline, start + 2, start + 12)}, false);
    if (withLog) {
        ASSERT_TRUE(dm->importLaserLog(p.logElsewhere, 0.0));
    }
}

// What a step did, as text to compare: its status and message, what it logged, what the session
// holds afterwards and the files it wrote.
QString outcomeOf(const QSharedPointer<PTAction>& step, const QString& out)
{
    const int before = OvLog().entries().size();
    runOne(step);
    QStringList lines{QStringLiteral("status %1: %2").arg(int(step->status())).arg(step->statusMessage())};
    const auto entries = OvLog().entries();
    for (int i = before; i < entries.size(); ++i)
        if (entries.at(i)->type() != LogEntry::Debug)
            lines << QStringLiteral("log %1: %2").arg(int(entries.at(i)->type())).arg(entries.at(i)->message());
    DataManager* dm = Session().data();
    for (const auto& f : dm->importedMassSpecFiles()) lines << QStringLiteral("file ") + f->fileName();
    for (const auto& f : dm->importedLaserLogFiles()) lines << QStringLiteral("laser log ") + f->fileName();
    lines << QStringLiteral("laser-log samples %1").arg(dm->laserLogSamples().size());
    QStringList channels;
    for (const auto& c : dm->timeSeriesList()) channels << c->name();
    channels.sort();
    lines << QStringLiteral("channels ") + channels.join(QLatin1Char(','));
    for (const QString& name : dm->selectionGroupNames()) {
        const auto g = dm->selectionGroup(name);
        lines << QStringLiteral("group %1 type %2 spline %3").arg(name).arg(int(g->type())).arg(int(g->splineType()));
        for (const auto& sel : g->selections()) {
            QVariantMap props = sel->properties();
            props.remove("UUID");
            QStringList shown;
            for (auto it = props.constBegin(); it != props.constEnd(); ++it) shown << it.key() + "=" + it.value().toString();
            lines << QStringLiteral("  %1-%2 %3").arg(sel->startTimestamp(), 0, 'f', 3).arg(sel->endTimestamp(), 0, 'f', 3).arg(shown.join(' '));
        }
    }
    lines << QStringLiteral("written ") + QDir(out).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).join(QLatin1Char(','));
    return lines.join(QLatin1Char('\n'));
}

// The settings beside the enumerated one that make it matter, and whether the scene holds the log.
struct Scene
{
    QVariantMap settings;
    bool withLog = false;
};

Scene sceneFor(const Enumerated& row, const ScenePaths& p)
{
    const QString key = QLatin1String(row.key);
    const QString scriptMark = QStringLiteral("open(r'%1/%2', 'w').close()");
    switch (row.kind) {
    case PTAction::ImportMS:
        if (key == "Import Type") return {{{"Path", p.dataFolder}, {"AlreadyLoaded", "Warn"}}};
        return {{{"Import Type", "File"}, {"Path", p.dataFile}}};
    case PTAction::ImportLaserLog:
        if (key == "PathMethod") return {{{"Path", p.logElsewhere}, {"SyncMethod", "Specified offset"}, {"Offset", 0.0}}};
        if (key == "SyncMethod") return {{{"PathMethod", "Use specified file"}, {"Path", p.logElsewhere}, {"Offset", 5.0}}};
        return {{{"PathMethod", "Use specified file"}, {"Path", p.logElsewhere}, {"SyncMethod", "Specified offset"}}, true};
    case PTAction::Export:
        return {{{"method", "Script"},
                 {"exportpath", p.out + "/export.csv"},
                 {"csv", true},
                 {"pythonSource", "Code"},
                 {"pythonCode", scriptMark.arg(p.out, "from code")},
                 {"pythonFile", p.script}}};
    case PTAction::AutoSelections:
        return {{{"Replace", false}, {"AutoBaseline", true}, {"BaselineName", "Auto base"}}, true};
    case PTAction::CreateSelections:
        return {{{"Method", "From Mass Spectrometer Sample"},
                 {"Group", key == "Existing" ? "Samples" : "New"},
                 {"Match", key == "NoMatches" ? "nothing has this name" : ""},
                 {"Spline type", "StepForward"},
                 {"Min duration", 1},
                 {"Max duration", 1000},
                 {"Criteria", QVariantMap{{"Criteria 1", QVariantMap{{"channel", "Ca43"},
                                                                    {"comparator", "GreaterThan"},
                                                                    {"first value", 1000},
                                                                    {"second value", 0},
                                                                    {"enabled", true}}}}}},
                true};
    case PTAction::MoveSelections:
        return {{{"Method", "Property Value"},
                 {"FromGroup", "Samples"},
                 {"ToGroup", "Moved"},
                 {"Channel", "Sr88"},
                 {"Logic", "is greater than"},
                 {"PropertyLogic", key == "PropertyLogic" ? "is greater than" : "contains"},
                 {"Property", key == "PropertyLogic" ? "Size" : "Kind"},
                 {"PropertyValue", "a"},
                 {"MoveValue", 15},
                 {"Preserve", false}}};
    case PTAction::AddSelectionProperties:
        return {{{"GroupName", "Samples"}, {"PropertyName", "Label"}, {"PropertyValue", "set"}, {"SelMatchText", "nothing"}}};
    case PTAction::LoadISValues:
        return {{{"Method", "Single value, selection group"}, {"Channel", "Ca43"}, {"Group", "Samples"}, {"Value", 12.5}, {"Units", "ppm"}}};
    case PTAction::Python:
        return {{{"Code Source", "Code"}, {"Code", scriptMark.arg(p.out, "from code")}, {"File Path", p.script}}};
    case PTAction::SaveSession:
        return {{{"Path", p.out + "/session"}}, true};
    default:
        return {};
    }
}

} // namespace

// Every shortened form of every item that a step's check accepts does what the whole word does: the
// same status and message, the same log, the same session afterwards and the same files written.
// (A step that compared the text it was given ran "Fa" as no "Fail", "Fold" as a file and "Speci" as
// no session name.)
TEST_F(StepChoices, EveryAcceptedShortFormOfEveryChoiceDoesWhatTheWholeWordDoes)
{
    ScenePaths p;
    p.dataFolder = dir.filePath("data");
    p.dataFile = p.dataFolder + "/run1.csv";
    p.logBeside = p.dataFolder + "/run1_log.csv";
    p.logElsewhere = dir.filePath("elsewhere/other_log.csv");
    p.out = dir.filePath("out");
    p.script = dir.filePath("export.py");
    const QString log = ostreltest::sourceDir() + "/tests/data/datamanager/laserlog/images/run1_log.csv";
    ASSERT_TRUE(QDir().mkpath(p.dataFolder));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(p.logElsewhere).path()));
    ASSERT_TRUE(QFile::copy(log, p.logBeside));
    ASSERT_TRUE(QFile::copy(log, p.logElsewhere));
    {
        QFile data(p.dataFile);
        ASSERT_TRUE(data.open(QIODevice::WriteOnly));
        data.write("not read: the session holds it already\n");
        QFile script(p.script);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("open(r'%1/from file', 'w').close()\n").arg(p.out).toUtf8());
    }
    QStringList compared;
    for (const Enumerated& row : enumerated()) {
        const Scene scene = sceneFor(row, p);
        for (const QString& item : row.choices) {
            const QStringList forms = acceptedShortForms(row.kind, row.key, item, row.choices);
            if (forms.isEmpty()) continue;
            const auto run = [&](const QString& text) {
                Session().newSession();
                ostreltest::processEvents();
                QDir(p.out).removeRecursively();
                QDir().mkpath(p.out);
                buildScene(p, scene.withLog);
                const QVariantMap& settings = scene.settings;
                auto step = readStep(dir.filePath("choice.tpl"), row, QJsonValue::fromVariant(text));
                if (!step) return QString();
                // The template file's code runs here without asking: the test agrees to it.
                step->setTemplateFile(QString());
                // Read from a file as the template gives the value, the rest set beside it.
                for (auto it = settings.constBegin(); it != settings.constEnd(); ++it)
                    if (it.key() != QLatin1String(row.key)) step->setSetting(it.key(), it.value());
                return outcomeOf(step, p.out);
            };
            const QString whole = run(item);
            for (const QString& form : forms) {
                SCOPED_TRACE((PTAction::typeAsString(row.kind) + " " + row.key + ": \"" + form + "\" for \"" + item + "\"").toStdString());
                EXPECT_EQ(run(form).toStdString(), whole.toStdString());
                compared << form;
            }
        }
    }
    // The forms the old files hold are among them.
    for (const char* old : {"Fa", "Fold", "Speci"}) EXPECT_TRUE(compared.contains(QLatin1String(old))) << old;
}

// The three runs of the report, each beside its whole word: the step does what the word names, not
// what it did with the text as given, and the file keeps the word as it was given.
TEST_F(StepChoices, TheShortenedWordsOfTheReportRunAsTheirItemsAndStayInTheFile)
{
    const QString file = dir.filePath("data/run1.csv");
    ASSERT_TRUE(QDir().mkpath(dir.filePath("data")));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("held already\n");
    }
    const ScenePaths p{dir.filePath("data"), file, QString(), QString(), dir.filePath("out"), QString()};
    const struct
    {
        Enumerated row;
        const char* given;
        const char* item;
        QVariantMap settings;
        const char* misread;
    } cases[] = {
        // Read as no "Fail", the held file was imported a second time.
        {{PTAction::ImportMS, "AlreadyLoaded", {}}, "Fa", "Fail", {{"Import Type", "File"}, {"Path", file}}, "Couldn't load"},
        {{PTAction::ImportMS, "Import Type", {}}, "Fold", "Folder", {{"Path", dir.filePath("data")}}, "does not appear to exist"},
        {{PTAction::SaveSession, "Mode", {}}, "Speci", "Specific", {{"Path", dir.filePath("out/saved")}}, "No session file name."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        QList<QPair<PTAction::Status, QString>> outcomes;
        for (const char* text : {c.given, c.item}) {
            ASSERT_TRUE(Session().newSession());
            buildScene(p, false);
            auto step = readStep(dir.filePath("report.tpl"), c.row, QString::fromLatin1(text));
            ASSERT_TRUE(step);
            for (auto it = c.settings.constBegin(); it != c.settings.constEnd(); ++it) step->setSetting(it.key(), it.value());
            outcomes << qMakePair(runOne(step), step->statusMessage());
            QJsonObject written;
            step->write(written);
            EXPECT_EQ(written.value("Settings").toObject().value(c.row.key).toString(), QLatin1String(text));
        }
        EXPECT_EQ(outcomes.first().first, outcomes.last().first);
        EXPECT_EQ(outcomes.first().second, outcomes.last().second);
        EXPECT_FALSE(outcomes.first().second.contains(QLatin1String(c.misread))) << outcomes.first().second.toStdString();
    }
}
