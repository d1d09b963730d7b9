// Every kind of output the core writes, into the three targets a safe save must not replace: a
// character device (made in the test's own folder; skipped where the system does not allow it), a
// named pipe with a reader, and a symbolic link. The device stays a device, the pipe's reader gets
// the bytes, the link stays a link and its target holds the new content; nothing is left beside them.
#include "writertestutil.h"

#include "pipereader.h"

#include "hdf5/h5file.h"
#include "hdf5/h5group.h"
#include "log/log.h"
#include "writers/delimiteddatawriter.h"
#include "writers/outputfile.h"
#include "writers/xlsxworkbook.h"

#include <QTextStream>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

using namespace writertest;

namespace {

// One kind of output: writes `target` (true when the writer reports success) and says whether bytes
// are what it writes.
struct Output
{
    const char* kind;
    std::function<bool(const QString&)> write;
    std::function<bool(const QByteArray&)> looksRight;
};

void PrintTo(const Output& o, std::ostream* os)
{
    *os << o.kind;
}

// Everything in a folder, devices and pipes included.
QStringList allEntries(const QString& path)
{
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

bool isKind(const QString& path, mode_t kind)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && (st.st_mode & S_IFMT) == kind;
}


const QByteArray kText = "Time,Ca44\n0,25.5\n";

const Output kOutputs[] = {
    {"text (SafeSaveFile)",
     [](const QString& target) {
         SafeSaveFile file(target);
         if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) return false;
         QTextStream out(&file);
         out << kText;
         out.flush();
         return file.commit();
     },
     [](const QByteArray& bytes) { return bytes == kText; }},
    {"delimited grid (DelimitedDataWriter)",
     [](const QString& target) {
         DelimitedDataWriter writer(QLatin1Char(','), target);
         writer.setData(QVector<QVariant>{QStringLiteral("Time"), QStringLiteral("Ca44")}, 0, 0);
         writer.setData(QVector<QVariant>{0, 25.5}, 1, 0);
         try {
             writer.write();
         } catch (const std::exception&) {
             return false;
         }
         return true;
     },
     [](const QByteArray& bytes) { return bytes.startsWith("Time,Ca44") && bytes.contains("25.5"); }},
    {"workbook (XlsxWorkbook)",
     [](const QString& target) {
         XlsxWorkbook wb(target);
         const int sheet = wb.addSheet("Data");
         wb.writeText(sheet, 1, 1, "Ca44");
         wb.writeNumber(sheet, 2, 1, 25.5);
         return wb.save();
     },
     // A zip archive's local header, then the parts of a workbook.
     [](const QByteArray& bytes) { return bytes.startsWith("PK\x03\x04") && bytes.contains("xl/workbook.xml"); }},
    {"session log (Log::saveLogToFile)",
     [](const QString& target) {
         try {
             OvLog().saveLogToFile(target);
         } catch (const std::exception&) {
             return false;
         }
         return true;
     },
     [](const QByteArray& bytes) { return bytes.startsWith("{") && bytes.contains("Log Entries"); }},
    {"files saved together (SaveBatch)",
     [](const QString& target) {
         SaveBatch batch;
         batch.save(target, kText);
         return batch.finish().isEmpty();
     },
     [](const QByteArray& bytes) { return bytes == kText; }},
    {"HDF5 file (ReplacementFile)",
     [](const QString& target) {
         ReplacementFile replacement(target);
         try {
             const QString temporary = replacement.create();
             {
                 H5File file(temporary, H5File::Truncate);
                 file.root().createGroup("Session");
             }
             replacement.commit();
         } catch (const std::exception&) {
             return false;
         }
         return true;
     },
     // The HDF5 signature.
     [](const QByteArray& bytes) { return bytes.startsWith("\x89HDF\r\n\x1a\n"); }},
};

class OutputTargets : public ::testing::TestWithParam<Output>
{
protected:
    QString path(const QString& name) const { return m_dir.path() + QLatin1Char('/') + name; }
    QTemporaryDir m_dir;
};

TEST_P(OutputTargets, ADeviceIsWrittenAndStaysADevice)
{
    const QString device = path("null");
    // The kernel's null device (1, 3), made here: writes into it are taken and dropped.
    if (::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        GTEST_SKIP() << "no character device may be made here: " << std::strerror(errno);
    EXPECT_TRUE(GetParam().write(device)) << GetParam().kind;
    EXPECT_TRUE(isKind(device, S_IFCHR)) << GetParam().kind << ": the device was replaced";
    EXPECT_EQ(allEntries(m_dir.path()), QStringList{"null"});
}

TEST_P(OutputTargets, APipesReaderGetsTheBytes)
{
    const QString pipe = path("pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0) << std::strerror(errno);
    ostreltest::PipeReader reader(pipe);
    const bool written = GetParam().write(pipe);
    const QByteArray bytes = reader.finish();
    EXPECT_TRUE(written) << GetParam().kind;
    EXPECT_TRUE(GetParam().looksRight(bytes)) << GetParam().kind << ": " << bytes.left(200).toStdString();
    EXPECT_TRUE(isKind(pipe, S_IFIFO)) << GetParam().kind << ": the pipe was replaced";
    EXPECT_EQ(allEntries(m_dir.path()), QStringList{"pipe"});
}

TEST_P(OutputTargets, ALinkStaysALinkAndItsTargetTakesTheContent)
{
    QDir().mkpath(path("real"));
    // An older file behind a relative link, and a link to a file not yet made.
    ASSERT_TRUE(writeBytes(path("real/old.out"), "older content"));
    ASSERT_TRUE(QFile::link("real/old.out", path("link.out")));
    ASSERT_TRUE(QFile::link(path("real/new.out"), path("dangling.out")));
    for (const char* name : {"link.out", "dangling.out"}) {
        const QString link = path(QString::fromLatin1(name));
        const QString before = QFile::symLinkTarget(link);
        EXPECT_TRUE(GetParam().write(link)) << GetParam().kind << " " << name;
        EXPECT_TRUE(isKind(link, S_IFLNK)) << GetParam().kind << " " << name << ": the link was replaced";
        EXPECT_EQ(QFile::symLinkTarget(link), before);
        EXPECT_TRUE(GetParam().looksRight(fileBytes(link))) << GetParam().kind << " " << name;
    }
    EXPECT_EQ(folderEntries(m_dir.path()), (QStringList{"dangling.out", "link.out", "real"}));
    EXPECT_EQ(folderEntries(path("real")), (QStringList{"new.out", "old.out"}));
}

INSTANTIATE_TEST_SUITE_P(EveryCoreWriter, OutputTargets, ::testing::ValuesIn(kOutputs));

TEST(OutputFile, ADatabaseIsRefusedForAStreamByNameAndAllowedForFilesAndLinks)
{
    QTemporaryDir dir;
    const QString pipe = dir.filePath("pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(dir.filePath("results.db"), dir.filePath("link.db")));
    const QString refusal = outputfile::fileOnlyRefusal(pipe, "database");
    EXPECT_TRUE(refusal.contains(pipe)) << refusal.toStdString();
    EXPECT_TRUE(refusal.contains("not a regular file")) << refusal.toStdString();
    EXPECT_TRUE(outputfile::fileOnlyRefusal(dir.filePath("results.db"), "database").isEmpty());
    EXPECT_TRUE(outputfile::fileOnlyRefusal(dir.filePath("link.db"), "database").isEmpty());
    // Writing into a pipe needs no reader for the refusal: nothing was opened.
    EXPECT_TRUE(isKind(pipe, S_IFIFO));
}

TEST(OutputFile, LinksAreFollowedToTheirEndAndALoopIsRefused)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::link("b", dir.filePath("a")));
    ASSERT_TRUE(QFile::link("c", dir.filePath("b")));
    EXPECT_EQ(outputfile::resolve(dir.filePath("a")).path, dir.filePath("c"));
    EXPECT_EQ(outputfile::resolve(dir.filePath("a")).kind, outputfile::Kind::File);
    ASSERT_TRUE(QFile::link("loop2", dir.filePath("loop1")));
    ASSERT_TRUE(QFile::link("loop1", dir.filePath("loop2")));
    EXPECT_EQ(outputfile::resolve(dir.filePath("loop1")).kind, outputfile::Kind::Unresolved);
    // A link to the process's own descriptor of a pipe (as /dev/stdout is): the pipe gets the bytes.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/fd/%1").arg(ends[1]), dir.filePath("stdout")));
    EXPECT_EQ(outputfile::resolve(dir.filePath("stdout")).kind, outputfile::Kind::Stream);
    {
        SafeSaveFile out(dir.filePath("stdout"));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly)) << out.errorString().toStdString();
        out.write("through the descriptor");
        EXPECT_TRUE(out.commit()) << out.errorString().toStdString();
    }
    ::close(ends[1]);
    char buffer[64] = {};
    EXPECT_EQ(QByteArray(buffer, int(::read(ends[0], buffer, sizeof buffer))), QByteArray("through the descriptor"));
    ::close(ends[0]);
    EXPECT_TRUE(isKind(dir.filePath("stdout"), S_IFLNK));

    SafeSaveFile file(dir.filePath("loop1"));
    EXPECT_FALSE(file.open(QIODevice::WriteOnly));
    EXPECT_TRUE(file.errorString().contains("symbolic links")) << file.errorString().toStdString();
    EXPECT_TRUE(isKind(dir.filePath("loop1"), S_IFLNK));
}

TEST(OutputFile, AFailedOrAbandonedSaveLeavesTheOlderFile)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("kept.txt");
    ASSERT_TRUE(writeBytes(target, "older"));
    {
        SafeSaveFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("newer");
        file.cancelWriting();
        EXPECT_FALSE(file.commit());
    }
    {
        SafeSaveFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("never committed");
    }
    EXPECT_EQ(fileBytes(target), QByteArray("older"));
    EXPECT_EQ(folderEntries(dir.path()), QStringList{"kept.txt"});
    SafeSaveFile folder(dir.path());
    EXPECT_FALSE(folder.open(QIODevice::WriteOnly));
    EXPECT_TRUE(folder.errorString().contains("folder")) << folder.errorString().toStdString();
}

} // namespace
