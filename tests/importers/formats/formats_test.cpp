#include "importerfixture.h"

#include <QDirIterator>
#include <QElapsedTimer>

namespace {

const QStringList newImporters{"PerkinElmerImporter", "ShimadzuImporter", "iCAP Importer", "XSeriesImporter",
                               "AttomImporter", "AnalytikJenaImporter", "Neoma Importer",
                               "Neoma Excel Importer", "Perkin Elmer Importer"};

} // namespace

class FormatTest : public ImporterFixture
{
};

TEST_F(FormatTest, EachOfTheseFixturesIsTakenByItsOwnImporterOnly)
{
    // The importer that owns each fixture; an empty owner: no importer takes the file.
    const std::pair<const char*, const char*> fixtures[] = {
        {"perkinelmer/count/run7.csv", "PerkinElmerImporter"},
        {"perkinelmer/countrate/run1.xl", "PerkinElmerImporter"},
        {"perkinelmer/countrate/run10.xl", "PerkinElmerImporter"},
        {"perkinelmer/countrate/stamps.pex", ""},
        {"perkinelmer/lines/lines.pex", ""},
        {"perkinelmer/report/labelled.REP", "PerkinElmerImporter"},
        {"perkinelmer/report/unlabelled.REP", "PerkinElmerImporter"},
        {"shimadzu/acq01.csv", "ShimadzuImporter"},
        {"icap/shifted.csv", "iCAP Importer"},
        {"xseries/threeruns.csv", "XSeriesImporter"},
        {"attom/run1.csv", "AttomImporter"},
        {"attom/run1_analysis.csv", ""},
        {"analytikjena/twoblocks.prn", "AnalytikJenaImporter"},
        {"analytikjena/comma.prn", "AnalytikJenaImporter"},
        {"neoma/run.xml", "Neoma Importer"},
    };
    // Every importer there is, these and the others.
    const QStringList all = Plugins().importerMetaData().keys();
    for (const QString& name : newImporters)
        ASSERT_TRUE(all.contains(name)) << name.toStdString();
    for (const auto& [file, owner] : fixtures) {
        for (const QString& name : all) {
            SCOPED_TRACE(std::string(file) + " by " + name.toStdString());
            const auto imp = importer(name, fixture(QLatin1String(file)));
            ASSERT_TRUE(imp);
            EXPECT_EQ(imp->correctFormat(), name == QLatin1String(owner));
        }
    }
    for (const QString& name : newImporters)
        EXPECT_FALSE(importer(name, ostreltest::unreachablePath(QStringLiteral("file.csv")))->correctFormat()) << name.toStdString();
}

TEST_F(FormatTest, TheOtherImportersFixturesAreRefused)
{
    QDirIterator it(fixture(QString()), QDir::Files, QDirIterator::Subdirectories);
    int files = 0;
    const QStringList own{"perkinelmer", "shimadzu", "icap", "xseries", "attom", "analytikjena", "neoma"};
    while (it.hasNext()) {
        const QString file = it.next();
        const QString relative = QDir(fixture(QString())).relativeFilePath(file);
        if (own.contains(relative.section(QLatin1Char('/'), 0, 0)))
            continue;
        for (const QString& name : newImporters) {
            SCOPED_TRACE(relative.toStdString() + " by " + name.toStdString());
            EXPECT_FALSE(importer(name, file)->correctFormat());
        }
        ++files;
    }
    EXPECT_GT(files, 5);
}

TEST_F(FormatTest, EveryOutsideFileGoesThroughTheseFormatTests)
{
    const QString root = outsideData();
    if (!QDir(root).exists())
        GTEST_SKIP() << "no outside test data at " << root.toStdString();
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    int files = 0;
    while (it.hasNext()) {
        const QString file = it.next();
        const QString relative = QDir(root).relativeFilePath(file);
        // Only the iCAP exports with their instrument header are of these formats; the column and row
        // tables of the same instrument lack it, the PerkinElmer lines lack their time-stamps file.
        const bool icap = relative.startsWith(QLatin1String("thermo/icap-ldr/"));
        for (const QString& name : newImporters) {
            SCOPED_TRACE(relative.toStdString() + " by " + name.toStdString());
            QElapsedTimer timer;
            timer.start();
            EXPECT_EQ(importer(name, file)->correctFormat(), icap && name == QLatin1String("iCAP Importer"));
            EXPECT_LT(timer.elapsed(), 2000);
        }
        ++files;
    }
    EXPECT_GT(files, 50);
}

TEST_F(FormatTest, OutsideFilesImportedAnywayEndWithOneFinishedAndNoCrash)
{
    // What a user who forces an importer on a foreign file sees: one finished(), a failure, no data.
    const QString root = outsideData();
    if (!QDir(root).exists())
        GTEST_SKIP() << "no outside test data at " << root.toStdString();
    const QStringList files{"thermo/icap_columns.csv", "thermo/icap_rows.csv", "perkinelmer/Line 1.xl",
                            "nu/line_9.csv", "reference-materials/SRM_GeoRem_Preferred_170622.csv",
                            "reference-materials/laicpms_stds_tidy.xlsx"};
    for (const QString& relative : files) {
        for (const QString& name : newImporters) {
            SCOPED_TRACE(relative.toStdString() + " by " + name.toStdString());
            SetUp();
            const ImportRun run = import(name, root + QLatin1Char('/') + relative);
            EXPECT_EQ(run.finished, 1);
            EXPECT_TRUE(run.failed);
            EXPECT_FALSE(run.problems().isEmpty());
            expectNothingRegistered();
        }
    }
}

// A folder's import asks every importer whether the folder is a file of its format: none logs a word
// about it (a folder is no file that could not be opened), and only the folder importer and those that
// read a folder of their own (a Vitesse raw run) take it.
TEST_F(FormatTest, AFolderAskedAboutLogsNothing)
{
    QTemporaryDir empty;
    QTemporaryDir holding;
    ASSERT_TRUE(writeBytes(holding.filePath(QStringLiteral("001SMPL.csv")),
                           fileBytes(fixture("agilent/english/001SMPL.csv"))));
    const QStringList all = Plugins().importerMetaData().keys();
    const QStringList instruments =
        newImporters + QStringList{"AgilentImporter", "NuPlasma2Importer", "ThermoElementImporter"};
    for (const QString& name : instruments)
        ASSERT_TRUE(all.contains(name)) << name.toStdString();
    for (const QString& folder : {empty.path(), holding.path()}) {
        for (const QString& name : all) {
            SCOPED_TRACE(name.toStdString() + " asked about " + folder.toStdString());
            const auto imp = importer(name, folder);
            ASSERT_TRUE(imp);
            const unsigned long before = OvLog().messageCount();
            const bool taken = imp->correctFormat();
            QStringList logged;
            for (unsigned long i = before; i < OvLog().messageCount(); ++i)
                logged << OvLog().entryAt(i)->message();
            EXPECT_TRUE(logged.isEmpty()) << logged.join('\n').toStdString();
            if (taken) {
                EXPECT_TRUE(name.contains(QLatin1String("Folder")) || name.contains(QLatin1String("Dir")))
                    << "takes the folder";
            }
        }
    }
}

