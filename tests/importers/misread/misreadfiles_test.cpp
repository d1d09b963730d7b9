// Every file of the shared test data's "misread" folder (inputs that a reader, a run or the template
// editor once got wrong without a crash) through what it was made for, against the sound outcome its
// README names. One row per file; a file without a row fails the test.

#include "containerfixture.h"

#include "datamanager/importedlaserlogfile.h"
#include "records/samplemetadata.h"
#include "flexreadertable.h"

#include <functional>

namespace {

QString misreadData()
{
    return QFileInfo(outsideData()).absolutePath() + QStringLiteral("/misread");
}

class MisreadFilesTest : public ImporterFixture
{
public:
    using ImporterFixture::import;
};

struct MisreadFile
{
    const char* file;
    // The sound outcome, given the file's path (a copy in a temporary folder); none: the row is checked
    // by the tests of the area that owns it and is listed here so that the folder stays covered.
    std::function<void(MisreadFilesTest& test, const QString& path)> check;
};

// The wizard's whole-file reader with the delimiter the README names, as its Import reads the file.
flexreader::ImportTableResult wizardRead(const QString& path, char separator)
{
    DelimitedTextReader reader;
    EXPECT_TRUE(reader.readFile(path, nullptr, DelimitedTextReader::LineBreak::LineFeed));
    flexreader::ImportOptions o;
    o.separator = separator;
    o.separatorChosen = true;
    o.startTime = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    return flexreader::readTable(reader, o, QFileInfo(path).fileName());
}

void expectOneWarning(const flexreader::ImportTableResult& r, const QStringList& parts)
{
    ASSERT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    ASSERT_EQ(r.warnings.size(), 1) << r.warnings.join('\n').toStdString();
    for (const QString& part : parts)
        EXPECT_TRUE(r.warnings.first().contains(part)) << r.warnings.first().toStdString() << "\n  lacks: "
                                                       << part.toStdString();
}

std::vector<MisreadFile> misreadFiles()
{
    return {
        // After STD-1.csv of the Agilent exports: the second spot's quoted comment "Zircon, grain 3" is one
        // field, so its sample takes the whole name and the columns after it keep their places.
        {"laserlog-quoted-comment.csv",
         [](MisreadFilesTest& test, const QString& path) {
             QSettings settings;
             settings.setValue(QStringLiteral("agilentDateFormat"), QStringLiteral("MMM dd yyyy hh mm ss"));
             settings.setValue(QStringLiteral("agilentTimeLineOption"), QStringLiteral("Use 'Acquired' Time"));
             QTemporaryDir dir;
             const QString std1 = dir.filePath(QStringLiteral("STD-1.csv"));
             ASSERT_TRUE(containers::copyFile(containers::agilent("STD-1.csv"), std1));
             const ImportRun run = test.import(QStringLiteral("AgilentImporter"), std1);
             ASSERT_FALSE(run.failed) << run.problems().join('\n').toStdString();
             // As after an import from the menu: the longest channel's times are the session's index time.
             Session().data()->setIndexTimeToLongestTimeSeries();
             const auto record = Session().data()->importLaserLog(path);
             ASSERT_TRUE(record);
             const auto samples = record->samples();
             ASSERT_EQ(samples.size(), 3);
             const LaserLogSample& s = *samples.at(1);
             EXPECT_EQ(s.sampleName(), QStringLiteral("Zircon, grain 3"));
             EXPECT_EQ(s.startX(), 1200);
             EXPECT_EQ(s.startY(), 2000);
             EXPECT_EQ(s.startZ(), 5);
             EXPECT_EQ(s.angle(), 0);
             EXPECT_EQ(s.spotWidth(), 35);
             EXPECT_EQ(samples.at(2)->sampleName(), QStringLiteral("A3"));
         }},
        // Delimiter Semi-colon: column A holds "1.234,5"-style numbers, which read as no number: said
        // before the import, naming the column and a line.
        {"wizard-column-of-grouped-numbers.csv",
         [](MisreadFilesTest&, const QString& path) {
             expectOneWarning(wizardRead(path, ';'),
                              {QStringLiteral("Column 2 (\"A\")"), QStringLiteral("\"1.234,5\" at line 2")});
         }},
        // Delimiter Comma with decimal commas ("0,25,1"): the collision is said, naming the line.
        {"wizard-decimal-commas-comma-separated.csv",
         [](MisreadFilesTest&, const QString& path) {
             expectOneWarning(wizardRead(path, ','),
                              {QStringLiteral("Line 2 of wizard-decimal-commas-comma-separated.csv"),
                               QStringLiteral("the delimiter Comma seems to be the decimal mark")});
         }},
        {"zip-crc-entry.zip", {}},
        {"zip-crc-entry.tpl", {}},
        {"icptof-damaged-in.zip", {}},
        {"template-unknown-steps-editor.tpl", {}},
    };
}

} // namespace

TEST_F(MisreadFilesTest, EveryFileGivesItsSoundOutcome)
{
    const QDir folder(misreadData());
    ASSERT_TRUE(folder.exists()) << misreadData().toStdString();
    const std::vector<MisreadFile> rows = misreadFiles();

    QStringList covered;
    for (const MisreadFile& row : rows)
        covered << QLatin1String(row.file);
    for (const QString& name : folder.entryList(QDir::Files)) {
        if (name == QLatin1String("README.md"))
            continue;
        EXPECT_TRUE(covered.contains(name)) << "no row for " << name.toStdString();
    }

    for (const MisreadFile& row : rows) {
        if (!row.check) continue;
        SCOPED_TRACE(row.file);
        SetUp();
        QTemporaryDir dir;
        const QString path = dir.filePath(QLatin1String(row.file));
        ASSERT_TRUE(containers::copyFile(folder.filePath(QLatin1String(row.file)), path));
        row.check(*this, path);
    }
}
