#include "importertestutil.h"
#include "io/importbatch.h"

#include <QDateTime>

#include <algorithm>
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
