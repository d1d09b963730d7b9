// Files saved together: many files, saved at the same time on the batch's threads, each arrives whole
// in its place or fails alone with its reason (named in the order the files were given, the older file
// kept), a path given again ends with the bytes given last, and nothing is left beside the files.
#include "writertestutil.h"

#include "filesizelimit.h"
#include "writers/outputfile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace writertest;

namespace {

// Bytes that differ from file to file and grow with n (a few over the batch's write buffer).
QByteArray contentOf(int n)
{
    QByteArray bytes = "file " + QByteArray::number(n) + "\n";
    const int rows = (n % 7 == 0) ? 5000 : n % 50;
    for (int r = 0; r < rows; ++r) bytes += QByteArray::number(n * 1000.0 + r * 0.25, 'f', 3) + ",\n";
    return bytes;
}

QStringList namesOf(const QList<SaveBatch::Failure>& failures)
{
    QStringList names;
    for (const SaveBatch::Failure& f : failures) names << f.path;
    return names;
}

} // namespace

TEST(SaveBatch, EveryFileArrivesWholeAndTheFailuresAreNamedInTheOrderGiven)
{
    QTemporaryDir dir;
    const QStringList folders{dir.filePath("Spots_TimeSeries"), dir.filePath("NIST610_TimeSeries")};
    for (const QString& f : folders) ASSERT_TRUE(QDir().mkpath(f));
    const QString readOnly = folders.at(1) + QStringLiteral("/kept.csv");
    ASSERT_TRUE(writeBytes(readOnly, "older"));
    ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), 0444), 0);
    const QString missing = dir.filePath("no-such-folder/a.csv");

    QMap<QString, QByteArray> expected;
    QStringList refused;
    {
        SaveBatch batch;
        for (int n = 0; n < 300; ++n) {
            // Targets that cannot be written, among the others.
            if (n == 40) {
                batch.save(missing, "x");
                refused << missing;
            } else if (n == 41) {
                batch.save(folders.at(0), "x");
                refused << folders.at(0);
            } else if (n == 250) {
                batch.save(readOnly, "new");
                refused << readOnly;
            }
            const QString path = folders.at(n % 2) + QStringLiteral("/Spot_%1.csv").arg(n);
            expected.insert(path, contentOf(n));
            batch.save(path, contentOf(n));
        }
        const QList<SaveBatch::Failure> failures = batch.finish();
        EXPECT_EQ(namesOf(failures), refused);
        ASSERT_EQ(failures.size(), 3);
        EXPECT_TRUE(failures.at(0).reason.contains(QStringLiteral("does not exist"))) << failures.at(0).reason.toStdString();
        EXPECT_EQ(failures.at(1).reason, QStringLiteral("it is a folder"));
        EXPECT_TRUE(failures.at(2).reason.contains(QStringLiteral("marked read-only"))) << failures.at(2).reason.toStdString();
        // A batch finished is empty: its next finish names nothing.
        EXPECT_TRUE(batch.finish().isEmpty());
    }
    for (auto it = expected.constBegin(); it != expected.constEnd(); ++it)
        EXPECT_EQ(fileBytes(it.key()), it.value()) << it.key().toStdString();
    EXPECT_EQ(fileBytes(readOnly), QByteArray("older"));
    // Only the files themselves: no temporary file is left.
    EXPECT_EQ(folderEntries(folders.at(0)).size(), 150);
    EXPECT_EQ(folderEntries(folders.at(1)).size(), 151);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("no-such-folder")));
}

TEST(SaveBatch, APathGivenAgainEndsWithTheBytesGivenLast)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("series.csv");
    // The same file by another name: a link to it.
    const QString alias = dir.filePath("alias.csv");
    ASSERT_TRUE(QFile::link(QStringLiteral("series.csv"), alias));
    // Long and short contents by turns: a long one still being synced when the short one after it
    // is given would otherwise be renamed over it last.
    QByteArray last;
    {
        SaveBatch batch;
        for (int n = 0; n < 20; ++n) {
            last = n % 2 == 0 ? QByteArray(8 << 20, char('a' + n % 26)) : QByteArray::number(n);
            batch.save(n % 4 == 3 ? alias : path, last);
        }
        EXPECT_TRUE(batch.finish().isEmpty());
    }
    EXPECT_EQ(fileBytes(path), last);
    EXPECT_EQ(QFile::symLinkTarget(alias), path);
    EXPECT_EQ(folderEntries(dir.path()), (QStringList{"alias.csv", "series.csv"}));
}

// The bytes given wait for the batch's threads up to some megabytes: a file larger than all of them
// still goes (alone), and a batch whose owner never asked for finish() still places every file.
TEST(SaveBatch, AFileLargerThanTheQueueGoesAndABatchLeftUnfinishedStillPlacesItsFiles)
{
    QTemporaryDir dir;
    const QByteArray large((qint64(64) << 20) + 1, 'z');
    QStringList names;
    {
        SaveBatch batch;
        for (int n = 0; n < 150; ++n) {
            names << QStringLiteral("small-%1").arg(n, 3, 10, QLatin1Char('0'));
            batch.save(dir.filePath(names.last()), QByteArray::number(n));
            if (n % 70 == 0) {
                names << QStringLiteral("large-%1").arg(n, 3, 10, QLatin1Char('0'));
                batch.save(dir.filePath(names.last()), large);
            }
        }
    }
    names.sort();
    EXPECT_EQ(folderEntries(dir.path()), names);
    EXPECT_EQ(QFileInfo(dir.filePath("large-070")).size(), large.size());
    EXPECT_EQ(fileBytes(dir.filePath("small-149")), QByteArray("149"));
}

// A disk that fills up during the batch: each file that does not fit fails with the system's reason
// and keeps its older version; those that fit are saved.
TEST(SaveBatch, OnAFullDiskOnlyTheFilesThatDoNotFitFailAndKeepTheirOlderFiles)
{
    QTemporaryDir dir;
    const QString fits = dir.filePath("fits.csv");
    const QString tooLarge = dir.filePath("too-large.csv");
    ASSERT_TRUE(writeBytes(tooLarge, "older"));
    QList<SaveBatch::Failure> failures;
    {
        const ostreltest::FileSizeLimit limit(4096);
        SaveBatch batch;
        batch.save(fits, QByteArray(1000, 'f'));
        batch.save(tooLarge, QByteArray(100000, 't'));
        failures = batch.finish();
    }
    ASSERT_EQ(namesOf(failures), QStringList{tooLarge});
    EXPECT_TRUE(failures.first().reason.contains(QLatin1String(ostreltest::kFileTooLarge))) << failures.first().reason.toStdString();
    EXPECT_EQ(fileBytes(fits), QByteArray(1000, 'f'));
    EXPECT_EQ(fileBytes(tooLarge), QByteArray("older"));
    EXPECT_EQ(folderEntries(dir.path()), (QStringList{"fits.csv", "too-large.csv"}));
}
