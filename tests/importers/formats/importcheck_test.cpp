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

TEST(ImportCheck, ICapStartIsUniversalTimeInEveryTimeZoneAndSeason)
{
    const QString tool = QCoreApplication::applicationDirPath() + QStringLiteral("/ostrel_importcheck");
    if (!QFileInfo::exists(tool))
        GTEST_SKIP() << "no import check at " << tool.toStdString();
    // A winter and a summer stamp: in zones with summer time one of them has another offset from
    // universal time than the day of the import, whenever the test runs.
    QTemporaryDir dir;
    const std::pair<const char*, const char*> months[] = {{"01/18/2020", "2020-01-18"}, {"07/18/2020", "2020-07-18"}};
    for (const auto& [written, date] : months) {
        const QString file = dir.filePath(QStringLiteral("icap_%1.csv").arg(QLatin1String(date)));
        ASSERT_TRUE(writeBytes(file, replaced("icap/shifted.csv", "11/18/2020", written)));
        for (const char* zone : {"UTC", "America/New_York", "Europe/Berlin", "Australia/Sydney", "Asia/Tokyo"}) {
            SCOPED_TRACE(std::string(zone) + " " + date);
            QProcess process;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("TZ"), QLatin1String(zone));
            process.setProcessEnvironment(env);
            process.start(tool, {file});
            ASSERT_TRUE(process.waitForFinished(20000));
            const QString out = QString::fromUtf8(process.readAllStandardOutput());
            EXPECT_TRUE(out.contains(QStringLiteral("sample Sample 12 %1T16:26:15.000Z - ").arg(QLatin1String(date))))
                << out.toStdString();
        }
    }
}
