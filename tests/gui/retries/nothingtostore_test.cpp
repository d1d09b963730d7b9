// A template whose Database step has nothing to store there (it comes before any import, or after
// an import that made no selection, so the session has no results): on every road (--template, a
// script's ostrel.pt template under --python, the desktop's Templates page) the step stores nothing
// and says so, however often the template runs: --template ends with the status 2 and names the step
// and the reason, ostrel.pt's run() returns the same line, the page marks the step with it. A
// Database step after an import and its selections stores the day, once.
#include "guitest.h"
#include "testenv.h"

#include "ostrelwindow.h"
#include "page/templatewidget.h"
#include "plugins/pluginmanager.h"
#include "processingtemplate.h"
#include "ptaction.h"
#include "sessionmanager.h"

#include "commonui/commonui.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <functional>

namespace {

const QStringList kDayFiles{QStringLiteral("STD-1.csv"), QStringLiteral("Sample-1.csv")};

QJsonObject step(const char* name, const char* type, const QJsonObject& settings)
{
    return QJsonObject{{"Name", QLatin1String(name)}, {"Type", QLatin1String(type)}, {"Settings", settings}};
}

// How one run of a road ended: the exit status (0 for the page, 2 when a step ended with warnings
// there) and the words of each step's warning it gave, in the order of the steps.
struct Ending
{
    int status = -1;
    QStringList said;
};

// What the database holds: per session, its data files' names; null when there is no file.
QJsonValue stored(const QString& database)
{
    if (!QFileInfo::exists(database)) return QJsonValue();
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import json, os, sqlite3, sys\n"
                                 "d = sqlite3.connect(sys.argv[1])\n"
                                 "print(json.dumps(sorted(sorted(os.path.basename(p) for (p,) in d.execute(\n"
                                 "    'select path from session_files where session_id = ?', (s,)))\n"
                                 "    for (s,) in d.execute('select session_id from sessions'))))\n"),
                  database});
    EXPECT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}

// What follows `part` on each line of `text` that holds it, `part` included.
QStringList linesFrom(const QByteArray& text, const QString& part)
{
    QStringList found;
    for (const QString& line : QString::fromUtf8(text).split(QLatin1Char('\n')))
        if (line.contains(part)) found << line.mid(line.indexOf(part));
    return found;
}

// The day's spots: every stretch where the total beam is above 100,000 counts a second.
QJsonObject spotsStep()
{
    return step("Spots", "CreateSelections",
                {{"Method", "From Channel Data"}, {"Group", "Spots"}, {"BaselineGroup", false}, {"Start crop", 0},
                 {"Duration", 0}, {"End crop", 0}, {"Spline type", "MeanMean"}, {"Existing", "Replace"}, {"Match", ""},
                 {"Use Regex", false}, {"Match paths", false}, {"Min duration", 5}, {"Max duration", 100},
                 {"Criteria", QJsonObject{{"Criteria 1", QJsonObject{{"channel", "TotalBeam"}, {"comparator", "GreaterThan"},
                                                                     {"first value", 100000}, {"second value", 0},
                                                                     {"enabled", true}}}}},
                 {"NoMatches", "Error"}, {"IgnoreBeforeAfterMassSpec", false}});
}

// What comes after the template's first Database step.
enum class After { Nothing, ImportAndSpots, ImportOnly };

class NothingToStore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!QDir(guitest::outsideData() + QStringLiteral("/agilent/csv-2015")).exists()) GTEST_SKIP() << "no instrument exports";
        for (const QString& f : kDayFiles)
            ASSERT_TRUE(guitest::writeFile(m_work.filePath(QStringLiteral("day/data/") + f),
                                           guitest::readAll(guitest::outsideData() + QStringLiteral("/agilent/csv-2015/") + f)));
    }

    // The template: a Database step first, then (unless `after` is nothing) the day's import, its
    // spots (with `ImportAndSpots`) and a second Database step; the database and the data by their
    // full paths, so that every road reads them wherever it runs.
    QString writeTemplate(const QString& name, const QString& database, After after)
    {
        const QJsonObject database_ = step("Database", "Database", {{"dbpath", database}});
        QJsonArray steps{database_};
        if (after != After::Nothing) {
            steps.append(step("Import", "ImportMS", {{"Import Type", "Folder"}, {"Path", m_work.filePath("day/data")}, {"AlreadyLoaded", "Warn"}}));
            if (after == After::ImportAndSpots) steps.append(spotsStep());
            steps.append(step("Stored", "Database", {{"dbpath", database}}));
        }
        const QString path = m_work.filePath(name);
        EXPECT_TRUE(guitest::writeFile(path, QJsonDocument(QJsonObject{{"Actions", steps}}).toJson()));
        return path;
    }

    Ending byTemplate(const QString& path)
    {
        const guitest::ProgramRun run = guitest::runProgram(
            {QStringLiteral("--template"), path, QStringLiteral("--settings"), guitest::agilentSettings()},
            guitest::privateEnvironment(m_work.filePath("home")), 120000);
        EXPECT_TRUE(run.finished && !run.crashed) << run.err.toStdString();
        QStringList said;
        for (const QString& line : linesFrom(run.err, QStringLiteral("The step \"")))
            if (line.contains(QStringLiteral("\" ended with warnings: "))) said << line;
        return {run.exitCode, said};
    }

    // A script that prints the lines its template's run() returns, and ends.
    Ending byPt(const QString& path)
    {
        const QString script = QStringLiteral("from ostrel.pt import PTPyInterface\n"
                                              "for line in PTPyInterface(%1[0]).run():\n"
                                              "    print('returned:', line)\n")
                                   .arg(QString::fromUtf8(QJsonDocument(QJsonArray{path}).toJson(QJsonDocument::Compact)));
        const guitest::ProgramRun run =
            guitest::runProgram({QStringLiteral("--settings"), guitest::agilentSettings(), QStringLiteral("--python"), script},
                                guitest::privateEnvironment(m_work.filePath("home")), 120000);
        EXPECT_TRUE(run.finished && !run.crashed) << run.err.toStdString();
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        QStringList said = linesFrom(run.out, QStringLiteral("returned: "));
        for (QString& line : said) line.remove(0, int(qstrlen("returned: ")));
        return {said.isEmpty() ? 0 : 2, said};
    }

    // The page's Run in a new session, as a retry on the desktop starts; the first step's mark.
    Ending byPage(const QString& path)
    {
        QSettings().setValue(QStringLiteral("agilentDateFormat"), QStringLiteral("MMM dd yyyy hh mm ss"));
        QSettings().setValue(QStringLiteral("firstAgilentLoad"), true);
        Plugins().findPlugins();
        Session().setSessionModified(false);
        EXPECT_TRUE(Session().newSession());
        ostreltest::processEvents();
        OstrelWindow window;
        window.show();
        window.showProcessingTemplates(path);
        auto* page = window.findChild<TemplateWidget*>();
        EXPECT_NE(page, nullptr);
        if (!page) return {};
        ProcessingTemplate* t = page->processingTemplate();
        QSignalSpy finished(t, &ProcessingTemplate::finished);
        page->runTemplate();
        EXPECT_TRUE(ostreltest::waitFor([&] { return finished.count() > 0; }, 120000));
        ostreltest::processEvents();
        Ending e{0, QStringList()};
        for (int i = 0; i < t->n_actions(); ++i) {
            const auto a = t->action(i);
            if (a->status() == PTAction::DoneWithWarnings && a->type() == PTAction::Database) {
                e.status = 2;
                e.said << QStringLiteral("The step \"%1\" ended with warnings: ").arg(a->name()) + a->statusMessage();
            } else {
                EXPECT_EQ(a->status(), PTAction::Done) << a->name().toStdString() << ": " << a->statusMessage().toStdString();
            }
        }
        guitest::screenshot(&window, QStringLiteral("template_nothing_to_store"));
        Session().setSessionModified(false);
        CUI().undoStack()->clear();
        return e;
    }

    QTemporaryDir m_work;
};

} // namespace

TEST_F(NothingToStore, ADatabaseStepWithoutResultsStoresNothingOnEveryRoadHoweverOftenItRuns)
{
    const struct
    {
        const char* what;
        std::function<Ending(const QString&)> run;
    } roads[] = {
        {"--template", [this](const QString& path) { return byTemplate(path); }},
        {"ostrel.pt", [this](const QString& path) { return byPt(path); }},
        {"the Templates page", [this](const QString& path) { return byPage(path); }},
    };
    const struct
    {
        const char* what;
        After after;
        bool stores; // the second Database step stores the day
    } shapes[] = {
        {"the step alone", After::Nothing, false},
        {"an import, its spots and a Database step after them", After::ImportAndSpots, true},
        {"an import without selections and a Database step after it", After::ImportOnly, false},
    };
    int n = 0;
    for (const auto& road : roads) {
        for (const auto& shape : shapes) {
            SCOPED_TRACE(std::string(road.what) + ", " + shape.what);
            const QString database = m_work.filePath(QStringLiteral("week%1/week.sqlite").arg(++n));
            const QString path = writeTemplate(QStringLiteral("day%1.tpl").arg(n), database, shape.after);
            QStringList warnings{QStringLiteral("The step \"Database\" ended with warnings: Nothing was stored in the database %1: "
                                                "the session holds no data (no channels and no selections); the step stores a "
                                                "session once data is imported.")
                                     .arg(database)};
            if (shape.after == After::ImportOnly)
                warnings << QStringLiteral("The step \"Stored\" ended with warnings: Nothing was stored in the database %1: the "
                                           "session has no selections, so it has no results to store (its channels alone are "
                                           "not stored); the step stores a session once it has selections.")
                                .arg(database);
            // The run and a retry.
            for (int run = 0; run < 2; ++run) {
                SCOPED_TRACE(run == 0 ? "the run" : "the retry");
                const Ending e = road.run(path);
                EXPECT_EQ(e.status, 2);
                EXPECT_EQ(e.said, warnings);
                // Nothing of a session without results; the day once.
                EXPECT_EQ(stored(database), shape.stores ? QJsonValue(QJsonArray{QJsonArray{"STD-1.csv", "Sample-1.csv"}}) : QJsonValue())
                    << QJsonDocument(stored(database).toArray()).toJson().toStdString();
            }
        }
    }
}
