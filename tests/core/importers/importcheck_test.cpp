#include "importertestutil.h"

#include <QCoreApplication>
#include <QProcess>

namespace {

// Runs the command-line import check and returns its standard output.
QString runCheck(const QStringList& arguments, int* exitCode)
{
    QProcess process;
    process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/ostrel_importcheck"), arguments);
    EXPECT_TRUE(process.waitForFinished(20000));
    *exitCode = process.exitCode();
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
