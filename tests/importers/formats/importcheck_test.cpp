#include "importerfixture.h"

#include <QCoreApplication>
#include <QProcess>

TEST(ImportCheck, KnowsThePerkinElmerShimadzuICapAndXSeriesImporters)
{
    const QString tool = QCoreApplication::applicationDirPath() + QStringLiteral("/ostrel_importcheck");
    if (!QFileInfo::exists(tool))
        GTEST_SKIP() << "no import check at " << tool.toStdString();
    QProcess process;
    process.start(tool, {fixture("perkinelmer/report/labelled.REP"), fixture("perkinelmer/countrate/run1.xl"),
                         fixture("shimadzu/acq01.csv"), fixture("icap/shifted.csv"), fixture("xseries/threeruns.csv")});
    ASSERT_TRUE(process.waitForFinished(20000));
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    EXPECT_EQ(process.exitCode(), 0) << out.toStdString();
    for (const char* line : {"PerkinElmerImporter imported", "ShimadzuImporter imported", "iCAP Importer imported",
                             "XSeriesImporter imported", "sample NIST 612 ", "sample Zircon 91500 ", "sample Sample 12 ",
                             "sample NIST610 ", "channel As91 points=4 units=CPS machine=iCAP",
                             "channel Mg24 points=5 units=CPS machine=Shimadzu", "channel Ca43 points=12 units=CPS "
                                                                                 "machine=X Series II"}) {
        EXPECT_TRUE(out.contains(QLatin1String(line))) << line << "\n" << out.toStdString();
    }
}
