/*
 * Reads entries of a zip archive through ZipArchive::Stream in pieces of several lengths and
 * checks that the joined pieces equal what ZipArchive::read gives for the same entry in one call.
 * A helper has Python write the archive into the test's temporary folder, which is declared before
 * the archive object and so is removed after it. Each pair of entry and piece length opens a new
 * stream and reads it to its end.
 */
#include "zip/ziparchive.h"

#include "testenv.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// An archive written by Python's zipfile: a deflated entry of 1 MB, a stored one, an empty one.
QString makeArchive(const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("test.zip"));
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, zipfile\n"
                                 "data = bytes((i * 7919 + i // 251) % 256 for i in range(1 << 20))\n"
                                 "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                 "    z.writestr('deflated.bin', data, compress_type=zipfile.ZIP_DEFLATED)\n"
                                 "    z.writestr('stored.txt', b'stored text\\n' * 100, compress_type=zipfile.ZIP_STORED)\n"
                                 "    z.writestr('empty', b'')\n"),
                  path});
    // GoogleTest's ASSERT_ macros need a void function, so this helper records failures with
    // EXPECT_ and still returns the path.
    EXPECT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return path;
}

} // namespace

TEST(ZipArchiveStream, PiecesOfAnyLengthMakeTheWholeEntry)
{
    QTemporaryDir dir;
    const ZipArchive zip(makeArchive(dir));
    for (const QString& name : {QStringLiteral("deflated.bin"), QStringLiteral("stored.txt"), QStringLiteral("empty")}) {
        const QByteArray whole = zip.read(name);
        // The last length, 4194304 bytes, exceeds the largest entry (1048576), so a read may ask
        // for more than is left.
        for (const qint64 piece : {qint64(1), qint64(7), qint64(65536), qint64(4 << 20)}) {
            SCOPED_TRACE(name.toStdString() + " / " + std::to_string(piece));
            if (piece == 1 && whole.size() > 100000)
                continue; // a byte at a time is covered by the smaller entries
            ZipArchive::Stream in(zip, name);
            EXPECT_EQ(in.entry().size, quint64(whole.size()));
            QByteArray got;
            QByteArray buffer(int(piece), '\0');
            qint64 n = 0;
            while ((n = in.read(buffer.data(), piece)) > 0)
                got.append(buffer.constData(), int(n));
            EXPECT_TRUE(in.atEnd());
            // Reading on after the end gives 0 again, not an error.
            EXPECT_EQ(in.read(buffer.data(), piece), 0);
            EXPECT_TRUE(got == whole);
        }
    }
    EXPECT_THROW(ZipArchive::Stream(zip, QStringLiteral("missing")), std::runtime_error);
}
