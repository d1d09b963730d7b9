// ostrel4 as a child process in a private home, with no display: the Python mode's texts and codes,
// the precedence of the modes, the settings mode, the graphical mode's refusal and the conversion of
// a real Agilent export, read back by Python's json and pandas.
#include "guitest.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString childSettingsFile(const QString& home)
{
    return home + QStringLiteral("/.config/ostrel-software/ostrel4.conf");
}

const QString kAgilentSettings = QStringLiteral("agilentDateFormat:MMM dd yyyy hh mm ss;;firstAgilentLoad:true");

QString std1()
{
    return guitest::outsideData() + QStringLiteral("/agilent/csv-2015/STD-1.csv");
}

} // namespace

TEST(ProgramPythonMode, TextsAndExitCodes)
{
    struct Case
    {
        QString code;
        int exitCode;
        QByteArray expected; // the whole standard output up to the elapsed-time line
    };
    const QList<Case> cases = {
        {QString(), 0, QByteArray()},
        {QStringLiteral("print(2+3)"), 0, "# Code #\nprint(2+3)\n\n# Output #\n5\n\nDone!\n\n"},
        {QStringLiteral("x = 4\nprint(x*x)"), 0, "# Code #\nx = 4\nprint(x*x)\n\n# Output #\n16\n\nDone!\n\n"},
        {QStringLiteral("1/0"), 255, "# Code #\n1/0\n\n# Output #\n"},
    };
    for (const Case& c : cases) {
        QTemporaryDir home;
        const auto run = guitest::runProgram({QStringLiteral("--python"), c.code}, guitest::privateEnvironment(home.path()));
        ASSERT_TRUE(run.finished) << c.code.toStdString();
        EXPECT_EQ(run.exitCode, c.exitCode) << c.code.toStdString() << run.err.toStdString();
        if (c.code.isEmpty()) {
            EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
            continue;
        }
        EXPECT_TRUE(run.out.startsWith(c.expected)) << run.out.toStdString();
        EXPECT_TRUE(run.out.contains("Elapsed time (msec) was ")) << run.out.toStdString();
        if (c.exitCode != 0) {
            EXPECT_TRUE(run.out.contains("ZeroDivisionError")) << run.out.toStdString();
            EXPECT_TRUE(run.out.contains("There was a problem with your script.\n")) << run.out.toStdString();
        }
    }
}

TEST(ProgramModes, PythonWinsAndIgnoresSettings)
{
    QTemporaryDir home;
    const auto run = guitest::runProgram({QStringLiteral("--python"), QStringLiteral("print('py')"),
                                          QStringLiteral("--settings"), QStringLiteral("Marker:set"),
                                          QStringLiteral("--convert"), std1(), home.path() + QStringLiteral("/out.csv")},
                                         guitest::privateEnvironment(home.path()));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.contains("# Output #\npy\n")) << run.out.toStdString();
    EXPECT_FALSE(QFileInfo::exists(home.path() + QStringLiteral("/out.csv")));
    EXPECT_FALSE(QSettings(childSettingsFile(home.path()), QSettings::IniFormat).contains(QStringLiteral("Marker")));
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

TEST(ProgramModes, SettingsPairsAreWrittenAsText)
{
    QTemporaryDir home;
    // Both pairs of ";;", a value with a colon kept whole, a part without a colon reported.
    const auto run = guitest::runProgram(
        {QStringLiteral("--settings"), QStringLiteral("Alpha:1;;Paths/Drive:C:/data;;broken"), QStringLiteral("--convert"),
         home.path() + QStringLiteral("/missing.csv")},
        guitest::privateEnvironment(home.path()));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 255);
    QSettings stored(childSettingsFile(home.path()), QSettings::IniFormat);
    EXPECT_EQ(stored.value(QStringLiteral("Alpha")).toString(), QStringLiteral("1"));
    EXPECT_EQ(stored.value(QStringLiteral("Paths/Drive")).toString(), QStringLiteral("C:/data"));
    EXPECT_TRUE(run.err.contains("broken")) << run.err.toStdString();
    // A batch run leaves the first run to the next graphical start.
    EXPECT_TRUE(stored.value(QStringLiteral("FirstRun"), true).toBool());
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
    EXPECT_TRUE(run.out.contains("Conversion complete.")) << run.out.toStdString();

    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {ostreltest::sourceDir() + QStringLiteral("/tests/gui/startup/check_conversion.py"), output, std1()});
    ASSERT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(python.readAllStandardOutput().trimmed(), QByteArray("OK")) << python.readAllStandardError().toStdString();
}

TEST(ProgramConversion, FailuresGiveOneMessageAndNoOutput)
{
    if (!QFileInfo::exists(std1()))
        GTEST_SKIP() << "no instrument exports";
    QTemporaryDir home;
    const QString h = home.path();
    QFile empty(h + QStringLiteral("/empty.csv"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    QFile binary(h + QStringLiteral("/binary.csv"));
    ASSERT_TRUE(binary.open(QIODevice::WriteOnly));
    binary.write(QByteArray(4096, '\0') + QByteArray("\x01\x02\xff\xfe", 4));
    binary.close();
    QFile foreign(h + QStringLiteral("/foreign.csv"));
    ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
    foreign.write("name,colour\napple,red\n");
    foreign.close();
    QDir().mkpath(h + QStringLiteral("/readonly"));
    QFile::setPermissions(h + QStringLiteral("/readonly"), QFile::ReadOwner | QFile::ExeOwner);

    struct Case
    {
        const char* what;
        QString input;
        QString output;
        QString settings;
        QByteArray message;
    };
    const QList<Case> cases = {
        {"no output name", std1(), QString(), kAgilentSettings, "Could not open output file. Abort!"},
        {"date format not configured", std1(), h + QStringLiteral("/a.csv"), QString(),
         "Please configure the Agilent date/time format via ostrel's preferences before using this feature."},
        {"a folder", h, h + QStringLiteral("/b.csv"), kAgilentSettings, "Could not find a suitable importer"},
        {"missing input", h + QStringLiteral("/nothing.csv"), h + QStringLiteral("/c.csv"), kAgilentSettings,
         "Could not find a suitable importer"},
        {"empty file", empty.fileName(), h + QStringLiteral("/d.csv"), kAgilentSettings, "Could not find a suitable importer"},
        {"binary file", binary.fileName(), h + QStringLiteral("/e.csv"), kAgilentSettings, "Could not find a suitable importer"},
        {"foreign file", foreign.fileName(), h + QStringLiteral("/f.csv"), kAgilentSettings,
         "Could not find a suitable importer"},
        {"missing output folder", std1(), h + QStringLiteral("/no/such/folder/g.csv"), kAgilentSettings,
         "Could not open output file. Abort!"},
        {"read-only output folder", std1(), h + QStringLiteral("/readonly/h.csv"), kAgilentSettings,
         "Could not open output file. Abort!"},
        {"output is the input", foreign.fileName(), foreign.fileName(), kAgilentSettings, "The output file is the input file"},
    };
    // An administrator may write into a read-only folder: that case then tells nothing.
    const bool readOnlyHolds = !QFileInfo(h + QStringLiteral("/readonly")).isWritable();
    for (const Case& c : cases) {
        if (!readOnlyHolds && c.output.contains(QStringLiteral("/readonly/")))
            continue;
        QStringList arguments = {QStringLiteral("--convert"), c.input};
        if (!c.settings.isEmpty())
            arguments << QStringLiteral("--settings") << c.settings;
        if (!c.output.isEmpty())
            arguments << c.output;
        QTemporaryDir childHome;
        const auto run = guitest::runProgram(arguments, guitest::privateEnvironment(childHome.path()));
        ASSERT_TRUE(run.finished) << c.what;
        EXPECT_EQ(run.exitCode, 255) << c.what << run.out.toStdString();
        EXPECT_EQ(run.out.count(c.message), 1) << c.what << run.out.toStdString();
        if (!c.output.isEmpty() && c.output != c.input) {
            EXPECT_FALSE(QFileInfo::exists(c.output)) << c.what;
        }
    }
    // The input named as its own output is untouched.
    QFile check(foreign.fileName());
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), QByteArray("name,colour\napple,red\n"));
}
