/*
 * Checks how a Python search path is judged and reset, using archives written byte by byte and
 * folders in a temporary directory. The Paths/PythonPath setting carries the data: a test stores a
 * path there, the checking functions take no argument and find it there, and the fixture removes
 * it afterwards. The working directory is the second shared state, because an empty path entry
 * stands for it; the fixture moves into an empty folder and back.
 */
#include "log/log.h"
#include "python/pythoninstallation.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

// Writes the low byte first whatever the host's byte order, as zip fields need: 20 becomes the
// bytes 14 00 in hexadecimal.
void append16(QByteArray& b, quint16 v)
{
    char d[2];
    qToLittleEndian(v, d);
    b.append(d, 2);
}

// Same order as append16, so the signature 0x04034b50 lands in the file as 50 4b 03 04, which
// starts with the letters PK.
void append32(QByteArray& b, quint32 v)
{
    char d[4];
    qToLittleEndian(v, d);
    b.append(d, 4);
}

// A zip archive of empty stored entries with the given paths, written by hand after the format's
// description (local headers, central directory, end record).
void writeZip(const QString& path, const QStringList& names)
{
    QByteArray data;
    QByteArray directory;
    for (const QString& name : names) {
        const QByteArray n = name.toUtf8();
        // Taken before the local header is written, because the central directory must point at
        // the header's first byte. A header here has 30 fixed bytes plus the name, so after Lib/
        // the second entry starts at 34.
        const quint32 offset = quint32(data.size());
        append32(data, 0x04034b50);
        append16(data, 20);
        append16(data, 0);
        append16(data, 0);
        append16(data, 0);
        append16(data, 0);
        // Checksum, packed size and unpacked size. All three are zero for an entry without
        // content, as the CRC-32 of no bytes is zero too.
        append32(data, 0);
        append32(data, 0);
        append32(data, 0);
        // Counts UTF-8 bytes, not QString characters, and has 16 bits, so a name may take at most
        // 65535 bytes.
        append16(data, quint16(n.size()));
        append16(data, 0);
        data.append(n);

        append32(directory, 0x02014b50);
        append16(directory, 20);
        append16(directory, 20);
        append16(directory, 0);
        append16(directory, 0);
        append16(directory, 0);
        append16(directory, 0);
        append32(directory, 0);
        append32(directory, 0);
        append32(directory, 0);
        append16(directory, quint16(n.size()));
        append16(directory, 0);
        append16(directory, 0);
        append16(directory, 0);
        append16(directory, 0);
        append32(directory, 0);
        append32(directory, offset);
        directory.append(n);
    }
    // The directory starts where the local entries end, so its offset has to be read before it is
    // appended.
    const quint32 directoryOffset = quint32(data.size());
    data.append(directory);
    append32(data, 0x06054b50);
    append16(data, 0);
    append16(data, 0);
    append16(data, quint16(names.size()));
    append16(data, quint16(names.size()));
    append32(data, quint32(directory.size()));
    append32(data, directoryOffset);
    append16(data, 0);
    QFile f(path);
    // A failed assertion leaves only this helper; the calling test goes on without the archive.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

void touch(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

class PythonPathCheck : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_oldCwd = QDir::currentPath();
        // An empty entry means the current directory: make that an empty folder of its own.
        QDir(m_dir.path()).mkdir(QStringLiteral("cwd"));
        QDir::setCurrent(m_dir.filePath(QStringLiteral("cwd")));
    }
    void TearDown() override
    {
        // Leaves the temporary folder before m_dir's destructor removes it, and before later tests
        // resolve relative paths.
        QDir::setCurrent(m_oldCwd);
        QSettings().remove(QStringLiteral("Paths/PythonPath"));
    }
    // Goes through the setting since pythonPathIsValid takes no path. QSettings objects of one
    // process see each other's changes at once, so no sync is needed in between.
    bool check(const QString& path)
    {
        QSettings().setValue(QStringLiteral("Paths/PythonPath"), path);
        return pythonPathIsValid();
    }
    QString file(const QString& name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    QString m_oldCwd;
};

} // namespace

TEST_F(PythonPathCheck, DefaultPathIsTheInterpretersOwnAndPasses)
{
    const QString path = defaultPythonPath();
    EXPECT_TRUE(path.endsWith(QLatin1Char(';')));
    EXPECT_TRUE(path.split(QLatin1Char(';')).contains(QStringLiteral("/usr/lib/python3.11"))) << path.toStdString();
    EXPECT_TRUE(check(path));
    // Without the setting the default is checked.
    QSettings().remove(QStringLiteral("Paths/PythonPath"));
    EXPECT_TRUE(pythonPathIsValid());
}

TEST_F(PythonPathCheck, ZipArchivesAndFoldersAreSearchedForSite)
{
    writeZip(file(QStringLiteral("with-site.zip")), {QStringLiteral("Lib/"), QStringLiteral("Lib/site.py")});
    writeZip(file(QStringLiteral("without-site.zip")), {QStringLiteral("Lib/os.py")});
    QDir(m_dir.path()).mkpath(QStringLiteral("compiled"));
    touch(file(QStringLiteral("compiled/site.pyc")));
    QDir(m_dir.path()).mkpath(QStringLiteral("nested/deeper"));
    touch(file(QStringLiteral("nested/deeper/site.py")));
    // A folder named like an archive, but in capitals: not an archive.
    QDir(m_dir.path()).mkpath(QStringLiteral("folder.ZIP"));
    touch(file(QStringLiteral("folder.ZIP/site.py")));
    touch(file(QStringLiteral("not-a-zip.zip")));

    struct Case
    {
        const char* name;
        QString path;
        bool valid;
    } cases[] = {
        {"zip holding Lib/site.py", file(QStringLiteral("with-site.zip")), true},
        {"zip without site.py", file(QStringLiteral("without-site.zip")), false},
        {"unreadable zip", file(QStringLiteral("not-a-zip.zip")), false},
        {"missing zip", file(QStringLiteral("missing.zip")), false},
        {"folder with site.pyc only", file(QStringLiteral("compiled")), true},
        {"site.py only in a sub-folder", file(QStringLiteral("nested")), false},
        {"upper-case ZIP is a folder", file(QStringLiteral("folder.ZIP")), true},
        {"missing folder", file(QStringLiteral("missing")), false},
        {"empty path is the current folder", QString(), false},
        {"one good entry among bad ones",
         file(QStringLiteral("missing")) + QLatin1Char(';') + file(QStringLiteral("with-site.zip")) + QLatin1Char(';'),
         true},
    };
    // One valid entry is enough: in the last case the absent folder before the archive and the
    // empty entry after it do not spoil the result.
    for (const Case& c : cases)
        EXPECT_EQ(check(c.path), c.valid) << c.name;

    // The current folder counts when it holds site.py.
    touch(QDir::current().filePath(QStringLiteral("site.py")));
    // The same empty path failed in the table above, so this has to stay after the loop. It also
    // shows that the verdict is worked out again and not remembered.
    EXPECT_TRUE(check(QString()));
}

TEST_F(PythonPathCheck, ZipEntryNamesListsTheArchive)
{
    writeZip(file(QStringLiteral("a.zip")), {QStringLiteral("x.py"), QStringLiteral("pkg/y.py")});
    EXPECT_EQ(zipEntryNames(file(QStringLiteral("a.zip"))), (QStringList{QStringLiteral("x.py"), QStringLiteral("pkg/y.py")}));
    EXPECT_TRUE(zipEntryNames(file(QStringLiteral("none.zip"))).isEmpty());
}

TEST_F(PythonPathCheck, InvalidPathIsResetToTheDefaultWithAnInformation)
{
    QSettings().setValue(QStringLiteral("Paths/PythonPath"), file(QStringLiteral("missing")));
    // The log is shared with the rest of the program, so the test counts from here. Indexes start
    // at zero: with 5 messages before, the new one is entry 5.
    const unsigned long before = OvLog().messageCount();
    EXPECT_FALSE(resetInvalidPythonPath());
    EXPECT_EQ(QSettings().value(QStringLiteral("Paths/PythonPath")).toString(), defaultPythonPath());
    ASSERT_EQ(OvLog().messageCount(), before + 1);
    const auto entry = OvLog().entryAt(before);
    EXPECT_EQ(entry->message(), QStringLiteral("The python path was invalid and was therefore reset to the default."));
    EXPECT_EQ(entry->type(), LogEntry::Info);
    // A valid path is left alone and logs nothing.
    EXPECT_TRUE(resetInvalidPythonPath());
    EXPECT_EQ(OvLog().messageCount(), before + 1);
}
