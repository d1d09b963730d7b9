/*
 * Starts the ostrel_importcheck program as a child process and judges it by what a user would see:
 * the exit code, the lines on standard output, the log on standard error and the settings file it
 * leaves behind. Each case passes its files and options through runCheck, which waits for the
 * program to end and hands back its output. The tests expect exit code 0 for an import and 1 for a
 * refusal. Settings reach the program by --set for one run, or by a settings file in a temporary
 * home. Nothing is shared in memory with the tests, so text and files carry the results.
 */
#include "importertestutil.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace {

// Runs the command-line import check and returns its standard output (its standard error, when asked
// for); with a home, the tool sees that folder as the user's home and configuration.
QString runCheck(const QStringList& arguments, int* exitCode, const QString& home = QString(),
                 QString* errors = nullptr)
{
    QProcess process;
    if (!home.isEmpty()) {
        // The given environment replaces the inherited one as a whole, so it starts as a copy;
        // otherwise the child would lose variables such as PATH.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        // HOME alone is not enough: an XDG variable inherited from the machine takes precedence
        // over the folder below HOME and would lead the tool to the real user's files.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
        process.setProcessEnvironment(env);
    }
    // The arguments go to the program without a shell, so a value with spaces, such as a date
    // format, stays one argument without quotes.
    process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/ostrel_importcheck"), arguments);
    // This also gives false when the program could not be started or runs longer than 20 seconds.
    // The check is an EXPECT because a fatal ASSERT cannot stand in a function that returns a
    // value.
    EXPECT_TRUE(process.waitForFinished(20000));
    *exitCode = process.exitCode();
    // QProcess keeps the two streams in separate buffers, so reading them after the end loses
    // nothing and does not mix them.
    if (errors)
        *errors = QString::fromUtf8(process.readAllStandardError());
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

TEST(ImportCheckTool, PrintsTheChannelsAnImportMade)
{
    int code = -1;
    // One run takes both files, and the --set value gives the year-first field order for the
    // Agilent file. No home is passed, so the tool keeps the environment of the test process.
    const QString out = runCheck({fixture("nuplasma2/older_layout.csv"), fixture("agilent/japanese/003JP.csv"),
                                  QStringLiteral("--set"), QStringLiteral("agilentDateFormat=yyyy MM dd hh mm ss")},
                                 &code);
    EXPECT_EQ(code, 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("NuPlasma2Importer imported"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("AgilentImporter imported"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("sample Zircon 91500 ")));
    EXPECT_TRUE(out.contains(QStringLiteral("channel m238.5 points=4 units=V machine=Nu Plasma II/III")));
    EXPECT_TRUE(out.contains(QStringLiteral("channel Na23 points=3 units=CPS machine=Agilent")));
}

TEST(ImportCheckTool, SaysWhenNoImporterTakesAFile)
{
    int code = -1;
    const QString out = runCheck({fixture("README.md")}, &code);
    // The refusal must show in the exit code as well as in the text, so that a script calling the
    // tool can tell it.
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(out.contains(QStringLiteral("no importer accepts it"))) << out.toStdString();
}

TEST(ImportCheckTool, SettingsGivenForARunLeaveTheStoredOnesAlone)
{
    QTemporaryDir home;
    // QSettings on Unix builds this path from the configuration folder, the organization and the
    // application name. If the tool looked elsewhere, the second run below would not meet the
    // stored date format.
    const QString settingsFile = home.filePath(".config/ostrel-software/ostrel_importcheck.conf");
    // A stored field order that cannot read the Japanese fixture's "2019/03/12 10:12".
    const QByteArray stored = "[General]\nagilentDateFormat=dd MM yyyy hh mm ss\nImportLocale=31\n";
    ASSERT_TRUE(writeBytes(settingsFile, stored));
    const QString file = fixture("agilent/japanese/003JP.csv");

    int code = -1;
    // The option must win over the stored value here, because the stored one cannot read this
    // file.
    QString out = runCheck({file, QStringLiteral("--set"), QStringLiteral("agilentDateFormat=yyyy MM dd hh mm ss")},
                           &code, home.path());
    EXPECT_EQ(code, 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("AgilentImporter imported"))) << out.toStdString();
    // Comparing bytes also catches a rewrite that keeps the values but changes their order or
    // layout.
    EXPECT_EQ(fileBytes(settingsFile), stored);

    // Without --set the run reads the stored value, and still writes nothing.
    out = runCheck({file}, &code, home.path());
    // The failure proves that the stored value was read: taken as dd MM yyyy, "2019/03/12" puts
    // 2019 in the place of the day.
    EXPECT_EQ(code, 1) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("impossible or invalid time stamp"))) << out.toStdString();
    EXPECT_EQ(fileBytes(settingsFile), stored);
    // The listing shows that the run left no second settings file beside the first.
    EXPECT_EQ(QDir(home.filePath(".config/ostrel-software")).entryList(QDir::Files),
              QStringList{"ostrel_importcheck.conf"});
}

TEST(ImportCheckTool, ResultsAloneOnStandardOutputAndTheLogOnStandardError)
{
    int code = -1;
    QString errors;
    const QString out = runCheck({fixture("nuplasma2/older_layout.csv"), fixture("agilent/massshift/004MS.csv")}, &code,
                                 QString(), &errors);
    EXPECT_EQ(code, 0) << out.toStdString();
    // Empty pieces are skipped because a newline at the end of the output would otherwise give a
    // last piece that matches none of the prefixes.
    for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        EXPECT_TRUE(line.startsWith(QLatin1String("file ")) || line.startsWith(QLatin1String("  log: "))
                    || line.startsWith(QLatin1String("sample ")) || line.startsWith(QLatin1String("channel ")))
            << line.toStdString();
    }
    // The debug lines of the imports are still there, on standard error.
    EXPECT_TRUE(errors.contains(QStringLiteral("Mass shifting detected"))) << errors.toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("NuPlasma2Importer::importData() ended after"))) << errors.toStdString();
}

TEST(ImportCheckTool, RunsPythonImportersOrSaysPlainlyThatTheyAreNotChecked)
{
    QTemporaryDir scripts;
    // The script uses the names importer and data without defining them, so the program that runs
    // it has to supply both. The name in its second line, Counts, is the one the output and the
    // --importer option use.
    ASSERT_TRUE(writeBytes(scripts.filePath("counts.py"),
                           "#/ Type: Importer\n#/ Name: Counts\n"
                           "import datetime\nimport numpy as np\n"
                           "def accepted_files():\n    return '.cnt'\n"
                           "def correct_format():\n    return importer.fileName.endswith('.cnt')\n"
                           "def import_data():\n"
                           "    values = np.array([float(v) for v in open(importer.fileName).read().split()])\n"
                           "    start = datetime.datetime(2021, 5, 4, 10, 0, 0, tzinfo=datetime.timezone.utc)\n"
                           "    times = start.timestamp() + np.arange(len(values))\n"
                           "    data.createTimeSeries('Cu63', data.Input, times, values, {'Units': 'CPS'})\n"
                           "    end = start + datetime.timedelta(seconds=len(values) - 1)\n"
                           "    importer.addImportedMassSpecFile(start, end, importer.fileName, datetime.datetime.now(),\n"
                           "                                     len(values), ['Cu63'], 'Counter')\n"
                           "    importer.finished()\n"));
    ASSERT_TRUE(writeBytes(scripts.filePath("run.cnt"), "10 20 30\n"));
    // Pointing the importers' folder at the temporary one lets the tool find counts.py; each run
    // below has to repeat the option, as it holds for one run.
    const QStringList folder{QStringLiteral("--set"), QStringLiteral("Paths/ImportersPath=") + scripts.path()};

    int code = -1;
    QString out = runCheck(QStringList{scripts.filePath("run.cnt")} + folder, &code);
    EXPECT_EQ(code, 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("Counts imported"))) << out.toStdString();
    // Three values a second apart from 10:00:00 universal time.
    EXPECT_TRUE(out.contains(QStringLiteral("channel Cu63 points=3 units=CPS machine= first=2021-05-04T10:00:00.000Z "
                                            "last=2021-05-04T10:00:02.000Z")))
        << out.toStdString();

    // With Python switched off for the run, the tool says so instead of a bare refusal.
    const QStringList off = folder + QStringList{QStringLiteral("--set"), QStringLiteral("PythonEnabled=false")};
    out = runCheck(QStringList{scripts.filePath("run.cnt")} + off, &code);
    EXPECT_EQ(code, 1) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("note: the Python importers (Counts) are not checked: Python is switched off"))) << out.toStdString();
    // Asking for the importer by name takes another way to the refusal: the answer must name
    // Counts as not imported and still give the reason.
    out = runCheck(QStringList{scripts.filePath("run.cnt"), QStringLiteral("--importer"), QStringLiteral("Counts")} + off,
                   &code);
    EXPECT_EQ(code, 1) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("Counts not imported"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("Python is switched off"))) << out.toStdString();
}
