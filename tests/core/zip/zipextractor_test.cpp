// The extractor that turns archive entries into files: hostile names and links never write outside the
// target folder, and bombs are refused before anything is written.

#include "zip/ziparchive.h"
#include "zip/zipextractor.h"

#include "testenv.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Runs a Python script with the archive path as its argument (the archives are written by Python's
// zipfile, which writes entry names exactly as given).
void python(const QString& script, const QString& path)
{
    // The ASSERT_ lines leave only this helper, not the calling test, which goes on after a
    // failure here.
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

// Every path below a folder, folders included.
QSet<QString> listing(const QString& folder)
{
    QSet<QString> paths;
    // Hidden brings in dot files and System brings in links whose target is missing, so a stray
    // file of either kind still shows up. The paths carry the folder as prefix, which is why the
    // tests compare them with target + "/...".
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths.insert(it.next());
    return paths;
}

} // namespace

TEST(ZipExtractor, HostileEntriesAreRefusedOneWarningEachAndNothingLandsOutsideTheFolder)
{
    QTemporaryDir outer;
    const QString archive = outer.filePath(QStringLiteral("hostile.zip"));
    // The absolute name points into the outer folder, as do the climbing names when resolved from
    // the target, so an escape by any of them would show up in the listing of outer.
    const QString absolute = outer.filePath(QStringLiteral("absolute-target.txt"));
    // Only the absolute path is filled in, through %1. The upper 16 bits of external_attr hold the
    // Unix mode, which makes ok/link a symbolic link whose data is the link's target.
    python(QStringLiteral(
               "import sys, zipfile\n"
               "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
               "z.writestr('ok/data.csv', b'1,2,3\\n')\n"
               "z.writestr('../climb.txt', b'x')\n"
               "z.writestr('ok/../../deep-climb.txt', b'x')\n"
               "z.writestr('..\\\\back-climb.txt', b'x')\n"
               "z.writestr('%1', b'x')\n"
               "z.writestr('C:/drive.txt', b'x')\n"
               "z.writestr('../', b'')\n"
               "link = zipfile.ZipInfo('ok/link')\n"
               "link.create_system = 3\n"
               "link.external_attr = 0o120777 << 16\n"
               "z.writestr(link, '/etc/passwd')\n"
               "z.writestr('./ok/dotted.csv', b'4\\n')\n"
               "z.close()\n")
               .arg(absolute),
           archive);
    const QString target = outer.filePath(QStringLiteral("target"));
    ASSERT_TRUE(QDir().mkpath(target));
    // Taken once the archive and the empty target exist, so the later difference holds only what
    // the extraction added.
    const QSet<QString> before = listing(outer.path());

    const ZipArchive zip(archive);
    ZipExtractor extractor(zip, archive, target);
    const ZipExtractor::Result result = extractor.extractAll();

    // Six names and one link refused, each once, naming its entry.
    ASSERT_EQ(result.refused.size(), 7) << result.refused.join('\n').toStdString();
    // The quotes belong to the search text: a bare ../ would also be found in the warning about
    // ../climb.txt, and the count would not be 1.
    for (const char* name : {"../climb.txt", "ok/../../deep-climb.txt", "..\\back-climb.txt", "C:/drive.txt", "../",
                             "ok/link"})
        EXPECT_EQ(result.refused.filter(QLatin1Char('"') + QString::fromLatin1(name) + QLatin1Char('"')).size(), 1)
            << name;
    EXPECT_EQ(result.refused.filter(QLatin1Char('"') + absolute + QLatin1Char('"')).size(), 1);
    EXPECT_EQ(result.entries, (QStringList{QStringLiteral("ok/data.csv"), QStringLiteral("./ok/dotted.csv")}));

    // Outside the target nothing changed; inside only the two safe files (and their folder) appeared.
    QSet<QString> after = listing(outer.path());
    QSet<QString> added = after - before;
    EXPECT_EQ(added, (QSet<QString>{target + QStringLiteral("/ok"), target + QStringLiteral("/ok/data.csv"),
                                    target + QStringLiteral("/ok/dotted.csv")}));
    EXPECT_FALSE(QFileInfo::exists(absolute));
    // isSymLink looks at the link itself, so a link would be noticed even if its target did not
    // exist.
    EXPECT_FALSE(QFileInfo(target + QStringLiteral("/ok/link")).isSymLink());
    // Only extracted data count: "1,2,3\n" is 6 bytes and "4\n" is 2.
    EXPECT_EQ(result.bytes, 8u);
}

TEST(ZipExtractor, NamesAreJudgedByTheirComponents)
{
    struct Case
    {
        const char* name;
        bool safe;
    };
    // Two dots matter only as a whole component, so a..b/c and ..a pass. A backslash separates
    // components just as a slash does, and a/../b is refused although it would resolve to b inside
    // the folder.
    const Case cases[] = {
        {"a/b.csv", true},      {"./a.csv", true},   {"a..b/c", true},  {"..a", true},
        {"../a", false},        {"a/../b", false},   {"a\\..\\b", false}, {"/etc/x", false},
        {"\\\\server\\x", false}, {"d:/x", false},   {"..", false},
    };
    // An empty reason means that the name is accepted.
    for (const Case& c : cases)
        EXPECT_EQ(ZipExtractor::unsafeNameReason(QString::fromLatin1(c.name)).isEmpty(), c.safe) << c.name;
    // Empty and "." components are dropped, so a name made of nothing else comes out empty.
    EXPECT_EQ(ZipExtractor::cleanedName(QStringLiteral("./a//b/./c")), QStringLiteral("a/b/c"));
    EXPECT_EQ(ZipExtractor::cleanedName(QStringLiteral("./")), QString());
}

TEST(ZipExtractor, BombsAreRefusedBeforeAnythingIsWrittenWithTheLimitNamed)
{
    QTemporaryDir outer;
    const QString many = outer.filePath(QStringLiteral("many.zip"));
    python(QStringLiteral("import sys, zipfile\n"
                          "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                          "    for i in range(100000):\n"
                          "        z.writestr('e%d' % i, b'')\n"),
           many);
    const QString big = outer.filePath(QStringLiteral("big.zip"));
    // Each entry has 5000 bytes and would fit under the limit of 8000 set below; only their sum,
    // 10000, exceeds it.
    python(QStringLiteral("import sys, zipfile\n"
                          "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                          "    z.writestr('a.csv', b'0' * 5000)\n"
                          "    z.writestr('b.csv', b'0' * 5000)\n"),
           big);
    // An entry whose directory declares about 3.7 GB for a few bytes of data.
    const QString liar = outer.filePath(QStringLiteral("liar.zip"));
    // The script overwrites the uncompressed size in both places that hold it, at byte 22 of the
    // local header and byte 24 of the directory record. The value stays below 0xFFFFFFFF, which
    // the format reserves for sizes kept in a zip64 field.
    python(QStringLiteral("import sys, zipfile, struct\n"
                          "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                          "    z.writestr('huge.csv', b'tiny')\n"
                          "b = bytearray(open(sys.argv[1], 'rb').read())\n"
                          "for sig, off in ((b'PK\\x03\\x04', 22), (b'PK\\x01\\x02', 24)):\n"
                          "    i = b.find(sig)\n"
                          "    b[i + off:i + off + 4] = struct.pack('<I', 0xF0000000)\n"
                          "open(sys.argv[1], 'wb').write(bytes(b))\n"),
           liar);

    struct Case
    {
        QString archive;
        ZipExtractor::Limits limits;
        const char* message;
    };
    // Only the total is lowered; the other limits keep their defaults, which the entry-count case
    // uses unchanged.
    ZipExtractor::Limits small;
    small.maxTotalBytes = 8000;
    const Case cases[] = {
        {many, ZipExtractor::Limits(), "holds 100000 entries, more than the 10000 an import extracts"},
        {big, small, "declares 10000 bytes, more than the 8000 bytes an import extracts"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive.toStdString());
        // Each archive gets a target of its own (tmany, tbig), so the check for an empty folder
        // cannot be disturbed by another case.
        const QString target = outer.filePath(QStringLiteral("t") + QFileInfo(c.archive).baseName());
        ASSERT_TRUE(QDir().mkpath(target));
        const ZipArchive zip(c.archive);
        ZipExtractor extractor(zip, c.archive, target, c.limits);
        try {
            extractor.extractAll();
            // Reached only if extractAll returns; ADD_FAILURE records that and the checks after
            // the try block still run.
            ADD_FAILURE() << "no refusal";
        } catch (const std::runtime_error& e) {
            // The message must give both the measured figure and the limit, and the next check
            // wants the archive's path in it as well.
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QLatin1String(c.message))) << e.what();
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(c.archive)) << e.what();
        }
        EXPECT_TRUE(listing(target).isEmpty());
    }

    // The lying entry is never written, whether the total or the entry's own bound stops it.
    const QString target = outer.filePath(QStringLiteral("tliar"));
    ASSERT_TRUE(QDir().mkpath(target));
    const ZipArchive zip(liar);
    ZipExtractor extractor(zip, liar, target);
    // Two outcomes are accepted: extractAll returns with this one entry refused, or it throws for
    // the whole archive and names it. The target must be empty either way.
    try {
        const ZipExtractor::Result result = extractor.extractAll();
        ASSERT_EQ(result.refused.size(), 1);
        EXPECT_TRUE(result.refused.first().contains(QLatin1String("huge.csv")));
    } catch (const std::runtime_error& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(liar)) << e.what();
    }
    EXPECT_TRUE(listing(target).isEmpty());
}

TEST(ZipExtractor, OneEntryIsStreamedUnderAPlainNameAndNeverOverwritesAFile)
{
    QTemporaryDir outer;
    const QString archive = outer.filePath(QStringLiteral("one.zip"));
    // 256 * 20000 gives 5120000 bytes in which every byte value occurs, so a text conversion or a
    // cut copy would show in the comparison below.
    python(QStringLiteral("import sys, zipfile\n"
                          "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                          "    z.writestr('ScanData/p1/run.csv', bytes(range(256)) * 20000)\n"),
           archive);
    const ZipArchive zip(archive);
    ZipExtractor extractor(zip, archive, outer.path());
    // The caller chooses the file name, and the returned path lies directly in the extractor's
    // folder, without the entry's own folders.
    const QString copy = extractor.extractEntry(QStringLiteral("ScanData/p1/run.csv"), QStringLiteral("ScanData_p1_run.csv"));
    EXPECT_EQ(copy, outer.filePath(QStringLiteral("ScanData_p1_run.csv")));
    QFile f(copy);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), zip.read(QStringLiteral("ScanData/p1/run.csv")));
    f.close();
    // A second copy under the same name, a name with a separator and a missing entry are refused.
    EXPECT_THROW(extractor.extractEntry(QStringLiteral("ScanData/p1/run.csv"), QStringLiteral("ScanData_p1_run.csv")),
                 std::runtime_error);
    EXPECT_THROW(extractor.extractEntry(QStringLiteral("ScanData/p1/run.csv"), QStringLiteral("../x.csv")),
                 std::runtime_error);
    // The file name is free and plain here, so the refusal comes from the entry alone.
    EXPECT_THROW(extractor.extractEntry(QStringLiteral("missing.csv"), QStringLiteral("m.csv")), std::runtime_error);
}

TEST(ZipExtractor, AnEntryWhoseDataNoLongerMatchItsChecksumIsRefusedAloneAndLeavesNoPartialFile)
{
    QTemporaryDir outer;
    const QString archive = outer.filePath(QStringLiteral("damaged.zip"));
    // Stored entries; the last byte of the 3 MB entry is changed after writing, so the damage shows only
    // once most of it has been copied (the checksum is checked at its end).
    python(QStringLiteral("import sys, zipfile\n"
                          "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_STORED) as z:\n"
                          "    z.writestr('a.csv', b'1,2\\n')\n"
                          "    z.writestr('big.csv', b'7' * (3 << 20))\n"
                          "    z.writestr('c.csv', b'3,4\\n')\n"
                          "    info = z.getinfo('big.csv')\n"
                          "b = bytearray(open(sys.argv[1], 'rb').read())\n"
                          "b[info.header_offset + 30 + len('big.csv') + (3 << 20) - 1] ^= 0x01\n"
                          "open(sys.argv[1], 'wb').write(bytes(b))\n"),
           archive);
    const QString target = outer.filePath(QStringLiteral("target"));
    ASSERT_TRUE(QDir().mkpath(target));
    const ZipArchive zip(archive);
    ZipExtractor extractor(zip, archive, target);
    const ZipExtractor::Result result = extractor.extractAll();
    // c.csv follows the damaged entry in the archive, so its presence shows that extraction goes
    // on after a refusal.
    EXPECT_EQ(result.entries, (QStringList{QStringLiteral("a.csv"), QStringLiteral("c.csv")}));
    ASSERT_EQ(result.refused.size(), 1) << result.refused.join('\n').toStdString();
    EXPECT_TRUE(result.refused.first().startsWith(QStringLiteral("The entry \"big.csv\" of %1 was not extracted: ").arg(archive)))
        << result.refused.first().toStdString();
    // big.csv must be absent altogether, including whatever was copied before the checksum failed.
    EXPECT_EQ(listing(target), (QSet<QString>{target + QStringLiteral("/a.csv"), target + QStringLiteral("/c.csv")}));
    // 4 bytes each from a.csv and c.csv; the refused entry adds nothing to the count.
    EXPECT_EQ(result.bytes, 8u);
}
