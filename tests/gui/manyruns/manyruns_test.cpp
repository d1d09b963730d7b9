// Many template runs at once on one home folder, as a lab runs a week of sessions: every run writes
// one results database and none is refused, the user's settings file is left as it was, each run
// keeps a log of its own; the manual's examples for GNU parallel and for a Slurm array job run as
// written from a fresh account (nothing saved in its settings) on a week of three days, the Slurm
// script for every task number and one beyond; a batch run that cannot read an Agilent time stamp
// names the setting and the option that give the layout; a batch run takes its reference materials
// from the folder --settings gives.
#include "guitest.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

QString dayExports()
{
    return guitest::outsideData() + QStringLiteral("/agilent/csv-2015");
}

using guitest::readAll;

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

// The lab's day template: the Agilent day of the template tests (import, selections, internal
// standard, reduction) and its database step, its import reading the folder "data" and its database
// "../week.sqlite", both relative to the folder the run starts in. The exports, QA/QC report, log and
// session of that template are left out: they take time and are tested elsewhere.
void writeDayTemplate(const QString& path)
{
    QJsonObject tpl = QJsonDocument::fromJson(readAll(ostreltest::sourceDir() + QStringLiteral("/tests/templates/data/agilent-csv2015.tpl"))).object();
    QJsonArray kept;
    for (const QJsonValue& value : tpl.value(QStringLiteral("Actions")).toArray()) {
        QJsonObject action = value.toObject();
        const QString name = action.value(QStringLiteral("Name")).toString();
        if (QStringList{"Export", "Export csv", "Secondary Check", "Log", "Session"}.contains(name))
            continue;
        QJsonObject settings = action.value(QStringLiteral("Settings")).toObject();
        if (name == QStringLiteral("Import"))
            settings.insert(QStringLiteral("Path"), QStringLiteral("data"));
        if (name == QStringLiteral("Database"))
            settings.insert(QStringLiteral("dbpath"), QStringLiteral("../week.sqlite"));
        action.insert(QStringLiteral("Settings"), settings);
        kept.append(action);
    }
    ASSERT_EQ(kept.size(), 12);
    tpl.insert(QStringLiteral("Actions"), kept);
    writeFile(path, QJsonDocument(tpl).toJson());
}

// A week folder: the day template and `days` copies of the Agilent day, each in day-NN/data.
QStringList makeWeek(const QString& week, int days)
{
    writeDayTemplate(week + QStringLiteral("/day.tpl"));
    QStringList folders;
    const QStringList files = QDir(dayExports()).entryList({QStringLiteral("*.csv")}, QDir::Files);
    for (int d = 1; d <= days; ++d) {
        const QString day = week + QStringLiteral("/day-%1").arg(d, 2, 10, QLatin1Char('0'));
        QDir().mkpath(day + QStringLiteral("/data"));
        for (const QString& f : files)
            QFile::copy(dayExports() + QLatin1Char('/') + f, day + QStringLiteral("/data/") + f);
        folders << day;
    }
    return folders;
}

// The user's settings as the desktop program left them: the Agilent time-stamp layout chosen once.
// Returns the file's bytes.
QByteArray writeUserSettings(const QString& home)
{
    const QString file = home + QStringLiteral("/.config/ostrel-software/ostrel4.conf");
    {
        QSettings settings(file, QSettings::IniFormat);
        settings.setValue(QStringLiteral("agilentDateFormat"), QStringLiteral("MMM dd yyyy hh mm ss"));
        settings.setValue(QStringLiteral("firstAgilentLoad"), true);
        settings.setValue(QStringLiteral("FirstRun"), false);
    }
    return readAll(file);
}

QString settingsFile(const QString& home)
{
    return home + QStringLiteral("/.config/ostrel-software/ostrel4.conf");
}

QString appDataFolder(const QString& home)
{
    return home + QStringLiteral("/.local/share/ostrel-software/ostrel4");
}

// What Python's sqlite3 module finds in the database: rows per table, and per table the number of
// rows of each session (sorted).
QJsonObject databaseCounts(const QString& path)
{
    static const char* const script = R"(
import json, sqlite3, sys
d = sqlite3.connect(sys.argv[1])
out = {}
for t in ('sessions', 'channels', 'selections', 'results'):
    out[t] = d.execute('select count(*) from %s' % t).fetchone()[0]
    out[t + ' per session'] = sorted(r[0] for r in d.execute('select count(*) from %s group by session_id' % t))
print(json.dumps(out))
)";
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(script), path});
    EXPECT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

// A child process started in `folder`.
std::unique_ptr<QProcess> start(const QString& program, const QStringList& arguments, const QProcessEnvironment& env,
                                const QString& folder)
{
    auto p = std::make_unique<QProcess>();
    p->setProcessEnvironment(env);
    p->setWorkingDirectory(folder);
    p->start(program, arguments);
    return p;
}

struct Finished
{
    bool finished = false;
    int exitCode = -1;
    QByteArray err;
};

Finished waitFor(QProcess& p, int timeoutMs)
{
    Finished f;
    f.finished = p.waitForFinished(timeoutMs);
    if (!f.finished) {
        p.kill();
        p.waitForFinished(5000);
    }
    f.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    f.err = p.readAllStandardError();
    return f;
}

// The environment of the manual's commands: the built program first on the path, a private home.
QProcessEnvironment shellEnvironment(const QString& home)
{
    QProcessEnvironment env = guitest::privateEnvironment(home);
    env.insert(QStringLiteral("PATH"), QFileInfo(QStringLiteral(OSTREL4_PROGRAM)).absolutePath() + QLatin1Char(':') +
                                           env.value(QStringLiteral("PATH")));
    return env;
}

// The code blocks (lines indented by four blanks) of one section ("## " heading) of a Markdown file
// of the source tree, in order.
QStringList markdownBlocks(const QString& file, const QString& section)
{
    const QStringList lines = QString::fromUtf8(readAll(ostreltest::sourceDir() + QLatin1Char('/') + file)).split('\n');
    QStringList blocks;
    bool inSection = false;
    QStringList block;
    auto close = [&] {
        if (!block.isEmpty())
            blocks << block.join('\n') + QLatin1Char('\n');
        block.clear();
    };
    for (const QString& line : lines) {
        if (line.startsWith(QStringLiteral("## "))) {
            close();
            inSection = line == QStringLiteral("## ") + section;
            continue;
        }
        if (!inSection)
            continue;
        if (line.startsWith(QStringLiteral("    ")))
            block << line.mid(4);
        else if (!(line.trimmed().isEmpty() && !block.isEmpty()))
            close();
    }
    close();
    return blocks;
}

// The manual's page on batch runs, which the program ships.
QStringList manualBlocks(const QString& section)
{
    return markdownBlocks(QStringLiteral("docs/manual/batch.md"), section);
}

QString blockWith(const QStringList& blocks, const QString& text)
{
    for (const QString& b : blocks)
        if (b.contains(text))
            return b;
    return QString();
}

} // namespace

TEST(ManyRuns, SixteenTemplateRunsAtOnceOnOneHomeWriteOneDatabaseAndLeaveTheSettingsAlone)
{
    if (!QDir(dayExports()).exists())
        GTEST_SKIP() << "no instrument exports";
    QTemporaryDir work;
    const QString program = QStringLiteral(OSTREL4_PROGRAM);
    const QStringList arguments{QStringLiteral("--template"), QStringLiteral("../day.tpl")};

    // One run alone gives the rows of one day.
    const QString aloneHome = work.filePath(QStringLiteral("alone-home"));
    writeUserSettings(aloneHome);
    const QStringList alone = makeWeek(work.filePath(QStringLiteral("alone")), 1);
    auto single = start(program, arguments, guitest::privateEnvironment(aloneHome), alone.first());
    const Finished one = waitFor(*single, 120000);
    ASSERT_TRUE(one.finished);
    ASSERT_EQ(one.exitCode, 0) << one.err.toStdString();
    const QJsonObject day = databaseCounts(work.filePath(QStringLiteral("alone/week.sqlite")));
    ASSERT_EQ(day.value("sessions").toInt(), 1);
    ASSERT_GT(day.value("selections").toInt(), 0);
    ASSERT_GT(day.value("results").toInt(), day.value("selections").toInt());

    // Sixteen at once, one home, one database.
    const QString home = work.filePath(QStringLiteral("home"));
    const QByteArray settingsBefore = writeUserSettings(home);
    const QStringList days = makeWeek(work.filePath(QStringLiteral("week")), 16);
    const QProcessEnvironment env = guitest::privateEnvironment(home);
    std::vector<std::unique_ptr<QProcess>> runs;
    for (const QString& folder : days)
        runs.push_back(start(program, arguments, env, folder));
    for (size_t i = 0; i < runs.size(); ++i) {
        const Finished f = waitFor(*runs[i], 240000);
        EXPECT_TRUE(f.finished) << days[int(i)].toStdString();
        EXPECT_EQ(f.exitCode, 0) << days[int(i)].toStdString() << "\n" << f.err.toStdString();
    }

    const QJsonObject week = databaseCounts(work.filePath(QStringLiteral("week/week.sqlite")));
    for (const char* table : {"sessions", "channels", "selections", "results"}) {
        SCOPED_TRACE(table);
        EXPECT_EQ(week.value(table).toInt(), 16 * day.value(table).toInt());
        // Every run's rows once: sixteen sessions of one day's rows each.
        QJsonArray perSession;
        for (int i = 0; i < 16; ++i)
            perSession.append(day.value(table).toInt());
        EXPECT_EQ(week.value(QStringLiteral("%1 per session").arg(table)).toArray(), perSession);
    }
    EXPECT_EQ(readAll(settingsFile(home)), settingsBefore);
    const QStringList logs = QDir(appDataFolder(home)).entryList({QStringLiteral("ostrel_log_*.txt")}, QDir::Files);
    EXPECT_EQ(logs.size(), 16) << logs.join(' ').toStdString();
}

TEST(ManyRuns, TheManualsParallelExampleRunsAsWritten)
{
    if (!QDir(dayExports()).exists())
        GTEST_SKIP() << "no instrument exports";
    const QString parallel = QStandardPaths::findExecutable(QStringLiteral("parallel"));
    if (parallel.isEmpty())
        GTEST_SKIP() << "GNU parallel is not installed (Debian package parallel)";
    const QString command = blockWith(manualBlocks(QStringLiteral("Running many templates")), QStringLiteral("parallel "));
    ASSERT_FALSE(command.isEmpty()) << "no parallel example in the manual's section";
    QTemporaryDir work;
    // A fresh account: an empty home, no settings saved.
    const QString home = work.filePath(QStringLiteral("home"));
    QDir().mkpath(home);
    makeWeek(work.filePath(QStringLiteral("week")), 3);

    auto shell = start(QStringLiteral("/bin/bash"), {QStringLiteral("-e"), QStringLiteral("-c"), command}, shellEnvironment(home), work.path());
    shell->closeWriteChannel();
    const Finished f = waitFor(*shell, 240000);
    ASSERT_TRUE(f.finished);
    EXPECT_EQ(f.exitCode, 0) << command.toStdString() << f.err.toStdString();

    // The job log GNU parallel keeps: a header, then one row per day with its exit value.
    const QStringList rows = QString::fromUtf8(readAll(work.filePath(QStringLiteral("week/runs.tsv")))).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), 4) << rows.join('\n').toStdString();
    const int exitColumn = rows.first().split('\t').indexOf(QStringLiteral("Exitval"));
    ASSERT_GE(exitColumn, 0);
    for (const QString& row : rows.mid(1))
        EXPECT_EQ(row.split('\t').value(exitColumn), QStringLiteral("0")) << row.toStdString();
    const QJsonObject week = databaseCounts(work.filePath(QStringLiteral("week/week.sqlite")));
    EXPECT_EQ(week.value("sessions").toInt(), 3);
    const QJsonArray perSession = week.value("results per session").toArray();
    ASSERT_EQ(perSession.size(), 3);
    EXPECT_GT(perSession.at(0).toInt(), 0);
    EXPECT_EQ(perSession.at(0), perSession.at(1));
    EXPECT_EQ(perSession.at(0), perSession.at(2));
    // The runs saved nothing in the account's settings.
    EXPECT_FALSE(QFileInfo::exists(settingsFile(home)));
}

TEST(ManyRuns, TheManualsSlurmArrayScriptRunsOneDayPerTaskAndRefusesATaskWithoutADay)
{
    if (!QDir(dayExports()).exists())
        GTEST_SKIP() << "no instrument exports";
    const QString script = blockWith(manualBlocks(QStringLiteral("Running many templates")), QStringLiteral("#SBATCH"));
    ASSERT_FALSE(script.isEmpty()) << "no Slurm script in the manual's section";
    QTemporaryDir work;
    // A fresh account: an empty home, no settings saved.
    const QString home = work.filePath(QStringLiteral("home"));
    QDir().mkpath(home);
    const QString week = work.filePath(QStringLiteral("week"));
    const QStringList days = makeWeek(week, 3);
    writeFile(week + QStringLiteral("/day.sh"), script.toUtf8());

    // What Slurm does for each task of the array: the script's body in the folder it was submitted
    // from, with the task's number; every task at once, and one task number more than there are days.
    std::vector<std::unique_ptr<QProcess>> tasks;
    for (int task = 0; task <= days.size(); ++task) {
        QProcessEnvironment env = shellEnvironment(home);
        env.insert(QStringLiteral("SLURM_ARRAY_TASK_ID"), QString::number(task));
        tasks.push_back(start(QStringLiteral("/bin/bash"), {QStringLiteral("day.sh")}, env, week));
    }
    for (int task = 0; task <= days.size(); ++task) {
        SCOPED_TRACE(task);
        const Finished f = waitFor(*tasks[size_t(task)], 240000);
        ASSERT_TRUE(f.finished);
        if (task < days.size()) {
            EXPECT_EQ(f.exitCode, 0) << f.err.toStdString();
            continue;
        }
        // The task beyond the days: refused with its reason, no template run in the week folder.
        EXPECT_NE(f.exitCode, 0);
        EXPECT_TRUE(f.err.contains("task 3 has no day folder")) << f.err.toStdString();
        EXPECT_FALSE(f.err.contains("day.tpl")) << f.err.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(work.filePath(QStringLiteral("week.sqlite"))));
    const QJsonObject counts = databaseCounts(week + QStringLiteral("/week.sqlite"));
    EXPECT_EQ(counts.value("sessions").toInt(), 3);
    // Each task ran its own day: three sessions of the same rows, every table.
    for (const char* table : {"channels", "selections", "results"}) {
        SCOPED_TRACE(table);
        const QJsonArray perSession = counts.value(QStringLiteral("%1 per session").arg(table)).toArray();
        ASSERT_EQ(perSession.size(), 3);
        EXPECT_GT(perSession.at(0).toInt(), 0);
        EXPECT_EQ(perSession.at(0), perSession.at(1));
        EXPECT_EQ(perSession.at(0), perSession.at(2));
    }
    EXPECT_FALSE(QFileInfo::exists(settingsFile(home)));
}

TEST(ManyRuns, ABatchRunThatCannotReadAnAgilentTimeStampNamesTheSettingAndTheOption)
{
    // A fresh account knows no layout: the default one (day first) does not read "Oct 29 2015 …".
    if (!QDir(dayExports()).exists())
        GTEST_SKIP() << "no instrument exports";
    QTemporaryDir work;
    const QString home = work.filePath(QStringLiteral("home"));
    const QStringList days = makeWeek(work.filePath(QStringLiteral("week")), 1);
    auto run = start(QStringLiteral(OSTREL4_PROGRAM), {QStringLiteral("--template"), QStringLiteral("../day.tpl")},
                     guitest::privateEnvironment(home), days.first());
    const Finished f = waitFor(*run, 120000);
    ASSERT_TRUE(f.finished);
    EXPECT_EQ(f.exitCode, 255);
    for (const char* text : {"STD-1.csv", "impossible or invalid time stamp", "agilentDateFormat", "--settings"})
        EXPECT_TRUE(f.err.contains(text)) << text << "\n" << f.err.toStdString();
    // The desktop's advice has no place in a batch run.
    EXPECT_FALSE(f.err.contains("preferences")) << f.err.toStdString();
}

// The week of the manual's section with the one day its examples name, 2024-05-06.
static QString makeNamedDay(const QString& week, const QString& name = QStringLiteral("2024-05-06"))
{
    writeDayTemplate(week + QStringLiteral("/day.tpl"));
    const QString day = week + QLatin1Char('/') + name + QStringLiteral("/data");
    QDir().mkpath(day);
    for (const QString& f : QDir(dayExports()).entryList({QStringLiteral("*.csv")}, QDir::Files))
        QFile::copy(dayExports() + QLatin1Char('/') + f, day + QLatin1Char('/') + f);
    return day;
}

TEST(ManyRuns, TheManualsOneDayCommandRunsAsWrittenFromAFreshAccount)
{
    if (!QDir(dayExports()).exists())
        GTEST_SKIP() << "no instrument exports";
    const QString command = blockWith(manualBlocks(QStringLiteral("Running many templates")), QStringLiteral("cd 2024-05-06"));
    ASSERT_FALSE(command.isEmpty()) << "no one-day example in the manual's section";
    QTemporaryDir work;
    const QString home = work.filePath(QStringLiteral("home"));
    QDir().mkpath(home);
    const QString week = work.filePath(QStringLiteral("week"));
    makeNamedDay(week);
    auto shell = start(QStringLiteral("/bin/bash"), {QStringLiteral("-e"), QStringLiteral("-c"), command}, shellEnvironment(home), week);
    shell->closeWriteChannel();
    const Finished f = waitFor(*shell, 120000);
    ASSERT_TRUE(f.finished);
    EXPECT_EQ(f.exitCode, 0) << command.toStdString() << f.err.toStdString();
    const QJsonObject counts = databaseCounts(week + QStringLiteral("/week.sqlite"));
    EXPECT_EQ(counts.value("sessions").toInt(), 1);
    EXPECT_GT(counts.value("results").toInt(), 0);
    EXPECT_FALSE(QFileInfo::exists(settingsFile(home)));
}

TEST(ManyRuns, ThePythonDocsTemplateExampleWritesTheWeeksDatabaseInTheWeekFolder)
{
    if (!QDir(dayExports()).exists())
        GTEST_SKIP() << "no instrument exports";
    const QString code = blockWith(markdownBlocks(QStringLiteral("docs/python.md"), QStringLiteral("Templates")),
                                   QStringLiteral("PTPyInterface"));
    ASSERT_FALSE(code.isEmpty()) << "no template example in docs/python.md";
    QTemporaryDir work;
    const QString week = work.filePath(QStringLiteral("week"));
    // The two day folders the example loops over.
    makeNamedDay(week, QStringLiteral("2024-05-06"));
    makeNamedDay(week, QStringLiteral("2024-05-07"));

    auto run = start(QStringLiteral(OSTREL4_PROGRAM),
                     {QStringLiteral("--settings"), QStringLiteral("agilentDateFormat:MMM dd yyyy hh mm ss;;firstAgilentLoad:true"),
                      QStringLiteral("--python"), code},
                     guitest::privateEnvironment(work.filePath(QStringLiteral("home"))), week);
    const Finished f = waitFor(*run, 120000);
    ASSERT_TRUE(f.finished);
    EXPECT_EQ(f.exitCode, 0) << f.err.toStdString();
    QProcess* p = run.get();
    EXPECT_FALSE(p->readAllStandardOutput().contains("stopped at")) << f.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(work.filePath(QStringLiteral("week.sqlite"))));
    const QJsonObject counts = databaseCounts(week + QStringLiteral("/week.sqlite"));
    EXPECT_EQ(counts.value("sessions").toInt(), 2);
    EXPECT_GT(counts.value("results").toInt(), 0);
}

TEST(BatchReferenceMaterials, TheFolderGivenWithSettingsIsTheOneLoadedAndLogged)
{
    QTemporaryDir work;
    const QString folder = work.filePath(QStringLiteral("materials"));
    // One material of the shipped ones under a name of its own.
    QJsonObject material =
        QJsonDocument::fromJson(readAll(ostreltest::sourceDir() + QStringLiteral("/src/resources/ReferenceMaterials/NIST612.json"))).object();
    QJsonObject properties = material.value(QStringLiteral("Properties")).toObject();
    properties.insert(QStringLiteral("Name"), QStringLiteral("Lab glass A"));
    material.insert(QStringLiteral("Properties"), properties);
    writeFile(folder + QStringLiteral("/labglass.json"), QJsonDocument(material).toJson());

    // A template whose Python step writes the names of the materials it sees.
    const QString names = work.filePath(QStringLiteral("names.txt"));
    const QString tpl = work.filePath(QStringLiteral("names.tpl"));
    writeFile(tpl, QJsonDocument(QJsonObject{{"Actions", QJsonArray{QJsonObject{
                                                 {"Name", "Names"},
                                                 {"Type", "Python"},
                                                 {"Settings", QJsonObject{{"Code Source", "Code"},
                                                                          {"Code", QStringLiteral("open(r'%1', 'w').write(repr(sorted(data.referenceMaterialNames())))").arg(names)}}}}}}})
                       .toJson());
    const QString setting = QStringLiteral("Paths/ReferenceMaterialPath:") + folder;
    const struct
    {
        const char* what;
        QStringList arguments;
    } cases[] = {
        {"Python", {QStringLiteral("--settings"), setting, QStringLiteral("--python"),
                    QStringLiteral("open(r'%1', 'w').write(repr(sorted(data.referenceMaterialNames())))").arg(names)}},
        {"template", {QStringLiteral("--settings"), setting, QStringLiteral("--template"), tpl, QStringLiteral("--allow-template-code")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(names);
        const QString home = work.filePath(QStringLiteral("home-%1").arg(QLatin1String(c.what)));
        const QByteArray settingsBefore = writeUserSettings(home);
        const auto run = guitest::runProgram(c.arguments, guitest::privateEnvironment(home));
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(readAll(names), "['Lab glass A']") << run.err.toStdString();
        // The run's log names the folder; the user's settings never learn of it.
        const QStringList logs = QDir(appDataFolder(home)).entryList({QStringLiteral("ostrel_log_*.txt")}, QDir::Files);
        ASSERT_EQ(logs.size(), 1);
        EXPECT_TRUE(readAll(appDataFolder(home) + QLatin1Char('/') + logs.first())
                        .contains(("Loading reference materials from " + folder).toUtf8()));
        EXPECT_EQ(readAll(settingsFile(home)), settingsBefore);
    }
}

// The loop of docs/python.md over day folders, in one --python process: the day template run on two
// days, the second the same exports acquired a day later, each day from an empty session. Each day's
// selections and Sr results equal those of the template run once on that day in a process of its own
// (the second a day later), NIST612's Sr is its accepted 78.4 ppm to 3 % (GeoReM preferred value, in
// the shipped reference file), and standard error holds no complaint of Qt's about threads or
// painting.
TEST(ManyRuns, TheDocsDayLoopRunsTheTemplateOnTwoDaysInOneProcess)
{
    if (!QDir(dayExports()).exists())
        GTEST_SKIP() << "no instrument exports";
    QTemporaryDir work;
    const QString week = work.filePath(QStringLiteral("week"));
    const QStringList days = makeWeek(week, 2);
    // Day two: the same ablations, acquired on 30 October.
    for (const QString& f : QDir(days.at(1) + QStringLiteral("/data")).entryList({QStringLiteral("*.csv")}, QDir::Files)) {
        const QString path = days.at(1) + QStringLiteral("/data/") + f;
        QByteArray bytes = readAll(path);
        ASSERT_TRUE(bytes.contains("Oct 29 2015")) << f.toStdString();
        bytes.replace("Oct 29 2015", "Oct 30 2015");
        QFile::remove(path);
        writeFile(path, bytes);
    }
    // The loop as the docs write it, then what each day left: per group, per selection, its start
    // and its Sr result.
    const auto script = [&week](const QStringList& folders, bool reset) {
        QStringList quoted;
        for (const QString& f : folders)
            quoted << QStringLiteral("r'%1'").arg(f);
        return QStringLiteral(
                   "import json\n"
                   "from ostrel.pt import PTPyInterface, StepFailed\n"
                   "found = {}\n"
                   "for folder in [%1]:\n"
                   "    %2\n"
                   "    day = PTPyInterface(r'%3/day.tpl')\n"
                   "    day.action(0).setSetting('Path', folder + '/data')\n"
                   "    try:\n"
                   "        day.run()\n"
                   "    except StepFailed as e:\n"
                   "        print(folder, 'stopped at', e.step, 'because', e.reason)\n"
                   "        raise\n"
                   "    sr = data.timeSeries('Sr88_ppm')\n"
                   "    found[folder] = {g.name: {s.name: [s.startTime.timestamp(), data.result(s, sr).value()]\n"
                   "                              for s in g.selections()} for g in data.selectionGroupList()}\n"
                   "print(json.dumps(found))\n")
            .arg(quoted.join(QStringLiteral(", ")), reset ? QStringLiteral("data.resetSession()") : QStringLiteral("pass"), week);
    };
    // Each run in the first day's folder, so that the template's database lands in the week folder.
    const auto run = [&](const QString& name, const QString& code) {
        const QString home = work.filePath(name);
        writeUserSettings(home);
        auto p = start(QStringLiteral(OSTREL4_PROGRAM), {QStringLiteral("--python"), code}, guitest::privateEnvironment(home),
                       days.first());
        guitest::ProgramRun r;
        const Finished f = waitFor(*p, 300000);
        r.finished = f.finished;
        r.exitCode = f.exitCode;
        r.err = f.err;
        r.out = p->readAllStandardOutput();
        EXPECT_TRUE(r.finished) << name.toStdString();
        EXPECT_EQ(r.exitCode, 0) << name.toStdString() << "\n" << r.out.toStdString() << r.err.toStdString();
        return r;
    };
    const guitest::ProgramRun loop = run(QStringLiteral("home-loop"), script(days, true));
    const QJsonObject both = QJsonDocument::fromJson(loop.out.trimmed().split('\n').last()).object();
    for (const char* complaint : {"QBasicTimer", "QPainter", "QObject::startTimer", "QObject::killTimer", "Cannot create children",
                                  "different thread", "propagateSizeHints"})
        EXPECT_FALSE(loop.err.contains(complaint)) << complaint << "\n" << loop.err.toStdString();

    for (int d = 0; d < 2; ++d) {
        SCOPED_TRACE(days.at(d).toStdString());
        const guitest::ProgramRun alone = run(QStringLiteral("home-alone-%1").arg(d), script({days.at(d)}, false));
        const QJsonObject single = QJsonDocument::fromJson(alone.out.trimmed().split('\n').last()).object();
        const QJsonObject want = single.value(days.at(d)).toObject();
        const QJsonObject got = both.value(days.at(d)).toObject();
        ASSERT_FALSE(want.isEmpty()) << alone.out.toStdString();
        ASSERT_EQ(got.keys(), want.keys()) << loop.out.toStdString();
        for (const QString& group : want.keys()) {
            const QJsonObject w = want.value(group).toObject();
            const QJsonObject g = got.value(group).toObject();
            ASSERT_EQ(g.keys(), w.keys()) << group.toStdString();
            for (const QString& s : w.keys()) {
                const QJsonArray a = w.value(s).toArray();
                const QJsonArray b = g.value(s).toArray();
                EXPECT_DOUBLE_EQ(b.at(0).toDouble(), a.at(0).toDouble()) << s.toStdString();
                EXPECT_NEAR(b.at(1).toDouble(), a.at(1).toDouble(), 1e-9 * std::abs(a.at(1).toDouble())) << s.toStdString();
            }
        }
        const QJsonObject nist612 = got.value(QStringLiteral("NIST612")).toObject();
        ASSERT_EQ(nist612.size(), 2);
        const double mean = (nist612.value(QStringLiteral("Spots_2")).toArray().at(1).toDouble() +
                             nist612.value(QStringLiteral("Spots_17")).toArray().at(1).toDouble()) / 2;
        EXPECT_NEAR(mean / 78.4, 1.0, 0.03) << mean;
    }
    // The second day is the later one: its spots start a day after the first day's.
    const double first = both.value(days.at(0)).toObject().value(QStringLiteral("NIST610")).toObject().value(QStringLiteral("Spots_1")).toArray().at(0).toDouble();
    const double second = both.value(days.at(1)).toObject().value(QStringLiteral("NIST610")).toObject().value(QStringLiteral("Spots_1")).toArray().at(0).toDouble();
    EXPECT_NEAR(second - first, 86400.0, 1.0);
}
