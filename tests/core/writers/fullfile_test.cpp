// Every core writer onto a file that may not grow (a disk that fills up, made with a file-size limit:
// see filesizelimit.h), for an output that fits one buffer and for one of many: the save fails with
// the system's reason, the older file stays byte for byte, nothing is left beside it, and the
// program goes on (an HDF5 file given up used to crash it). Then the one rule of what may be written:
// read-only marks and folders, for every user, and the permissions a replaced file keeps.
#include "writertestutil.h"

#include "filesizelimit.h"
#include "hdf5/h5file.h"
#include "hdf5/h5group.h"
#include "log/log.h"
#include "writers/delimiteddatawriter.h"
#include "writers/outputfile.h"
#include "writers/xlsxworkbook.h"

#include <QTextStream>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <sys/stat.h>
#include <vector>

using namespace writertest;

namespace {

// What a writer reports: empty when it says it saved, else its message.
using Writer = std::function<QString(const QString& target, int scale)>;

struct CoreWriter
{
    const char* kind;
    Writer write;
};

void PrintTo(const CoreWriter& w, std::ostream* os)
{
    *os << w.kind;
}

// Numbers that differ from each other, so that no format packs them small.
double value(int i)
{
    return 1000.0 + i * 0.7310585786 + (i % 97) * 13.1;
}

QString caught(const std::function<void()>& write)
{
    try {
        write();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

const CoreWriter kWriters[] = {
    {"bytes (SafeSaveFile)",
     [](const QString& target, int scale) {
         SafeSaveFile file(target);
         if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) return file.errorString();
         QTextStream out(&file);
         for (int i = 0; i < scale * 500; ++i) out << i << ',' << value(i) << '\n';
         out.flush();
         return file.commit() ? QString() : file.errorString();
     }},
    {"delimited grid (DelimitedDataWriter)",
     [](const QString& target, int scale) {
         DelimitedDataWriter writer(QLatin1Char(','), target);
         for (int i = 0; i < scale * 500; ++i) writer.setData(QVector<QVariant>{i, value(i)}, i, 0);
         return caught([&] { writer.write(); });
     }},
    {"workbook (XlsxWorkbook)",
     [](const QString& target, int scale) {
         XlsxWorkbook wb(target);
         const int sheet = wb.addSheet("Data");
         for (int i = 0; i < scale * 500; ++i) wb.writeNumber(sheet, i + 1, 1, value(i));
         return wb.save() ? QString() : wb.errorString();
     }},
    {"session log (Log::saveLogToFile)",
     [](const QString& target, int scale) {
         for (int i = 0; i < scale * 50; ++i) OvLog().information(QStringLiteral("entry %1 of the full-disk test").arg(value(i)));
         return caught([&] { OvLog().saveLogToFile(target); });
     }},
    {"files saved together (SaveBatch)",
     [](const QString& target, int scale) {
         QByteArray bytes;
         for (int i = 0; i < scale * 500; ++i) bytes += QByteArray::number(i) + ',' + QByteArray::number(value(i), 'g', 17) + '\n';
         SaveBatch batch;
         batch.save(target, bytes);
         const QList<SaveBatch::Failure> failures = batch.finish();
         return failures.isEmpty() ? QString() : failures.first().path + QStringLiteral(": ") + failures.first().reason;
     }},
    {"HDF5 file (ReplacementFile)",
     [](const QString& target, int scale) {
         ReplacementFile replacement(target);
         std::vector<double> values(size_t(scale) * 2000);
         for (size_t i = 0; i < values.size(); ++i) values[i] = value(int(i));
         return caught([&] {
             auto file = std::make_unique<H5File>(replacement.create(), H5File::Truncate);
             try {
                 file->root().createGroup("Session").writeDataSet("values", values);
             } catch (...) {
                 // As the session exporter does: the file is given up and closed, then removed.
                 const QString failure = file->writeFailure();
                 file->abandon();
                 file.reset();
                 if (!failure.isEmpty()) throw std::runtime_error(failure.toStdString());
                 throw;
             }
             file->close();
             file.reset();
             replacement.commit();
         });
     }},
};

// Small outputs fit the writers' buffers and fail only when they are flushed or closed; large ones
// fail on a write of their own.
struct Size
{
    const char* name;
    int scale;
    rlim_t limit;
};

const Size kSizes[] = {{"small", 4, 4096}, {"large", 400, 64 * 1024}};

class FullFile : public ::testing::TestWithParam<std::tuple<CoreWriter, Size>>
{};

TEST_P(FullFile, FailsWithTheReasonAndLeavesTheOlderFileAlone)
{
    const CoreWriter& writer = std::get<0>(GetParam());
    const Size& size = std::get<1>(GetParam());
    QTemporaryDir dir;
    const QString target = dir.filePath("old.out");
    const QByteArray older = "the file of the last save\n";
    ASSERT_TRUE(writeBytes(target, older));
    // Unlimited, the same output is larger than the limit: the limit is what makes it fail.
    {
        QTemporaryDir free;
        ASSERT_EQ(writer.write(free.filePath("free.out"), size.scale), QString()) << writer.kind;
        ASSERT_GT(QFileInfo(free.filePath("free.out")).size(), qint64(size.limit)) << writer.kind;
    }
    QString message;
    {
        ostreltest::FileSizeLimit limit(size.limit);
        message = writer.write(target, size.scale);
    }
    EXPECT_TRUE(message.contains(QLatin1String(ostreltest::kFileTooLarge))) << writer.kind << " " << size.name << ": "
                                                                             << message.toStdString();
    EXPECT_EQ(fileBytes(target), older) << writer.kind << " " << size.name;
    EXPECT_EQ(folderEntries(dir.path()), QStringList{"old.out"}) << writer.kind << " " << size.name;
    // Once there is room again, the next save goes through.
    EXPECT_EQ(writer.write(target, size.scale), QString()) << writer.kind;
    EXPECT_NE(fileBytes(target), older) << writer.kind;
}

INSTANTIATE_TEST_SUITE_P(EveryCoreWriter, FullFile, ::testing::Combine(::testing::ValuesIn(kWriters), ::testing::ValuesIn(kSizes)),
                         [](const ::testing::TestParamInfo<FullFile::ParamType>& info) {
                             return (QString::fromLatin1(std::get<0>(info.param).kind).section(' ', 0, 0) + "_" +
                                     std::get<1>(info.param).name)
                                 .toStdString();
                         });

mode_t modeOf(const QString& path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

bool setMode(const QString& path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// Read-only marks are the user's word that a file or folder is not to be written over: every writer
// refuses them, also when the system would let this user (the super-user) write.
TEST(OutputRule, ReadOnlyFilesAndFoldersAreRefusedByEveryWriterWithTheReason)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("kept.out");
    ASSERT_TRUE(writeBytes(file, "read-only content"));
    ASSERT_TRUE(setMode(file, 0444));
    const QString folder = dir.filePath("locked");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(writeBytes(folder + "/old.out", "in a read-only folder"));
    ASSERT_TRUE(setMode(folder, 0555));
    struct Case
    {
        QString target;
        const char* reason;
    };
    const Case cases[] = {{file, "the file may not be written: it is marked read-only"},
                          {folder + "/old.out", "may not be written: it is marked read-only"},
                          {folder + "/new.out", "may not be written: it is marked read-only"}};
    for (const Case& c : cases) {
        EXPECT_TRUE(outputfile::writeRefusal(c.target).contains(QLatin1String(c.reason)))
            << c.target.toStdString() << ": " << outputfile::writeRefusal(c.target).toStdString();
        for (const CoreWriter& writer : kWriters) {
            const QString message = writer.write(c.target, 1);
            EXPECT_TRUE(message.contains(QLatin1String(c.reason))) << writer.kind << " " << c.target.toStdString() << ": "
                                                                   << message.toStdString();
        }
    }
    EXPECT_EQ(fileBytes(file), QByteArray("read-only content"));
    EXPECT_EQ(modeOf(file), mode_t(0444));
    EXPECT_EQ(folderEntries(folder), QStringList{"old.out"});
    EXPECT_EQ(fileBytes(folder + "/old.out"), QByteArray("in a read-only folder"));
    setMode(folder, 0755);
}

TEST(OutputRule, AReplacedFileKeepsItsPermissionsAndANewOneGetsTheUsual)
{
    QTemporaryDir dir;
    for (const mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0664), mode_t(0604)}) {
        const QString target = dir.filePath(QStringLiteral("kept-%1.out").arg(mode, 0, 8));
        ASSERT_TRUE(writeBytes(target, "older"));
        ASSERT_TRUE(setMode(target, mode));
        for (const CoreWriter& writer : kWriters) {
            ASSERT_EQ(writer.write(target, 1), QString()) << writer.kind;
            EXPECT_EQ(modeOf(target), mode) << writer.kind << " " << std::oct << mode;
        }
    }
    // A new file: what the user's file-creation mask gives any new file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ASSERT_EQ(kWriters[0].write(dir.filePath("new.out"), 1), QString());
    EXPECT_EQ(modeOf(dir.filePath("new.out")), mode_t(0666 & ~mask));
}

} // namespace
