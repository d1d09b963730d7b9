/*
 * Runs the exporter named ExcelExporter through runExport and checks what a run leaves behind: its
 * events, the finished and failed marks, the log entries, the task list and the files in a
 * temporary folder. The fixture replaces the global session before each test, so channels and
 * selections of one test don't reach the next. Three tests repeat their runs with the pool flag
 * off and on, expecting the same outcome from both. Where cell contents matter, the written
 * workbook is read back with dumpWorkbook.
 */
#include "exportertestutil.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>

using ostreltest::SheetCells;

namespace {

// A small session of its own: one sample group of two selections over three channels.
class ExportRunTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { Plugins().findPlugins(); }

    void SetUp() override
    {
        ASSERT_TRUE(Session().newSession());
        ostreltest::processEvents();
        makeChannels(3);
        auto group = Session().data()->createSelectionGroup("Zircon", SelectionGroup::sgSample);
        // The selections cover 0 to 5 s and 10 to 15 s after 1.5e9, both inside the 30 s time axis
        // of makeChannels.
        for (int i = 0; i < 2; ++i) {
            auto s = QSharedPointer<Selection>::create(group, 1.5e9 + 10 * i, 1.5e9 + 10 * i + 5);
            s->setName(QStringLiteral("Z%1").arg(i + 1));
            group->addSelection(s);
        }
    }

    // Gives n constant channels on one shared time array of 30 points, one per second from 1.5e9:
    // C0 holds 1, C1 holds 2, and so on. A second call sets the index time again and starts naming
    // at C0 again, so it reuses the names that SetUp registered.
    static void makeChannels(int n)
    {
        auto t = QSharedPointer<OstrelArray>::create(arma::regspace<OstrelArray>(0, 29) + 1.5e9);
        Session().data()->setIndexTime(t);
        for (int i = 0; i < n; ++i) {
            auto v = QSharedPointer<OstrelArray>::create(30, arma::fill::value(double(i + 1)));
            auto c = QSharedPointer<TimeSeriesData>::create(QStringLiteral("C%1").arg(i), TimeSeriesData::tsInput, t, v);
            Session().data()->registerTimeSeries(TimeSeriesData::tsInput, c, true);
        }
    }

    QString path(const QString& name) const { return m_dir.path() + QLatin1Char('/') + name; }
    // Hidden entries are listed too, so a leftover file with a leading dot would also show up.
    // Sorting by name lets the result be compared with a fixed list.
    QStringList entries() const
    {
        return QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
    // GoogleTest builds a new fixture for each test, so every test starts with an empty folder,
    // which is removed with its contents afterwards.
    QTemporaryDir m_dir;
};

// The whole list is compared at once, so an added, missing or swapped event fails the test.
// Progress 25 is expected twice, before and after the results message; leaving out repeated values
// would break the match.
const QStringList kEveryStep{"message: Starting...",
                             "progress: 0",
                             "message: Exporting metadata...",
                             "progress: 5",
                             "message: Exporting DRS settings...",
                             "progress: 15",
                             "message: Exporting RM values...",
                             "progress: 25",
                             "message: Exporting results...",
                             "progress: 25",
                             "message: Exporting QAQC results...",
                             "progress: 75",
                             "message: Exporting message log...",
                             "progress: 95",
                             "message: Export complete",
                             "progress: 100"};

} // namespace

TEST_F(ExportRunTest, EveryStepReportsInOrderOnTheCallingThreadAndOnThePool)
{
    for (const bool pool : {false, true}) {
        SCOPED_TRACE(pool ? "pool" : "calling thread");
        // The names differ so that each pass writes its own file, and they carry no suffix, which
        // the exporter adds: "pool" is read back below as pool.xlsx.
        const ExportRun run = runExport("ExcelExporter", path(pool ? "pool" : "caller"), allOptions(), pool);
        EXPECT_EQ(run.events, kEveryStep);
        EXPECT_EQ(run.finished, 1);
        EXPECT_FALSE(run.failed);
        EXPECT_EQ(run.ranOnCallingThread, !pool);
        EXPECT_TRUE(QFileInfo::exists(run.fileName));
        EXPECT_TRUE(Session().tasksList().isEmpty());
        EXPECT_EQ(run.logOf(LogEntry::Info), QStringList{"Exported Excel file successfully to " + run.fileName});
        EXPECT_TRUE(run.logOf(LogEntry::Error).isEmpty());
    }
    const QJsonObject dump = ostreltest::dumpWorkbook(path("pool.xlsx"));
    EXPECT_FALSE(dump.contains("error"));
    // Row 1 holds the headers; the first selection stands in row 3 with its name in column 1.
    EXPECT_EQ(SheetCells(ostreltest::sheet(dump, "Data")).text(3, 1), "Z1");
}

TEST_F(ExportRunTest, TheSuffixIsAppendedUnlessTheNameEndsWithItExactly)
{
    // The match is case-sensitive and looks only at the end of the name: c.XLSX and e.xlsx.txt
    // both get a further .xlsx.
    const QVector<QPair<QString, QString>> cases{{"a", "a.xlsx"},
                                                 {"b.xlsx", "b.xlsx"},
                                                 {"c.XLSX", "c.XLSX.xlsx"},
                                                 {"d.xls", "d.xls.xlsx"},
                                                 {"e.xlsx.txt", "e.xlsx.txt.xlsx"}};
    for (const auto& c : cases) {
        const ExportRun run = runExport("ExcelExporter", path(c.first), {});
        EXPECT_EQ(run.fileName, path(c.second));
        EXPECT_TRUE(QFileInfo::exists(path(c.second))) << c.second.toStdString();
    }
}

TEST_F(ExportRunTest, AFailedSaveIsOneErrorWithoutSuccessAndKeepsTheOlderFile)
{
    // A folder already holding the target name means that no file can be created or replaced
    // there.
    QDir().mkpath(path("folder.xlsx"));
    QFile old(path("old.xlsx"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("older workbook");
    old.close();
    struct Case
    {
        QString target;
        QString name;
    };
    // As the super-user a read-only folder can be written, so a folder of a read-only file system
    // stands in for it.
    const QVector<Case> cases{{path("missing/out.xlsx"), "missing folder"},
                              {path("folder.xlsx"), "a folder of that name"},
                              {QStringLiteral("/sys/out.xlsx"), "read-only folder"}};
    for (const bool pool : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE((c.name + (pool ? " on the pool" : "")).toStdString());
            const ExportRun run = runExport("ExcelExporter", c.target, allOptions(), pool);
            EXPECT_EQ(run.finished, 1);
            EXPECT_TRUE(run.failed);
            const auto errors = run.entriesOf(LogEntry::Error);
            ASSERT_EQ(errors.size(), 1);
            // The targets already end in .xlsx, so the path in the message must equal the one
            // passed in, with nothing appended.
            EXPECT_TRUE(errors.first()->message().contains(c.target)) << errors.first()->message().toStdString();
            EXPECT_FALSE(errors.first()->origin().isEmpty());
            EXPECT_TRUE(run.logOf(LogEntry::Info).isEmpty());
            EXPECT_FALSE(run.events.contains("message: Export complete"));
            EXPECT_TRUE(Session().tasksList().isEmpty());
        }
    }
    // Nothing else may remain after the six runs, neither a partial file nor a newly made
    // "missing" folder.
    EXPECT_EQ(entries(), (QStringList{"folder.xlsx", "old.xlsx"}));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("older workbook"));
}

TEST_F(ExportRunTest, AFailureInsideASectionEndsTheRunOnceNamingTheSectionAndWritesNothing)
{
    // 2,100 count channels of 8 statistic columns each (no detection limits: 16,800 columns) exceed
    // the 16,384 columns of a sheet.
    makeChannels(2100);
    QVariantMap config = allOptions();
    for (const bool pool : {false, true}) {
        SCOPED_TRACE(pool ? "pool" : "calling thread");
        const ExportRun run = runExport("ExcelExporter", path("wide.xlsx"), config, pool);
        EXPECT_EQ(run.finished, 1);
        EXPECT_TRUE(run.failed);
        const auto errors = run.entriesOf(LogEntry::Error);
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors.first()->message().contains("16384")) << errors.first()->message().toStdString();
        EXPECT_TRUE(errors.first()->origin().contains("[Data]")) << errors.first()->origin().toStdString();
        EXPECT_TRUE(run.logOf(LogEntry::Info).isEmpty());
        // Metadata, DRS settings and RM values come before the results in the order of steps, yet
        // a failure in the results must leave no file at all, not even one with the earlier
        // sheets. The folder is therefore still empty when the second pass starts.
        EXPECT_TRUE(entries().isEmpty());
        EXPECT_TRUE(Session().tasksList().isEmpty());
    }
}

TEST_F(ExportRunTest, ANewSessionExportsTheSheetsWithTheirTitlesOnly)
{
    // Replaces the session filled by SetUp, so the export meets no channels, groups or imported
    // files.
    ASSERT_TRUE(Session().newSession());
    ostreltest::processEvents();
    const ExportRun run = runExport("ExcelExporter", path("new.xlsx"), allOptions());
    EXPECT_FALSE(run.failed);
    const QJsonObject dump = ostreltest::dumpWorkbook(run.fileName);
    ASSERT_FALSE(dump.contains("error")) << dump.value("error").toString().toStdString();
    const SheetCells metadata(ostreltest::sheet(dump, "Metadata"));
    EXPECT_EQ(metadata.text(1, 1), "Mass Spectrometer Files");
    // With no files to list, row 3 stays blank and the laser title follows directly in row 4, its
    // column headers in row 5.
    EXPECT_TRUE(metadata.isEmpty(3, 1));
    EXPECT_EQ(metadata.text(4, 1), "Laser Log Files");
    EXPECT_EQ(metadata.text(5, 7), "Widths");
    EXPECT_EQ(SheetCells(ostreltest::sheet(dump, "DRS Settings")).text(3, 1), "DRS settings not available.");
    const QJsonObject data = ostreltest::sheet(dump, "Data");
    // Only the header row may exist, since there is no group to add rows.
    EXPECT_EQ(data.value("maxRow").toInt(), 1);
    EXPECT_EQ(SheetCells(data).text(1, 2), "Comment");
    // The sheet is always written; with nothing to cite (the program has no published reference of
    // its own) it holds no placeholder.
    EXPECT_TRUE(SheetCells(ostreltest::sheet(dump, "Things to cite")).isEmpty(1, 1));
}
