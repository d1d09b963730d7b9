// Every damaged or hostile file of the shared test data through the reader it was made for: each is
// refused with one error naming the file and the reason, leaving the session as it was, or read
// soundly with one warning for each part left out; nothing is written outside the temporary folder.
// Damaged processing templates are refused when opened and when run. And a folder that holds one
// damaged file beside good ones imports the good ones.

#include "containerfixture.h"

#include "actions/ptactions.h"
#include "datamanager/importedmsfile.h"
#include "processingtemplate.h"
#include "ptrunner.h"
#include "records/selection.h"
#include "records/selectiongroup.h"

#include <QTemporaryDir>

#include <cstdlib>
#include <functional>
#include <map>

namespace {

QString hostileData()
{
    return QFileInfo(outsideData()).absolutePath() + QStringLiteral("/hostile");
}

// What a refused file must leave untouched.
struct SessionState
{
    QStringList channels;
    QStringList groups;
    int selections = 0;
    int files = 0;
    int samples = 0;
    int laserSamples = 0;

    bool operator==(const SessionState& o) const
    {
        return channels == o.channels && groups == o.groups && selections == o.selections && files == o.files
               && samples == o.samples && laserSamples == o.laserSamples;
    }
};

std::ostream& operator<<(std::ostream& out, const SessionState& s)
{
    return out << "channels " << s.channels.join(',').toStdString() << "; groups "
               << s.groups.join(',').toStdString() << "; " << s.selections << " selections, " << s.files
               << " files, " << s.samples << " samples, " << s.laserSamples << " laser samples";
}

SessionState stateOf(DataManager* data)
{
    SessionState s;
    s.channels = data->channelList();
    s.channels.sort();
    s.groups = data->selectionGroupNames();
    s.groups.sort();
    for (const QString& name : s.groups)
        s.selections += data->selectionGroup(name)->count();
    s.files = data->importedFilesList().size();
    s.samples = data->samplesMetaDataList().size();
    s.laserSamples = data->laserLogSamples().size();
    return s;
}

// TMPDIR points below the test's folder while a file is read, so that the importers' temporary
// folders, and anything that escapes them, lie inside it.
struct TemporaryFolderScope
{
    explicit TemporaryFolderScope(const QString& folder)
        : had(qEnvironmentVariableIsSet("TMPDIR")), before(qgetenv("TMPDIR"))
    {
        QDir().mkpath(folder);
        qputenv("TMPDIR", QFile::encodeName(folder));
    }
    ~TemporaryFolderScope()
    {
        if (had)
            qputenv("TMPDIR", before);
        else
            qunsetenv("TMPDIR");
    }
    bool had;
    QByteArray before;
};

struct HostileFile
{
    const char* file;
    const char* reader; // the importer plug-in that reads such files
    // Refused: the text the one error holds besides the file's name. Null: read soundly.
    const char* reason;
    // Read soundly: the texts of the warnings, one each, and what the session holds afterwards. In
    // these texts %1 stands for the path of the file read.
    std::vector<const char*> warnings;
    std::function<void(const QString& path)> check;
};

std::vector<HostileFile> hostileFiles()
{
    return {
        {"icptof-peaktable-member-offset-segv.h5", "ICPTOFImporter",
         "the member \"lower integration limit\" (4 bytes at byte 4244635716) does not lie inside its records "
         "of 76 bytes",
         {}, {}},
        {"icptof-peaktable-use-after-free.h5", "ICPTOFImporter",
         "the member \"lower integration limit\" (4 bytes at byte 4456448) does not lie inside its records of 76 "
         "bytes",
         {}, {}},
        // Its root group's last attribute message claims a dataspace of 2568 bytes in a message of 64.
        {"session-rmdata-attr-open-overflow.ov4", "HDFSessionImporter",
         "The root group of the HDF5 file %1 is damaged: an attribute message claims more than it holds", {}, {}},
        {"ostrel3-selection-time-overflow.pxp", "Ostrel 3 Importer", "starts or ends at no time of the years 1 to 9999",
         {}, {}},
        // Line 16 is the third data row: twelve header lines and the column header come first.
        {"vitesse-line-time-nan.csv", "VitesseText", "the time \"nan\" in line 16 is not a finite number", {}, {}},
        // Its first row has more fields than its column header of two: the header lost a name.
        {"vitesse-line-time-nan-fuzz.csv", "VitesseText", "line 7 has 4 fields, more than the 2 columns of its header",
         {}, {}},
        {"vitesse-line-time-backwards.csv", "VitesseText",
         "the time \"100\" in line 16 is earlier than the time of the row before it (line 15)", {}, {}},
        // The genuine entry is imported; the entry that climbs out and the two links are refused.
        {"klb-scandata-dotdot.klb", "KLBImporter", nullptr,
         {"The entry \"ScanData/../../../klb-escaped.csv\" of %1 was not imported: its name climbs out of the "
          "folder with \"..\".",
          "The entry \"ScanData/p1/passwd.csv\" of %1 was not imported: it is a symbolic link.",
          "The entry \"AlmanacData/LaserLog/link.csv\" of %1 was not imported: it is a symbolic link.",
          "The KLB archive %1 holds no laser log under \"AlmanacData/LaserLog\"; no laser log was imported."},
         [](const QString& path) {
             QStringList records;
             for (const auto& f : Session().data()->importedMassSpecFiles())
                 records << f->fileName();
             EXPECT_EQ(records, QStringList{path + QStringLiteral("/ScanData/p1/STD-1.csv")});
             EXPECT_TRUE(Session().data()->timeSeriesExists(QStringLiteral("Li7")));
         }},
    };
}

// Processing templates, read by the template reader and run as `--template` runs them: the file and
// the text its one error holds besides the file's name.
struct HostileTemplate
{
    const char* file;
    const char* reason;
};
const HostileTemplate kHostileTemplates[] = {
    // Read as no steps, it would run nothing and end as a success.
    {"template-actions-not-a-list.tpl", "is no processing template: its \"Actions\" is not a list of steps."},
};

class HostileFilesTest : public ImporterFixture
{
protected:
    // A session that holds something a refused file must leave alone: a channel far from every file's
    // times, and a group with one selection.
    static void fillSession()
    {
        auto time = QSharedPointer<OstrelArray>::create(OstrelArray{1000.0, 1001.0, 1002.0});
        auto values = QSharedPointer<OstrelArray>::create(OstrelArray{1.0, 2.0, 3.0});
        data()->registerTimeSeries(
            TimeSeriesData::tsInput,
            QSharedPointer<TimeSeriesData>::create(QStringLiteral("Kept7"), TimeSeriesData::tsInput, time, values),
            false);
        const auto group = data()->createSelectionGroup(QStringLiteral("Kept"), SelectionGroup::sgSample);
        group->addSelection(QSharedPointer<Selection>::create(group, 1000.0, 1001.0, false));
    }
};

} // namespace

TEST_F(HostileFilesTest, EveryFileIsRefusedWithOneErrorOrReadSoundlyAndNothingIsWrittenOutside)
{
    const QDir folder(hostileData());
    ASSERT_TRUE(folder.exists()) << hostileData().toStdString();
    const std::vector<HostileFile> rows = hostileFiles();

    // Every file of the folder has its row.
    QStringList covered;
    for (const HostileTemplate& row : kHostileTemplates)
        covered << QLatin1String(row.file);
    for (const HostileFile& row : rows)
        covered << QLatin1String(row.file);
    for (const QString& name : folder.entryList(QDir::Files))
        if (name != QLatin1String("README.md")) {
            EXPECT_TRUE(covered.contains(name)) << "no row for " << name.toStdString();
        }

    for (const HostileFile& row : rows) {
        SCOPED_TRACE(row.file);
        SetUp();
        fillSession();
        const SessionState before = stateOf(data());

        QTemporaryDir dir;
        // The file and the importers' temporary folders lie deep inside the test's folder: a name that
        // climbs out of either by a few levels still lands in it, and shows in its listing.
        const QString path = dir.filePath(QStringLiteral("in/a/b/c/") + QLatin1String(row.file));
        ASSERT_TRUE(containers::copyFile(folder.filePath(QLatin1String(row.file)), path));
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        const QString system = dir.filePath(QStringLiteral("tmp/a/b/c/d"));
        QDir().mkpath(system);
        const QSet<QString> listed = containers::listing(dir.path());

        ImportRun run;
        {
            const TemporaryFolderScope scope(system);
            run = import(QLatin1String(row.reader), path);
        }
        EXPECT_EQ(run.finished, 1);
        EXPECT_EQ(containers::listing(dir.path()), listed);

        if (row.reason) {
            // One entry: an error, or the session importer's warning "Couldn't open session: …".
            EXPECT_TRUE(run.failed);
            ASSERT_EQ(run.problems().size(), 1) << run.problems().join('\n').toStdString();
            const QString error = run.problems().first();
            EXPECT_TRUE(error.contains(path)) << error.toStdString();
            QString reason = QString::fromUtf8(row.reason);
            if (reason.contains(QLatin1String("%1"))) reason = reason.arg(path);
            EXPECT_TRUE(error.contains(reason)) << error.toStdString();
            EXPECT_EQ(stateOf(data()), before);
        } else {
            EXPECT_FALSE(run.failed);
            QStringList expected;
            for (const char* warning : row.warnings)
                expected << QString::fromUtf8(warning).arg(path);
            EXPECT_EQ(run.problems(), expected);
            row.check(path);
        }
    }
}

TEST_F(HostileFilesTest, EveryTemplateIsRefusedWithOneErrorAndNothingRuns)
{
    for (const HostileTemplate& row : kHostileTemplates) {
        SCOPED_TRACE(row.file);
        SetUp();
        fillSession();
        const SessionState before = stateOf(data());
        QTemporaryDir dir;
        const QString path = dir.filePath(QLatin1String(row.file));
        ASSERT_TRUE(containers::copyFile(hostileData() + QLatin1Char('/') + QLatin1String(row.file), path));
        const QSet<QString> listed = containers::listing(dir.path());
        const QString reason = QString::fromUtf8(row.reason);

        // Opened, as the Templates page opens it: refused, the steps there before kept.
        ProcessingTemplate opened(data());
        opened.appendAction(ProcessingTemplate::createAction(PTAction::Pause, QStringLiteral("kept")));
        try {
            opened.read(path);
            ADD_FAILURE() << "read";
        } catch (const std::runtime_error& e) {
            const QString error = QString::fromUtf8(e.what());
            EXPECT_TRUE(error.contains(path + QLatin1Char(' ') + reason)) << error.toStdString();
        }
        ASSERT_EQ(opened.n_actions(), 1);
        EXPECT_EQ(opened.action(0)->name(), QStringLiteral("kept"));

        // Run as a batch: a failure naming the file, never a run of nothing.
        QString error;
        QStringList warnings;
        EXPECT_FALSE(ptrunner::runTemplateFile(path, {}, &error, &warnings));
        EXPECT_TRUE(error.contains(path + QLatin1Char(' ') + reason)) << error.toStdString();
        EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();

        EXPECT_EQ(stateOf(data()), before);
        EXPECT_EQ(containers::listing(dir.path()), listed);
    }
}

// One damaged icpTOF file among good Agilent exports: the folder import goes on past it.
TEST_F(HostileFilesTest, AFolderWithOneDamagedFileImportsTheOthersAndNamesIt)
{
    set("agilentDateFormat", QStringLiteral("MMM dd yyyy hh mm ss"));
    set("agilentTimeLineOption", QStringLiteral("Use 'Acquired' Time"));
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("run"));
    ASSERT_TRUE(containers::copyFile(containers::agilent("STD-1.csv"), root + QStringLiteral("/STD-1.csv")));
    ASSERT_TRUE(containers::copyFile(containers::agilent("Sample-1.csv"), root + QStringLiteral("/Sample-1.csv")));
    const QString bad = root + QStringLiteral("/damaged.h5");
    ASSERT_TRUE(
        containers::copyFile(hostileData() + QStringLiteral("/icptof-peaktable-member-offset-segv.h5"), bad));

    const ImportRun run = import(QStringLiteral("FolderImporter"), root);
    EXPECT_EQ(run.finished, 1);
    ASSERT_EQ(run.problems().size(), 1) << run.problems().join('\n').toStdString();
    EXPECT_TRUE(run.problems().first().contains(bad)) << run.problems().first().toStdString();
    EXPECT_EQ(containers::recordPaths(),
              (QStringList{root + QStringLiteral("/STD-1.csv"), root + QStringLiteral("/Sample-1.csv")}));
    EXPECT_TRUE(inputNames().contains(QStringLiteral("Mg24")));
}
