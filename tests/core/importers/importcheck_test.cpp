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
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
        process.setProcessEnvironment(env);
    }
    process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/ostrel_importcheck"), arguments);
    EXPECT_TRUE(process.waitForFinished(20000));
    *exitCode = process.exitCode();
    if (errors)
        *errors = QString::fromUtf8(process.readAllStandardError());
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

TEST(ImportCheckTool, PrintsTheChannelsAnImportMade)
{
    int code = -1;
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
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(out.contains(QStringLiteral("no importer accepts it"))) << out.toStdString();
}

TEST(ImportCheckTool, SettingsGivenForARunLeaveTheStoredOnesAlone)
{
    QTemporaryDir home;
    const QString settingsFile = home.filePath(".config/ostrel-software/ostrel_importcheck.conf");
    // A stored field order that cannot read the Japanese fixture's "2019/03/12 10:12".
    const QByteArray stored = "[General]\nagilentDateFormat=dd MM yyyy hh mm ss\nImportLocale=31\n";
    ASSERT_TRUE(writeBytes(settingsFile, stored));
    const QString file = fixture("agilent/japanese/003JP.csv");

    int code = -1;
    QString out = runCheck({file, QStringLiteral("--set"), QStringLiteral("agilentDateFormat=yyyy MM dd hh mm ss")},
                           &code, home.path());
    EXPECT_EQ(code, 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("AgilentImporter imported"))) << out.toStdString();
    EXPECT_EQ(fileBytes(settingsFile), stored);

    // Without --set the run reads the stored value, and still writes nothing.
    out = runCheck({file}, &code, home.path());
    EXPECT_EQ(code, 1) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("impossible or invalid time stamp"))) << out.toStdString();
    EXPECT_EQ(fileBytes(settingsFile), stored);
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
    for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        EXPECT_TRUE(line.startsWith(QLatin1String("file ")) || line.startsWith(QLatin1String("  log: "))
                    || line.startsWith(QLatin1String("sample ")) || line.startsWith(QLatin1String("channel ")))
            << line.toStdString();
    }
    // The debug lines of the imports are still there, on standard error.
    EXPECT_TRUE(errors.contains(QStringLiteral("Mass shifting detected"))) << errors.toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("NuPlasma2Importer::importData() ended after"))) << errors.toStdString();
}
