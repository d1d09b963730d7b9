#include "importertestutil.h"
#include "io/importahead.h"
#include "io/importbatch.h"

#include <QDateTime>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numeric>

namespace {

constexpr int rowsPerFile = 50;
const QStringList channelNames{"Mg24", "Mg25", "Al27", "Ca43", "Ca44", "Mn55", "Sr88", "Ba137", "Ba138"};

// The start of file k: 2019-03-12 10:00:00 local time plus 24 minutes per file.
QDateTime startOf(int k)
{
    return QDateTime(QDate(2019, 3, 12), QTime(10, 0, 0)).addSecs(24 * 60 * k);
}

double rowTime(int r)
{
    return 0.1 + 0.25 * r;
}

// Value of channel j in row r of file k: an integer, so that sums are exact.
double value(int k, int r, int j)
{
    return k * 1000.0 + r * 10.0 + j;
}

// An Agilent export of file k, its "Acquired" line in the default field order (day first).
QByteArray agilentExport(int k)
{
    QByteArray text = "D:\\Data\\Batch.b\\" + QByteArray::number(k) + ".d\r\nIntensity Vs Time,CPS\r\nAcquired      : "
        + startOf(k).toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")).toLatin1() + " using Batch Batch.b\r\nTime [Sec]";
    for (const QString& name : channelNames)
        text += ',' + name.toLatin1();
    text += "\r\n";
    for (int r = 0; r < rowsPerFile; ++r) {
        text += QByteArray::number(rowTime(r), 'f', 4);
        for (int j = 0; j < channelNames.size(); ++j)
            text += ',' + QByteArray::number(value(k, r, j), 'f', 2);
        text += "\r\n";
    }
    return text + "\r\n\r\n          Printed:12/03/2019 10:20:00 PM\r\n";
}

struct Sums {
    double values = 0;
    double times = 0;
};

// What the files hold, worked out from how they were written: rows plus the trailing point of each file
// (1 ms after its last row, a NaN value, left out of the value sum).
Sums expectedSums(const std::vector<int>& files, int j)
{
    Sums s;
    for (int k : files) {
        const double start = startOf(k).toMSecsSinceEpoch() / 1000.0;
        for (int r = 0; r < rowsPerFile; ++r) {
            s.values += value(k, r, j);
            s.times += start + rowTime(r);
        }
        s.times += start + rowTime(rowsPerFile - 1) + 0.001;
    }
    return s;
}

Sums channelSums(const QSharedPointer<TimeSeriesData>& c)
{
    Sums s;
    for (double v : *c->data())
        if (std::isfinite(v))
            s.values += v;
    for (double t : *c->time())
        s.times += t;
    return s;
}

} // namespace

class ImportBatchTest : public ImporterTest
{
protected:
    QTemporaryDir dir;
    QString fileOf(int k) const { return dir.filePath(QStringLiteral("%1.csv").arg(k)); }
    void write(int files)
    {
        for (int k = 0; k < files; ++k)
            ASSERT_TRUE(writeBytes(fileOf(k), agilentExport(k)));
    }
    // Every channel holds exactly the rows of these files, times ascending.
    void expectHolding(const std::vector<int>& files)
    {
        QStringList names = inputNames();
        names.removeAll(QStringLiteral("TotalBeam"));
        ASSERT_EQ(names.join(','), channelNames.join(','));
        for (int j = 0; j < channelNames.size(); ++j) {
            SCOPED_TRACE(channelNames.at(j).toStdString());
            const auto c = channel(channelNames.at(j));
            ASSERT_EQ(c->length(), int(files.size()) * (rowsPerFile + 1));
            const auto t = c->time();
            EXPECT_TRUE(std::is_sorted(t->begin(), t->end()));
            const Sums want = expectedSums(files, j);
            const Sums got = channelSums(c);
            EXPECT_EQ(got.values, want.values);
            EXPECT_NEAR(got.times, want.times, std::abs(want.times) * 1e-13);
        }
    }
};

TEST_F(ImportBatchTest, ManyFilesJoinTheirChannelsCompletelyAndInTimeOrder)
{
    for (const int n : {5, 20}) {
        SCOPED_TRACE(n);
        SetUp();
        write(n);
        // Handed over out of time order: evens first, then odds from the last.
        QStringList files;
        std::vector<int> all;
        for (int k = 0; k < n; k += 2)
            files << fileOf(k);
        for (int k = n - 1 - (n % 2 == 0 ? 0 : 1); k > 0; k -= 2)
            files << fileOf(k);
        for (int k = 0; k < n; ++k)
            all.push_back(k);
        ASSERT_EQ(files.size(), n);

        ImportBatch batch;
        QList<double> progress;
        QObject::connect(&batch, &ImportBatch::progress, [&](double p) { progress << p; });
        int tasks = 0;
        const auto connection = QObject::connect(&Session(), &SessionManager::taskRegistered, [&] { ++tasks; });
        const QList<ImportBatch::FileResult> results = batch.run(files);
        QObject::disconnect(connection);
        EXPECT_EQ(tasks, 1);
        ASSERT_EQ(results.size(), n);
        for (const auto& r : results) {
            EXPECT_TRUE(r.imported) << r.file.toStdString();
            EXPECT_EQ(r.importer, QStringLiteral("AgilentImporter"));
            EXPECT_TRUE(r.problems.isEmpty()) << r.problems.join('\n').toStdString();
        }
        EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
        EXPECT_EQ(progress.last(), 100.0);
        EXPECT_EQ(data()->importedMassSpecFiles().size(), n);
        expectHolding(all);

        // The total beam was made once, on the index time, which it shares.
        EXPECT_EQ(channel(QStringLiteral("TotalBeam"))->time(), data()->indexTime());

        // Unloading a file from the middle leaves exactly the others.
        data()->unloadFileData(fileOf(n / 2));
        all.erase(std::find(all.begin(), all.end(), n / 2));
        expectHolding(all);
    }
}

TEST_F(ImportBatchTest, RefusedFilesAreReportedAndTheOthersImported)
{
    write(4);
    // A copy of file 1 under another name overlaps it; a text file no importer takes.
    ASSERT_TRUE(writeBytes(dir.filePath("copy.csv"), agilentExport(1)));
    ASSERT_TRUE(writeBytes(dir.filePath("notes.txt"), "nothing to import\n"));
    const QStringList files{fileOf(0), fileOf(1), dir.filePath("copy.csv"), dir.filePath("notes.txt"), fileOf(2),
                            fileOf(3)};
    ImportBatch batch;
    const QList<ImportBatch::FileResult> results = batch.run(files);
    ASSERT_EQ(results.size(), 6);
    const bool imported[] = {true, true, false, false, true, true};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(results.at(i).imported, imported[i]) << i;
    ASSERT_EQ(results.at(2).problems.size(), 1);
    EXPECT_TRUE(results.at(2).problems.first().contains(QStringLiteral("overlaps with"))) << results.at(2).problems.first().toStdString();
    EXPECT_TRUE(results.at(3).importer.isEmpty());
    EXPECT_FALSE(results.at(3).problems.isEmpty());
    expectHolding({0, 1, 2, 3});
}

TEST_F(ImportBatchTest, ViewsTakenBeforeABatchKeepTheirValues)
{
    write(3);
    ImportBatch first;
    first.run({fileOf(0)});
    const QSharedPointer<OstrelArray> view = channel(QStringLiteral("Mn55"))->data();
    const QSharedPointer<OstrelArray> viewTime = channel(QStringLiteral("Mn55"))->time();
    const std::vector<double> was(view->begin(), view->end());

    ImportBatch rest;
    rest.run({fileOf(2), fileOf(1)});
    expectHolding({0, 1, 2});
    ASSERT_EQ(view->n_elem, size_t(rowsPerFile + 1));
    EXPECT_TRUE(std::equal(was.begin(), was.end(), view->begin(), [](double a, double b) {
        return a == b || (std::isnan(a) && std::isnan(b));
    }));
    EXPECT_EQ(viewTime->n_elem, size_t(rowsPerFile + 1));
}

namespace {

// Everything a batch showed: its results, the log entries it made (without their times), the files the
// data manager took in its order, and the progress it reported.
struct BatchTrace {
    QStringList results;
    QStringList log;
    QStringList files;
    QList<double> progress;
};

BatchTrace traceBatch(const QStringList& files, int threads)
{
    BatchTrace trace;
    ImportBatch batch;
    batch.setParseThreads(threads);
    QObject::connect(&batch, &ImportBatch::progress, [&](double p) { trace.progress << p; });
    const unsigned long before = OvLog().messageCount();
    const QList<ImportBatch::FileResult> results = batch.run(files);
    for (const auto& r : results)
        trace.results << QStringLiteral("%1|%2|%3|%4").arg(r.file, r.importer).arg(r.imported).arg(r.problems.join('/'));
    for (unsigned long k = before; k < OvLog().messageCount(); ++k) {
        const auto entry = OvLog().entryAt(k);
        trace.log << QStringLiteral("%1|%2|%3").arg(int(entry->type())).arg(entry->origin(), entry->message());
    }
    for (const auto& f : Session().data()->importedMassSpecFiles())
        trace.files << f->fileName();
    return trace;
}

} // namespace

// Files parsed on worker threads ahead of their turn are handed over in list order, with the same log
// entries in the same order, the same refusals and the same progress as when each is read at its turn.
TEST_F(ImportBatchTest, ParsingAheadOnThreadsHandsOverAndLogsExactlyAsOneAfterAnother)
{
    const int n = 14;
    write(n);
    // Refused while it is parsed: its fourth data row (0.85 s) has three fields where ten are needed.
    QByteArray shortRow = agilentExport(20);
    const int rowAt = shortRow.indexOf("\r\n0.8500,") + 2;
    ASSERT_GT(rowAt, 2);
    shortRow.replace(rowAt, shortRow.indexOf("\r\n", rowAt) - rowAt, "0.8500,1,2");
    ASSERT_TRUE(writeBytes(dir.filePath("short.csv"), shortRow));
    // Refused at its hand-off: a copy of file 3 overlaps it.
    ASSERT_TRUE(writeBytes(dir.filePath("copy.csv"), agilentExport(3)));
    // Refused before it is parsed: no importer takes it.
    ASSERT_TRUE(writeBytes(dir.filePath("notes.txt"), "nothing to import\n"));
    // Refused as it is read: the file named does not exist.
    const QString missing = dir.filePath("missing.csv");

    // Not in time order, so that the order of the hand-off shows.
    QStringList files;
    for (int k = n - 1; k >= 0; k -= 2)
        files << fileOf(k);
    files << dir.filePath("short.csv") << dir.filePath("copy.csv") << dir.filePath("notes.txt") << missing;
    for (int k = 0; k < n; k += 2)
        files << fileOf(k);

    const BatchTrace serial = traceBatch(files, 0);
    for (const int threads : {1, 3, 8}) {
        SCOPED_TRACE(threads);
        SetUp();
        const BatchTrace ahead = traceBatch(files, threads);
        EXPECT_EQ(ahead.results, serial.results);
        EXPECT_EQ(ahead.log, serial.log);
        EXPECT_EQ(ahead.files, serial.files);
        EXPECT_EQ(ahead.progress, serial.progress);
        std::vector<int> all(n);
        std::iota(all.begin(), all.end(), 0);
        expectHolding(all);
    }

    // The serial run itself refused exactly the four and took the others in list order.
    ASSERT_EQ(serial.results.size(), files.size());
    QStringList taken;
    for (int i = 0; i < files.size(); ++i) {
        const bool refused = i >= n / 2 && i < n / 2 + 4;
        EXPECT_EQ(serial.results.at(i).section('|', 2, 2), refused ? "0" : "1") << serial.results.at(i).toStdString();
        if (!refused)
            taken << files.at(i);
    }
    EXPECT_EQ(serial.files, taken);
    EXPECT_TRUE(serial.results.at(n / 2).contains(QStringLiteral("fields"))) << serial.results.at(n / 2).toStdString();
    EXPECT_TRUE(serial.results.at(n / 2 + 1).contains(QStringLiteral("overlaps with")));
    EXPECT_TRUE(std::is_sorted(serial.progress.begin(), serial.progress.end()));
    EXPECT_EQ(serial.progress.last(), 100.0);
}

// Files wait parsed for their turn only within a window of a few per thread, and a file skipped at its
// turn leaves nothing in the log and nothing in the session, though it was chosen and parsed ahead.
TEST_F(ImportBatchTest, ParsingAheadKeepsAWindowAndDropsSkippedFilesUnlogged)
{
    const int n = 30;
    write(n);
    QStringList files;
    for (int k = 0; k < n; ++k)
        files << fileOf(k);
    // Cannot be opened: its format test logs that, but only if the file has its turn.
    const int missingAt = 7;
    files.insert(missingAt, dir.filePath("missing.csv"));

    struct Case {
        int threads;
        int window; // files chosen ahead of the turn at most
    };
    for (const Case c : {Case{0, 0}, Case{1, 4}, Case{2, 8}}) {
        SCOPED_TRACE(c.threads);
        SetUp();
        std::atomic<int> chosen{0};
        const unsigned long before = OvLog().messageCount();
        {
            ImportAhead ahead(
                files,
                [&](const QString& file) {
                    ++chosen;
                    ImportAhead::Choice choice;
                    choice.instance.reset(Plugins().createImporter(QStringLiteral("AgilentImporter")));
                    choice.instance->setFileName(file);
                    if (choice.instance->correctFormat())
                        choice.importer = QStringLiteral("AgilentImporter");
                    else
                        choice.instance.reset();
                    return choice;
                },
                c.threads);
            for (int i = 0; i < files.size(); ++i) {
                EXPECT_LE(chosen.load(), std::min(int(files.size()), i + c.window)) << i;
                // Every other file is skipped, and the missing one too.
                if (i % 2 == 1 || i == missingAt) {
                    ahead.skip(i);
                    continue;
                }
                if (ahead.choice(i).instance)
                    ahead.importData(i);
            }
        }
        QStringList logged;
        for (unsigned long k = before; k < OvLog().messageCount(); ++k)
            logged << OvLog().entryAt(k)->message();
        EXPECT_FALSE(logged.join('\n').contains(QStringLiteral("missing.csv"))) << logged.join('\n').toStdString();
        // The files imported: the even positions of the list, which after the missing one are the odd
        // files.
        std::vector<int> held;
        for (int i = 0; i < files.size(); i += 2) {
            if (i != missingAt)
                held.push_back(i < missingAt ? i : i - 1);
        }
        expectHolding(held);
    }
}

// Inside an import journal an import only reads and parses: the session, the log and the importer's
// listeners see nothing of it until the journal is replayed, and then exactly what an import at once
// shows.
TEST_F(ImportBatchTest, AnImportInsideAJournalTouchesNothingUntilItIsReplayed)
{
    QByteArray shortRow = agilentExport(5);
    const int rowAt = shortRow.indexOf("\r\n0.3500,") + 2;
    ASSERT_GT(rowAt, 2);
    shortRow.replace(rowAt, shortRow.indexOf("\r\n", rowAt) - rowAt, "0.3500,1");
    struct Case {
        const char* name;
        QByteArray bytes;
        bool imported;
    };
    for (const Case& c : {Case{"complete", agilentExport(4), true}, Case{"short row", shortRow, false},
                          Case{"no data", QByteArray("D:\\Data\\x.d\r\nIntensity Vs Time,CPS\r\n"), false}}) {
        SCOPED_TRACE(c.name);
        const QString file = dir.filePath(QStringLiteral("%1.csv").arg(QLatin1String(c.name)));
        ASSERT_TRUE(writeBytes(file, c.bytes));
        // What an import at once shows: its signals and its log entries.
        auto observe = [&](const std::function<void(AbstractImporter&)>& runIt) {
            SetUp();
            std::unique_ptr<AbstractImporter> importer(Plugins().createImporter(QStringLiteral("AgilentImporter")));
            importer->setFileName(file);
            QStringList seen;
            QObject::connect(importer.get(), &AbstractImporter::progress, [&](double p) { seen << QString::number(p); });
            QObject::connect(importer.get(), &AbstractImporter::message, [&](const QString& m) { seen << m; });
            QObject::connect(importer.get(), &AbstractImporter::finished, [&] { seen << "finished"; });
            const unsigned long before = OvLog().messageCount();
            runIt(*importer);
            for (unsigned long k = before; k < OvLog().messageCount(); ++k)
                seen << OvLog().entryAt(k)->message();
            seen << QString::number(data()->importedMassSpecFiles().size()) << QString::number(importer->failed());
            return seen;
        };
        const QStringList atOnce = observe([](AbstractImporter& importer) { importer.importData(); });
        const QStringList journalled = observe([&](AbstractImporter& importer) {
            ImportJournal journal;
            const unsigned long before = OvLog().messageCount();
            int sent = 0;
            const auto counting = QObject::connect(&importer, &AbstractImporter::progress, [&] { ++sent; });
            {
                const ImportJournal::Recording recording(journal);
                importer.importData();
            }
            EXPECT_EQ(OvLog().messageCount(), before);
            EXPECT_EQ(sent, 0);
            EXPECT_TRUE(data()->importedMassSpecFiles().isEmpty());
            QObject::disconnect(counting);
            journal.replay();
        });
        EXPECT_EQ(journalled, atOnce);
        EXPECT_EQ(atOnce.at(atOnce.size() - 2), c.imported ? "1" : "0");
    }
}
