// The template of the Agilent day (tests/templates/data/agilent-csv2015.tpl) run from start to end as
// the command line runs it: five real MassHunter exports imported by folder, spots and baselines found
// on the total beam, the glasses labelled and moved to their groups, calcium as internal standard, the
// newer trace-element scheme against NIST610, then the workbook export, the log, the session and the
// database. What the run wrote is read back by Python (openpyxl, csv, sqlite3) and by our session importer.
#include "processingtemplate.h"
#include "ptpython.h"
#include "ptrunner.h"

#include "datamanager/datamanager.h"
#include "log/log.h"
#include "log/logentry.h"
#include "plugins/pluginmanager.h"
#include "python/ostrelpython.h"
#include "qaqc/qaqcmodule.h"
#include "qaqc/qaqcreportdocument.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "referencematerialmanager/referencematerial.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "results/result.h"
#include "resultsmanager/resultsmanager.h"
#include "records/timeseriesdata.h"
#include "sessionmanager.h"
#include "hangguard.h"
#include "testenv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QSignalSpy>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

QString sourcePath(const QString& relative)
{
    return QDir::cleanPath(ostreltest::sourceDir() + QLatin1Char('/') + relative);
}

QString exports()
{
    return sourcePath(QStringLiteral("../shared/testdata/outside/agilent/csv-2015"));
}

QStringList selectionNames(const QString& group)
{
    QStringList names;
    for (const auto& s : Session().data()->selectionGroup(group)->selections()) names << s->name();
    return names;
}

// What Python's readers find in the files of the run, as one JSON object.
QJsonObject readBack(const QString& folder)
{
    QProcess python;
    python.start("/usr/bin/python3", {sourcePath("tests/templates/realfiles/read_outputs.py"), folder});
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        ADD_FAILURE() << python.readAllStandardError().toStdString();
        return QJsonObject();
    }
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

} // namespace

class RealFilesTemplate : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { Plugins().findPlugins(); }

    void SetUp() override
    {
        if (!QDir(exports()).exists()) GTEST_SKIP() << "no outside test data at " << exports().toStdString();
        QSettings().setValue("Paths/ReferenceMaterialPath", sourcePath("src/resources/ReferenceMaterials"));
        QSettings().setValue("agilentDateFormat", "MMM dd yyyy hh mm ss");
        QSettings().setValue("firstAgilentLoad", true);
        QSettings().setValue("PythonEnabled", true);
        ASSERT_TRUE(Session().newSession());
        ostreltest::processEvents();
    }

    // The template's file places moved into the folder out.
    static QMap<QString, QVariantMap> overridesFor(const QString& out)
    {
        return {
            {"Import", {{"Path", exports()}}},
            {"Export", {{"exportpath", out + "/results.xlsx"}}},
            {"Export csv", {{"exportpath", out + "/results.csv"}}},
            {"Secondary Check", {{"ExportPath", out + "/qaqc.html"}}},
            {"Log", {{"SaveFilePath", out + "/log"}}},
            {"Session", {{"Path", out + "/session.ov4"}}},
            {"Database", {{"dbpath", out + "/results.sqlite"}}},
        };
    }

    static QString templateFile() { return sourcePath("tests/templates/data/agilent-csv2015.tpl"); }

    // A batch run's environment: offscreen, with a home (and its settings and data folders) of its own.
    static QProcessEnvironment batchEnvironment(const QString& home)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("HOME", home);
        env.insert("XDG_CONFIG_HOME", home + "/.config");
        env.insert("XDG_DATA_HOME", home + "/.local/share");
        return env;
    }

    // The day's template written to path without the steps named in dropped, its file places moved
    // into the folder out.
    static void writeDayWithout(const QString& path, const QString& out, const QStringList& dropped)
    {
        QFile source(templateFile());
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        QJsonObject root = QJsonDocument::fromJson(source.readAll()).object();
        const auto places = overridesFor(out);
        QJsonArray kept;
        for (const QJsonValue& v : root.value("Actions").toArray()) {
            QJsonObject step = v.toObject();
            const QString name = step.value("Name").toString();
            if (dropped.contains(name)) continue;
            QJsonObject settings = step.value("Settings").toObject();
            const QVariantMap moved = places.value(name);
            for (auto it = moved.constBegin(); it != moved.constEnd(); ++it) settings[it.key()] = it.value().toString();
            step["Settings"] = settings;
            kept.append(step);
        }
        root["Actions"] = kept;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(root).toJson());
    }

    bool run(const QString& out, QString* error) { return ptrunner::runTemplateFile(templateFile(), overridesFor(out), error); }

    // The same template through runAsync, as the application starts it, on this thread or the pool.
    static QStringList runAsync(const QString& out, bool threaded)
    {
        QSettings().setValue("Multithreading/ProcessingTemplate", threaded);
        ProcessingTemplate t(Session().data());
        t.read(templateFile());
        const auto overrides = overridesFor(out);
        for (const auto& a : t.actions()) {
            QVariantMap s = a->settings();
            const QVariantMap o = overrides.value(a->name());
            for (auto it = o.constBegin(); it != o.constEnd(); ++it) s.insert(it.key(), it.value());
            a->setSettings(s);
        }
        QSignalSpy finished(&t, &ProcessingTemplate::finished);
        {
            ostreltest::HangGuard guard(120000, "template run");
            t.runAsync();
            t.waitForAsync();
            ostreltest::waitFor([&finished] { return finished.count() > 0; }, 60000);
        }
        QSettings().remove("Multithreading/ProcessingTemplate");
        QStringList failed;
        for (const auto& a : t.actions())
            if (a->status() == PTAction::Failed) failed << a->name() + ": " + a->statusMessage();
        if (finished.count() != 1) failed << QStringLiteral("finished() %1 times").arg(finished.count());
        return failed;
    }
};

TEST_F(RealFilesTemplate, TheDayRunsToTheEndAndEveryFileItWroteReadsBack)
{
    QTemporaryDir dir;
    QString error;
    ASSERT_TRUE(run(dir.path(), &error)) << error.toStdString();
    DataManager* data = Session().data();

    // Ablations above 100,000 counts per second in time order: a standards file (610, 612, 614), the
    // three carbonate files (4, 5 and 3 spots), the other standards file.
    QStringList carbonate;
    for (int k : {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}) carbonate << QStringLiteral("Spots_%1").arg(k);
    EXPECT_EQ(selectionNames("Spots"), carbonate);
    EXPECT_EQ(selectionNames("NIST610"), (QStringList{"Spots_1", "Spots_16"}));
    EXPECT_EQ(selectionNames("NIST612"), (QStringList{"Spots_2", "Spots_17"}));
    EXPECT_EQ(selectionNames("NIST614"), (QStringList{"Spots_3", "Spots_18"}));
    EXPECT_EQ(data->selectionGroup("Baseline")->selections().size(), 23);
    EXPECT_EQ(data->selectionGroup("Baseline")->type(), SelectionGroup::sgBaseline);
    EXPECT_EQ(data->selectionGroup("NIST612")->type(), SelectionGroup::sgReferenceMaterial);
    for (const auto& s : data->selectionGroup("Spots")->selections())
        EXPECT_DOUBLE_EQ(s->property("Internal value").toDouble(), 40.04) << s->name().toStdString();

    const QJsonObject found = readBack(dir.path());
    ASSERT_FALSE(found.isEmpty());
    SCOPED_TRACE(QJsonDocument(found).toJson().toStdString());

    // NIST612 strontium against its accepted 78.4 ppm (GeoReM preferred value, in the shipped file).
    const double accepted = Session().RMs()->referenceMaterial("NIST612")->result("Sr")->valueInUnits(Result::ppm);
    EXPECT_DOUBLE_EQ(accepted, 78.4);
    const QJsonObject workbook = found.value("workbook").toObject();
    const QJsonObject sr = workbook.value("Sr88_ppm_mean").toObject();
    ASSERT_EQ(sr.size(), 18);
    const double nist612 = (sr.value("Spots_2").toDouble() + sr.value("Spots_17").toDouble()) / 2;
    EXPECT_NEAR(nist612 / accepted, 1.0, 0.03) << nist612;
    // The cells are the session's results, selection by selection.
    const auto srChannel = data->timeSeries("Sr88_ppm", TimeSeriesData::AllTimeSeriesTypes);
    int compared = 0;
    for (const auto& g : data->selectionGroups(SelectionGroup::sgSample | SelectionGroup::sgReferenceMaterial))
        for (const auto& s : g->selections()) {
            const double want = Session().results()->result(s, srChannel).value();
            EXPECT_NEAR(sr.value(s->name()).toDouble(), want, std::abs(want) * 1e-12) << s->name().toStdString();
            ++compared;
        }
    EXPECT_EQ(compared, 18);

    // The delimited-text export holds the workbook's numbers (as text, to the digits it writes).
    const QJsonObject text = found.value("text").toObject();
    ASSERT_EQ(text.keys(), workbook.keys());
    for (const QString& column : workbook.keys()) {
        const QJsonObject cells = workbook.value(column).toObject();
        ASSERT_EQ(text.value(column).toObject().keys(), cells.keys()) << column.toStdString();
        for (const QString& sel : cells.keys()) {
            const double want = cells.value(sel).toDouble();
            EXPECT_NEAR(text.value(column).toObject().value(sel).toDouble(), want, std::abs(want) * 1e-5)
                << column.toStdString() << " " << sel.toStdString();
        }
    }

    // The accuracy check on NIST612: its report saved with rgb-coloured cells written black, its
    // figures real PNG images, its verdict above it with every finding that made it less than a pass;
    // the module went with its template, and the session forgot it.
    const QJsonObject qaqc = found.value("qaqc").toObject();
    const QString verdict = qaqc.value("verdict").toString();
    const QStringList verdicts{qaqcVerdict(QAQCModule::Success), qaqcVerdict(QAQCModule::SuccessWithWarnings),
                               qaqcVerdict(QAQCModule::SuccessWithAlerts)};
    EXPECT_TRUE(verdicts.contains(verdict)) << verdict.toStdString();
    EXPECT_EQ(qaqc.value("findings").toArray().isEmpty(), verdict == verdicts.first());
    EXPECT_TRUE(qaqc.value("names NIST612").toBool());
    EXPECT_EQ(qaqc.value("rgb cells").toInt(), 0);
    EXPECT_GT(qaqc.value("figures").toInt(), 0);
    EXPECT_TRUE(qaqc.value("png").toBool());
    EXPECT_TRUE(Session().qaqcModules().isEmpty());

    // The log: its title line, then four columns in every row, the header's included.
    const QJsonObject log = found.value("log").toObject();
    EXPECT_GT(log.value("rows").toInt(), 0);
    EXPECT_EQ(log.value("title").toArray(), (QJsonArray{"Processing Log"}));
    EXPECT_EQ(log.value("columns").toArray(), (QJsonArray{4}));

    // The database: its six tables, every selection (18 spots and 23 baselines) with its results,
    // one row per selection, channel and key; the glasses' strontium among them; the day's five data
    // files, by which a day stored again is recognised.
    const QJsonObject db = found.value("database").toObject();
    EXPECT_EQ(db.value("tables").toArray(),
              (QJsonArray{"channels", "results", "selections", "session_files", "session_result_rows", "sessions"}));
    EXPECT_EQ(db.value("data files").toArray(),
              (QJsonArray{"STD-1.csv", "STD-2.csv", "Sample-1.csv", "Sample-2.csv", "Sample-3.csv"}));
    EXPECT_EQ(db.value("selections").toInt(), 41);
    EXPECT_EQ(db.value("results count").toInt(), 41);
    EXPECT_GT(db.value("rows").toInt(), 41 * 20);
    EXPECT_NEAR(db.value("Spots_17 Sr88_ppm").toDouble(), sr.value("Spots_17").toDouble(),
                std::abs(sr.value("Spots_17").toDouble()) * 1e-9);

    // More exports of the reduced session: with both formats ticked only the workbook is written; a
    // favourite in its object form (as a template file holds it) writes to the step's own path, and a
    // path the favourite carries is named as not used.
    {
        struct Case
        {
            const char* what;
            QVariantMap settings;
            QStringList written;
            QStringList absent;
            // What the step says, when it ends with a warning.
            QString warning;
        };
        const QVariantMap favourite{{"name", "day"}, {"type", 1},
                                    {"config", QVariantMap{{"csv", true}, {"stats", true}, {"mean", true}, {"exportpath", dir.filePath("nowhere/x.csv")}}}};
        const QList<Case> cases{
            {"both formats", {{"method", "File"}, {"exportpath", dir.filePath("both.xlsx")}, {"excel", true}, {"csv", true},
                              {"stats", true}, {"mean", true}},
             {"both.xlsx"}, {"both.csv", "both.xlsx.csv"}, {}},
            {"favourite", {{"method", "Favorite"}, {"exportpath", dir.filePath("fav.csv")}, {"favoriteConfig", favourite}},
             {"fav.csv"}, {},
             "The setting \"favoriteConfig/config/exportpath\" is unknown to a step of the kind Export and is not used."},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            auto step = ProcessingTemplate::createAction(PTAction::Export, "more");
            step->setSettings(c.settings);
            ProcessingTemplate t(data);
            t.appendAction(step);
            t.run();
            EXPECT_EQ(step->status(), c.warning.isEmpty() ? PTAction::Done : PTAction::DoneWithWarnings)
                << step->statusMessage().toStdString();
            if (!c.warning.isEmpty()) {
                EXPECT_TRUE(step->statusMessage().contains(c.warning)) << step->statusMessage().toStdString();
            }
            for (const QString& f : c.written) EXPECT_TRUE(QFileInfo::exists(dir.filePath(f))) << f.toStdString();
            for (const QString& f : c.absent) EXPECT_FALSE(QFileInfo::exists(dir.filePath(f))) << f.toStdString();
        }
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("nowhere")));
    }
    // A session file in a folder that does not exist yet: the folder is made. Where a folder of the
    // file's name is, or a file where its folder should be, the step fails and leaves nothing there.
    {
        auto step = ProcessingTemplate::createAction(PTAction::SaveSession, "save");
        step->setSettings({{"Mode", "Specific"}, {"Path", dir.filePath("new/folder/day.ov4")}});
        ProcessingTemplate t(data);
        t.appendAction(step);
        ostreltest::HangGuard guard(60000, "session save");
        t.run();
        EXPECT_EQ(step->status(), PTAction::Done) << step->statusMessage().toStdString();
        EXPECT_TRUE(QFileInfo(dir.filePath("new/folder/day.ov4")).isFile());
    }
    ASSERT_TRUE(QDir().mkpath(dir.filePath("taken.ov4")));
    {
        QFile blocker(dir.filePath("no"));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    for (const QString& target : {dir.filePath("no/such/day.ov4"), dir.filePath("taken.ov4")}) {
        SCOPED_TRACE(target.toStdString());
        auto step = ProcessingTemplate::createAction(PTAction::SaveSession, "save");
        step->setSettings({{"Mode", "Specific"}, {"Path", target}});
        ProcessingTemplate t(data);
        t.appendAction(step);
        ostreltest::HangGuard guard(60000, "session save");
        t.run();
        EXPECT_EQ(step->status(), PTAction::Failed) << step->statusMessage().toStdString();
    }
    EXPECT_TRUE(QFileInfo(dir.filePath("no")).isFile());
    EXPECT_TRUE(QDir(dir.filePath("taken.ov4")).isEmpty());

    // A save that fails over last run's file is a failure, although a file is at the path afterwards:
    // the exporter's own outcome counts. (An immutable file cannot be replaced, not even by root.)
    {
        const QString kept = dir.filePath("kept.ov4");
        QFile old(kept);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("last run's session");
        old.close();
        const auto chattr = [&kept](const char* flag) {
            QProcess p;
            p.start("chattr", {QString::fromLatin1(flag), kept});
            return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        };
        if (chattr("+i")) {
            auto step = ProcessingTemplate::createAction(PTAction::SaveSession, "save");
            step->setSettings({{"Mode", "Specific"}, {"Path", kept}});
            ProcessingTemplate t(data);
            t.appendAction(step);
            {
                ostreltest::HangGuard guard(60000, "session save over an immutable file");
                t.run();
            }
            chattr("-i");
            EXPECT_EQ(step->status(), PTAction::Failed) << step->statusMessage().toStdString();
            EXPECT_TRUE(step->statusMessage().contains(kept)) << step->statusMessage().toStdString();
            QFile back(kept);
            ASSERT_TRUE(back.open(QIODevice::ReadOnly));
            EXPECT_EQ(back.readAll(), QByteArray("last run's session"));
        }
    }

    // The session reopens with its selections.
    ASSERT_TRUE(QFileInfo::exists(dir.filePath("session.ov4")));
    ASSERT_TRUE(Session().newSession());
    ostreltest::processEvents();
    QSignalSpy reopened(&Session(), &SessionManager::finishedSessionImport);
    Session().loadSession(dir.filePath("session.ov4"));
    ASSERT_TRUE(ostreltest::waitFor([&reopened] { return reopened.count() > 0; }, 30000));
    ostreltest::processEvents();
    EXPECT_EQ(selectionNames("NIST612"), (QStringList{"Spots_2", "Spots_17"}));
    EXPECT_EQ(Session().data()->selectionGroup("Baseline")->selections().size(), 23);
}

namespace {

// What a reduced day leaves: the index time, the total beam and every selection's result of every
// concentration channel, by selection and channel name.
struct DayOutcome
{
    OstrelArray indexTime;
    OstrelArray totalBeam;
    QMap<QString, double> results;
};

DayOutcome dayOutcome()
{
    DataManager* data = Session().data();
    DayOutcome day;
    day.indexTime = *data->indexTime();
    day.totalBeam = *data->timeSeries("TotalBeam")->data();
    for (const auto& channel : data->timeSeriesList(TimeSeriesData::tsOutput))
        if (channel->name().endsWith("_ppm"))
            for (const auto& g : data->selectionGroups(SelectionGroup::sgSample | SelectionGroup::sgReferenceMaterial))
                for (const auto& s : g->selections())
                    day.results.insert(s->name() + " " + channel->name(), Session().results()->result(s, channel).value());
    return day;
}

} // namespace

namespace {

// The day's template with its file places moved into the folder out, edited: `edit` changes the list
// of its steps.
QString writeDay(const QString& source, const QString& path, const QMap<QString, QVariantMap>& places,
                 const std::function<void(QJsonArray&)>& edit)
{
    QFile in(source);
    EXPECT_TRUE(in.open(QIODevice::ReadOnly));
    QJsonObject root = QJsonDocument::fromJson(in.readAll()).object();
    QJsonArray steps;
    for (const QJsonValue& v : root.value("Actions").toArray()) {
        QJsonObject step = v.toObject();
        QJsonObject settings = step.value("Settings").toObject();
        const QVariantMap moved = places.value(step.value("Name").toString());
        for (auto it = moved.constBegin(); it != moved.constEnd(); ++it) settings[it.key()] = it.value().toString();
        step["Settings"] = settings;
        steps.append(step);
    }
    edit(steps);
    root["Actions"] = steps;
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(QJsonDocument(root).toJson());
    return path;
}

int stepIndex(const QJsonArray& steps, const QString& name)
{
    for (int i = 0; i < steps.size(); ++i)
        if (steps.at(i).toObject().value("Name").toString() == name) return i;
    return -1;
}

// The scheme step of the day with another default material.
QJsonObject reduceWith(const QJsonArray& steps, const QString& material, const QString& name)
{
    QJsonObject step = steps.at(stepIndex(steps, "Reduce")).toObject();
    QJsonObject settings = step.value("Settings").toObject();
    QJsonObject drs = settings.value("DRS settings").toObject();
    drs["DefaultRefMat"] = material;
    settings["DRS settings"] = drs;
    step["Settings"] = settings;
    step["Name"] = name;
    return step;
}

void expectSameDay(const DayOutcome& got, const DayOutcome& want)
{
    ASSERT_EQ(got.results.keys(), want.results.keys());
    int unequal = 0;
    for (const QString& key : want.results.keys()) {
        const double a = got.results.value(key);
        const double b = want.results.value(key);
        if (!(a == b || (std::isnan(a) && std::isnan(b)))) {
            ++unequal;
            ADD_FAILURE() << key.toStdString() << ": " << a << ", a fresh run " << b;
        }
        if (unequal > 5) return;
    }
}

} // namespace

// The day reduced with NIST610 and then with NIST612 as its default external standard equals the day
// reduced once with NIST612, by a second scheme step in the template, by a script's setSettings and
// run(), and by a template that reopens the saved session and reduces it: every concentration of
// every spot, NIST612's figures, not the first run's.
TEST_F(RealFilesTemplate, TheDayReducedAgainWithAnotherDefaultStandardEqualsAFreshRunWithIt)
{
    QTemporaryDir dir;
    const auto places = overridesFor(dir.path());
    QString error;
    // A fresh day with NIST612.
    const QString fresh612 = writeDay(templateFile(), dir.filePath("612.tpl"), places, [](QJsonArray& steps) {
        steps[stepIndex(steps, "Reduce")] = reduceWith(steps, "NIST612", "Reduce");
    });
    ASSERT_TRUE(ptrunner::runTemplateFile(fresh612, {}, &error)) << error.toStdString();
    const DayOutcome want = dayOutcome();
    const QString mg = QStringLiteral("Spots_4 Mg24_ppm");
    ASSERT_TRUE(want.results.contains(mg));

    // The day as shipped, with NIST610: another figure.
    ASSERT_TRUE(Session().newSession());
    ostreltest::processEvents();
    ASSERT_TRUE(run(dir.filePath("610"), &error)) << error.toStdString();
    const double with610 = dayOutcome().results.value(mg);
    EXPECT_GT(std::abs(with610 - want.results.value(mg)), 1e-3 * want.results.value(mg))
        << "the two materials give Spots_4 other magnesium";

    // A script's scheme after the day's run.
    OvPy().setThreaded(false);
    OvPy().clearError();
    ASSERT_TRUE(OvPy().evalStringInline(QStringLiteral("s = data.dataReductionScheme('Trace Elements Next')\n"
                                                       "s.setSettings({'IndexChannel': 'Ca43', 'DefaultRefMat': 'NIST612'})\n"
                                                       "said = s.run()\n"
                                                       "del s\n"),
                                        OvPy().mainModule()))
        << OvPy().getError(OvPy().mainModule()).toStdString();
    {
        SCOPED_TRACE("setSettings and run() from a script");
        expectSameDay(dayOutcome(), want);
    }

    // A second scheme step in the template, after the first.
    ASSERT_TRUE(Session().newSession());
    ostreltest::processEvents();
    const QString twice = writeDay(templateFile(), dir.filePath("twice.tpl"), places, [](QJsonArray& steps) {
        steps.insert(stepIndex(steps, "Reduce") + 1, reduceWith(steps, "NIST612", "Reduce again"));
    });
    ASSERT_TRUE(ptrunner::runTemplateFile(twice, {}, &error)) << error.toStdString();
    {
        SCOPED_TRACE("a second scheme step");
        expectSameDay(dayOutcome(), want);
    }

    // The session the day saved (reduced with NIST610), reopened by a template and reduced with NIST612.
    ASSERT_TRUE(Session().newSession());
    ostreltest::processEvents();
    ASSERT_TRUE(run(dir.filePath("saved"), &error)) << error.toStdString();
    ASSERT_TRUE(Session().newSession());
    ostreltest::processEvents();
    const QString reopen = writeDay(templateFile(), dir.filePath("reopen.tpl"), places, [&dir](QJsonArray& steps) {
        QJsonArray kept{QJsonObject{{"Name", "Open"},
                                    {"Type", "ImportMS"},
                                    {"Settings", QJsonObject{{"Import Type", "File"}, {"Path", dir.filePath("saved/session.ov4")}}}},
                        reduceWith(steps, "NIST612", "Reduce")};
        steps = kept;
    });
    ASSERT_TRUE(ptrunner::runTemplateFile(reopen, {}, &error)) << error.toStdString();
    {
        SCOPED_TRACE("a saved session reopened");
        expectSameDay(dayOutcome(), want);
    }
}

// The shipped day's template run again on the session it made: its steps end as the first run's did
// (the import says that the files are there already), no copy of a selection is made, and every
// concentration is the first run's.
TEST_F(RealFilesTemplate, TheDayRunAgainOnItsOwnSessionGivesTheFirstRunsResults)
{
    QTemporaryDir dir;
    QString error;
    QStringList warnings;
    ASSERT_TRUE(ptrunner::runTemplateFile(templateFile(), overridesFor(dir.filePath("first")), &error, &warnings))
        << error.toStdString();
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
    const DayOutcome first = dayOutcome();
    QMap<QString, QStringList> groups;
    for (const QString& g : Session().data()->selectionGroupNames()) groups.insert(g, selectionNames(g));

    warnings.clear();
    ASSERT_TRUE(ptrunner::runTemplateFile(templateFile(), overridesFor(dir.filePath("again")), &error, &warnings))
        << error.toStdString();
    ASSERT_EQ(warnings.size(), 1) << warnings.join('\n').toStdString();
    EXPECT_TRUE(warnings.first().startsWith(QStringLiteral("The step \"Import\" ended with warnings: File ")))
        << warnings.first().toStdString();
    EXPECT_TRUE(warnings.first().endsWith(QStringLiteral(" already loaded."))) << warnings.first().toStdString();
    for (auto it = groups.constBegin(); it != groups.constEnd(); ++it)
        EXPECT_EQ(selectionNames(it.key()), it.value()) << it.key().toStdString();
    expectSameDay(dayOutcome(), first);
    // What the two runs wrote reads back alike.
    const QJsonObject once = readBack(dir.filePath("first"));
    const QJsonObject again = readBack(dir.filePath("again"));
    for (const char* part : {"workbook", "text", "qaqc"}) EXPECT_EQ(again.value(part), once.value(part)) << part;
}

// A script's data.importData leaves what the template's import step leaves (the index time, the total
// beam), so the rest of the day needs no other call: the selections found on the total beam and the
// scheme's concentrations are the template's, to the last digit.
TEST_F(RealFilesTemplate, APythonImportLeavesWhatTheImportStepLeaves)
{
    QTemporaryDir dir;
    QString error;
    ASSERT_TRUE(run(dir.filePath("template"), &error)) << error.toStdString();
    const DayOutcome byTemplate = dayOutcome();
    ASSERT_EQ(byTemplate.results.size(), 18 * 9) << "18 spots, 9 concentration channels";

    ASSERT_TRUE(Session().newSession());
    ostreltest::processEvents();
    OvPy().setThreaded(false);
    OvPy().clearError();
    // The files in the order the template's folder import takes them (sorted by name).
    ASSERT_TRUE(OvPy().evalStringInline(QStringLiteral("import os\n"
                                                       "folder = r'%1'\n"
                                                       "for name in sorted(os.listdir(folder)):\n"
                                                       "    assert data.importData(os.path.join(folder, name)), name\n")
                                            .arg(exports()),
                                        OvPy().mainModule()))
        << "data.importData refused a file";
    ProcessingTemplate rest(Session().data());
    rest.read(templateFile());
    ASSERT_EQ(rest.action(0)->type(), PTAction::ImportMS);
    rest.removeAction(0);
    const auto overrides = overridesFor(dir.filePath("script"));
    for (const auto& a : rest.actions()) {
        QVariantMap s = a->settings();
        const QVariantMap o = overrides.value(a->name());
        for (auto it = o.constBegin(); it != o.constEnd(); ++it) s.insert(it.key(), it.value());
        a->setSettings(s);
    }
    {
        ostreltest::HangGuard guard(120000, "the template after a script's import");
        rest.run();
    }
    for (const auto& a : rest.actions())
        EXPECT_NE(a->status(), PTAction::Failed) << a->name().toStdString() << ": " << a->statusMessage().toStdString();
    const DayOutcome byScript = dayOutcome();

    ASSERT_EQ(byScript.indexTime.n_elem, byTemplate.indexTime.n_elem);
    EXPECT_TRUE(arma::all(byScript.indexTime == byTemplate.indexTime));
    ASSERT_EQ(byScript.totalBeam.n_elem, byTemplate.totalBeam.n_elem);
    // Equal point by point; the points between two files are NaN on both.
    int unequal = 0;
    for (arma::uword i = 0; i < byTemplate.totalBeam.n_elem; ++i) {
        const double got = byScript.totalBeam(i);
        const double want = byTemplate.totalBeam(i);
        if (got != want && !(std::isnan(got) && std::isnan(want))) ++unequal;
    }
    EXPECT_EQ(unequal, 0);
    ASSERT_EQ(byScript.results.keys(), byTemplate.results.keys());
    for (const QString& key : byTemplate.results.keys()) {
        const double want = byTemplate.results.value(key);
        const double got = byScript.results.value(key);
        EXPECT_TRUE(got == want || (std::isnan(got) && std::isnan(want))) << key.toStdString() << ": " << got << " " << want;
    }
}

TEST_F(RealFilesTemplate, TheApplicationsRunOnEitherThreadWritesTheSameCells)
{
    QTemporaryDir dir;
    QString error;
    ASSERT_TRUE(QDir().mkpath(dir.filePath("runner")));
    ASSERT_TRUE(run(dir.filePath("runner"), &error)) << error.toStdString();
    const QJsonObject referenceFiles = readBack(dir.filePath("runner"));
    const QJsonObject reference = referenceFiles.value("workbook").toObject();
    ASSERT_FALSE(reference.isEmpty());
    for (const bool threaded : {false, true}) {
        SCOPED_TRACE(threaded ? "on the pool" : "on the GUI thread");
        ASSERT_TRUE(Session().newSession());
        ostreltest::processEvents();
        const QString out = dir.filePath(threaded ? "pool" : "gui");
        ASSERT_TRUE(QDir().mkpath(out));
        const QStringList failed = runAsync(out, threaded);
        ASSERT_TRUE(failed.isEmpty()) << failed.join('\n').toStdString();
        const QJsonObject files = readBack(out);
        // The delimited-text export and the QA/QC report are the runner's too.
        EXPECT_EQ(files.value("text"), referenceFiles.value("text"));
        EXPECT_EQ(files.value("qaqc"), referenceFiles.value("qaqc"));
        const QJsonObject cells = files.value("workbook").toObject();
        ASSERT_EQ(cells.keys(), reference.keys());
        for (const QString& column : reference.keys())
            EXPECT_EQ(cells.value(column).toObject(), reference.value(column).toObject()) << column.toStdString();
    }
}

TEST_F(RealFilesTemplate, TheProgramsTemplateModeWithoutADisplayWritesTheSameFiles)
{
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/ostrel4");
    if (!QFileInfo(program).isExecutable()) GTEST_SKIP() << "no ostrel4 beside the test";
    QTemporaryDir dir;
    QString error;
    ASSERT_TRUE(QDir().mkpath(dir.filePath("runner")));
    ASSERT_TRUE(run(dir.filePath("runner"), &error)) << error.toStdString();
    const QJsonObject reference = readBack(dir.filePath("runner"));

    // The batch: a private home, no display; the template's places moved by the overrides.
    const QString out = dir.filePath("batch");
    ASSERT_TRUE(QDir().mkpath(out));
    QStringList overrides;
    const auto places = overridesFor(out);
    for (auto it = places.constBegin(); it != places.constEnd(); ++it)
        for (auto kv = it.value().constBegin(); kv != it.value().constEnd(); ++kv)
            overrides << QStringLiteral("%1/%2=%3").arg(it.key(), kv.key(), kv.value().toString());
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.path() + "/.config");
    env.insert("XDG_DATA_HOME", home.path() + "/.local/share");
    QProcess batch;
    batch.setProcessEnvironment(env);
    batch.start(program, {templateFile(), "--template", overrides.join(';'), "--settings",
                          "agilentDateFormat:MMM dd yyyy hh mm ss;;firstAgilentLoad:true;;Paths/ReferenceMaterialPath:" +
                              sourcePath("src/resources/ReferenceMaterials")});
    ASSERT_TRUE(batch.waitForFinished(180000));
    ASSERT_EQ(batch.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(batch.exitCode(), 0) << batch.readAllStandardError().right(3000).toStdString();
    const QJsonObject files = readBack(out);
    for (const char* part : {"workbook", "text", "qaqc"})
        EXPECT_EQ(files.value(part), reference.value(part)) << part;
    EXPECT_EQ(files.value("database").toObject().value("Spots_17 Sr88_ppm"),
              reference.value("database").toObject().value("Spots_17 Sr88_ppm"));
    EXPECT_TRUE(QFileInfo::exists(out + "/session.ov4"));
}

TEST_F(RealFilesTemplate, AnOverrideOfTheInternalStandardIsUsedAndOneNamingNoStepStopsTheRunFirst)
{
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/ostrel4");
    if (!QFileInfo(program).isExecutable()) GTEST_SKIP() << "no ostrel4 beside the test";
    QTemporaryDir dir;
    QString error;
    ASSERT_TRUE(QDir().mkpath(dir.filePath("runner")));
    ASSERT_TRUE(run(dir.filePath("runner"), &error)) << error.toStdString();
    const double asFiled = readBack(dir.filePath("runner")).value("text").toObject().value("Mg24_ppm_mean").toObject().value("Spots_4").toDouble();
    ASSERT_GT(asFiled, 0);

    const auto batchRun = [&](const QString& out, const QString& change) {
        QStringList overrides{change};
        const auto places = overridesFor(out);
        for (auto it = places.constBegin(); it != places.constEnd(); ++it)
            for (auto kv = it.value().constBegin(); kv != it.value().constEnd(); ++kv)
                overrides << QStringLiteral("%1/%2=%3").arg(it.key(), kv.key(), kv.value().toString());
        QTemporaryDir home;
        QProcess batch;
        batch.setProcessEnvironment(batchEnvironment(home.path()));
        batch.start(program, {templateFile(), "--template", overrides.join(';'), "--settings",
                              "agilentDateFormat:MMM dd yyyy hh mm ss;;firstAgilentLoad:true;;Paths/ReferenceMaterialPath:" +
                                  sourcePath("src/resources/ReferenceMaterials")});
        EXPECT_TRUE(batch.waitForFinished(180000));
        return std::make_pair(batch.exitCode(), QString::fromUtf8(batch.readAllStandardError()));
    };
    // The file's internal standard of the spots is 40.04 wt% Ca; an unknown's concentrations are
    // proportional to it, so 38.5 gives 38.5 / 40.04 of each.
    const QString out = dir.filePath("batch");
    ASSERT_TRUE(QDir().mkpath(out));
    const auto [status, errors] = batchRun(out, "Internal standard/Value=38.5");
    EXPECT_EQ(status, 0) << errors.right(3000).toStdString();
    const double asked = readBack(out).value("text").toObject().value("Mg24_ppm_mean").toObject().value("Spots_4").toDouble();
    EXPECT_NEAR(asked, asFiled * 38.5 / 40.04, 1e-9 * asFiled);

    // The step's name in other case is none: the run stops before any step ran, writing nothing.
    const QString misnamed = dir.filePath("misnamed");
    ASSERT_TRUE(QDir().mkpath(misnamed));
    const auto [refusedStatus, refusal] = batchRun(misnamed, "Internal Standard/Value=38.5");
    EXPECT_EQ(refusedStatus, 255);
    EXPECT_TRUE(refusal.contains("The override \"Internal Standard/Value=38.5\" names the step \"Internal Standard\", which "
                                 "the template does not have (did you mean \"Internal standard\"?)"))
        << refusal.toStdString();
    EXPECT_TRUE(QDir(misnamed).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(RealFilesTemplate, AFolderImportReportsProgressOncePerWholePercentOfItsFiles)
{
    // Files that no importer reads still count. 100 * i / n for the files i = 0 .. n - 1 reaches
    // min(n, 100) whole percents, each reported once (by hand: 250 files give 0, 0.4, 0.8, 1.2, ...,
    // whose whole parts are 0 .. 99), whatever the number of importers tried on a file; the end of the
    // step reports 100.
    const struct {
        int files;
        int reports;
    } cases[] = {{3, 4}, {250, 101}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.files);
        QTemporaryDir day;
        for (int i = 0; i < c.files; ++i) {
            QFile f(day.filePath(QStringLiteral("f%1.csv").arg(i, 3, 10, QLatin1Char('0'))));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("no instrument\n");
        }
        auto step = ProcessingTemplate::createAction(PTAction::ImportMS, "folder");
        step->setSettings({{"Import Type", "Folder"}, {"Path", day.path()}, {"AlreadyLoaded", "Warn"}});
        QList<double> reported;
        QObject::connect(step.data(), &PTAction::progress, [&](double p) { reported << p; });
        ProcessingTemplate t(Session().data());
        t.appendAction(step);
        t.run();
        ASSERT_EQ(reported.size(), c.reports);
        EXPECT_EQ(reported.first(), 0.0);
        for (int k = 1; k + 1 < reported.size(); ++k) {
            EXPECT_GT(int(reported[k]), int(reported[k - 1]));
            if (c.files > 100) {
                EXPECT_EQ(int(reported[k]), k);
            }
        }
        EXPECT_LT(reported[reported.size() - 2], 100.0);
        EXPECT_EQ(reported.last(), 100.0);
    }
}

TEST_F(RealFilesTemplate, AStepThatFailsAfterOnlyANoteGivesThatNoteAsItsReason)
{
    // A day folder of files that no importer reads: the import only warns, and the first selection step
    // fails having said why only in a note (it found no selections, or not the channel its criteria
    // name). The run's failure must name that note, not "no reason".
    QTemporaryDir day;
    QTemporaryDir out;
    QFile f(day.filePath(QStringLiteral("fruit.csv")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("name,colour\napple,red\n");
    f.close();
    QMap<QString, QVariantMap> overrides = overridesFor(out.path());
    overrides["Import"] = {{"Path", day.path()}};
    QStringList notes;
    const auto logged = QObject::connect(&OvLog(), &Log::newEntryAdded, [&notes](const LogEntry& entry) {
        if (entry.type() == LogEntry::Info)
            notes << entry.message();
    });
    QString error;
    EXPECT_FALSE(ptrunner::runTemplateFile(templateFile(), overrides, &error));
    QObject::disconnect(logged);
    ASSERT_FALSE(notes.isEmpty());
    EXPECT_EQ(error.toStdString(), QStringLiteral("The step \"Spots\" failed: %1").arg(notes.last()).toStdString());
    EXPECT_FALSE(error.contains(QStringLiteral("no reason"))) << error.toStdString();
}

TEST_F(RealFilesTemplate, AFailedSchemeNamesTheErrorThatEndedIt)
{
    // The day's internal standard set to a channel the files do not have: the scheme ends with an
    // error that says so, and the run's failure must carry it after the step's own "failed.".
    QTemporaryDir out;
    QMap<QString, QVariantMap> overrides = overridesFor(out.path());
    overrides["Internal standard"] = {{"Channel", "Xx999"}};
    QString error;
    EXPECT_FALSE(ptrunner::runTemplateFile(templateFile(), overrides, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("The step \"Reduce\" failed: The scheme \"Trace Elements Next\" failed. "
                                                "The Trace Elements Next DRS ended with the following error message: "
                                                "The internal standard \"Xx999\"")))
        << error.toStdString();
    EXPECT_FALSE(error.contains(QStringLiteral("more errors"))) << error.toStdString();
}

TEST_F(RealFilesTemplate, ABatchRunWhoseCheckFindsAlertsSaysWhichAndEveryEntryNamesItsOrigin)
{
    // The day's template with the secondary check's thresholds below any real difference: every
    // channel of NIST612 alerts, the run goes to its end with warnings (status 2), and the line that
    // says so gives the check's findings as its reason.
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/ostrel4");
    if (!QFileInfo(program).isExecutable()) GTEST_SKIP() << "no ostrel4 beside the test";
    QTemporaryDir dir;
    QFile source(templateFile());
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    QJsonObject root = QJsonDocument::fromJson(source.readAll()).object();
    QJsonArray steps = root.value("Actions").toArray();
    for (int i = 0; i < steps.size(); ++i) {
        QJsonObject step = steps.at(i).toObject();
        if (step.value("Name").toString() != "Secondary Check") continue;
        QJsonObject module = step.value("Module settings").toObject();
        module["Default Accuracy Alarm Value"] = 0.001;
        module["Default Accuracy Warning Value"] = 0.0005;
        step["Module settings"] = module;
        steps[i] = step;
    }
    root["Actions"] = steps;
    const QString strict = dir.filePath("strict.tpl");
    QFile out(strict);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(QJsonDocument(root).toJson());
    out.close();

    QStringList overrides;
    const auto places = overridesFor(dir.filePath("out"));
    ASSERT_TRUE(QDir().mkpath(dir.filePath("out")));
    for (auto it = places.constBegin(); it != places.constEnd(); ++it)
        for (auto kv = it.value().constBegin(); kv != it.value().constEnd(); ++kv)
            overrides << QStringLiteral("%1/%2=%3").arg(it.key(), kv.key(), kv.value().toString());
    QTemporaryDir home;
    QProcess batch;
    batch.setProcessEnvironment(batchEnvironment(home.path()));
    batch.start(program, {strict, "--template", overrides.join(';'), "--settings",
                          "agilentDateFormat:MMM dd yyyy hh mm ss;;firstAgilentLoad:true;;Paths/ReferenceMaterialPath:" +
                              sourcePath("src/resources/ReferenceMaterials")});
    ASSERT_TRUE(batch.waitForFinished(180000));
    const QString err = QString::fromUtf8(batch.readAllStandardError());
    EXPECT_EQ(batch.exitCode(), 2) << err.right(3000).toStdString();
    const QString said = QStringLiteral("The step \"Secondary Check\" ended with warnings: ");
    const int at = err.indexOf(said);
    ASSERT_GE(at, 0) << err.right(3000).toStdString();
    const QString reason = err.mid(at + said.size()).section(QLatin1Char('\n'), 0, 0);
    EXPECT_TRUE(reason.contains("greater than the alert threshold amount of 0.001%")) << reason.toStdString();

    // No entry of the run, on standard error or in its log file, goes without an origin.
    EXPECT_FALSE(err.contains("][] ")) << err.right(3000).toStdString();
    const QFileInfoList logs = QDir(home.path() + "/.local/share/ostrel-software/ostrel4")
                                   .entryInfoList({"ostrel_log_*.txt"}, QDir::Files);
    ASSERT_EQ(logs.size(), 1);
    QFile log(logs.first().absoluteFilePath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
    EXPECT_GT(lines.size(), 10);
    for (const QString& line : lines)
        EXPECT_FALSE(line.contains("][] ")) << line.toStdString();
}

TEST_F(RealFilesTemplate, ABatchRunSaysADamagedFilesRefusalOnce)
{
    // A zip archive whose entry fails its checksum, imported by a template step: standard error says
    // the refusal once, whether the step goes on with the archive's other files or fails for want of
    // any (then in the run's failure, not also as the archive's warning and the step's error), and
    // whether the template runs as a batch or from a script (ostrel.pt, its failure as StepFailed).
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/ostrel4");
    if (!QFileInfo(program).isExecutable()) GTEST_SKIP() << "no ostrel4 beside the test";
    const QString misread = sourcePath(QStringLiteral("../shared/testdata/misread"));
    if (!QFileInfo::exists(misread + "/zip-crc-entry.zip")) GTEST_SKIP() << "no misread test data";
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::copy(misread + "/zip-crc-entry.zip", dir.filePath("others.zip")));
    // One stored entry whose data no longer match its checksum: nothing of the archive imports.
    QProcess python;
    python.start("/usr/bin/python3",
                 {"-c", "import sys, zipfile\n"
                        "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_STORED) as z:\n"
                        "    z.writestr('only.csv', 'Time,Ca43\\n' + '0,1\\n' * 50)\n"
                        "data = bytearray(open(sys.argv[1], 'rb').read())\n"
                        "at = data.index(b'0,1')\n"
                        "data[at] = ord('9')\n"
                        "open(sys.argv[1], 'wb').write(data)\n",
                  dir.filePath("alone.zip")});
    ASSERT_TRUE(python.waitForFinished(30000) && python.exitCode() == 0) << python.readAllStandardError().toStdString();
    const struct
    {
        const char* archive;
        const char* refusal;
        int exitCode;
    } cases[] = {// The good entries import: the run ends with warnings, as the same damage in a folder does.
                 {"others.zip", "CRC error (newer_layout.csv)", 2},
                 // Nothing imports: the run fails.
                 {"alone.zip", "CRC error (only.csv)", 255}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.archive);
        QFile tpl(dir.filePath("import.tpl"));
        ASSERT_TRUE(tpl.open(QIODevice::WriteOnly | QIODevice::Truncate));
        tpl.write(QStringLiteral("{\"Actions\": [{\"Name\": \"Import\", \"Type\": \"ImportMS\", \"Settings\": "
                                 "{\"Import Type\": \"File\", \"Path\": \"%1\", \"AlreadyLoaded\": \"Warn\"}}]}")
                      .arg(QLatin1String(c.archive))
                      .toUtf8());
        tpl.close();
        QTemporaryDir home;
        const QStringList settings{"--settings", "agilentDateFormat:MMM dd yyyy hh mm ss;;firstAgilentLoad:true"};
        const QList<QStringList> roads{QStringList{"--template", "import.tpl"} + settings,
                                       QStringList{"--python", "from ostrel.pt import PTPyInterface\n"
                                                               "PTPyInterface('import.tpl').run()"} + settings};
        for (const QStringList& road : roads) {
            SCOPED_TRACE(road.first().toStdString());
            QProcess batch;
            batch.setProcessEnvironment(batchEnvironment(home.path()));
            batch.setWorkingDirectory(dir.path());
            batch.start(program, road);
            ASSERT_TRUE(batch.waitForFinished(120000));
            const QString err = QString::fromUtf8(batch.readAllStandardError());
            if (road.first() == "--template") {
                EXPECT_EQ(batch.exitCode(), c.exitCode) << err.toStdString();
            }
            EXPECT_EQ(batch.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(err.count(QLatin1String(c.refusal)), 1) << err.toStdString();
            EXPECT_TRUE(err.contains(QLatin1String(c.archive))) << err.toStdString();
        }
    }
}

TEST_F(RealFilesTemplate, ADayWithoutItsInternalStandardsEndsWithWarningsListedOnceOnEveryRoad)
{
    // The day's template without its internal-standard step: no selection has an internal standard,
    // so the scheme gives no concentrations. Without its secondary check (which then has nothing to
    // compare, and fails: see below) the run goes to its end with warnings (status 2), and the scheme
    // step's warnings name each group's selections once: the twelve carbonate spots (Spots_4 to
    // Spots_15, as the whole day's run finds them) and each glass's two.
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/ostrel4");
    if (!QFileInfo(program).isExecutable()) GTEST_SKIP() << "no ostrel4 beside the test";
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.filePath("out")));
    const QString day = dir.filePath("no-is.tpl");
    writeDayWithout(day, dir.filePath("out"), {"Internal standard", "Secondary Check"});
    QTemporaryDir home;
    QProcess batch;
    batch.setProcessEnvironment(batchEnvironment(home.path()));
    batch.start(program, {"--template", day, "--settings",
                          "agilentDateFormat:MMM dd yyyy hh mm ss;;firstAgilentLoad:true;;Paths/ReferenceMaterialPath:" +
                              sourcePath("src/resources/ReferenceMaterials")});
    ASSERT_TRUE(batch.waitForFinished(180000));
    const QString err = QString::fromUtf8(batch.readAllStandardError());
    EXPECT_EQ(batch.exitCode(), 2) << err.right(3000).toStdString();
    const QString said = QStringLiteral("The step \"Reduce\" ended with warnings: ");
    ASSERT_EQ(err.count(said), 1) << err.right(3000).toStdString();
    const QString reason = err.mid(err.indexOf(said) + said.size()).section(QLatin1Char('\n'), 0, 0);
    const QStringList groups{"12 selections of Spots have no internal standard: Spots_4, Spots_5, Spots_6 (and 9 more)",
                             "2 selections of NIST610 have no internal standard: Spots_1, Spots_16",
                             "2 selections of NIST612 have no internal standard: Spots_2, Spots_17",
                             "2 selections of NIST614 have no internal standard: Spots_3, Spots_18"};
    for (const QString& group : groups) {
        EXPECT_TRUE(reason.contains(group)) << reason.toStdString();
        // Once: in the step's line, not also as the scheme logged it.
        EXPECT_EQ(err.count(group), 1) << err.right(3000).toStdString();
    }
    EXPECT_TRUE(QString::fromUtf8(batch.readAllStandardOutput()).startsWith("Processing template finished with warnings"));

    // The same day from Python: the template's run returns the batch's line for the step.
    registerProcessingTemplatesWithPython();
    OvPy().clearError();
    ASSERT_TRUE(OvPy().evalStringInline(QStringLiteral("from ostrel.pt import PTPyInterface\n"
                                                       "day_warnings = PTPyInterface(r'%1').run()\n")
                                            .arg(day),
                                        OvPy().mainModule(), 257))
        << OvPy().getError(OvPy().mainModule()).toStdString();
    const QStringList fromTemplate = OvPy().mainModule().evalScript("day_warnings", 258).toStringList();
    EXPECT_TRUE(fromTemplate.contains(said + reason)) << fromTemplate.join('\n').toStdString();

    // And the scheme run by itself from Python, on the day up to its scheme step: its run() returns
    // the same warnings.
    ASSERT_TRUE(Session().newSession());
    ostreltest::processEvents();
    const QString before = dir.filePath("before-reduce.tpl");
    writeDayWithout(before, dir.filePath("out"),
                    {"Internal standard", "Reduce", "Secondary Check", "Export", "Export csv", "Log", "Session", "Database"});
    OvPy().clearError();
    ASSERT_TRUE(OvPy().evalStringInline(QStringLiteral("from ostrel.pt import PTPyInterface\n"
                                                       "PTPyInterface(r'%1').run()\n"
                                                       "scheme = data.dataReductionScheme('Trace Elements Next')\n"
                                                       "scheme.setSettings({'IndexChannel': 'Ca43', 'DefaultRefMat': 'NIST610'})\n"
                                                       "scheme_warnings = scheme.run()\n")
                                            .arg(before),
                                        OvPy().mainModule(), 257))
        << OvPy().getError(OvPy().mainModule()).toStdString();
    const QStringList fromScheme = OvPy().mainModule().evalScript("scheme_warnings", 258).toStringList();
    EXPECT_EQ(fromScheme.join(QStringLiteral("; ")).toStdString(), reason.toStdString());
}

TEST_F(RealFilesTemplate, ADayWithoutItsInternalStandardsFailsItsSecondaryCheckNamingTheChannelsWithoutAValue)
{
    // Without internal standards no selection has a concentration, so the secondary check on NIST612
    // has nothing to compare: it does not pass, the run stops there (status 255) naming the group and
    // its nine channels, and the report file it keeps says so above the table.
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/ostrel4");
    if (!QFileInfo(program).isExecutable()) GTEST_SKIP() << "no ostrel4 beside the test";
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.filePath("out")));
    const QString day = dir.filePath("no-is.tpl");
    writeDayWithout(day, dir.filePath("out"), {"Internal standard"});
    QTemporaryDir home;
    QProcess batch;
    batch.setProcessEnvironment(batchEnvironment(home.path()));
    batch.start(program, {"--template", day, "--settings",
                          "agilentDateFormat:MMM dd yyyy hh mm ss;;firstAgilentLoad:true;;Paths/ReferenceMaterialPath:" +
                              sourcePath("src/resources/ReferenceMaterials")});
    ASSERT_TRUE(batch.waitForFinished(180000));
    const QString err = QString::fromUtf8(batch.readAllStandardError());
    EXPECT_EQ(batch.exitCode(), 255) << err.right(3000).toStdString();
    const QString finding = QStringLiteral(
        "Nothing to compare for NIST612: none of its channels has a measured and an accepted value (Mg24_ppm, Mg25_ppm, "
        "Al27_ppm, Ca43_ppm, Ca44_ppm, Mn55_ppm, Sr88_ppm, Ba137_ppm, Ba138_ppm).");
    EXPECT_TRUE(err.contains(QStringLiteral("The step \"Secondary Check\" failed: ") + finding)) << err.right(3000).toStdString();

    QFile saved(dir.filePath("out/qaqc.html"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    QProcess python;
    python.start("/usr/bin/python3", {sourcePath("tests/qaqc/common/report_reader.py")});
    ASSERT_TRUE(python.waitForStarted(10000));
    python.write(saved.readAll());
    python.closeWriteChannel();
    ASSERT_TRUE(python.waitForFinished(30000));
    const QJsonObject report = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    EXPECT_EQ(report.value("verdict").toString(), qaqcVerdict(QAQCModule::Error));
    EXPECT_EQ(report.value("findings").toArray(), QJsonArray{finding});
}
