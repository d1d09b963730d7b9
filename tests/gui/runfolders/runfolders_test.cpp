// The folders a batch run writes besides its outputs: its copy of the user's settings goes into the
// user's runtime folder, else /dev/shm, else the temporary folder (TMPDIR). With any of them full, or
// too small for the copy (file systems mounted for the child alone, in a mount namespace of its own),
// every batch mode either gives what it gives with free folders or fails naming the folders and the
// reason, and never ends with 0 having lost what it was given; and however a run ends, short of a
// kill, nothing of its copy is left behind.
#include "guitest.h"
#include "testenv.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <functional>
#include <ostream>
#include <utility>

namespace {

const QString kAgilentSettings = guitest::agilentSettings();

using guitest::std1;

using guitest::readAll;

using guitest::writeFile;

// An output with the times its data files were loaded (the run's own clock, where the data's times
// are of 2015) taken out.
QByteArray withoutLoadTimes(QByteArray bytes)
{
    static const QRegularExpression loaded(QStringLiteral("20[2-9][0-9]-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}"));
    return QString::fromUtf8(bytes).replace(loaded, QStringLiteral("<loaded>")).toUtf8();
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The places of a child's run: its home (whose runtime folder is XDG_RUNTIME_DIR), its temporary
// folder (TMPDIR), the folder it starts in and its outputs' folder "out" there, and a folder that
// runs share (where the template lies, so that every run names the same file).
struct Places
{
    QString home;
    QString runtime;
    QString tmp;
    QString work;
    QString out;
    QString shared;
};

// The folders the run may take for its settings copy, by the names the table uses.
QString folderOf(const Places& p, const QString& name)
{
    if (name == QLatin1String("runtime")) return p.runtime;
    if (name == QLatin1String("shm")) return QStringLiteral("/dev/shm");
    return p.tmp;
}

// The user's settings as the desktop left them: a value of their own and some 20 KB of others (more
// than a tiny folder takes).
void writeUserSettings(const QString& home)
{
    QSettings settings(home + QStringLiteral("/.config/ostrel-software/ostrel4.conf"), QSettings::IniFormat);
    settings.setValue(QStringLiteral("UserValue"), QStringLiteral("kept"));
    settings.setValue(QStringLiteral("FirstRun"), false);
    for (int i = 0; i < 400; ++i) settings.setValue(QStringLiteral("Recent/entry%1").arg(i), QStringLiteral("/data/a/long/path/%1.csv").arg(i * 7919));
}

// The folders of one run below `dir`, made, with the user's settings in its home.
Places makePlaces(const QString& dir, const QString& name)
{
    const QString base = dir + QLatin1Char('/') + name;
    Places p{base + QStringLiteral("/home"), QString(), base + QStringLiteral("/tmp"), base + QStringLiteral("/work"),
             QString(), dir};
    p.runtime = p.home + QStringLiteral("/.runtime");
    p.out = p.work + QStringLiteral("/out");
    for (const QString& folder : {p.home, p.runtime, p.tmp, p.out, p.work}) QDir().mkpath(folder);
    writeUserSettings(p.home);
    return p;
}

// Mounts a file system for the child alone on each folder of the first list, fills those of "full"
// and leaves "tiny" ones at two pages, mounts those of "ro" read-only, runs the program, and names every run folder left in the
// three folders the copy may take (/dev/shm is always the child's own: other programs use the real one).
const char* const kMounted = R"SH(
full="$1"; tiny="$2"; ro="$3"; runtime="$4"; tmp="$5"; shift 5
for f in /dev/shm $full $tiny $ro; do
    case " $full " in *" $f "*) size=64k ;; *) case " $tiny " in *" $f "*) size=8k ;; *) size=4m ;; esac ;; esac
    options=size=$size
    case " $ro " in *" $f "*) options=ro,size=4m ;; esac
    mount -t tmpfs -o $options tmpfs "$f" 2>/dev/null || exit 97
    case " $full " in *" $f "*) cat /dev/zero > "$f/.filler" 2>/dev/null ;; esac
done
"$@"
status=$?
for f in /dev/shm "$runtime" "$tmp"; do
    for left in "$f"/ostrel4-run-*; do [ -e "$left" ] && echo "left behind: $left" >&2; done
done
exit $status
)SH";

struct ChildRun
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// ostrel4 in the places, with the folders named in `full`, `tiny` and `readOnly` mounted so (every
// folder a mount when `mounted`), or as they are.
ChildRun runIn(const Places& p, const QStringList& arguments, const QStringList& full, const QStringList& tiny, bool mounted,
          bool runtimeUnset = false, const QStringList& readOnly = {})
{
    // Without a mount namespace of its own nothing can be mounted for the child alone: as when the
    // mount itself is refused.
    if (mounted && !guitest::canUnshareMounts()) return ChildRun{97, {}, {}};
    QProcess process;
    QProcessEnvironment env = guitest::privateEnvironment(p.home);
    env.insert(QStringLiteral("TMPDIR"), p.tmp);
    if (runtimeUnset) env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(p.work);
    if (mounted) {
        QStringList fullFolders, tinyFolders, readOnlyFolders;
        for (const QString& name : full) fullFolders << folderOf(p, name);
        for (const QString& name : tiny) tinyFolders << folderOf(p, name);
        for (const QString& name : readOnly) readOnlyFolders << folderOf(p, name);
        process.start(QStringLiteral("unshare"), QStringList{QStringLiteral("-m"), QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                                                             QString::fromLatin1(kMounted), QStringLiteral("sh"),
                                                             fullFolders.join(QLatin1Char(' ')), tinyFolders.join(QLatin1Char(' ')),
                                                             readOnlyFolders.join(QLatin1Char(' ')),
                                                             p.runtime, p.tmp, QStringLiteral(OSTREL4_PROGRAM)} +
                                                     arguments);
    } else {
        process.start(QStringLiteral(OSTREL4_PROGRAM), arguments);
    }
    ChildRun run;
    if (!process.waitForFinished(180000)) {
        process.kill();
        process.waitForFinished(5000);
        run.err = "the run did not end";
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// A batch mode and what it leaves: its standard output and the files of the output folder.
struct Mode
{
    const char* what;
    std::function<QStringList(const Places&)> arguments;
};

const Mode kModes[] = {
    {"--python",
     [](const Places&) {
         return QStringList{QStringLiteral("--settings"), QStringLiteral("Marker:given"), QStringLiteral("--python"),
                            QStringLiteral("import sys\nfrom PySide2.QtCore import QSettings\ns = QSettings()\n"
                                           "print('START', s.value('Marker'), s.value('UserValue'))\nsys.exit(3)\n")};
     }},
    {"--convert",
     [](const Places&) {
         return QStringList{QStringLiteral("--settings"), kAgilentSettings, QStringLiteral("--convert"), std1(),
                            QStringLiteral("out/std1.csv")};
     }},
    {"--template",
     [](const Places& p) {
         writeFile(p.shared + QStringLiteral("/day.tpl"),
                   QStringLiteral(R"({"Actions": [
        {"Name": "Import", "Type": "ImportMS", "Settings": {"Import Type": "File", "Path": "%1", "AlreadyLoaded": "Fail"}},
        {"Name": "Spots", "Type": "CreateSelections", "Settings": {"Method": "From Channel Data", "Group": "Spots",
            "BaselineGroup": false, "Start crop": 0, "Duration": 0, "End crop": 0, "Spline type": "MeanMean",
            "Existing": "Replace", "Match": "", "Use Regex": false, "Match paths": false, "Min duration": 1,
            "Max duration": 100, "Criteria": {"Criteria 1": {"channel": "TotalBeam", "comparator": "GreaterThan",
            "first value": 100000, "second value": 0, "enabled": true}}, "NoMatches": "Error",
            "IgnoreBeforeAfterMassSpec": false}},
        {"Name": "Export", "Type": "Export", "Settings": {"method": "File", "exportpath": "out/results.csv",
            "stats": true, "timeseries": false, "excel": false, "csv": true, "groups": "", "channels": "", "mean": true,
            "median": true, "points": true, "sd": true, "se": true, "basic2SE": true, "startTime": true, "endTime": true,
            "duration": true, "sorting": "by time"}}]})")
                       .arg(std1())
                       .toUtf8());
         return QStringList{QStringLiteral("--template"), p.shared + QStringLiteral("/day.tpl"), QStringLiteral("--settings"), kAgilentSettings};
     }},
};

// The folders of the run that are full, too small for the copy or read-only, and whether any is left
// for it. Helpers of other folders a run writes (its element table, its log) add rows here.
struct FolderCase
{
    const char* what;
    QStringList full;
    QStringList tiny;
    bool runtimeUnset = false;
    bool noFolderLeft = false;
    QStringList readOnly = {};
};

const FolderCase kFolderCases[] = {
    {"a full runtime folder", {"runtime"}, {}},
    {"a runtime folder too small for the user's settings", {}, {"runtime"}},
    {"a full runtime folder and /dev/shm", {"runtime", "shm"}, {}},
    {"no runtime folder and a full /dev/shm", {"shm"}, {}, true},
    {"every folder full", {"runtime", "shm", "tmp"}, {}, false, true},
    {"every folder too small or full", {"shm", "tmp"}, {"runtime"}, false, true},
    {"a read-only runtime folder", {}, {}, false, false, {"runtime"}},
    {"every folder read-only", {}, {}, false, true, {"runtime", "shm", "tmp"}},
    {"a full runtime folder and the others read-only", {"runtime"}, {}, false, true, {"shm", "tmp"}},
};

void PrintTo(const FolderCase& c, std::ostream* os)
{
    *os << c.what;
}

class RunFolders : public ::testing::TestWithParam<FolderCase>
{
protected:
    Places places(const QString& name) { return makePlaces(m_dir.path(), name); }
    QTemporaryDir m_dir;
};

} // namespace

TEST_P(RunFolders, EveryBatchModeGivesWhatItGivesWithFreeFoldersOrFailsNamingThem)
{
    if (!QFileInfo::exists(std1())) GTEST_SKIP() << "no instrument exports at " << std1().toStdString();
    const FolderCase& c = GetParam();
    for (const Mode& mode : kModes) {
        SCOPED_TRACE(mode.what);
        const Places free = places(QStringLiteral("free-%1").arg(QLatin1String(mode.what).mid(2)));
        const ChildRun reference = runIn(free, mode.arguments(free), {}, {}, false);
        ASSERT_EQ(reference.exitCode, QLatin1String(mode.what) == QLatin1String("--python") ? 3 : 0) << reference.err.toStdString();
        const Places p = places(QStringLiteral("case-%1").arg(QLatin1String(mode.what).mid(2)));
        const ChildRun run = runIn(p, mode.arguments(p), c.full, c.tiny, true, c.runtimeUnset, c.readOnly);
        if (run.exitCode == 97) GTEST_SKIP() << "no file system may be mounted here";
        EXPECT_FALSE(run.err.contains("left behind")) << run.err.toStdString();
        if (c.noFolderLeft) {
            // Refused before anything ran: the folders and the system's reason are named.
            EXPECT_EQ(run.exitCode, 255) << run.err.toStdString();
            EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
            EXPECT_EQ(entries(p.out), QStringList());
            EXPECT_TRUE(run.err.contains("the run's copy of the settings could not be written in any folder")) << run.err.toStdString();
            for (const QString& name : c.full + c.tiny)
                EXPECT_TRUE(run.err.contains((folderOf(p, name) + QStringLiteral(": No space left on device")).toUtf8()))
                    << name.toStdString() << "\n" << run.err.toStdString();
            for (const QString& name : c.readOnly)
                EXPECT_TRUE(run.err.contains((folderOf(p, name) + QStringLiteral(": Read-only file system")).toUtf8()))
                    << name.toStdString() << "\n" << run.err.toStdString();
            // Room is asked for only where a folder lacked it.
            const bool lackOfRoom = !(c.full + c.tiny).isEmpty();
            EXPECT_EQ(run.err.contains("Give the run a folder with room through TMPDIR"), lackOfRoom) << run.err.toStdString();
            EXPECT_EQ(run.err.contains("Give the run a folder it may write through TMPDIR"), !lackOfRoom) << run.err.toStdString();
            continue;
        }
        // The copy went to the next folder: the run gives what it gives with free folders, the values
        // given and the user's own included.
        EXPECT_EQ(run.exitCode, reference.exitCode) << run.err.toStdString();
        EXPECT_EQ(run.out, reference.out);
        if (QLatin1String(mode.what) == QLatin1String("--python")) {
            EXPECT_EQ(run.out, "START given kept\n");
        }
        EXPECT_EQ(entries(p.out), entries(free.out));
        for (const QString& file : entries(free.out))
            EXPECT_EQ(withoutLoadTimes(readAll(p.out + QLatin1Char('/') + file)), withoutLoadTimes(readAll(free.out + QLatin1Char('/') + file)))
                << file.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(SettingsCopy, RunFolders, ::testing::ValuesIn(kFolderCases),
                         [](const ::testing::TestParamInfo<FolderCase>& info) {
                             QString name = QLatin1String(info.param.what);
                             name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("_"));
                             return name.toStdString();
                         });

// The --settings value is read once, whatever number of folders the copy tries: a part that is no
// pair is named once, and the pairs hold.
TEST(RunFoldersAtTheStart, AMalformedSettingsPartIsNamedOnceHoweverManyFoldersAreTried)
{
    QTemporaryDir dir;
    const QString script = QStringLiteral("from PySide2.QtCore import QSettings\ns = QSettings()\n"
                                          "print('START', s.value('Marker'), s.value('UserValue'))\n");
    const struct
    {
        const char* what;
        QStringList full;
    } cases[] = {{"free folders", {}}, {"a full runtime folder", {"runtime"}}, {"a full runtime folder and /dev/shm", {"runtime", "shm"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = QString::number(&c - cases);
        const Places p = makePlaces(dir.path(), name);
        const ChildRun run = runIn(p, {QStringLiteral("--settings"), QStringLiteral("bogus;;Marker:given"), QStringLiteral("--python"), script},
                                   c.full, {}, !c.full.isEmpty());
        if (run.exitCode == 97) GTEST_SKIP() << "no file system may be mounted here";
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(run.out, "START given kept\n");
        EXPECT_EQ(run.err.count("Skipped setting \"bogus\": expected Key:Value"), 1) << run.err.toStdString();
        EXPECT_FALSE(run.err.contains("left behind")) << run.err.toStdString();
    }
}

namespace {

enum class Make { Fifo, Folder, NoPermission, BrokenLink };

// A settings file that cannot be read, in the user's settings folder, and the reason the run gives.
struct UnreadableCase
{
    const char* what;
    const char* file;
    Make make;
    bool own; // the program's own file
    const char* reason;
};

// Runs a batch run over the user's settings with the case's file made unreadable: the program's own
// file stops the run (its settings would be lost), another file of the folder is left out with a
// warning and the run goes on with the rest. A file the program may not read is one of a user
// without the super-user's rights: that run is nobody's.
void checkUnreadableSettingsFile(const UnreadableCase& c)
{
    SCOPED_TRACE(c.what);
    const QString script = QStringLiteral("from PySide2.QtCore import QSettings\nprint('START', QSettings().value('UserValue'))\n");
    // A folder anyone may enter: the run may be a user's without rights of the super-user.
    QTemporaryDir dir;
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    const QString home = dir.filePath(QStringLiteral("home"));
    const QProcessEnvironment env = guitest::privateEnvironment(home);
    const QString config = home + QStringLiteral("/.config/ostrel-software");
    QDir().mkpath(config);
    writeUserSettings(home);
    const QString file = QDir::cleanPath(config + QLatin1Char('/') + QLatin1String(c.file));
    if (c.own && c.make != Make::NoPermission) QFile::remove(file);
    switch (c.make) {
    case Make::Fifo:
        ASSERT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
        break;
    case Make::Folder:
        ASSERT_TRUE(QDir().mkpath(file));
        break;
    case Make::NoPermission:
        if (!c.own) writeFile(file, "[General]\nOther=1\n");
        ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::Permissions()));
        break;
    case Make::BrokenLink:
        ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("elsewhere/ostrel4.conf")), file));
        break;
    }
    QProcess process;
    process.setProcessEnvironment(env);
    const QStringList arguments{QStringLiteral("--python"), script};
    if (c.make == Make::NoPermission) {
        // The super-user reads any file: the run is a user's.
        QProcess chown;
        chown.start(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("nobody:nogroup"), home});
        ASSERT_TRUE(chown.waitForFinished(30000) && chown.exitCode() == 0) << chown.readAllStandardError().toStdString();
        guitest::startAsNobody(process, QStringLiteral(OSTREL4_PROGRAM), arguments);
    } else {
        process.start(QStringLiteral(OSTREL4_PROGRAM), arguments);
    }
    ASSERT_TRUE(process.waitForFinished(120000));
    const QByteArray out = process.readAllStandardOutput();
    const QByteArray err = process.readAllStandardError();
    const QByteArray named = QStringLiteral("the settings file %1").arg(file).toUtf8();
    EXPECT_TRUE(err.contains(named)) << err.toStdString();
    EXPECT_TRUE(err.contains(c.reason)) << err.toStdString();
    EXPECT_FALSE(err.contains("could not be written in any folder")) << err.toStdString();
    EXPECT_FALSE(err.contains("with room")) << err.toStdString();
    if (c.own) {
        EXPECT_EQ(process.exitCode(), 255) << err.toStdString();
        EXPECT_TRUE(out.isEmpty()) << out.toStdString();
        EXPECT_TRUE(err.contains("The run did not start: it would run without the settings kept there.")) << err.toStdString();
    } else {
        // The rest of the user's settings hold.
        EXPECT_EQ(process.exitCode(), 0) << err.toStdString();
        EXPECT_EQ(out, "START kept\n");
        EXPECT_EQ(err.count(named), 1) << err.toStdString();
        EXPECT_TRUE(err.contains("the run goes on without it")) << err.toStdString();
    }
    EXPECT_EQ(entries(env.value(QStringLiteral("XDG_RUNTIME_DIR"))), QStringList());
}

} // namespace

// A settings file that cannot be read is named with its reason, never taken for a folder that cannot
// be written: the program's own file and the organisation-wide one stop the run (their settings would
// be lost, and a named pipe would be waited for), another file of the folder is left out with a
// warning and the run goes on with the rest.
TEST(RunFoldersAtTheStart, AnUnreadableSettingsFileIsNamedWithItsReason)
{
    const UnreadableCase cases[] = {
        {"another file is a named pipe", "other.conf", Make::Fifo, false, "it is not a regular file"},
        {"another file is a folder", "other.conf", Make::Folder, false, "Is a directory"},
        {"the program's own file is a folder", "ostrel4.conf", Make::Folder, true, "Is a directory"},
        {"the program's own file is a named pipe", "ostrel4.conf", Make::Fifo, true, "it is not a regular file"},
        {"the program's own file is a link that leads nowhere", "ostrel4.conf", Make::BrokenLink, true,
         "No such file or directory"},
        // The organisation-wide file beside the folder, which every settings object reads as it reads the
        // program's own.
        {"the organisation-wide file is a named pipe", "../ostrel-software.conf", Make::Fifo, true,
         "it is not a regular file"},
        {"the organisation-wide file is a folder", "../ostrel-software.conf", Make::Folder, true, "Is a directory"},
    };
    for (const UnreadableCase& c : cases) checkUnreadableSettingsFile(c);
}

// The desktop reads the same files: one that cannot be read (a named pipe in its place would be waited
// for, without a window or a word) is named with its reason on standard error, and the program starts
// without it, on a copy of the settings it can read (a box says so once the window is there).
TEST(RunFoldersAtTheStart, TheDesktopNamesAnUnreadableSettingsFileAndStartsWithoutIt)
{
    const struct
    {
        const char* what;
        const char* file;
        Make make;
        const char* reason;
    } cases[] = {
        {"the organisation-wide file is a named pipe", "../ostrel-software.conf", Make::Fifo, "it is not a regular file"},
        {"the program's own file is a named pipe", "ostrel4.conf", Make::Fifo, "it is not a regular file"},
        {"the program's own file is a folder", "ostrel4.conf", Make::Folder, "Is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString home = dir.filePath(QStringLiteral("home"));
        QProcessEnvironment env = guitest::privateEnvironment(home);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        const QString config = home + QStringLiteral("/.config/ostrel-software");
        QDir().mkpath(config);
        writeUserSettings(home);
        const QString file = QDir::cleanPath(config + QLatin1Char('/') + QLatin1String(c.file));
        QFile::remove(file);
        if (c.make == Make::Fifo)
            ASSERT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
        else
            ASSERT_TRUE(QDir().mkpath(file));
        QProcess process;
        process.setProcessEnvironment(env);
        // No first-run dialog, so that the start goes on to its welcome page, which --verbose reports.
        process.start(QStringLiteral(OSTREL4_PROGRAM), {QStringLiteral("--verbose"), QStringLiteral("--settings"),
                                                        QStringLiteral("FirstRun:false")});
        ASSERT_TRUE(process.waitForStarted(10000));
        QByteArray err;
        QElapsedTimer clock;
        clock.start();
        while (!err.contains("ostrel startup took") && clock.elapsed() < 120000 && process.state() == QProcess::Running) {
            process.waitForReadyRead(100);
            err += process.readAllStandardError();
        }
        const bool started = err.contains("ostrel startup took");
        process.kill();
        process.waitForFinished(10000);
        err += process.readAllStandardError();
        EXPECT_TRUE(started) << "the desktop did not start\n" << err.toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("ostrel4: The settings file %1 could not be read: %2").arg(file, QLatin1String(c.reason)).toUtf8()))
            << err.toStdString();
        EXPECT_TRUE(err.contains("ostrel4 starts without the settings kept there")) << err.toStdString();
    }
}

// The same for a file the user may not read, which only a user without the super-user's rights
// meets: run as "nobody" where that user can run the program, else skipped with the reason.
TEST(RunFoldersAtTheStart, ASettingsFileTheUserMayNotReadIsNamedWithItsReason)
{
    const QString cannot = guitest::whyNobodyCannotRun(QStringLiteral(OSTREL4_PROGRAM));
    if (!cannot.isEmpty()) GTEST_SKIP() << cannot.toStdString();
    const UnreadableCase cases[] = {
        {"another file may not be read", "other.conf", Make::NoPermission, false, "Permission denied"},
        {"the program's own file may not be read", "ostrel4.conf", Make::NoPermission, true, "Permission denied"},
    };
    for (const UnreadableCase& c : cases) checkUnreadableSettingsFile(c);
}

// A test that runs the program as "nobody" first sees that this user can run it: a program below a
// folder only its owner may enter (a checkout in a private folder: setpriv starts it, but it cannot
// read its own parts there), or one that fails, leaves such a test out with the reason, and only the
// super-user can run a program as another user at all. The programs are shell scripts, which their
// interpreter reads by name as the user who runs them.
TEST(RunFoldersAtTheStart, ARunAsAnotherUserIsLeftOutWhereThatUserCannotRunTheProgram)
{
    QTemporaryDir open;
    QTemporaryDir closed;
    ::chmod(QFile::encodeName(open.path()).constData(), 0755);
    ::chmod(QFile::encodeName(closed.path()).constData(), 0700);
    const QString runs = open.filePath(QStringLiteral("runs"));
    const QString enclosed = closed.filePath(QStringLiteral("runs"));
    const QString fails = open.filePath(QStringLiteral("fails"));
    const QFileDevice::Permissions anyone = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                            QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::ExeOther;
    for (const auto& [path, text] : {std::pair<QString, QByteArray>{runs, "#!/bin/sh\nexit 0\n"},
                                     {enclosed, "#!/bin/sh\nexit 0\n"}, {fails, "#!/bin/sh\nexit 1\n"}}) {
        ASSERT_TRUE(writeFile(path, text));
        ASSERT_TRUE(QFile::setPermissions(path, anyone));
    }
    const bool super = ::geteuid() == 0;
    if (super && (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty() || !::getpwnam("nobody")))
        GTEST_SKIP() << "there is no setpriv or no user \"nobody\" here";
    const struct
    {
        const char* what;
        QString program;
        bool runs;
    } cases[] = {
        {"a program anyone may run", runs, super},
        {"a program below a folder only its owner may enter", enclosed, false},
        {"a program that fails", fails, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString cannot = guitest::whyNobodyCannotRun(c.program);
        EXPECT_EQ(cannot.isEmpty(), c.runs) << cannot.toStdString();
        if (!super) {
            EXPECT_EQ(cannot, QStringLiteral("only the super-user can run a program as another user"));
        } else if (!c.runs) {
            EXPECT_TRUE(cannot.contains(c.program)) << cannot.toStdString();
        }
    }
}

namespace {

// A way a run ends: its arguments, the signals sent once it is under way (or its standard output
// closed then: a broken pipe), its status as a shell gives it (128 + the signal's number for a run a
// signal ended), and whether it leaves a crash report.
struct Ending
{
    const char* what;
    QStringList arguments;
    QList<int> signalNumbers;
    int status;
    bool closeOutput = false;
    bool crashReport = false;
};

QStringList crashReports(const QString& home)
{
    QStringList found;
    QDirIterator it(home, {QStringLiteral("crash_report_*.log")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found;
}

} // namespace

// However a run ends, short of a kill, its copy of the settings goes with it: at its normal end, when
// it fails, when a signal stops it, when a second signal or the grace time ends it at once, when a
// crash, an abort, a signal whose default ends the process or an exit() from a library ends it; the
// status stays what that ending gives.
TEST(RunFoldersAtTheEnd, NothingOfTheRunIsLeftHoweverItEnds)
{
    QTemporaryDir dir;
    const QString marker = dir.filePath(QStringLiteral("started"));
    const QString mark = QStringLiteral("open(r'%1', 'w').close()\n").arg(marker);
    const QString sleeping = QStringLiteral("import time\n") + mark + QStringLiteral("time.sleep(600)\n");
    const auto python = [](const QString& code) { return QStringList{QStringLiteral("--python"), code}; };
    const QList<Ending> endings{
        {"a normal end", {QStringLiteral("--settings"), QStringLiteral("Marker:given"), QStringLiteral("--python"), QStringLiteral("print(1)")}, {}, 0},
        {"an error of the code", python(QStringLiteral("raise ValueError('no')")), {}, 255},
        {"a template that cannot be read", {QStringLiteral("--template"), dir.filePath(QStringLiteral("none.tpl"))}, {}, 255},
        {"a signal that stops the code", python(mark + QStringLiteral("while True:\n    pass\n")), {SIGTERM}, 143},
        {"a second signal", python(sleeping), {SIGINT, SIGINT}, 130},
        {"the grace time", python(sleeping), {SIGTERM}, 143},
        {"a crash", python(QStringLiteral("import ctypes\nctypes.string_at(0)\n")), {}, 128 + SIGSEGV, false, true},
        {"an abort", python(QStringLiteral("import os\nos.abort()\n")), {}, 128 + SIGABRT, false, true},
        {"a hang-up", python(sleeping), {SIGHUP}, 128 + SIGHUP},
        {"SIGUSR1", python(sleeping), {SIGUSR1}, 128 + SIGUSR1},
        {"SIGALRM", python(sleeping), {SIGALRM}, 128 + SIGALRM},
        {"a broken pipe", python(mark + QStringLiteral("while True:\n    print('x' * 100)\n")), {}, 128 + SIGPIPE, true},
        {"exit() from a library", python(QStringLiteral("import ctypes\nctypes.CDLL(None).exit(7)\n")), {}, 7},
    };
    for (const Ending& e : endings) {
        SCOPED_TRACE(e.what);
        QFile::remove(marker);
        const QString home = dir.filePath(QStringLiteral("home"));
        const QProcessEnvironment env = guitest::privateEnvironment(home);
        const QString runtime = env.value(QStringLiteral("XDG_RUNTIME_DIR"));
        for (const QString& report : crashReports(home)) QFile::remove(report);
        QProcess process;
        process.setProcessEnvironment(env);
        // A broken pipe: the run's standard output goes into a named pipe whose one reader goes away.
        int reader = -1;
        if (e.closeOutput) {
            const QString fifo = dir.filePath(QStringLiteral("output"));
            QFile::remove(fifo);
            ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
            reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            ASSERT_GE(reader, 0);
            process.setStandardOutputFile(fifo);
        }
        process.start(QStringLiteral(OSTREL4_PROGRAM), e.arguments);
        ASSERT_TRUE(process.waitForStarted(10000));
        if (!e.signalNumbers.isEmpty() || e.closeOutput) {
            QElapsedTimer clock;
            clock.start();
            while (!QFileInfo::exists(marker) && clock.elapsed() < 60000 && process.state() == QProcess::Running)
                process.waitForFinished(50);
            ASSERT_TRUE(QFileInfo::exists(marker)) << process.readAllStandardError().toStdString();
            // The run's copy is there while it runs.
            EXPECT_EQ(entries(runtime).size(), 1) << entries(runtime).join(' ').toStdString();
            if (reader >= 0) ::close(reader);
            for (int i = 0; i < e.signalNumbers.size(); ++i) {
                if (i > 0) process.waitForFinished(300);
                ::kill(pid_t(process.processId()), e.signalNumbers.at(i));
            }
        }
        ASSERT_TRUE(process.waitForFinished(60000));
        // A process a signal ended has the signal's number as its code.
        const int status = process.exitStatus() == QProcess::CrashExit ? 128 + process.exitCode() : process.exitCode();
        EXPECT_EQ(status, e.status) << process.readAllStandardError().toStdString();
        EXPECT_EQ(entries(runtime), QStringList());
        // The report of a crash is written as before the folder goes.
        EXPECT_EQ(crashReports(home).size(), e.crashReport ? 1 : 0) << crashReports(home).join(' ').toStdString();
    }
}
