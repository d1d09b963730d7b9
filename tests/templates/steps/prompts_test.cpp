// What a run in the application asks before it starts: agreement to Python code that came with a
// template file (kept as SHA-256 in "python/confirmedCode"), and the files a step's settings leave
// open. The tests answer through the seams in place of the dialogs.
#include "actions/ptactions.h"
#include "processingtemplate.h"
#include "ptprompts.h"

#include "commonui/codeconfirmation.h"
#include "plugins/pluginmanager.h"
#include "sessionmanager.h"
#include "hangguard.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// One question put to the asker. The tests compare origin with the template file's absolute path
// and code with the text of the step, so a wrong origin shows up as well as a missing question.
struct Asked
{
    QString origin;
    QString code;
};

// Answers the consent question for as long as the object lives. The asker holds a pointer to this
// object, so it must outlive each run started under it. Keep one at a time: the destructor clears
// whatever asker is set then, not only its own.
class ConsentAnswers
{
public:
    explicit ConsentAnswers(bool yes)
        : m_yes(yes)
    {
        // m_yes is read when the question comes, so answer() changes later replies without setting
        // the asker again. The question is recorded before the reply, so declined ones count too.
        CodeConfirmation::setAsker([this](const QString& origin, const QString& code, QWidget*) {
            asked.append({origin, code});
            return m_yes;
        });
    }
    ~ConsentAnswers() { CodeConfirmation::setAsker({}); }
    void answer(bool yes) { m_yes = yes; }
    QList<Asked> asked;

private:
    bool m_yes;
};

// A template file of one Python step whose code writes `marker`.
QString writeTemplate(const QString& path, const QString& marker, const QString& extra = QString())
{
    // The marker path goes into a raw Python string in single quotes, so it must not contain one
    // itself. extra follows the call directly and has to bring its own line break, as "\nx = 1"
    // does.
    const QString code = QStringLiteral("open(r'%1', 'w').write('ran')%2").arg(marker, extra);
    const QJsonObject step{{"Name", "py"}, {"Type", "Python"}, {"Settings", QJsonObject{{"Code Source", "Code"}, {"Code", code}}}};
    QFile f(path);
    // EXPECT and not ASSERT, because the ASSERT macros return without a value and so do not
    // compile in a function that returns a QString.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(QJsonObject{{"Actions", QJsonArray{step}}}).toJson());
    return code;
}

// Runs the template as the application does: prompts first, then the run.
void runInApplication(ProcessingTemplate& t)
{
    // The guard covers runAsync(), where the prompts come, as well as the wait. Its limit leaves
    // room beyond the 20000 given to waitForAsync().
    ostreltest::HangGuard guard(30000, "template run");
    t.runAsync();
    // Callers look at step status and marker files straight after this, so the run has to have
    // ended here.
    t.waitForAsync(20000);
}

// SHA-256 as Python's hashlib makes it of the origin's length, ":", the origin and the code.
QString pythonHash(const QString& origin, const QString& code)
{
    // Hashing in a separate Python process keeps the test from checking the application's hash
    // against itself. The length in front keeps pairs apart: origin "ab" with code "c" hashes
    // "2:abc", while "a" with "bc" hashes "1:abc". It counts encoded bytes, not characters, which
    // matters for paths outside ASCII.
    QProcess p;
    // Origin and code travel as separate arguments, so quotes and line breaks in the code need no
    // escaping.
    p.start("/usr/bin/python3", {"-c",
                                 "import hashlib,sys; o=sys.argv[1].encode(); c=sys.argv[2].encode();"
                                 "print(hashlib.sha256(str(len(o)).encode()+b':'+o+c).hexdigest())",
                                 origin, code});
    p.waitForFinished(30000);
    return QString::fromLatin1(p.readAllStandardOutput().trimmed());
}

} // namespace

class RunPrompts : public ::testing::Test
{
protected:
    // QSettings outlives a test, so agreements kept earlier are dropped first: the first test
    // expects an empty list and later exactly one hash. If newSession() fails, the ASSERT keeps
    // the test body from running.
    void SetUp() override
    {
        QSettings().setValue("PythonEnabled", true);
        QSettings().remove("python/confirmedCode");
        ASSERT_TRUE(Session().newSession());
        ostreltest::processEvents();
    }
    // The answerers set by the tests capture local variables by reference, so none may stay set
    // once a test has ended.
    void TearDown() override { PTPrompts::setAnswerer({}); }
    QTemporaryDir dir;
};

// One ConsentAnswers serves all phases, so asked grows through the test: 1 after the refusal, 2
// after the agreement, still 2 on the repeat, then 3 and 4 for the two changed cases. The marker
// file shows whether the code really ran.
TEST_F(RunPrompts, CodeFromATemplateFileRunsInTheApplicationOnlyOnceAgreedTo)
{
    const QString tpl = dir.filePath("a.tpl");
    const QString marker = dir.filePath("ran.txt");
    const QString code = writeTemplate(tpl, marker);
    ConsentAnswers answers(false);

    // Declined: the step fails and the code does not run.
    {
        ProcessingTemplate t(Session().data());
        t.read(tpl);
        runInApplication(t);
        // ASSERT, because the next lines read at(0), which needs an entry.
        ASSERT_EQ(answers.asked.size(), 1);
        EXPECT_EQ(answers.asked.at(0).origin, QFileInfo(tpl).absoluteFilePath());
        EXPECT_EQ(answers.asked.at(0).code, code);
        EXPECT_EQ(t.action(0)->status(), PTAction::Failed);
        EXPECT_TRUE(t.action(0)->statusMessage().contains("not agreed to")) << t.action(0)->statusMessage().toStdString();
        EXPECT_FALSE(QFileInfo::exists(marker));
        EXPECT_TRUE(QSettings().value("python/confirmedCode").toStringList().isEmpty());
    }
    // Agreed: it runs, and the agreement is kept as the hash Python's hashlib gives.
    answers.answer(true);
    {
        ProcessingTemplate t(Session().data());
        t.read(tpl);
        runInApplication(t);
        EXPECT_EQ(answers.asked.size(), 2);
        EXPECT_EQ(t.action(0)->status(), PTAction::Done) << t.action(0)->statusMessage().toStdString();
        EXPECT_TRUE(QFileInfo::exists(marker));
        EXPECT_EQ(QSettings().value("python/confirmedCode").toStringList(),
                  QStringList{pythonHash(QFileInfo(tpl).absoluteFilePath(), code)});
    }
    // The same text from the same file is not asked about again.
    QFile::remove(marker);
    {
        // A new template object reads the file again, so nothing held by the earlier object can be
        // what spares the question.
        ProcessingTemplate t(Session().data());
        t.read(tpl);
        runInApplication(t);
        EXPECT_EQ(answers.asked.size(), 2);
        // The marker was removed before this run, so finding it proves that the code ran again and
        // not just that no question came.
        EXPECT_TRUE(QFileInfo::exists(marker));
    }
    // Another text, or the same text from another file: asked again.
    answers.answer(false);
    struct Case
    {
        const char* what;
        QString file;
        QString extra;
    };
    // The first case overwrites a.tpl with one more line of code; the second writes the first code
    // unchanged to b.tpl, so only the origin differs. The hash covers both parts, so the one kept
    // agreement fits neither.
    for (const Case& c : {Case{"changed code", tpl, "\nx = 1"}, Case{"another file", dir.filePath("b.tpl"), QString()}}) {
        SCOPED_TRACE(c.what);
        QFile::remove(marker);
        const int before = answers.asked.size();
        writeTemplate(c.file, marker, c.extra);
        ProcessingTemplate t(Session().data());
        t.read(c.file);
        runInApplication(t);
        EXPECT_EQ(answers.asked.size(), before + 1);
        EXPECT_FALSE(QFileInfo::exists(marker));
    }
}

TEST_F(RunPrompts, ExplicitRunsAndStepsMadeHereAskNothing)
{
    const QString tpl = dir.filePath("a.tpl");
    const QString marker = dir.filePath("ran.txt");
    writeTemplate(tpl, marker);
    // Answering no makes a stray question visible twice: in asked, and as a failed step where Done
    // is expected.
    ConsentAnswers answers(false);
    // run() is an explicit run: the command line and scripts use it.
    {
        ProcessingTemplate t(Session().data());
        t.read(tpl);
        t.run();
        EXPECT_EQ(t.action(0)->status(), PTAction::Done);
        EXPECT_TRUE(QFileInfo::exists(marker));
    }
    // A step the user made here carries the user's own code.
    QFile::remove(marker);
    {
        ProcessingTemplate t(Session().data());
        // Built through createAction() and not read from a file, which is the one difference that
        // matters here: the code is of the same kind as in the template.
        auto a = ProcessingTemplate::createAction(PTAction::Python, "own");
        a->setSettings({{"Code Source", "Code"}, {"Code", QStringLiteral("open(r'%1', 'w').write('ran')").arg(marker)}});
        t.appendAction(a);
        runInApplication(t);
        EXPECT_EQ(a->status(), PTAction::Done);
        EXPECT_TRUE(QFileInfo::exists(marker));
    }
    EXPECT_TRUE(answers.asked.isEmpty());
}

// Calls the prompt and run() separately, since runInApplication() leaves no gap in which to change
// the script. run() asks nothing itself, yet it must still hold the step to what was agreed to at
// the prompt.
TEST_F(RunPrompts, AnAgreedCodeFileThatChangesBeforeTheRunDoesNotRun)
{
    const QString script = dir.filePath("step.py");
    const QString marker = dir.filePath("ran.txt");
    // Opening with WriteOnly empties the file first, and f closes at the end of the lambda, so the
    // full text is on disk before the next step. The marker line is always kept, so a missing
    // marker means that not even the unchanged part ran.
    auto writeScript = [&](const QByteArray& extra) {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("open(r'" + marker.toUtf8() + "', 'w').write('ran')\n" + extra);
    };
    writeScript("");
    const QString tpl = dir.filePath("file.tpl");
    {
        QFile f(tpl);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(QJsonObject{{"Actions", QJsonArray{QJsonObject{
                                                           {"Name", "py"},
                                                           {"Type", "Python"},
                                                           {"Settings", QJsonObject{{"Code Source", "File"}, {"File Path", script}}}}}}})
                    .toJson());
    }
    ConsentAnswers answers(true);
    ProcessingTemplate t(Session().data());
    t.read(tpl);
    // The prompt of the application's run, then the file changes, then the run.
    t.action(0)->promptUserForMissingData();
    ASSERT_EQ(answers.asked.size(), 1);
    // For a code file the question names the script's path within its text, hence contains() and
    // not equality.
    EXPECT_TRUE(answers.asked.at(0).code.contains(script));
    writeScript("print('more')\n");
    t.run();
    EXPECT_EQ(t.action(0)->status(), PTAction::Failed);
    EXPECT_TRUE(t.action(0)->statusMessage().contains("changed")) << t.action(0)->statusMessage().toStdString();
    EXPECT_FALSE(QFileInfo::exists(marker));

    // A code file that is missing when the run starts and appears before the step runs.
    QFile::remove(script);
    // Prompting again replaces the earlier situation with one where there is no script to show.
    // The asker still says yes, so the failure below cannot come from a refusal.
    t.action(0)->promptUserForMissingData();
    writeScript("");
    t.run();
    EXPECT_EQ(t.action(0)->status(), PTAction::Failed);
    EXPECT_TRUE(t.action(0)->statusMessage().contains("could not be read")) << t.action(0)->statusMessage().toStdString();
    EXPECT_FALSE(QFileInfo::exists(marker));
}

// Here the code sits in an Export step under "pythonCode", not in a Python step. The export path
// is filled in, so that the question about the code is the one under test.
TEST_F(RunPrompts, AScriptExportFromATemplateFileAsksToo)
{
    const QString tpl = dir.filePath("export.tpl");
    const QString marker = dir.filePath("ran.txt");
    {
        QFile f(tpl);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(QJsonObject{{"Actions", QJsonArray{QJsonObject{
                                                           {"Name", "script"},
                                                           {"Type", "Export"},
                                                           {"Settings", QJsonObject{{"method", "Script"},
                                                                                    {"exportpath", dir.filePath("x.csv")},
                                                                                    {"pythonSource", "Code"},
                                                                                    {"pythonCode", "open(r'" + marker + "', 'w').write('ran')"}}}}}}})
                    .toJson());
    }
    ConsentAnswers answers(false);
    ProcessingTemplate t(Session().data());
    t.read(tpl);
    runInApplication(t);
    EXPECT_EQ(answers.asked.size(), 1);
    EXPECT_EQ(t.action(0)->status(), PTAction::Failed);
    EXPECT_FALSE(QFileInfo::exists(marker));
}

TEST_F(RunPrompts, StepsAskForTheFilesTheirSettingsLeaveOpen)
{
    // Only the "internal standards file" case starts from this path: it expects the folder part,
    // "raw". The other cases expect the home folder, the step's own path or none.
    QSettings().setValue("paths/lastrawdatapath", dir.filePath("raw/day1.csv"));
    struct Case
    {
        const char* what;
        int type;
        QVariantMap settings;
        // What the answerer returns; an empty list stands for a cancelled dialog.
        QStringList answer;
        // What is asked (nothing asked: kind -1).
        int kind;
        QString caption;
        QString filter;
        QString folder;
        bool detail;
        // The setting read back after the prompt, compared with expected as text, so a setting
        // that is absent equals "".
        QString key;
        QVariant expected;
    };
    const QString home = QDir::homePath();
    const QString a = dir.filePath("a.csv");
    const QString b = dir.filePath("b.csv");
    // Neither a.csv nor b.csv is created, so a path that is set counts as given without the file
    // being there. An export path differs: its folder "no" is missing, and that brings the
    // question. Two chosen data files are joined with ";", and "Prompt user" asks even though Path
    // is filled, using it as the starting folder.
    const QList<Case> cases{
        {"data files", PTAction::ImportMS, {{"Import Type", "File"}}, {a, b}, PTFileRequest::OpenFiles,
         "Select one or more files to open", "MassSpec Files (" + Plugins().getListOfImportFileTypes() + ")", home, false,
         "Path", a + ";" + b},
        {"data folder", PTAction::ImportMS, {{"Import Type", "Folder"}}, {dir.path()}, PTFileRequest::Folder, "", "", "",
         false, "Path", dir.path()},
        {"data path set", PTAction::ImportMS, {{"Import Type", "File"}, {"Path", a}}, {b}, -1, "", "", "", false, "Path", a},
        {"laser log, prompt", PTAction::ImportLaserLog, {{"PathMethod", "Prompt user"}, {"Path", dir.path()}}, {a},
         PTFileRequest::OpenFile, "", "Laser log (*.csv)", dir.path(), true, "Path", a},
        {"laser log, specified and empty", PTAction::ImportLaserLog, {{"PathMethod", "Use specified file"}}, {a},
         PTFileRequest::OpenFile, "", "Laser log (*.csv)", home, true, "Path", a},
        {"laser log, specified", PTAction::ImportLaserLog, {{"PathMethod", "Use specified file"}, {"Path", b}}, {a}, -1, "",
         "", "", false, "Path", b},
        {"laser log, import folder", PTAction::ImportLaserLog, {{"PathMethod", "Look in import folder"}}, {a}, -1, "", "",
         "", false, "Path", ""},
        {"export path missing", PTAction::Export, {{"method", "File"}, {"exportpath", dir.filePath("no/x.xlsx")}},
         {dir.filePath("x.xlsx")}, PTFileRequest::SaveFile, "Error with export path. Please select valid export file", "",
         home, false, "exportpath", dir.filePath("x.xlsx")},
        {"export cancelled", PTAction::Export, {{"method", "File"}}, {}, PTFileRequest::SaveFile,
         "Error with export path. Please select valid export file", "", home, false, "exportpath", ""},
        {"database", PTAction::Database, {}, {dir.filePath("r.db")}, PTFileRequest::OpenFile,
         "Select the database to export to", "Database files (*.db)", home, false, "dbpath", dir.filePath("r.db")},
        {"internal standards file", PTAction::LoadISValues, {{"Method", "From file"}}, {a}, PTFileRequest::OpenFile, "",
         "IS file (*.txt *.csv)", dir.filePath("raw"), true, "File", a},
        {"internal standards, one value", PTAction::LoadISValues, {{"Method", "Single value, entire session"}}, {a}, -1, "",
         "", "", false, "File", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QList<PTFileRequest> requests;
        // Set anew for each case, because it refers to this round's requests and c.
        PTPrompts::setAnswerer([&](const PTFileRequest& r) {
            requests << r;
            return c.answer;
        });
        auto step = ProcessingTemplate::createAction(c.type, "step");
        step->setSettings(c.settings);
        step->promptUserForMissingData();
        if (c.kind < 0) {
            EXPECT_TRUE(requests.isEmpty());
        } else {
            ASSERT_EQ(requests.size(), 1);
            EXPECT_EQ(requests.at(0).kind, c.kind);
            EXPECT_EQ(requests.at(0).caption, c.caption);
            EXPECT_EQ(requests.at(0).filter, c.filter);
            // Both sides are cleaned so that a trailing or doubled slash does not count as a
            // difference.
            EXPECT_EQ(QDir::cleanPath(requests.at(0).folder), QDir::cleanPath(c.folder));
            EXPECT_EQ(requests.at(0).detailView, c.detail);
        }
        EXPECT_EQ(step->settings().value(c.key).toString(), c.expected.toString());
    }
}

TEST_F(RunPrompts, TheApplicationsRunAsksTheStepsOfItsRangeInOrder)
{
    QStringList asked;
    PTPrompts::setAnswerer([&](const PTFileRequest& r) {
        asked << r.caption;
        // The caption is added first, so the answers are numbered from 1: "1.db" for the first
        // question, "2.db" for the second. The file a step ends up with therefore tells when it
        // was asked.
        return QStringList{dir.filePath(QString::number(asked.size()) + ".db")};
    });
    ProcessingTemplate t(Session().data());
    for (int i = 0; i < 3; ++i) t.appendAction(ProcessingTemplate::createAction(PTAction::Database, QString::number(i)));
    // The end index is exclusive: 1 to 3 takes in steps 1 and 2 and leaves out step 0, whose path
    // must stay empty.
    t.setStartIndex(1);
    t.setEndIndex(3);
    runInApplication(t);
    EXPECT_EQ(asked.size(), 2);
    EXPECT_TRUE(t.action(0)->settings().value("dbpath").toString().isEmpty());
    EXPECT_EQ(t.action(1)->settings().value("dbpath").toString(), dir.filePath("1.db"));
    EXPECT_EQ(t.action(2)->settings().value("dbpath").toString(), dir.filePath("2.db"));
    // Offscreen and without an answerer nobody is asked and nothing changes.
    PTPrompts::setAnswerer({});
    auto step = ProcessingTemplate::createAction(PTAction::Database, "d");
    step->promptUserForMissingData();
    EXPECT_FALSE(step->settings().contains("dbpath") && !step->settings().value("dbpath").toString().isEmpty());
    EXPECT_FALSE(PTPrompts::canAsk());
}
