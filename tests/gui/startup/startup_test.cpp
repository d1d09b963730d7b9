// ostrel4 as a child process in a private home, with no display: the Python mode's texts and codes,
// the precedence of the modes, the run-only settings, the graphical mode's refusal, the conversion of
// a real Agilent export read back by Python's json and pandas, and the batch runs that must never
// wait for an answer, each with a time limit, its exit status, its message and what it left on disk.
#include "guitest.h"
#include "processingtemplate.h"
#include "ptaction.h"
#include "sessionmanager.h"
#include "testenv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <csignal>
#include <fcntl.h>
#include <iostream>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

#include <signal.h>

namespace {

// Every file and folder under root, sorted.
QStringList filesUnder(const QString& root)
{
    QStringList found;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    found.sort();
    return found;
}

QString childSettingsFile(const QString& home)
{
    return home + QStringLiteral("/.config/ostrel-software/ostrel4.conf");
}

const QString kAgilentSettings = guitest::agilentSettings();

using guitest::std1;

} // namespace

TEST(ProgramPythonMode, TextsAndExitCodes)
{
    // Standard output is exactly what the script prints (x=$(ostrel4 --python "print(2+3)") gives 5);
    // tracebacks, exit messages and the failure line go to standard error; the banner and the timing
    // only with --verbose, on standard error too.
    struct Case
    {
        QString code;
        bool verbose;
        int exitCode;
        QByteArray out;             // the whole standard output
        QList<QByteArray> errTexts; // each in standard error
        QList<QByteArray> notInErr;
    };
    const QList<QByteArray> quiet{"# Code #", "Done!", "Elapsed time", "Traceback"};
    const QList<Case> cases = {
        {QString(), false, 0, QByteArray(), {}, quiet},
        {QStringLiteral("print(2+3)"), false, 0, "5\n", {}, quiet},
        {QStringLiteral("x = 4\nprint(x*x)"), false, 0, "16\n", {}, quiet},
        {QStringLiteral("import sys\nprint('out')\nprint('err', file=sys.stderr)"), false, 0, "out\n", {"err\n"}, quiet},
        {QStringLiteral("print('before')\n1/0"), false, 255, "before\n",
         {"Traceback", "ZeroDivisionError", "There was a problem with your script.\n"}, {"# Code #", "Elapsed time"}},
        // sys.exit(n) ends the program with status n, without a traceback.
        {QStringLiteral("import sys\nsys.exit(3)"), false, 3, "", {}, quiet},
        {QStringLiteral("import sys\nsys.exit()"), false, 0, "", {}, quiet},
        {QStringLiteral("import sys\nsys.exit('bye')"), false, 1, "", {"bye"}, quiet},
        {QStringLiteral("print(2+3)"), true, 0, "5\n",
         {"# Code #\nprint(2+3)\n\n# Output #\n", "\nDone!\n\nElapsed time (msec) was "}, {"Traceback"}},
        {QStringLiteral("1/0"), true, 255, "",
         {"# Code #\n1/0\n\n# Output #\n", "ZeroDivisionError", "There was a problem with your script.\nElapsed time (msec) was "},
         {"Done!"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.code + (c.verbose ? " (verbose)" : "")).toStdString());
        QTemporaryDir home;
        QStringList arguments{QStringLiteral("--python"), c.code};
        if (c.verbose)
            arguments << QStringLiteral("--verbose");
        const auto run = guitest::runProgram(arguments, guitest::privateEnvironment(home.path()));
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
        EXPECT_EQ(run.out, c.out) << run.err.toStdString();
        for (const QByteArray& text : c.errTexts)
            EXPECT_TRUE(run.err.contains(text)) << "no \"" << text.toStdString() << "\" in\n" << run.err.toStdString();
        for (const QByteArray& text : c.notInErr)
            EXPECT_FALSE(run.err.contains(text)) << "\"" << text.toStdString() << "\" in\n" << run.err.toStdString();
    }
}

TEST(ProgramModes, PythonWinsAndSettingsHoldForTheRunOnly)
{
    QTemporaryDir home;
    const auto run = guitest::runProgram(
        {QStringLiteral("--python"),
         QStringLiteral("from PySide2.QtCore import QSettings\nprint('py', QSettings().value('Marker'))"),
         QStringLiteral("--settings"), QStringLiteral("Marker:set"), QStringLiteral("--convert"), std1(),
         home.path() + QStringLiteral("/out.csv")},
        guitest::privateEnvironment(home.path()));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The script sees the setting; the user's settings file never gets it.
    EXPECT_EQ(run.out, "py set\n");
    EXPECT_FALSE(QFileInfo::exists(home.path() + QStringLiteral("/out.csv")));
    EXPECT_FALSE(QSettings(childSettingsFile(home.path()), QSettings::IniFormat).contains(QStringLiteral("Marker")));
}

TEST(ProgramModes, WindowSystemOptionsDoNotMakeABatchRunWriteTheUsersSettings)
{
    // Qt's own options come out of the arguments only once the application object exists; the
    // batch run must be known as one before that, whichever form they take.
    const QList<QStringList> forms{
        {QStringLiteral("-platform"), QStringLiteral("offscreen")},
        {QStringLiteral("--platform"), QStringLiteral("offscreen")},
        {QStringLiteral("-style"), QStringLiteral("fusion"), QStringLiteral("-reverse")},
    };
    for (const QStringList& form : forms) {
        SCOPED_TRACE(form.join(QLatin1Char(' ')).toStdString());
        QTemporaryDir home;
        const auto run = guitest::runProgram(
            form + QStringList{QStringLiteral("--settings"), QStringLiteral("Marker:set"), QStringLiteral("--python"),
                               QStringLiteral("from PySide2.QtCore import QSettings\nprint(QSettings().value('Marker'))")},
            guitest::privateEnvironment(home.path()));
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(run.out, "set\n") << run.err.toStdString();
        EXPECT_FALSE(QSettings(childSettingsFile(home.path()), QSettings::IniFormat).contains(QStringLiteral("Marker")));
    }
}

TEST(ProgramModes, TheRunsSettingsCopyIsKeptInMemoryWhereTheSystemOffersIt)
{
    // The user's runtime folder first, then /dev/shm, then the temporary folder.
    QTemporaryDir home;
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    const QString noRuntime = shm.isDir() && shm.isWritable() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    struct Case
    {
        const char* what;
        QString runtime; // empty: not set
        QString expected;
    };
    const QList<Case> cases{
        {"the runtime folder", home.path() + QStringLiteral("/.runtime"), home.path() + QStringLiteral("/.runtime")},
        {"no runtime folder", QString(), noRuntime},
        {"a runtime folder that is not there", home.path() + QStringLiteral("/none"), noRuntime},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QProcessEnvironment env = guitest::privateEnvironment(home.path());
        if (c.runtime.isEmpty())
            env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        else
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), c.runtime);
        const auto run = guitest::runProgram(
            {QStringLiteral("--python"), QStringLiteral("from PySide2.QtCore import QSettings\nprint('file', QSettings().fileName())")},
            env);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_TRUE(run.out.contains(("file " + c.expected + "/ostrel4-run-").toUtf8())) << run.out.toStdString();
    }
}

TEST(ProgramModes, EveryModeLeavesNoSettingsFolderBehind)
{
    // --help and --version end through exit(), past every destructor: the run's settings folder must
    // not have been made for them; a batch run removes its own.
    QTemporaryDir home;
    const QString runtime = home.path() + QStringLiteral("/.runtime");
    ASSERT_TRUE(QDir().mkpath(runtime));
    QProcessEnvironment env = guitest::privateEnvironment(home.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    const QList<QStringList> runs{{QStringLiteral("--version")},
                                  {QStringLiteral("--help")},
                                  {QStringLiteral("--python"), QStringLiteral("print(1)")}};
    for (const QStringList& arguments : runs) {
        SCOPED_TRACE(arguments.join(QLatin1Char(' ')).toStdString());
        const auto run = guitest::runProgram(arguments, env);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(QDir(runtime).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }
}

// --help and --version print their text and end without making anything: no session log file,
// no folders in the home. (They made the application's data folder and a log file there, read the
// reference materials and built the element table first.) --help-all still lists the options.
TEST(ProgramModes, HelpAndVersionPrintTheirTextAndWriteNothing)
{
    const struct
    {
        const char* argument;
        const char* pattern; // what standard output must match
        bool writesNothing;
    } cases[] = {
        {"--version", "^ostrel4 v\\d+\\.\\d+\\.\\d+\\n$", true},
        {"--help", "^Usage: .*ostrel4 \\[options\\] file\\n(.|\\n)*--template", true},
        {"--help-all", "^Usage: (.|\\n)*--template(.|\\n)*-platform", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        QTemporaryDir home;
        const QProcessEnvironment env = guitest::privateEnvironment(home.path());
        const QStringList before = filesUnder(home.path());
        const auto run = guitest::runProgram({QString::fromLatin1(c.argument)}, env);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_TRUE(QRegularExpression(QString::fromLatin1(c.pattern)).match(QString::fromUtf8(run.out)).hasMatch())
            << run.out.toStdString();
        if (c.writesNothing) {
            EXPECT_EQ(filesUnder(home.path()), before);
        }
    }
}

// An option the program does not know, or one without its value, ends with the status of every
// failure (255), which --help lists, and with one message naming it.
TEST(ProgramModes, UnknownOptionsEndWithTheFailureStatusAndSaySo)
{
    const struct
    {
        QStringList arguments;
        const char* message;
    } cases[] = {
        {{QStringLiteral("--no-such-option")}, "ostrel4: Unknown option 'no-such-option'."},
        {{QStringLiteral("--template")}, "ostrel4: Missing value after '--template'."},
        {{QStringLiteral("--python"), QStringLiteral("print(1)"), QStringLiteral("--colour")}, "ostrel4: Unknown option 'colour'."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        QTemporaryDir home;
        const auto run = guitest::runProgram(c.arguments, guitest::privateEnvironment(home.path()));
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 255);
        EXPECT_TRUE(run.err.contains(c.message)) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains("ostrel4 --help")) << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    }
    QTemporaryDir home;
    const auto help = guitest::runProgram({QStringLiteral("--help")}, guitest::privateEnvironment(home.path()));
    // The help's entry for the status: an unknown option or a missing value is one of its causes.
    EXPECT_TRUE(QString::fromUtf8(help.out).contains(QRegularExpression(QStringLiteral(
        "\n  255 +the run failed \\(the message names the file and the reason\\), an option is unknown or\\s+lacks its value"))))
        << help.out.toStdString();
}

TEST(ProgramModes, GraphicalModeWithoutDisplayEndsWithOneMessage)
{
    QTemporaryDir home;
    const auto run = guitest::runProgram({}, guitest::privateEnvironment(home.path()), 20000);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("no display")) << run.err.toStdString();
    EXPECT_EQ(run.err.count("ostrel4:"), 1) << run.err.toStdString();
}

TEST(ProgramModes, SettingsOfABatchRunLeaveTheUsersFileAsItWas)
{
    QTemporaryDir home;
    // The user's own settings before the run.
    {
        QSettings user(childSettingsFile(home.path()), QSettings::IniFormat);
        user.setValue(QStringLiteral("Alpha"), QStringLiteral("mine"));
        user.setValue(QStringLiteral("recentTemplates"), QStringList{QStringLiteral("/mine.tpl")});
    }
    QFile file(childSettingsFile(home.path()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    QTemporaryDir work;
    const QString tpl = work.path() + QStringLiteral("/t.tpl");
    QFile t(tpl);
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    t.write(R"({"Actions": [{"Name": "Wait", "Type": "Pause", "Settings": {"ShowMessage": true}}]})");
    t.close();
    // Both pairs of ";;", a value with a colon kept whole, a part without a colon reported.
    const auto run = guitest::runProgram({QStringLiteral("--settings"), QStringLiteral("Alpha:1;;Paths/Drive:C:/data;;broken"),
                                          QStringLiteral("--template"), tpl},
                                         guitest::privateEnvironment(home.path()));
    ASSERT_TRUE(run.finished);
    // A batch run goes on past its pause and says so: it ends with warnings.
    EXPECT_EQ(run.exitCode, 2) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("The step \"Wait\" did not pause the run")) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("broken")) << run.err.toStdString();
    // The pause's message goes to the log: nobody is there to close a box.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
}

TEST(ProgramConversion, AgilentExportIsWrittenAsPythonReadsIt)
{
    if (!QFileInfo::exists(std1()))
        GTEST_SKIP() << "no instrument exports at " << std1().toStdString();
    QTemporaryDir home;
    const QString output = home.path() + QStringLiteral("/STD-1.converted.csv");
    const auto run = guitest::runProgram({QStringLiteral("--convert"), std1(), QStringLiteral("--settings"),
                                          kAgilentSettings, output},
                                         guitest::privateEnvironment(home.path()));
    ASSERT_TRUE(run.finished);
    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    // The status goes to standard error: standard output may be the converted table itself.
    EXPECT_TRUE(run.err.contains("Conversion complete.")) << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();

    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {ostreltest::sourceDir() + QStringLiteral("/tests/gui/startup/check_conversion.py"), output, std1()});
    ASSERT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(python.readAllStandardOutput().trimmed(), QByteArray("OK")) << python.readAllStandardError().toStdString();
}

namespace {

bool hasKind(const QString& path, mode_t kind)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && (st.st_mode & S_IFMT) == kind;
}

} // namespace

TEST(ProgramConversion, ADevicePipeOrLinkIsWrittenIntoAndKeepsWhatItIs)
{
    if (!QFileInfo::exists(std1()))
        GTEST_SKIP() << "no instrument exports at " << std1().toStdString();
    QTemporaryDir home;
    const QString h = home.path();
    const auto convert = [&h](const QString& output) {
        QTemporaryDir childHome;
        return guitest::runProgram({QStringLiteral("--convert"), std1(), QStringLiteral("--settings"), kAgilentSettings,
                                    output},
                                   guitest::privateEnvironment(childHome.path()));
    };

    // The kernel's null device (1, 3), made in this test's folder (never the system's own).
    const QString device = h + QStringLiteral("/null");
    if (::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
        const auto run = convert(device);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains("Conversion complete.")) << run.err.toStdString();
        EXPECT_TRUE(hasKind(device, S_IFCHR)) << "the device was replaced";
    } else {
        std::cout << "[   NOTE   ] no character device may be made here: the device case is skipped\n";
    }

    // A named pipe: its reader gets the whole conversion.
    const QString pipe = h + QStringLiteral("/pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    QByteArray received;
    std::thread reader([&] {
        QFile in(pipe);
        if (in.open(QIODevice::ReadOnly)) received = in.readAll();
    });
    const auto piped = convert(pipe);
    {
        // A program that never opened the pipe leaves the reader waiting: one empty writer ends it.
        const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
    }
    reader.join();
    ASSERT_TRUE(piped.finished);
    EXPECT_EQ(piped.exitCode, 0) << piped.err.toStdString();
    EXPECT_TRUE(hasKind(pipe, S_IFIFO)) << "the pipe was replaced";
    EXPECT_TRUE(received.startsWith("# {")) << received.left(200).toStdString();

    // Standard output, through a link here to the program's own descriptor 1 (as /dev/stdout is).
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/fd/1"), h + QStringLiteral("/stdout")));
    const auto printed = convert(h + QStringLiteral("/stdout"));
    EXPECT_EQ(printed.exitCode, 0) << printed.err.toStdString();
    EXPECT_TRUE(printed.out.startsWith("# {")) << printed.out.left(200).toStdString();
    // Only the table: its last row ended, the status on standard error.
    EXPECT_TRUE(printed.out.endsWith(",nan\n")) << printed.out.right(300).toStdString();
    EXPECT_FALSE(printed.out.contains("Conversion complete.")) << printed.out.right(300).toStdString();
    EXPECT_TRUE(printed.err.contains("Conversion complete.")) << printed.err.toStdString();
    EXPECT_TRUE(hasKind(h + QStringLiteral("/stdout"), S_IFLNK));

    // A link: written through, the link stays a link; the same bytes as a plain file gets.
    const QString plain = h + QStringLiteral("/plain.csv");
    ASSERT_EQ(convert(plain).exitCode, 0);
    QDir().mkpath(h + QStringLiteral("/real"));
    ASSERT_TRUE(QFile::link(QStringLiteral("real/out.csv"), h + QStringLiteral("/link.csv")));
    const auto linked = convert(h + QStringLiteral("/link.csv"));
    EXPECT_EQ(linked.exitCode, 0) << linked.err.toStdString();
    EXPECT_TRUE(hasKind(h + QStringLiteral("/link.csv"), S_IFLNK)) << "the link was replaced";
    QFile a(plain), b(h + QStringLiteral("/real/out.csv"));
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    ASSERT_TRUE(b.open(QIODevice::ReadOnly));
    EXPECT_EQ(b.readAll(), a.readAll());
    EXPECT_EQ(received.size(), a.size());
}

TEST(ProgramConversion, FailuresNameTheFileAndTheReasonAndWriteNothing)
{
    if (!QFileInfo::exists(std1()))
        GTEST_SKIP() << "no instrument exports";
    QTemporaryDir home;
    const QString h = home.path();
    auto write = [&h](const QString& name, const QByteArray& bytes) {
        QFile f(h + QLatin1Char('/') + name);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return f.fileName();
    };
    const QString empty = write(QStringLiteral("empty.csv"), QByteArray());
    const QString binary = write(QStringLiteral("binary.csv"), QByteArray(4096, '\0') + QByteArray("\x01\x02\xff\xfe", 4));
    const QString foreign = write(QStringLiteral("foreign.csv"), "name,colour\napple,red\n");
    QFile original(std1());
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    QByteArray damagedBytes = original.readAll();
    damagedBytes.replace("0.725,466.67,", "0.725,abc,");
    const QString damaged = write(QStringLiteral("damaged.csv"), damagedBytes);
    write(QStringLiteral("blocker"), "a file, not a folder");

    struct Case
    {
        const char* what;
        QString input;
        QString output;
        QString settings;
        QStringList reasons; // each in the one error line, beside the file's name
    };
    const QList<Case> cases = {
        {"no output name", std1(), QString(), kAgilentSettings, {"Could not open output file", "no output file was named"}},
        {"date format not configured", std1(), h + QStringLiteral("/a.csv"), QString(),
         {"The layout of the Agilent time stamps is not set", "--settings", "agilentDateFormat:", "firstAgilentLoad:true",
          QFileInfo(std1()).absoluteFilePath()}},
        {"a folder", h, h + QStringLiteral("/b.csv"), kAgilentSettings, {h, "it is a folder, not a file"}},
        {"missing input", h + QStringLiteral("/nothing.csv"), h + QStringLiteral("/c.csv"), kAgilentSettings,
         {h + QStringLiteral("/nothing.csv"), "the file does not exist"}},
        // Named as every import names an empty file.
        {"empty file", empty, h + QStringLiteral("/d.csv"), kAgilentSettings,
         {"The following file was skipped because it was empty: " + empty}},
        {"binary file", binary, h + QStringLiteral("/e.csv"), kAgilentSettings, {binary, "importers reads its format"}},
        {"foreign file", foreign, h + QStringLiteral("/f.csv"), kAgilentSettings, {foreign, "importers reads its format"}},
        {"a text cell", damaged, h + QStringLiteral("/g.csv"), kAgilentSettings,
         {"Could not import data from " + damaged, "\"abc\"", "is not a number"}},
        {"output folder in the way", std1(), h + QStringLiteral("/blocker/h.csv"), kAgilentSettings,
         {"Could not open output file " + h + QStringLiteral("/blocker/h.csv")}},
        {"output is the input", foreign, foreign, kAgilentSettings, {"The output file is the input file", foreign}},
    };
    for (const Case& c : cases) {
        QStringList arguments = {QStringLiteral("--convert"), c.input};
        if (!c.settings.isEmpty())
            arguments << QStringLiteral("--settings") << c.settings;
        if (!c.output.isEmpty())
            arguments << c.output;
        QTemporaryDir childHome;
        const auto run = guitest::runProgram(arguments, guitest::privateEnvironment(childHome.path()), 30000);
        ASSERT_TRUE(run.finished) << c.what;
        EXPECT_EQ(run.exitCode, 255) << c.what << run.err.toStdString();
        // The last error line on standard error gives the file and the reason; nothing on standard output.
        QByteArray last;
        for (const QByteArray& line : run.err.split('\n'))
            if (line.contains("[error]"))
                last = line;
        ASSERT_FALSE(last.isEmpty()) << c.what << run.err.toStdString();
        for (const QString& reason : c.reasons)
            EXPECT_TRUE(last.contains(reason.toUtf8())) << c.what << ": " << last.toStdString() << "\nlacks "
                                                        << reason.toStdString();
        EXPECT_FALSE(last.contains(".. Abort!")) << c.what << ": " << last.toStdString();
        EXPECT_TRUE(run.out.isEmpty()) << c.what << run.out.toStdString();
        if (!c.output.isEmpty() && c.output != c.input) {
            EXPECT_FALSE(QFileInfo::exists(c.output)) << c.what;
        }
    }
    // The input named as its own output is untouched.
    QFile check(foreign);
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), QByteArray("name,colour\napple,red\n"));
}

namespace {

// A template of one Python step named "step" that runs `code`, written by the template library.
QString pythonTemplate(const QString& folder, const QString& code)
{
    ProcessingTemplate t(Session().data());
    auto step = ProcessingTemplate::createAction(PTAction::Python, QStringLiteral("step"));
    step->setSettings({{QStringLiteral("Code Source"), QStringLiteral("Code")}, {QStringLiteral("Code"), code}});
    t.appendAction(step);
    const QString path = folder + QStringLiteral("/template.json");
    t.write(path);
    return path;
}

QString writeText(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text);
    return path;
}

// A batch run that must end by itself: its exit status, texts in its error output, and what it must
// and must not have written.
struct BatchCase
{
    const char* what;
    QStringList arguments;
    int exitCode;
    QStringList errorTexts;
    QStringList absent;
    QStringList present;
    QStringList outputTexts = {};
};

void runBatchCases(const QList<BatchCase>& cases, const QString& home)
{
    for (const BatchCase& c : cases) {
        QElapsedTimer timer;
        timer.start();
        const auto run = guitest::runProgram(c.arguments, guitest::privateEnvironment(home), 30000);
        ASSERT_TRUE(run.finished) << c.what << ": still running after 30 s (waiting for an answer?)\n"
                                  << run.err.toStdString();
        EXPECT_FALSE(run.crashed) << c.what;
        EXPECT_EQ(run.exitCode, c.exitCode) << c.what << "\n" << run.err.toStdString() << run.out.toStdString();
        for (const QString& text : c.errorTexts)
            EXPECT_TRUE(run.err.contains(text.toUtf8())) << c.what << ": no \"" << text.toStdString() << "\" in\n"
                                                         << run.err.toStdString();
        for (const QString& text : c.outputTexts)
            EXPECT_TRUE(run.out.contains(text.toUtf8())) << c.what << ": no \"" << text.toStdString() << "\" in\n"
                                                         << run.out.toStdString();
        for (const QString& path : c.absent)
            EXPECT_FALSE(QFileInfo::exists(path)) << c.what << ": " << path.toStdString() << " was written";
        for (const QString& path : c.present)
            EXPECT_TRUE(QFileInfo::exists(path)) << c.what << ": " << path.toStdString() << " is missing";
        // The developers' leftovers stay off the console, and debug lines unless asked for (then on
        // standard error only).
        const bool verbose = c.arguments.contains(QStringLiteral("--verbose"));
        EXPECT_EQ(run.err.contains("[debug]"), verbose) << c.what;
        EXPECT_FALSE(run.out.contains("[debug]")) << c.what;
        for (const QByteArray& leftover : {QByteArray("in thread"), QByteArray("++++"), QByteArray("skipped \"\""),
                                           QByteArray("Here's your"), QByteArray("And here's")})
            EXPECT_FALSE(run.out.contains(leftover) || run.err.contains(leftover)) << c.what << ": " << leftover.toStdString();
    }
}

} // namespace

TEST(ProgramTemplates, ExitCodesFollowTheRunAndOverridesApply)
{
    QTemporaryDir home;
    QTemporaryDir work;
    const QString allow = QStringLiteral("--allow-template-code");
    const QString good = pythonTemplate(work.path(), QStringLiteral("x = 1"));
    QTemporaryDir badFolder;
    const QString bad = pythonTemplate(badFolder.path(), QStringLiteral("raise ValueError('no')"));
    const QString missing = work.path() + QStringLiteral("/missing.json");
    runBatchCases(
        {
            {"runs to its end", {good, QStringLiteral("--template"), QString(), allow}, 0, {}, {}, {}, {"Processing template finished"}},
            {"runs to its end, diagnostics asked for", {good, QStringLiteral("--template"), QString(), allow, QStringLiteral("--verbose")},
             0, {"[debug]", "Running processing template..."}, {}, {}, {"Processing template finished"}},
            {"a failing step", {bad, QStringLiteral("--template"), QString(), allow}, 255, {"The step \"step\" failed", "ValueError", bad}, {}, {}},
            {"an override mends the step", {bad, QStringLiteral("--template"), QStringLiteral("step/Code=pass"), allow}, 0, {}, {}, {}},
            // The template itself runs to its end: the override the run cannot apply stops it first.
            {"an override naming no step fails the run",
             {good, QStringLiteral("--template"), QStringLiteral("other/Code=pass"), allow}, 255,
             {"The override \"other/Code=pass\" names the step \"other\", which the template does not have"}, {}, {}},
            {"an override naming no setting of its step fails the run",
             {good, QStringLiteral("--template"), QStringLiteral("step/Cod=pass"), allow}, 255,
             {"names the setting \"Cod\", which the step \"step\" does not have"}, {}, {}},
            {"a file that is no template", {missing, QStringLiteral("--template"), QString()}, 255, {missing, "does not exist"}, {}, {}},
        },
        home.path());
}

// An archive with a damaged entry ends the run as a folder holding a file that cannot be read does: with
// the warnings status, naming the entry inside the archive, never its temporary copy.
TEST(ProgramTemplates, AnArchiveWithADamagedEntryEndsWithWarningsNamingItAsAFolderDoes)
{
    if (!QFileInfo::exists(std1())) GTEST_SKIP() << "no instrument exports at " << std1().toStdString();
    QTemporaryDir home;
    QTemporaryDir work;
    const QString archive = work.filePath(QStringLiteral("run.zip"));
    const QString folder = work.filePath(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // Stored entries; one byte of "bad.csv" changed after its checksum was written. The folder holds the
    // same two files, its "bad.csv" text that no importer reads.
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, zipfile\n"
                                 "std = open(sys.argv[2], 'rb').read()\n"
                                 "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_STORED) as z:\n"
                                 "    z.writestr('STD-1.csv', std)\n"
                                 "    z.writestr('bad.csv', b'x' * 4000)\n"
                                 "    info = z.getinfo('bad.csv')\n"
                                 "b = bytearray(open(sys.argv[1], 'rb').read())\n"
                                 "b[info.header_offset + 30 + len('bad.csv') + 2000] ^= 0xFF\n"
                                 "open(sys.argv[1], 'wb').write(bytes(b))\n"
                                 "open(sys.argv[3] + '/STD-1.csv', 'wb').write(std)\n"
                                 "open(sys.argv[3] + '/bad.csv', 'wb').write(b'x' * 4000)\n"),
                  archive, std1(), folder});
    ASSERT_TRUE(python.waitForFinished(60000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const auto importTemplate = [&work](const QString& name, const QString& type, const QString& path) {
        ProcessingTemplate t(Session().data());
        auto step = ProcessingTemplate::createAction(PTAction::ImportMS, QStringLiteral("Import"));
        step->setSettings({{QStringLiteral("Import Type"), type}, {QStringLiteral("Path"), path}});
        t.appendAction(step);
        const QString file = work.filePath(name);
        t.write(file);
        return file;
    };
    const QString settings = QStringLiteral("--settings");
    runBatchCases(
        {
            {"a zip with a damaged entry",
             {importTemplate(QStringLiteral("zip.json"), QStringLiteral("File"), archive), QStringLiteral("--template"),
              QString(), settings, kAgilentSettings},
             2,
             {"The step \"Import\" ended with warnings", archive + QStringLiteral("/bad.csv")},
             {},
             {}},
            {"a folder with a file no importer reads",
             {importTemplate(QStringLiteral("folder.json"), QStringLiteral("Folder"), folder),
              QStringLiteral("--template"), QString(), settings, kAgilentSettings},
             2,
             {"The step \"Import\" ended with warnings", folder + QStringLiteral("/bad.csv")},
             {},
             {}},
        },
        home.path());
}

TEST(ProgramTemplates, TemplateCodeRunsOnlyWhenTheCommandLineAllowsIt)
{
    QTemporaryDir home;
    QTemporaryDir work;
    const QString w = work.path();
    const auto marker = [&w](const char* name) { return w + QLatin1Char('/') + QLatin1String(name); };
    const QString inlineStep = pythonTemplate(w, QStringLiteral("open(r'%1', 'w').close()").arg(marker("inline-ran")));
    writeText(w + QStringLiteral("/script.py"), QStringLiteral("open(r'%1', 'w').close()\n").arg(marker("file-ran")).toUtf8());
    const QString fileStep = writeText(
        w + QStringLiteral("/file.tpl"),
        QStringLiteral(R"({"Actions": [{"Name": "From file", "Type": "Python", "Settings": {"Code Source": "File", "File Path": "%1"}}]})")
            .arg(w + QStringLiteral("/script.py"))
            .toUtf8());
    const QString exportStep = writeText(
        w + QStringLiteral("/export.tpl"),
        QStringLiteral(R"J({"Actions": [{"Name": "Scripted export", "Type": "Export", "Settings": {"method": "Script", "pythonSource": "Code", "pythonCode": "open(r'%1', 'w').close()"}}]})J")
            .arg(marker("export-ran"))
            .toUtf8());
    const QString refusal = QStringLiteral("only with --allow-template-code");
    runBatchCases(
        {
            {"a Python step", {QStringLiteral("--template"), inlineStep}, 255, {"The step \"step\" failed", refusal, inlineStep}, {marker("inline-ran")}, {}},
            {"a Python file step", {QStringLiteral("--template"), fileStep}, 255, {"The step \"From file\" failed", refusal}, {marker("file-ran")}, {}},
            {"a script export", {QStringLiteral("--template"), exportStep}, 255, {"The step \"Scripted export\" failed", refusal}, {marker("export-ran")}, {}},
            {"a Python step, allowed", {QStringLiteral("--template"), inlineStep, QStringLiteral("--allow-template-code")}, 0, {}, {}, {marker("inline-ran")}},
            {"a Python file step, allowed", {QStringLiteral("--template"), fileStep, QStringLiteral("--allow-template-code")}, 0, {}, {}, {marker("file-ran")}},
        },
        home.path());
}

TEST(ProgramTemplates, AStepOfAnUnknownKindFailsTheRunThereNamingStepKindAndFile)
{
    QTemporaryDir home;
    QTemporaryDir work;
    const QString w = work.path();
    const QString log = w + QStringLiteral("/log");
    const auto withStep = [&](const char* file, const char* step) {
        return writeText(w + QLatin1Char('/') + QLatin1String(file),
                         QStringLiteral(R"({"Actions": [%1, {"Name": "Log", "Type": "SaveLog", "Settings": {"SaveFilePath": "%2", "saveCSVFile": true}}]})")
                             .arg(QLatin1String(step), log)
                             .toUtf8());
    };
    const QString named = withStep("named.tpl", R"({"Name": "Mystery", "Type": "NoSuchKind"})");
    const QString number = withStep("number.tpl", R"({"Name": "Numbered", "Type": 99999})");
    // Read as no steps, it would run nothing and end as a success.
    const QString notAList = writeText(w + QStringLiteral("/not-a-list.tpl"), R"({"Actions": "nope"})");
    runBatchCases(
        {
            {"\"Actions\" that is no list", {QStringLiteral("--template"), notAList}, 255,
             {notAList, "\"Actions\" is not a list of steps"}, {}, {}},
            {"a kind by a name", {QStringLiteral("--template"), named}, 255, {"\"Mystery\"", "\"NoSuchKind\"", named}, {log + ".csv"}, {}},
            {"a kind by a number", {QStringLiteral("--template"), number}, 255, {"\"Numbered\"", "99999", number}, {log + ".csv"}, {}},
        },
        home.path());
}

TEST(ProgramPythonMode, FailingCallsEndTheScriptWithTheirReason)
{
    if (!QFileInfo::exists(std1()))
        GTEST_SKIP() << "no instrument exports";
    QTemporaryDir home;
    const QString py = QStringLiteral("--python");
    const QString import = QStringLiteral("data.importData(r'%1')\n").arg(std1());
    // A folder that is not there, below this test's own folder.
    const QString missing = home.path() + QStringLiteral("/no/such/folder");
    runBatchCases(
        {
            {"a session saved to a missing folder", {py, QStringLiteral("data.saveSession(r'%1/x.ov4')").arg(missing)}, 255,
             {missing, "does not exist"}, {home.path() + QStringLiteral("/no")}, {}},
            {"an export of an empty session", {py, QStringLiteral("data.exportFile('%1/empty', {'config': {'csv': True}})").arg(home.path())},
             0, {}, {}, {}},
            // The exception says why, as the log does.
            {"an export to a missing folder",
             {py, import + QStringLiteral("data.exportFile(r'%1/x', {'config': {'csv': True}})").arg(missing),
              QStringLiteral("--settings"), kAgilentSettings},
             255, {QStringLiteral("RuntimeError: The export to %1/x.csv failed: Could not export data").arg(missing), "does not exist"},
             {home.path() + QStringLiteral("/no")}, {}},
            {"setData with another length than the time",
             {py, import + QStringLiteral("import numpy\ndata.timeSeries('Ca43').setData(numpy.zeros(3))"), QStringLiteral("--settings"), kAgilentSettings},
             255, {"3 values were given, the channel \"Ca43\" has 700 time points"}, {}, {}},
            {"data() cannot be written past the caches",
             {py, import + QStringLiteral("data.timeSeries('Ca43').data()[0] = 1"), QStringLiteral("--settings"), kAgilentSettings},
             255, {"read-only"}, {}, {}},
            {"the current folder is no module folder", {py, QStringLiteral("import sys\nassert '' not in sys.path and '.' not in sys.path")}, 0, {}, {}, {}},
            {"templates are reachable as ostrel.pt", {py, QStringLiteral("from ostrel.pt import PTPyInterface\nprint(PTPyInterface)")}, 0, {}, {}, {},
             {"PTPyInterface"}},
        },
        home.path());
}

// A template driven from a script whose step fails (here a Python step, which a batch run without
// --allow-template-code refuses) raises ostrel.pt.StepFailed: uncaught it ends the run with 255 and
// its traceback on standard error; caught, the script reads the step and the reason.
TEST(ProgramPythonMode, ATemplateRunWhoseStepFailsRaises)
{
    QTemporaryDir home;
    QTemporaryDir work;
    const QString tpl = pythonTemplate(work.path(), QStringLiteral("x = 1"));
    const QString py = QStringLiteral("--python");
    const QString open = QStringLiteral("from ostrel.pt import PTPyInterface, StepFailed\nt = PTPyInterface(r'%1')\n").arg(tpl);
    runBatchCases(
        {
            {"not caught", {py, open + QStringLiteral("t.run()\nprint('went on')")}, 255,
             {"Traceback", "StepFailed", "The step \"step\" failed", "only with --allow-template-code", "There was a problem with your script."},
             {}, {}},
            {"caught", {py, open + QStringLiteral("try:\n    t.run()\nexcept StepFailed as e:\n    print(e.step)")}, 0, {}, {}, {}, {"step\n"}},
        },
        home.path());
}

TEST(ProgramTemplates, TheAgilentDayRunsFromAFreshFolderAndADamagedFileIsNamed)
{
    if (!QFileInfo::exists(std1()))
        GTEST_SKIP() << "no instrument exports";
    const QString tpl = ostreltest::sourceDir() + QStringLiteral("/tests/templates/data/agilent-csv2015.tpl");
    QTemporaryDir home;
    QTemporaryDir work;
    const QString w = work.path();
    const QStringList outputs = {QStringLiteral("qaqc.html"),      QStringLiteral("results.xlsx"), QStringLiteral("results.csv"),
                                 QStringLiteral("log.csv"),        QStringLiteral("session.ov4"),  QStringLiteral("results.sqlite")};
    // Every output in a folder that does not exist yet; the import folder given by the override.
    const auto arguments = [&](const QString& folder, const QString& out) {
        return QStringList{tpl,
                           QStringLiteral("--template"),
                           QStringLiteral("Import/Path=%1;Export/exportpath=%2/results.xlsx;Export csv/exportpath=%2/results.csv;"
                                          "Secondary Check/ExportPath=%2/qaqc.html;Log/SaveFilePath=%2/log;"
                                          "Session/Path=%2/session.ov4;Database/dbpath=%2/results.sqlite")
                               .arg(folder, out),
                           QStringLiteral("--settings"),
                           kAgilentSettings};
    };
    const auto in = [](const QString& folder, const QStringList& names) {
        QStringList paths;
        for (const QString& n : names) paths << folder + QLatin1Char('/') + n;
        return paths;
    };
    // The day's five exports, then the same with one damaged file beside them, then that file alone.
    const QString day = QFileInfo(std1()).absolutePath();
    const QString mixed = w + QStringLiteral("/mixed");
    const QString alone = w + QStringLiteral("/alone");
    QDir().mkpath(mixed);
    for (const QString& f : QDir(day).entryList({QStringLiteral("*.csv")}, QDir::Files))
        QFile::copy(day + QLatin1Char('/') + f, mixed + QLatin1Char('/') + f);
    QFile source(std1());
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    QByteArray damaged = source.readAll();
    damaged.replace("0.725,466.67,", "0.725,abc,");
    writeText(mixed + QStringLiteral("/Damaged.csv"), damaged);
    writeText(alone + QStringLiteral("/Damaged.csv"), damaged);
    runBatchCases(
        {
            {"the day", arguments(day, w + QStringLiteral("/out/day")), 0, {}, {}, in(w + QStringLiteral("/out/day"), outputs)},
            {"one damaged file among good ones", arguments(mixed, w + QStringLiteral("/out/mixed")), 2,
             {mixed + QStringLiteral("/Damaged.csv"), "\"abc\"", "is not a number", "Couldn't load 1 of 6 files"}, {},
             in(w + QStringLiteral("/out/mixed"), outputs)},
            {"the damaged file alone", arguments(alone, w + QStringLiteral("/out/alone")), 255,
             {alone + QStringLiteral("/Damaged.csv"), "is not a number", "The step \"Import\" failed"},
             {w + QStringLiteral("/out/alone")}, {}},
        },
        home.path());
}

namespace {

// Python code that multiplies two matrices with numpy (BLAS work), then writes to `out` how many
// threads carry the program's own name (the main thread and any BLAS worker) and the CPU clock ticks
// all other threads used while the main thread slept 0.3 s.
QString threadReport(const QString& out)
{
    return QStringLiteral("import numpy, os, threading, time\n"
                          "a = numpy.ones((300, 300)); b = a @ a\n"
                          "def ticks():\n"
                          "    t = {}\n"
                          "    for n in os.listdir('/proc/self/task'):\n"
                          "        f = open('/proc/self/task/%s/stat' % n).read().rsplit(')', 1)[1].split()\n"
                          "        t[n] = int(f[11]) + int(f[12])\n"
                          "    return t\n"
                          "me = str(threading.get_native_id())\n"
                          "before = ticks(); time.sleep(0.3); after = ticks()\n"
                          "busy = sum(v - before.get(n, 0) for n, v in after.items() if n != me)\n"
                          "names = [open('/proc/self/task/%s/comm' % n).read().strip() for n in os.listdir('/proc/self/task')]\n"
                          "open(r'%1', 'w').write('%d %d' % (names.count('ostrel4'), busy))\n")
        .arg(out);
}

} // namespace

// The interpreter starts with the first Python work, not with the program: a template of plain
// steps never starts it (its start is the "ostrel.python" diagnostic line), one with a Python step
// does. After numpy's matrix product, in a template's Python step and in the Python mode, BLAS runs on
// the one thread the program configures and no other thread works while the program waits.
TEST(ProgramPython, StartsOnFirstUseAndBlasStaysOnOneQuietThread)
{
    QTemporaryDir home;
    QTemporaryDir work;
    const QString w = work.path();
    const QString log = w + QStringLiteral("/log");
    const QString plain = writeText(
        w + QStringLiteral("/plain.tpl"),
        QStringLiteral(R"({"Actions": [{"Name": "Log", "Type": "SaveLog", "Settings": {"SaveFilePath": "%1", "saveCSVFile": true}}]})")
            .arg(log)
            .toUtf8());
    const QString started = QStringLiteral("ostrel.python: Python 3");
    const auto run = [&](const QStringList& arguments) {
        const auto r = guitest::runProgram(arguments + QStringList{QStringLiteral("--verbose")}, guitest::privateEnvironment(home.path()), 30000);
        EXPECT_TRUE(r.finished && !r.crashed && r.exitCode == 0) << arguments.join(' ').toStdString() << "\n" << r.err.toStdString();
        return r;
    };

    const auto plainRun = run({QStringLiteral("--template"), plain});
    EXPECT_TRUE(QFileInfo::exists(log + QStringLiteral(".csv")));
    EXPECT_FALSE(plainRun.err.contains(started.toUtf8())) << plainRun.err.toStdString();

    const QString fromStep = w + QStringLiteral("/step.txt");
    const QString fromMode = w + QStringLiteral("/mode.txt");
    const auto stepRun = run({QStringLiteral("--template"), pythonTemplate(w, threadReport(fromStep)), QStringLiteral("--allow-template-code")});
    EXPECT_TRUE(stepRun.err.contains(started.toUtf8())) << stepRun.err.toStdString();
    run({QStringLiteral("--python"), threadReport(fromMode)});

    for (const QString& report : {fromStep, fromMode}) {
        QFile f(report);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << report.toStdString();
        const QList<QByteArray> fields = f.readAll().split(' ');
        ASSERT_EQ(fields.size(), 2) << report.toStdString();
        EXPECT_EQ(fields[0].toInt(), 1) << report.toStdString() << ": threads of the program's name beside the main thread";
        // At 100 ticks a second, 0.3 s of one spinning thread would be about 30.
        EXPECT_LE(fields[1].toInt(), 3) << report.toStdString() << ": clock ticks of other threads while idle";
    }
}

namespace {

// A small Agilent export of 60 rows, acquired at the given hour of 29 October 2015.
QString agilentExport(const QString& folder, const QString& name, int hour)
{
    QByteArray text = QStringLiteral("C:\\ICPMH\\1\\DATA\\test.B\\%1.D\nIntensity Vs Time,CPS\n"
                                     "Acquired      : Oct 29 2015  %2:00:01 am using AcqMethod test.m\n"
                                     "Time [Sec],Mg24,Ca43\n")
                          .arg(name)
                          .arg(hour, 2, 10, QLatin1Char('0'))
                          .toUtf8();
    for (int i = 0; i < 60; ++i)
        text += QByteArray::number(0.367 + i * 0.357, 'f', 3) + ",200.00," + QByteArray::number(300 + i) + ".00\n";
    return writeText(folder + QLatin1Char('/') + name + QStringLiteral(".csv"), text);
}

} // namespace

// A folder imported twice in one run: the second import finds every file already loaded and, by the
// step's setting, fails, warns or passes over them; files new to the session are imported.
TEST(ProgramTemplates, FilesAlreadyLoadedAreFoundByTheSecondImportOfAFolder)
{
    QTemporaryDir home;
    QTemporaryDir work;
    const QString w = work.path();
    const QString folder = w + QStringLiteral("/day");
    agilentExport(folder, QStringLiteral("A"), 8);
    agilentExport(folder, QStringLiteral("B"), 9);
    const QString log = w + QStringLiteral("/log");
    const auto withSecond = [&](const char* file, const char* already) {
        return writeText(
            w + QLatin1Char('/') + QLatin1String(file),
            QStringLiteral(R"({"Actions": [
                {"Name": "First", "Type": "ImportMS", "Settings": {"Import Type": "Folder", "Path": "%1", "AlreadyLoaded": "Fail"}},
                {"Name": "Second", "Type": "ImportMS", "Settings": {"Import Type": "Folder", "Path": "%1", "AlreadyLoaded": "%2"}},
                {"Name": "Log", "Type": "SaveLog", "Settings": {"SaveFilePath": "%3", "saveCSVFile": true}}]})")
                .arg(folder, QLatin1String(already), log)
                .toUtf8());
    };
    const QStringList settings{QStringLiteral("--settings"), kAgilentSettings};
    runBatchCases(
        {
            {"already loaded fails", QStringList{QStringLiteral("--template"), withSecond("fail.tpl", "Fail")} + settings, 255,
             {"The step \"Second\" failed", "File already loaded"}, {log + ".csv"}, {}},
            {"already loaded is passed over", QStringList{QStringLiteral("--template"), withSecond("ignore.tpl", "Ignore")} + settings, 0,
             {}, {}, {log + ".csv"}},
        },
        home.path());
}

namespace {

// Runs Debian's Python on the code with the arguments; false (with its error text) when it fails.
::testing::AssertionResult runDebianPython(const QString& code, const QStringList& arguments)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), code} + arguments);
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        return ::testing::AssertionFailure() << python.readAllStandardError().toStdString();
    return ::testing::AssertionSuccess();
}

// A zip archive of the files, each under its file name, written by Python's zipfile.
QString zipOf(const QString& archive, const QStringList& files)
{
    EXPECT_TRUE(runDebianPython(QStringLiteral("import sys, os, zipfile\n"
                                               "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                                               "    for f in sys.argv[2:]:\n"
                                               "        z.write(f, os.path.basename(f))\n"),
                                QStringList{archive} + files));
    return archive;
}

} // namespace

// Imports that register no file record of the path they were given are judged by what their importer
// did: an XRF map (channels and samples, no record) and a zip archive (records named by its entries)
// end the template run well.
TEST(ProgramTemplates, AnXrfMapAndAZipArchiveAreImportedByTheTemplateStep)
{
    QTemporaryDir home;
    QTemporaryDir work;
    const QString w = work.path();
    const QString map = w + QStringLiteral("/map.h5");
    ASSERT_TRUE(runDebianPython(QStringLiteral("import sys, h5py, numpy as np\n"
                                               "with h5py.File(sys.argv[1], 'w') as f:\n"
                                               "    g = f.create_group('xrmmap/roimap')\n"
                                               "    g.create_dataset('sum_name', data=np.array([b'Fe Ka', b'Zn Ka'], dtype='S16'))\n"
                                               "    g.create_dataset('sum_cor', data=np.arange(24.0).reshape(3, 4, 2))\n"),
                                {map}));
    const QString archive =
        zipOf(w + QStringLiteral("/day.zip"),
              {agilentExport(w + QStringLiteral("/day"), QStringLiteral("A"), 8), agilentExport(w + QStringLiteral("/day"), QStringLiteral("B"), 9)});
    const auto importing = [&](const char* file, const QString& path) {
        const QString log = w + QLatin1Char('/') + QLatin1String(file) + QStringLiteral(".log");
        const QString tpl = writeText(
            w + QLatin1Char('/') + QLatin1String(file),
            QStringLiteral(R"({"Actions": [
                {"Name": "Import", "Type": "ImportMS", "Settings": {"Import Type": "File", "Path": "%1", "AlreadyLoaded": "Fail"}},
                {"Name": "Log", "Type": "SaveLog", "Settings": {"SaveFilePath": "%2", "saveCSVFile": true}}]})")
                .arg(path, log)
                .toUtf8());
        return QPair<QString, QString>(tpl, log + QStringLiteral(".csv"));
    };
    const auto xrf = importing("xrf.tpl", map);
    const auto zip = importing("zip.tpl", archive);
    const QStringList settings{QStringLiteral("--settings"), kAgilentSettings};
    runBatchCases(
        {
            {"an XRF map", QStringList{QStringLiteral("--template"), xrf.first} + settings, 0, {}, {}, {xrf.second},
             {"Processing template finished"}},
            {"a zip archive", QStringList{QStringLiteral("--template"), zip.first} + settings, 0, {}, {}, {zip.second},
             {"Processing template finished"}},
        },
        home.path());
}

// data.importData takes what the import step takes and answers by what was imported: a folder, a zip
// archive, a KLB archive and a session file each give True; a folder of nothing readable gives False.
TEST(ProgramPythonMode, ImportDataTakesFoldersArchivesAndSessionFiles)
{
    QTemporaryDir home;
    QTemporaryDir work;
    const QString w = work.path();
    const QString day = w + QStringLiteral("/day");
    const QString a = agilentExport(day, QStringLiteral("A"), 8);
    const QString b = agilentExport(day, QStringLiteral("B"), 9);
    const QString archive = zipOf(w + QStringLiteral("/day.zip"), {a, b});
    const QString index = writeText(w + QStringLiteral("/klb/Experiment.xml"),
                                    "<?xml version=\"1.0\"?>\n<Experiment><Drawings></Drawings></Experiment>\n");
    ASSERT_TRUE(runDebianPython(QStringLiteral("import sys, zipfile\n"
                                               "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                                               "    z.write(sys.argv[2], 'Experiment.xml')\n"
                                               "    z.write(sys.argv[3], 'ScanData/p1/A.csv')\n"),
                                {w + QStringLiteral("/run.klb"), index, a}));
    QDir().mkpath(w + QStringLiteral("/nothing"));
    writeText(w + QStringLiteral("/nothing/notes.txt"), "no data here\n");
    const QString script =
        QStringLiteral("w = r'%1'\n"
                       "got = {}\n"
                       "for name, path in [('folder', w + '/day'), ('zip', w + '/day.zip'), ('klb', w + '/run.klb'),\n"
                       "                   ('nothing', w + '/nothing')]:\n"
                       "    data.resetSession()\n"
                       "    got[name] = data.importData(path)\n"
                       "data.resetSession()\n"
                       "data.importData(w + '/day/A.csv')\n"
                       "data.saveSession(w + '/day.ov4')\n"
                       "data.resetSession()\n"
                       "got['session'] = data.importData(w + '/day.ov4')\n"
                       "got['channels'] = 'Ca43' in data.timeSeriesNames()\n"
                       "print('imported:', got)\n"
                       "assert got == {'folder': True, 'zip': True, 'klb': True, 'nothing': False, 'session': True,\n"
                       "               'channels': True}, got\n")
            .arg(w);
    runBatchCases({{"the four kinds of import", {QStringLiteral("--python"), script, QStringLiteral("--settings"), kAgilentSettings},
                    0, {}, {}, {}, {"imported:"}}},
                  home.path());
}

namespace {

// A Python plug-in file: the header lines of its kind and name, then the body.
QString pluginScript(const QString& folder, const char* kind, const QString& name, const QString& body)
{
    return writeText(folder + QLatin1Char('/') + name + QStringLiteral(".py"),
                     QStringLiteral("#/ Type: %1\n#/ Name: %2\n%3").arg(QLatin1String(kind), name, body).toUtf8());
}

} // namespace

// A --python script's exit status is its own code's: an error that a Python importer it used raised, and
// reported, is not, while a scheme's failed run raises in the code; an importer script that does not
// compile is named once.
TEST(ProgramPythonMode, AScriptsStatusIsItsOwnCodes)
{
    QTemporaryDir home;
    QTemporaryDir work;
    const QString w = work.path();
    const QString importers = w + QStringLiteral("/importers");
    const QString schemes = w + QStringLiteral("/schemes");
    pluginScript(importers, "Importer", QStringLiteral("Raising"),
                 QStringLiteral("def accepted_files():\n    return '.cnt'\n"
                                "def correct_format():\n    return importer.fileName.endswith('.cnt')\n"
                                "def import_data():\n    raise ValueError('no counts here')\n"));
    const QString broken = pluginScript(importers, "Importer", QStringLiteral("Broken"), QStringLiteral("def import_data(:\n"));
    pluginScript(schemes, "DRS", QStringLiteral("Failing"), QStringLiteral("def runDRS():\n    raise ValueError('no scheme')\n"));
    const QString counts = writeText(w + QStringLiteral("/run.cnt"), "1 2 3\n");
    const QStringList settings{QStringLiteral("--settings"),
                               QStringLiteral("Paths/ImportersPath:%1;;Paths/DataReductionSchemesPath:%2").arg(importers, schemes)};
    const QString py = QStringLiteral("--python");
    const QString import = QStringLiteral("print('imported:', data.importData(r'%1'))").arg(counts);
    runBatchCases(
        {
            {"an importer that raises", QStringList{py, import} + settings, 0, {"no counts here"}, {}, {}, {"imported: "}},
            // A scheme's run that fails raises in the script, naming the scheme and the reason: the script
            // decides, and one that does not catch it ends as any uncaught error does.
            {"a scheme that fails as the last evaluation",
             QStringList{py, QStringLiteral("data.dataReductionScheme('Failing').run()")} + settings, 255,
             {"RuntimeError: The scheme \"Failing\" failed: ", "no scheme"}, {}, {}},
            {"a failed scheme the script catches",
             QStringList{py, QStringLiteral("try:\n    data.dataReductionScheme('Failing').run()\n"
                                            "except RuntimeError as e:\n    print('caught:', e)")} + settings,
             0, {"no scheme"}, {}, {}, {"caught: The scheme \"Failing\" failed: "}},
            {"the script's own error still counts", QStringList{py, import + QStringLiteral("\nraise KeyError('mine')")} + settings,
             255, {"KeyError: 'mine'"}, {}, {}},
        },
        home.path());

    // Two imports, one scan: the script that does not compile is named once, where it was found.
    const auto run = guitest::runProgram(QStringList{py, import + QLatin1Char('\n') + import} + settings,
                                         guitest::privateEnvironment(home.path()), 30000);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.err.count(broken.toUtf8()), 1) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("does not compile")) << run.err.toStdString();
}

// One fault, one message: an error a script does not catch is on standard error once, with its whole
// traceback, and a scheme's or module's failed run once, in what its run() raised.
TEST(ProgramPythonMode, OneFaultIsOneMessageOnStandardError)
{
    QTemporaryDir home;
    const struct
    {
        const char* what;
        const char* code;
        const char* fault;
        QStringList alsoSaid;
    } cases[] = {
        {"an error two calls deep", "def inner():\n    raise ValueError('deep fault')\ndef outer():\n    inner()\nouter()\n",
         "deep fault", {"in outer", "in inner"}},
        {"a scheme with nothing to work on", "data.dataReductionScheme('Baseline Subtract').run()",
         "Could not get time series data for the specified index channel",
         {"RuntimeError: The scheme \"Baseline Subtract\" failed: "}},
        {"a check with nothing to check", "data.qaqc('Secondary Check').run()", "no output channels were available",
         {"RuntimeError: The QA/QC module \"Secondary Check\" failed: "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto run = guitest::runProgram({QStringLiteral("--python"), QString::fromUtf8(c.code)},
                                             guitest::privateEnvironment(home.path()), 30000);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 255) << run.err.toStdString();
        EXPECT_EQ(run.err.count(c.fault), 1) << run.err.toStdString();
        for (const QString& text : c.alsoSaid)
            EXPECT_TRUE(run.err.contains(text.toUtf8())) << text.toStdString() << "\n" << run.err.toStdString();
        EXPECT_FALSE(run.err.contains("][] ")) << run.err.toStdString();
    }
}

namespace {

// The folders of a run that is signalled: the home, the schemes, the marker a step writes once it is
// under way, and the folder the steps write to.
struct SignalledRunFolders
{
    QTemporaryDir home;
    QTemporaryDir work;
    const QString w = work.path();
    const QString schemes = w + QStringLiteral("/schemes");
    const QString marker = w + QStringLiteral("/started");
    const QString out = w + QStringLiteral("/out");
    SignalledRunFolders() { QDir().mkpath(out); }
};

struct Interrupted
{
    bool finished = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Starts ostrel4, waits until the marker file appears (the run is where it should be interrupted),
// sends the signals one after another and waits for the end.
Interrupted interruptProgram(const QStringList& arguments, const QString& home, const QString& marker,
                             const QList<int>& signalNumbers)
{
    Interrupted result;
    QProcess process;
    process.setProcessEnvironment(guitest::privateEnvironment(home));
    process.start(QStringLiteral(OSTREL4_PROGRAM), arguments);
    if (!process.waitForStarted(10000))
        return result;
    QElapsedTimer clock;
    clock.start();
    while (!QFileInfo::exists(marker) && clock.elapsed() < 60000 && process.state() == QProcess::Running)
        process.waitForFinished(50);
    EXPECT_TRUE(QFileInfo::exists(marker)) << process.readAllStandardError().toStdString();
    for (int i = 0; i < signalNumbers.size(); ++i) {
        if (i > 0) process.waitForFinished(300);
        if (process.state() == QProcess::Running) ::kill(pid_t(process.processId()), signalNumbers.at(i));
    }
    result.finished = process.waitForFinished(30000);
    if (!result.finished) {
        process.kill();
        process.waitForFinished(5000);
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

} // namespace

// SIGINT and SIGTERM end a batch run: the step under way stops (a scheme that never returns, in
// Python or waiting in C; a script; a conversion's import), nothing later is written, "interrupted" is
// said and the status is 130 or 143; a second signal ends the run at once.
TEST(ProgramModes, ASignalStopsTheStepWritesNothingMoreAndEndsWith130Or143)
{
    const SignalledRunFolders folders;
    const QTemporaryDir& home = folders.home;
    const QString &w = folders.w, &schemes = folders.schemes, &marker = folders.marker, &out = folders.out;
    const QString mark = QStringLiteral("    open(r'%1', 'w').close()\n").arg(marker);
    pluginScript(schemes, "DRS", QStringLiteral("Looping"),
                 QStringLiteral("def runDRS():\n%1    while True:\n        pass\n").arg(mark));
    pluginScript(schemes, "DRS", QStringLiteral("Sleeping"),
                 QStringLiteral("import time\ndef runDRS():\n%1    time.sleep(600)\n").arg(mark));
    const auto schemeTemplate = [&](const QString& scheme) {
        return writeText(w + QLatin1Char('/') + scheme + QStringLiteral(".tpl"),
                         QStringLiteral(R"({"Actions": [
                {"Name": "Reduce", "Type": "RunDRS", "Settings": {"DRSString": "%1", "DRS settings": {}}},
                {"Name": "Log", "Type": "SaveLog", "Settings": {"SaveFilePath": "%2/log", "saveCSVFile": true}}]})")
                             .arg(scheme, out)
                             .toUtf8());
    };
    const QString importers = w + QStringLiteral("/importers");
    pluginScript(importers, "Importer", QStringLiteral("Slow"),
                 QStringLiteral("import time\ndef accepted_files():\n    return '.cnt'\n"
                                "def correct_format():\n    return importer.fileName.endswith('.cnt')\n"
                                "def import_data():\n%1    time.sleep(600)\n").arg(mark));
    const QString counts = writeText(w + QStringLiteral("/run.cnt"), "1 2 3\n");
    const QStringList settings{QStringLiteral("--settings"),
                               QStringLiteral("Paths/DataReductionSchemesPath:%1;;Paths/ImportersPath:%2").arg(schemes, importers)};
    const QString loop = QStringLiteral("open(r'%1', 'w').close()\nwhile True:\n    pass\n").arg(marker);
    const QString sleep = QStringLiteral("import time\nopen(r'%1', 'w').close()\ntime.sleep(600)\n").arg(marker);
    struct Case
    {
        const char* what;
        QStringList arguments;
        QList<int> signalNumbers;
        int exitCode;
        const char* said;
    };
    const QList<Case> cases = {
        {"SIGINT in a scheme that loops", QStringList{QStringLiteral("--template"), schemeTemplate("Looping")} + settings,
         {SIGINT}, 130, "interrupted by SIGINT"},
        {"SIGTERM in a scheme that loops", QStringList{QStringLiteral("--template"), schemeTemplate("Looping")} + settings,
         {SIGTERM}, 143, "interrupted by SIGTERM"},
        {"SIGINT in a scheme that waits in C", QStringList{QStringLiteral("--template"), schemeTemplate("Sleeping")} + settings,
         {SIGINT}, 130, "interrupted by SIGINT"},
        {"SIGTERM in a script that loops", {QStringLiteral("--python"), loop}, {SIGTERM}, 143, "interrupted by SIGTERM"},
        {"SIGINT in a conversion's import", QStringList{QStringLiteral("--convert"), counts, out + QStringLiteral("/run.csv")} + settings,
         {SIGINT}, 130, "no output file was written"},
        {"two signals in a script that waits in C", {QStringLiteral("--python"), sleep}, {SIGINT, SIGINT}, 130,
         "a second signal ended the run at once"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(marker);
        QElapsedTimer clock;
        clock.start();
        const Interrupted run = interruptProgram(c.arguments, home.path(), marker, c.signalNumbers);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(c.said)) << run.err.toStdString();
        // The interrupted step did not end, so nothing after it ran: no log, no conversion, not even a part.
        EXPECT_TRUE(QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty())
            << QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).join(' ').toStdString();
    }
}

// Ctrl+C reaches the whole process group: the run's children made by fork() without exec (a script's
// own child, its pool of worker processes) get the signal too. They end on it as they would without
// the program's handlers, and the run takes one signal: it stops at once, also in a wait on its pool's
// map, never "a second signal" nor at the end of the grace time.
TEST(ProgramModes, ASignalToTheProcessGroupIsOneSignalAndForkedChildrenEndOnIt)
{
    if (QStandardPaths::findExecutable(QStringLiteral("setsid")).isEmpty())
        GTEST_SKIP() << "no setsid here";
    const SignalledRunFolders folders;
    const QString& marker = folders.marker;
    const QString mark = QStringLiteral("open(r'%1', 'w').close()\n").arg(marker);
    // The child sleeps; the script waits for it once it is stopped and says how the child ended.
    const QString forked = QStringLiteral("import os, time\npid = os.fork()\nif pid == 0:\n    time.sleep(60)\n    os._exit(0)\n") + mark +
                           QStringLiteral("try:\n    while True:\n        pass\nfinally:\n    _, status = os.waitpid(pid, 0)\n"
                                          "    print('child ended by', os.WTERMSIG(status) if os.WIFSIGNALED(status) else "
                                          "'exit %d' % os.WEXITSTATUS(status), flush=True)\n");
    // A pool makes new workers for those the signal ended while the script's process still runs; those
    // are not the script's own children of the signal, and end with its process (as Python's exit ends
    // them), not left behind on a loaded machine where the process takes a while to end.
    const QString endWithTheProcess = QStringLiteral("import ctypes, signal\n"
                                                     "def end_with_the_process():\n"
                                                     "    ctypes.CDLL(None).prctl(1, signal.SIGKILL)\n");
    const QString pool = endWithTheProcess +
                         QStringLiteral("import multiprocessing, time\ndef work(x):\n    time.sleep(60)\n"
                                        "pool = multiprocessing.get_context('fork').Pool(2, initializer=end_with_the_process)\n"
                                        "result = pool.map_async(work, [1, 2])\n"
                                        "while len(multiprocessing.active_children()) < 2:\n    time.sleep(0.01)\n") +
                         mark + QStringLiteral("while True:\n    pass\n");
    // The workers mark that they run; the script waits in the pool's map, on one of Python's locks.
    const QString poolMap = endWithTheProcess +
                            QStringLiteral("import multiprocessing, time\ndef work(x):\n    open(r'%1', 'w').close()\n"
                                           "    time.sleep(60)\n"
                                           "pool = multiprocessing.get_context('fork').Pool(2, initializer=end_with_the_process)\n"
                                           "pool.map(work, [1, 2])\n")
                                .arg(marker);
    // The other waits on Python's own locks: an executor's map, a thread's join, a queue's get; the last
    // two inside the handler that notes an error and goes on, which the stop passes through.
    const QString executorMap = QStringLiteral("import concurrent.futures, multiprocessing, time\ndef work(x):\n"
                                               "    open(r'%1', 'w').close()\n    time.sleep(60)\n"
                                               "pool = concurrent.futures.ProcessPoolExecutor(2, mp_context=multiprocessing.get_context('fork'))\n"
                                               "list(pool.map(work, [1, 2]))\n")
                                    .arg(marker);
    const QString join = QStringLiteral("import threading, time\nt = threading.Thread(target=time.sleep, args=(60,), daemon=True)\n"
                                        "t.start()\n") +
                         mark + QStringLiteral("try:\n    t.join()\nexcept Exception as e:\n    print('swallowed', e)\n");
    const QString get = QStringLiteral("import queue\nq = queue.Queue()\n") + mark +
                        QStringLiteral("try:\n    q.get()\nexcept Exception as e:\n    print('swallowed', e)\n");
    const struct
    {
        const char* what;
        QString code;
        int signalNumber;
        int exitCode;
        const char* out;
    } cases[] = {
        {"SIGINT to a script and its forked child", forked, SIGINT, 130, "child ended by 2\n"},
        {"SIGTERM to a script and its forked child", forked, SIGTERM, 143, "child ended by 15\n"},
        {"SIGINT to a script and its pool of forked workers", pool, SIGINT, 130, ""},
        {"SIGINT to a script waiting in its pool's map", poolMap, SIGINT, 130, ""},
        {"SIGINT to a script waiting in its process executor's map", executorMap, SIGINT, 130, ""},
        {"SIGTERM to a script waiting in a thread's join", join, SIGTERM, 143, ""},
        {"SIGINT to a script waiting in a queue's get", get, SIGINT, 130, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(marker);
        QProcess process;
        process.setProcessEnvironment(guitest::privateEnvironment(folders.home.path()));
        // A group of its own, led by the program (setsid runs it in its own place, being no group leader).
        process.start(QStringLiteral("setsid"), {QStringLiteral(OSTREL4_PROGRAM), QStringLiteral("--python"), c.code});
        ASSERT_TRUE(process.waitForStarted(10000));
        QElapsedTimer clock;
        clock.start();
        while (!QFileInfo::exists(marker) && clock.elapsed() < 60000 && process.state() == QProcess::Running)
            process.waitForFinished(50);
        ASSERT_TRUE(QFileInfo::exists(marker)) << process.readAllStandardError().toStdString();
        const pid_t pid = pid_t(process.processId());
        ASSERT_EQ(::getpgid(pid), pid);
        ::kill(-pid, c.signalNumber);
        clock.restart();
        ASSERT_TRUE(process.waitForFinished(60000));
        // At once: well under a second, far within the grace time of 10 s that would end a run that
        // does not stop.
        const qint64 stoppedIn = clock.elapsed();
        std::printf("%s: ended %lld ms after the signal\n", c.what, static_cast<long long>(stoppedIn));
        EXPECT_LT(stoppedIn, 1000);
        const QByteArray err = process.readAllStandardError();
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), c.exitCode) << err.toStdString();
        EXPECT_TRUE(err.contains("The run was interrupted by")) << err.toStdString();
        EXPECT_FALSE(err.contains("second signal")) << err.toStdString();
        EXPECT_EQ(process.readAllStandardOutput(), QByteArray(c.out));
        // No process of the group is left.
        clock.restart();
        while (::kill(-pid, 0) == 0 && clock.elapsed() < 30000)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_NE(::kill(-pid, 0), 0);
    }
}

// A signal that comes during a step that does not stop (it finishes its work) is told as it went: when
// that step was the last, every step ended and the run ends as if no signal had come, saying the signal
// came too late; a run stopped earlier names the steps that ended, the one that did not and those
// never run, so that a retry knows what is already written. Code of the run (a script, a template's
// Python step) that catches the stop raised in it and goes on was stopped all the same: 130 or 143,
// whatever it does after.
TEST(ProgramModes, ALateSignalLeavesTheStatusOfWhatWasDoneAndAnEarlyOneNamesTheStepsThatEnded)
{
    const SignalledRunFolders folders;
    const QTemporaryDir& home = folders.home;
    const QString &w = folders.w, &schemes = folders.schemes, &marker = folders.marker, &out = folders.out;
    // The marker says the step is under way; a step that finishes takes the interruption and goes on
    // to write its own file.
    const QString mark = QStringLiteral("open(r'%1', 'w').close()\n").arg(marker);
    const auto finishing = [&](const QString& indent, const QString& done) {
        return indent + mark + indent + QStringLiteral("try:\n") + indent + QStringLiteral("    while True:\n") + indent +
               QStringLiteral("        pass\n") + indent + QStringLiteral("except KeyboardInterrupt:\n") + indent +
               QStringLiteral("    pass\n") + indent + QStringLiteral("open(r'%1', 'w').close()\n").arg(done);
    };
    pluginScript(schemes, "DRS", QStringLiteral("Finishing"),
                 QStringLiteral("def runDRS():\n") + finishing(QStringLiteral("    "), out + QStringLiteral("/reduced")));
    pluginScript(schemes, "DRS", QStringLiteral("Looping"),
                 QStringLiteral("def runDRS():\n    %1    while True:\n        pass\n").arg(mark));
    const QString settingsValue = QStringLiteral("Paths/DataReductionSchemesPath:%1").arg(schemes);
    const auto saveLog = [&](const char* name) {
        return QJsonObject{{"Name", QLatin1String(name)},
                           {"Type", "SaveLog"},
                           {"Settings", QJsonObject{{"SaveFilePath", out + QLatin1Char('/') + QLatin1String(name)}, {"saveCSVFile", true}}}};
    };
    const auto reduce = [](const char* scheme) {
        return QJsonObject{{"Name", "Reduce"},
                           {"Type", "RunDRS"},
                           {"Settings", QJsonObject{{"DRSString", QLatin1String(scheme)}, {"DRS settings", QJsonObject()}}}};
    };
    const QJsonObject pythonStep{{"Name", "Python"},
                                 {"Type", "Python"},
                                 {"Settings", QJsonObject{{"Code Source", "Code"}, {"Code", finishing(QString(), out + QStringLiteral("/python"))}}}};
    const auto templateOf = [&](const char* name, const QJsonArray& steps) {
        const QString path = w + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".tpl");
        return writeText(path, QJsonDocument(QJsonObject{{"Actions", steps}}).toJson());
    };
    const QString lastStep = templateOf("last", {saveLog("first log"), reduce("Finishing")});
    const QString lastPython = templateOf("python", {saveLog("first log"), pythonStep});
    const QString middleStep = templateOf("middle", {saveLog("first log"), reduce("Finishing"), saveLog("second log")});
    const QString stoppedStep = templateOf("stopped", {saveLog("first log"), reduce("Looping"), saveLog("second log")});
    // Python waiting in C does not take the interruption: a second signal ends the run at once.
    const QJsonObject sleeping{{"Name", "Sleeping"},
                               {"Type", "Python"},
                               {"Settings", QJsonObject{{"Code Source", "Code"}, {"Code", QStringLiteral("import time\n") + mark + QStringLiteral("time.sleep(600)\n")}}}};
    const QString endedStep = templateOf("ended", {saveLog("first log"), sleeping, saveLog("second log")});
    const QStringList settings{QStringLiteral("--settings"), settingsValue};
    const QString script = finishing(QString(), out + QStringLiteral("/script")) + QStringLiteral("print('script ended')\n");
    const auto scriptRun = [](const QString& tpl) {
        return QStringList{QStringLiteral("--python"),
                           QStringLiteral("from ostrel.pt import PTPyInterface\nPTPyInterface(r'%1').run()\n").arg(tpl)};
    };
    const auto files = [](std::initializer_list<const char*> names) {
        QStringList list;
        for (const char* name : names) list << QLatin1String(name);
        list.sort();
        return list;
    };
    struct Case
    {
        const char* what;
        QStringList arguments;
        QList<int> signalNumbers;
        int exitCode;
        QStringList said;
        QStringList notSaid;
        const char* printed;
        QStringList written;
    };
    const QList<Case> cases = {
        // The scheme runs over no data and so makes no channel: its step ends with warnings, and so does the run.
        {"SIGTERM in the last step, which finishes", QStringList{QStringLiteral("--template"), lastStep} + settings, {SIGTERM}, 2,
         {QStringLiteral("SIGTERM came too late to stop the run: every step of the processing template %1 ended (the last, "
                         "\"Reduce\", ran to its end).")
              .arg(lastStep),
          QStringLiteral("The step \"Reduce\" ended with warnings: The python DRS Finishing made no channel")},
         {"interrupted"}, "Processing template finished with warnings: ", files({"first log.csv", "reduced"})},
        // A Python step that catches the stop raised in it and goes on ends, but was stopped all the same.
        {"SIGINT in the last step, a Python step that catches the stop",
         QStringList{QStringLiteral("--template"), lastPython, QStringLiteral("--allow-template-code")}, {SIGINT}, 130,
         {QStringLiteral("The run was interrupted by SIGINT: the processing template %1 ran to its end (the last step, "
                         "\"Python\", ended), but it was stopped in the step \"Python\", whose Python code caught the stop "
                         "raised in it and went on.")
              .arg(lastPython)},
         {"too late"}, "", files({"first log.csv", "python"})},
        {"SIGTERM in a middle step, which finishes", QStringList{QStringLiteral("--template"), middleStep} + settings, {SIGTERM}, 143,
         {QStringLiteral("The run was interrupted by SIGTERM: the processing template %1 stopped after the step \"Reduce\", "
                         "which ran to its end; the steps that ended: \"first log\", \"Reduce\"; the steps not run: \"second log\".")
              .arg(middleStep)},
         {"too late"}, "", files({"first log.csv", "reduced"})},
        {"SIGTERM in a middle step, which stops", QStringList{QStringLiteral("--template"), stoppedStep} + settings, {SIGTERM}, 143,
         {QStringLiteral("The run was interrupted by SIGTERM: the processing template %1 stopped in the step \"Reduce\", "
                         "which did not end (")
              .arg(stoppedStep),
          QStringLiteral("; the steps that ended before it: \"first log\"; the steps not run: \"second log\".")},
         {"too late"}, "", files({"first log.csv"})},
        {"two signals in a middle step that waits in C",
         QStringList{QStringLiteral("--template"), endedStep, QStringLiteral("--allow-template-code")}, {SIGTERM, SIGTERM}, 143,
         {QStringLiteral("ostrel4: interrupted by SIGTERM; a second signal ended the run at once: the processing template %1 "
                         "stopped in the step \"Sleeping\", which did not end; the steps that ended before it: \"first log\"; "
                         "the steps not run: \"second log\".")
              .arg(endedStep)},
         {"too late"}, "", files({"first log.csv"})},
        // A script that catches the stop raised in it is stopped all the same, whatever it does after.
        {"SIGTERM in a script that catches the stop and ends", {QStringLiteral("--python"), script}, {SIGTERM}, 143,
         {QStringLiteral("The run was interrupted by SIGTERM: the script caught the stop raised in it and went on to its end.")},
         {"too late"}, "script ended\n", files({"script"})},
        {"SIGINT in a script that catches the stop and ends itself",
         {QStringLiteral("--python"), script + QStringLiteral("import sys\nsys.exit(3)\n")}, {SIGINT}, 130,
         {QStringLiteral("The run was interrupted by SIGINT: the script caught the stop raised in it and went on to sys.exit "
                         "with the status 3.")},
         {"too late"}, "script ended\n", files({"script"})},
        // The same templates run by a script (ostrel.pt): the step under way stops as in a --template run,
        // and the template's run then raises ostrel.Interrupted saying how far it got. One whose last step
        // ran to its end says the signal came too late to stop the template, and its ostrel.Interrupted,
        // which says so, stops the script all the same: no line says the run itself went on.
        {"a script's template: SIGTERM in the last step, which finishes", scriptRun(lastStep) + settings, {SIGTERM}, 143,
         {QStringLiteral("SIGTERM came too late to stop the template: every step of the processing template %1 ended (the last, "
                         "\"Reduce\", ran to its end).")
              .arg(lastStep),
          QStringLiteral("ostrel.Interrupted: Every step of the processing template %1 ended (the last, \"Reduce\", ran to its "
                         "end): the signal came during its last step, too late to stop it.")
              .arg(lastStep),
          QStringLiteral("The run was interrupted by SIGTERM: the script was stopped where its traceback says.")},
         {"too late to stop the run"}, "", files({"first log.csv", "reduced"})},
        {"a script's template: SIGINT in the last step, a Python step that catches the stop",
         scriptRun(lastPython) + QStringList{QStringLiteral("--allow-template-code")}, {SIGINT}, 130,
         {QStringLiteral("ostrel.Interrupted: The processing template %1 ran to its end (the last step, \"Python\", ended), but "
                         "it was stopped in the step \"Python\", whose Python code caught the stop raised in it and went on.")
              .arg(lastPython),
          QStringLiteral("The run was interrupted by SIGINT: the script was stopped where its traceback says.")},
         {"too late"}, "", files({"first log.csv", "python"})},
        {"a script's template: SIGTERM in a middle step, which finishes", scriptRun(middleStep) + settings, {SIGTERM}, 143,
         {QStringLiteral("ostrel.Interrupted: The processing template %1 stopped after the step \"Reduce\", which ran to its end; "
                         "the steps that ended: \"first log\", \"Reduce\"; the steps not run: \"second log\".")
              .arg(middleStep),
          QStringLiteral("The run was interrupted by SIGTERM: the script was stopped where its traceback says.")},
         {"too late"}, "", files({"first log.csv", "reduced"})},
        {"a script's template: SIGTERM in a middle step, which stops", scriptRun(stoppedStep) + settings, {SIGTERM}, 143,
         {QStringLiteral("ostrel.Interrupted: The processing template %1 stopped in the step \"Reduce\", which did not end (")
              .arg(stoppedStep),
          QStringLiteral("; the steps that ended before it: \"first log\"; the steps not run: \"second log\".")},
         {"too late"}, "", files({"first log.csv"})},
        {"a script's template: two signals in a middle step that waits in C",
         scriptRun(endedStep) + QStringList{QStringLiteral("--allow-template-code")}, {SIGTERM, SIGTERM}, 143,
         {QStringLiteral("ostrel4: interrupted by SIGTERM; a second signal ended the run at once: the processing template %1 "
                         "stopped in the step \"Sleeping\", which did not end; the steps that ended before it: \"first log\"; "
                         "the steps not run: \"second log\".")
              .arg(endedStep)},
         {"too late"}, "", files({"first log.csv"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(marker);
        for (const QString& name : QDir(out).entryList(QDir::Files)) QFile::remove(out + QLatin1Char('/') + name);
        const Interrupted run = interruptProgram(c.arguments, home.path(), marker, c.signalNumbers);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
        for (const QString& text : c.said) EXPECT_TRUE(run.err.contains(text.toUtf8())) << text.toStdString() << "\n" << run.err.toStdString();
        for (const QString& text : c.notSaid) EXPECT_FALSE(run.err.contains(text.toUtf8())) << run.err.toStdString();
        EXPECT_TRUE(run.out.contains(c.printed)) << run.out.toStdString();
        // What the run wrote is what its message says: the steps that ended, and nothing of those not run.
        EXPECT_EQ(QDir(out).entryList(QDir::Files), c.written);
    }
}

// A conversion whose output is under way when the signal comes writes it whole: a named pipe has had
// the bytes as they went, so the run ends as if no signal had come and says the signal came too late
// (it used to say that no output file was written, to a reader that had the whole table).
TEST(ProgramModes, ASignalDuringAConversionsWriteIsTooLateAndThePipeGetsTheWholeTable)
{
    if (!QFileInfo::exists(std1()))
        GTEST_SKIP() << "no instrument exports at " << std1().toStdString();
    QTemporaryDir home;
    const QString h = home.path();
    const QStringList settings{QStringLiteral("--settings"), kAgilentSettings};
    // What the conversion writes to a plain file, the reference for what the pipe's reader gets.
    const auto plain = guitest::runProgram(QStringList{QStringLiteral("--convert"), std1(), h + QStringLiteral("/plain.csv")} + settings,
                                           guitest::privateEnvironment(h));
    ASSERT_EQ(plain.exitCode, 0) << plain.err.toStdString();
    QFile plainFile(h + QStringLiteral("/plain.csv"));
    ASSERT_TRUE(plainFile.open(QIODevice::ReadOnly));
    const QByteArray table = plainFile.readAll();
    ASSERT_GT(table.size(), 16384);

    // The reader's pipe holds one page: the conversion waits in its write until the reader goes on,
    // and the reader goes on only once the signal was sent.
    const QString pipe = h + QStringLiteral("/pipe");
    const QString marker = h + QStringLiteral("/reading");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const int fd = ::open(QFile::encodeName(pipe).constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    ASSERT_GT(::fcntl(fd, F_SETPIPE_SZ, 4096), 0);
    QByteArray received;
    std::thread reader([&] {
        char buffer[4096];
        bool marked = false;
        for (;;) {
            pollfd ready{fd, POLLIN, 0};
            if (::poll(&ready, 1, 60000) <= 0) break;
            const ssize_t got = ::read(fd, buffer, marked ? sizeof buffer : 16);
            if (got == 0) break;
            if (got < 0) {
                if (errno == EAGAIN || errno == EINTR) continue;
                break;
            }
            received.append(buffer, int(got));
            if (!marked) {
                marked = true;
                writeText(marker, "");
                std::this_thread::sleep_for(std::chrono::milliseconds(800));
            }
        }
    });
    const Interrupted run = interruptProgram(QStringList{QStringLiteral("--convert"), std1(), pipe} + settings, h, marker, {SIGTERM});
    reader.join();
    ::close(fd);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("SIGTERM came too late to stop the run: the output file " + QFileInfo(pipe).absoluteFilePath().toUtf8() +
                                 " was being written and was written whole."))
        << run.err.toStdString();
    EXPECT_FALSE(run.err.contains("no output file was written")) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("Conversion complete.")) << run.err.toStdString();
    EXPECT_EQ(received.size(), table.size());
    EXPECT_TRUE(received == table);
}

namespace {

// Whether the signal waits to be taken by the process (its pending sets in /proc).
bool signalPending(pid_t pid, int signo)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return false;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("SigPnd:") || line.startsWith("ShdPnd:")) {
            bool ok = false;
            const qulonglong mask = line.mid(7).trimmed().toULongLong(&ok, 16);
            if (ok && (mask & (1ULL << (signo - 1)))) return true;
        }
    return false;
}

} // namespace

// A signal that comes before the run's work starts (while the program starts up: here held where it first
// reads the user's settings by the test's start pipe, which the test serves, empty, each time it is
// opened) stops the run at once in every mode and says so: no code runs, no step, no output; it used to
// let a script run whole and say the signal came too late.
TEST(ProgramModes, ASignalBeforeTheRunStartsStopsItThereInEveryMode)
{
    if (!QFileInfo::exists(std1()))
        GTEST_SKIP() << "no instrument exports at " << std1().toStdString();
    const SignalledRunFolders folders;
    const QString& w = folders.w;
    const QString& out = folders.out;
    const QString tpl = writeText(w + QStringLiteral("/log.tpl"),
                                  QStringLiteral(R"({"Actions": [{"Name": "Log", "Type": "SaveLog", "Settings": {"SaveFilePath": "%1/log", "saveCSVFile": true}}]})")
                                      .arg(out)
                                      .toUtf8());
    struct Case
    {
        const char* what;
        QStringList arguments;
        QString said;
    };
    const QList<Case> cases{
        {"--python", {QStringLiteral("--python"), QStringLiteral("open(r'%1/ran', 'w').close()\nprint('ran')\n").arg(out)},
         QStringLiteral("The run was interrupted by SIGTERM: the script was not started.")},
        {"--template", {QStringLiteral("--template"), tpl},
         QStringLiteral("The run was interrupted by SIGTERM: the processing template %1 stopped before its first step; no step ran.").arg(tpl)},
        {"--convert",
         {QStringLiteral("--settings"), kAgilentSettings, QStringLiteral("--convert"), std1(), out + QStringLiteral("/std1.csv")},
         QStringLiteral("The run was interrupted by SIGTERM: no output file was written.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir home;
        const QString pipe = home.path() + QStringLiteral("/start");
        ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        QProcess process;
        QProcessEnvironment env = guitest::privateEnvironment(home.path());
        env.insert(QStringLiteral("OSTREL_TEST_START_PIPE"), pipe);
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(OSTREL4_PROGRAM), c.arguments);
        ASSERT_TRUE(process.waitForStarted(10000));
        // The program waits to read the pipe whenever a writer may open it without waiting: the first
        // time, the signal is sent and the pipe held until the program has taken it (it is no longer
        // pending); every time, the pipe is closed again, which the program reads as an empty file.
        const pid_t pid = pid_t(process.processId());
        std::atomic<bool> ended{false};
        std::atomic<bool> signalled{false};
        std::thread feeder([&] {
            while (!ended) {
                const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
                if (fd < 0) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    continue;
                }
                if (!signalled.exchange(true)) {
                    ::kill(pid, SIGTERM);
                    QElapsedTimer wait;
                    wait.start();
                    while (signalPending(pid, SIGTERM) && wait.elapsed() < 30000)
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                ::close(fd);
            }
        });
        const bool finished = process.waitForFinished(60000);
        ended = true;
        feeder.join();
        ASSERT_TRUE(finished);
        EXPECT_TRUE(signalled);
        const QByteArray err = process.readAllStandardError();
        EXPECT_EQ(process.exitCode(), 143) << err.toStdString();
        EXPECT_TRUE(err.contains(c.said.toUtf8())) << err.toStdString();
        EXPECT_FALSE(err.contains("too late")) << err.toStdString();
        EXPECT_TRUE(process.readAllStandardOutput().isEmpty());
        EXPECT_EQ(QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }
}

// A run that ended reports how it ended, however near the grace time after the signal that was: here
// its last words (the report on standard output) wait in a full pipe until well past the grace time,
// and the run still ends with its own status (the grace time used to end it with 143 after it had said
// the signal came too late).
TEST(ProgramModes, ARunThatEndedKeepsItsStatusWhenItsLastWordsComePastTheGraceTime)
{
    const SignalledRunFolders folders;
    const QString& w = folders.w;
    const QString& out = folders.out;
    // The last step, a scheme that cannot stop, signals the run and takes the interruption: the run goes
    // to its end, too late to stop. (The scheme makes no channel: the run ends with warnings.)
    pluginScript(folders.schemes, "DRS", QStringLiteral("Signalling"),
                 QStringLiteral("import os, signal, time\ndef runDRS():\n    os.kill(os.getpid(), signal.SIGTERM)\n    try:\n"
                                "        while True:\n            time.sleep(0.01)\n    except KeyboardInterrupt:\n        pass\n"
                                "    open(r'%1/ended', 'w').close()\n")
                     .arg(out));
    const QString tpl = writeText(
        w + QStringLiteral("/last.tpl"),
        QJsonDocument(QJsonObject{{"Actions", QJsonArray{QJsonObject{{"Name", "Last"}, {"Type", "RunDRS"},
                                                                     {"Settings", QJsonObject{{"DRSString", "Signalling"},
                                                                                              {"DRS settings", QJsonObject()}}}}}}})
            .toJson());
    // Standard output is a pipe of one page, full before the run starts.
    const QString pipe = w + QStringLiteral("/stdout");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const int reader = ::open(QFile::encodeName(pipe).constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ASSERT_GT(::fcntl(reader, F_SETPIPE_SZ, 4096), 0);
    const int filler = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(filler, 0);
    const QByteArray page(4096, 'x');
    qint64 filled = 0;
    for (ssize_t n = 0; (n = ::write(filler, page.constData(), size_t(page.size()))) > 0;) filled += n;
    ASSERT_GT(filled, 0);
    QProcess process;
    process.setProcessEnvironment(guitest::privateEnvironment(folders.home.path()));
    process.setStandardOutputFile(pipe);
    process.start(QStringLiteral(OSTREL4_PROGRAM), {QStringLiteral("--template"), tpl, QStringLiteral("--settings"),
                                                    QStringLiteral("Paths/DataReductionSchemesPath:%1").arg(folders.schemes)});
    ASSERT_TRUE(process.waitForStarted(10000));
    ::close(filler);
    QByteArray err;
    QElapsedTimer clock;
    clock.start();
    while (!err.contains("came too late") && clock.elapsed() < 60000 && process.state() == QProcess::Running) {
        process.waitForReadyRead(100);
        err += process.readAllStandardError();
    }
    ASSERT_TRUE(err.contains("came too late")) << err.toStdString();
    // Past the grace time, counted from the signal, which came before the words above.
    clock.restart();
    while (clock.elapsed() < (10 + 2) * 1000 && process.state() == QProcess::Running) process.waitForFinished(100);
    EXPECT_EQ(process.state(), QProcess::Running) << "the run ended before its report could be written";
    QByteArray received;
    char buffer[4096];
    for (;;) {
        pollfd ready{reader, POLLIN, 0};
        if (::poll(&ready, 1, 60000) <= 0) break;
        const ssize_t got = ::read(reader, buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EAGAIN || errno == EINTR) continue;
            break;
        }
        received.append(buffer, int(got));
    }
    ::close(reader);
    ASSERT_TRUE(process.waitForFinished(60000));
    err += process.readAllStandardError();
    EXPECT_EQ(process.exitCode(), 2) << err.toStdString();
    EXPECT_FALSE(err.contains("did not stop within")) << err.toStdString();
    EXPECT_TRUE(received.endsWith(QStringLiteral("Processing template finished with warnings: %1\n").arg(tpl).toUtf8()))
        << received.right(200).toStdString();
    EXPECT_TRUE(QFileInfo::exists(out + QStringLiteral("/ended")));
}
