// Deployment of the shipped files into the user's folder and the update check after a version change,
// on hand-written hash lists and a temporary "shipped" folder.
#include "appinfo.h"
#include "guitest.h"
#include "log/log.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "sessionmanager.h"
#include "resourceupdate.h"
#include "testenv.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>

#include <gtest/gtest.h>

#include <chrono>

using namespace resourceupdate;

namespace {

// Creates missing parent folders first, so a test can name a nested path directly. WriteOnly
// without the Text flag replaces old content and writes line ends as given, which the CRLF cases
// need. The file closes as `file` goes out of scope, so the bytes are there for the next reader. A
// failed ASSERT_TRUE leaves this helper, not the calling test.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that can't be opened gives the text "<missing>" instead of an empty array, so a
// comparison tells a lost file from an empty one and the failure message shows which it was.
QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// MD5 of "print(1)\n", worked out with Python's hashlib.md5(b"print(1)\n").hexdigest().
const char* const kMd5PrintOne = "dee5c46989f5ec092311188f4fe829c3";

// A shipped folder with ui/tool.py and drs/scheme.py, user folders for both, and the settings keys.
struct Fixture
{
    // Puts the settings into a known state, since they outlive the temporary folders and may hold
    // values from an earlier test. The user's copies are not created here; each test writes the
    // ones it needs.
    Fixture()
    {
        writeBytes(shipped.filePath(QStringLiteral("ui/tool.py")), "print(1)\n");
        writeBytes(shipped.filePath(QStringLiteral("drs/scheme.py")), "scheme = 2\n");
        QSettings s;
        // With no version stored, the next runCheck has something to do; a stored version equal to
        // the running one would end it at once.
        s.remove(QStringLiteral("OstrelVersion"));
        s.setValue(QStringLiteral("Paths/UIPluginsPath"), user.filePath(QStringLiteral("UI")));
        s.setValue(QStringLiteral("Paths/DataReductionSchemesPath"), user.filePath(QStringLiteral("DRS")));
        // Leaves one kind of resource without a folder, which the row test uses to show that such
        // entries are dropped.
        s.remove(QStringLiteral("Paths/DatabaseScriptsPath"));
    }
    QString userTool() const { return user.filePath(QStringLiteral("UI/tool.py")); }
    QString userScheme() const { return user.filePath(QStringLiteral("DRS/scheme.py")); }
    // Writes the list into the shipped folder and returns its path, ready for runCheck. A second
    // call replaces the first list.
    QString hashList(const QByteArray& text) const
    {
        const QString path = shipped.filePath(QStringLiteral("file_hashes.dat"));
        writeBytes(path, text);
        return path;
    }
    QTemporaryDir shipped;
    QTemporaryDir user;
};

} // namespace

// Deploys into three targets in turn: one where the user already has a file, one with an earlier
// folder in the settings, and one that names no source at all.
TEST(ResourceDeployment, CopiesWithoutOverwritingAndCarriesAnEarlierFolderOver)
{
    QTemporaryDir source;
    QTemporaryDir earlier;
    QTemporaryDir base;
    writeBytes(source.filePath(QStringLiteral("a.py")), "shipped a");
    writeBytes(source.filePath(QStringLiteral("b.py")), "shipped b");
    writeBytes(source.filePath(QStringLiteral("c.txt")), "not matched");
    // A copy made by Qt takes over the permissions of its source. A read-only shipped file
    // therefore has to be made writable after copying, or the user couldn't edit it; the
    // WriteOwner check below covers that.
    QFile::setPermissions(source.filePath(QStringLiteral("a.py")), QFileDevice::ReadOwner);
    writeBytes(base.filePath(QStringLiteral("Plugins/User interface/b.py")), "the user's b");
    QSettings s;
    // The key must be absent here, because a configured, existing folder would be taken as the
    // source in place of the shipped one.
    s.remove(QStringLiteral("Paths/UIPluginsPath"));
    deployResourceFolder(QDir(base.path()), QStringLiteral("Paths/UIPluginsPath"), QStringLiteral("/default/UI"),
                         QStringLiteral("Plugins/User interface"), source.path(), {QStringLiteral("*.py")});
    const QString target = base.filePath(QStringLiteral("Plugins/User interface"));
    EXPECT_EQ(readBytes(target + QStringLiteral("/a.py")), QByteArray("shipped a"));
    EXPECT_EQ(readBytes(target + QStringLiteral("/b.py")), QByteArray("the user's b"));
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("/c.txt")));
    EXPECT_TRUE(QFileInfo(target + QStringLiteral("/a.py")).permissions() & QFileDevice::WriteOwner);
    // `s` was created before the deployment, yet sees the new value: QSettings objects for the
    // same settings share their data within a process.
    EXPECT_EQ(s.value(QStringLiteral("Paths/UIPluginsPath")).toString(), QDir(target).absolutePath());

    // A folder configured before (not the default, existing) is the source instead of the shipped one.
    QTemporaryDir base2;
    writeBytes(earlier.filePath(QStringLiteral("mine.py")), "earlier");
    s.setValue(QStringLiteral("Paths/UIPluginsPath"), earlier.path());
    deployResourceFolder(QDir(base2.path()), QStringLiteral("Paths/UIPluginsPath"), QStringLiteral("/default/UI"),
                         QStringLiteral("UI"), source.path(), {QStringLiteral("*.py")});
    // The exact list matters: a.py and b.py also match the filter, so their absence shows that the
    // shipped folder was not mixed into the earlier one.
    EXPECT_EQ(QDir(base2.filePath(QStringLiteral("UI"))).entryList(QDir::Files), QStringList{"mine.py"});
    // Rows without key and source only make the folder.
    deployResourceFolder(QDir(base2.path()), QString(), QString(), QStringLiteral("Scripts/Workspace"), QString(), {});
    EXPECT_TRUE(QFileInfo(base2.filePath(QStringLiteral("Scripts/Workspace"))).isDir());
}

TEST(HashList, EntriesAreReadOneByOne)
{
    struct Case
    {
        const char* name;
        QByteArray text;
        QStringList paths;
        // Number of hashes expected in the first entry; not looked at when the text gives no
        // entries.
        int firstCount;
    };
    // In the last case "broken;v1:x" splits into two items; "broken" has no colon and drops out,
    // so one hash remains. In the second case the empty brackets must still close the first entry,
    // otherwise it would swallow the drs entry and its hash.
    const Case cases[] = {
        {"two entries, CRLF between", "[src/resources/ui/a.py](v4.0.0:aaa;v4.0.1:bbb)\r\n[src/resources/drs/b.py](v4.0.0:ccc)\r\n",
         {"src/resources/ui/a.py", "src/resources/drs/b.py"}, 2},
        {"an empty list keeps the next entry apart", "[src/resources/ui/a.py]()\n[src/resources/drs/b.py](v4.0.0:ccc)\n",
         {"src/resources/ui/a.py", "src/resources/drs/b.py"}, 0},
        {"unclosed entry", "[src/resources/ui/a.py](v4.0.0:aaa\n", {}, 0},
        {"no entries", "", {}, 0},
        {"item without colon is skipped", "[p](broken;v1:x)", {"p"}, 1},
    };
    for (const Case& c : cases) {
        const QList<HashEntry> entries = parseHashList(QString::fromUtf8(c.text));
        QStringList paths;
        for (const HashEntry& e : entries)
            paths << e.path;
        EXPECT_EQ(paths, c.paths) << c.name;
        // first() must not be called on an empty list, which two of the cases produce.
        if (!entries.isEmpty()) {
            EXPECT_EQ(entries.first().md5s.size(), c.firstCount) << c.name;
        }
    }
    const auto entries = parseHashList(QStringLiteral("[p](v4.0.0:aaa:bbb;v4.0.0:ccc)"));
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].md5s.value(QStringLiteral("v4.0.0")), QStringLiteral("ccc")) << "later item replaces; text after last colon";

    // Ten million opening brackets and no closing one. A parser that searched the rest of the text
    // again from each bracket would need about 5 * 10^13 steps; the limit of ten seconds catches
    // that while leaving a linear one ample time on a slow machine.
    QByteArray big(10 * 1024 * 1024, '[');
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(parseHashList(QString::fromLatin1(big)).isEmpty());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(HashList, RowsNameOnlyFilesWithAFolderAndAShippedCopy)
{
    Fixture f;
    writeBytes(f.userTool(), "print(1)\r\n"); // Windows line ends only: unmodified
    writeBytes(f.userScheme(), "scheme = 3\n");
    // Five entries, of which the first two give rows. The hash 0123 has four digits where an MD5
    // has 32, so it can't match a file, and scheme.py is bound to count as modified.
    const QByteArray list = QByteArray("[src/resources/ui/tool.py](v4.0.0:") + kMd5PrintOne +
                            ")\n[src/resources/drs/scheme.py](v4.0.0:0123)\n"
                            "[src/resources/database_scripts/db.py](v4.0.0:0123)\n" // no folder stored
                            "[elsewhere/x.py](v4.0.0:0123)\n"                       // no known prefix
                            "[src/resources/ui/gone.py](v4.0.0:0123)\n";            // no shipped copy
    // The user's folders are not passed in; they come from the settings that the fixture stored.
    const QList<Row> rows = rowsFor(parseHashList(QString::fromUtf8(list)), f.shipped.path());
    // Stops the test before the indexing below if rows are missing. The rows keep the order of the
    // list.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].fileName, QStringLiteral("tool.py"));
    EXPECT_EQ(rows[0].fileType, QStringLiteral("UI plugin"));
    EXPECT_FALSE(rows[0].modified);
    EXPECT_EQ(rows[0].versions, QStringLiteral("current = v4.0.0"));
    EXPECT_EQ(rows[1].fileType, QStringLiteral("Data reduction scheme"));
    EXPECT_TRUE(rows[1].modified);
    EXPECT_EQ(rows[1].versions, QStringLiteral("Modified"));
    // The file on disk ends in CRLF, yet its hash equals that of the text with a plain line feed:
    // line ends are normalized before hashing.
    EXPECT_EQ(normalizedFileMd5(f.userTool()), QByteArray(kMd5PrintOne));
    // A missing file gives an empty result, not the MD5 of empty content, so it can't be mistaken
    // for a real hash.
    EXPECT_TRUE(normalizedFileMd5(f.user.filePath(QStringLiteral("none"))).isEmpty());
}

TEST(ResourceUpdateCheck, UnmodifiedCopiesAreReplacedSilently)
{
    Fixture f;
    writeBytes(f.userTool(), "print(1)\r\n");
    const QString list = f.hashList(QByteArray("[src/resources/ui/tool.py](v4.0.0:") + kMd5PrintOne + ")");
    // Dialogs are allowed by the last argument, but no handler for one is set up: the single
    // listed file is unmodified, so none is expected.
    EXPECT_TRUE(runCheck(list, f.shipped.path(), true));
    // The carriage return is gone, which proves that the file was really copied and not just
    // accepted as equal.
    EXPECT_EQ(readBytes(f.userTool()), QByteArray("print(1)\n"));
    EXPECT_EQ(QSettings().value(QStringLiteral("OstrelVersion")).toString(), appinfo::versionText());
    // Hidden files are counted too, so a temporary or backup file left beside the copy would raise
    // the count above 1.
    EXPECT_EQ(QDir(f.user.filePath(QStringLiteral("UI"))).entryList(QDir::Files | QDir::Hidden).size(), 1);
    EXPECT_FALSE(runCheck(list, f.shipped.path(), true)) << "the same version checks nothing";
}

TEST(ResourceUpdateCheck, EditedCopiesWaitForTheUser)
{
    // The three runs below share this fixture and depend on their order: the first two must leave
    // the version unstored, or the next one would return without checking.
    Fixture f;
    writeBytes(f.userTool(), "print(1)\n");
    writeBytes(f.userScheme(), "scheme = 3\n");
    const QString list = f.hashList(QByteArray("[src/resources/ui/tool.py](v4.0.0:") + kMd5PrintOne +
                                    ")[src/resources/drs/scheme.py](v4.0.0:0123)");

    // A batch run shows nothing, changes nothing and leaves the check for later.
    EXPECT_FALSE(runCheck(list, f.shipped.path(), false));
    EXPECT_EQ(readBytes(f.userScheme()), QByteArray("scheme = 3\n"));
    EXPECT_FALSE(QSettings().contains(QStringLiteral("OstrelVersion")));

    // Cancel: nothing changes, the check comes again.
    guitest::onNextModal([](QWidget* dialog) { static_cast<QDialog*>(dialog)->reject(); });
    // The handler has to be registered before this call, because the modal dialog runs inside
    // runCheck, which returns after it closes.
    EXPECT_FALSE(runCheck(list, f.shipped.path(), true));
    EXPECT_EQ(readBytes(f.userScheme()), QByteArray("scheme = 3\n"));
    EXPECT_FALSE(QSettings().contains(QStringLiteral("OstrelVersion")));

    // The dialog's buttons and diff, then OK with the modified file chosen.
    guitest::onNextModal([](QWidget* dialog) {
        auto* table = dialog->findChild<QTableWidget*>(QStringLiteral("resourceTable"));
        ASSERT_NE(table, nullptr);
        ASSERT_EQ(table->rowCount(), 2);
        // Reads the check boxes in column 0 from the top, so the first value stands for tool.py
        // (unmodified) and the second for scheme.py (modified).
        auto states = [table]() {
            QList<bool> s;
            for (int i = 0; i < table->rowCount(); ++i)
                s << (table->item(i, 0)->checkState() == Qt::Checked);
            return s;
        };
        // On opening, the unmodified file is ticked and the edited one is not, so confirming at
        // once would spare the user's edits.
        EXPECT_EQ(states(), (QList<bool>{true, false}));
        // Each button sets the whole selection and doesn't add to it: from {true, false} this
        // click gives {false, true}, with the first tick removed.
        dialog->findChild<QToolButton*>(QStringLiteral("selectModifiedButton"))->click();
        EXPECT_EQ(states(), (QList<bool>{false, true}));
        dialog->findChild<QToolButton*>(QStringLiteral("selectAllButton"))->click();
        EXPECT_EQ(states(), (QList<bool>{true, true}));
        dialog->findChild<QToolButton*>(QStringLiteral("selectNoneButton"))->click();
        EXPECT_EQ(states(), (QList<bool>{false, false}));
        dialog->findChild<QToolButton*>(QStringLiteral("selectUnmodifiedButton"))->click();
        EXPECT_EQ(states(), (QList<bool>{true, false}));
        auto* diff = dialog->findChild<QTextBrowser*>(QStringLiteral("diffBrowser"));
        EXPECT_TRUE(diff->isHidden());
        // Row 1 is scheme.py. In its diff the minus line is the user's text and the plus line the
        // shipped one, that is, what an update would take away and bring in.
        table->selectRow(1);
        EXPECT_FALSE(diff->isHidden());
        EXPECT_TRUE(diff->toPlainText().contains(QStringLiteral("-scheme = 3")));
        EXPECT_TRUE(diff->toPlainText().contains(QStringLiteral("+scheme = 2")));
        guitest::screenshot(dialog, QStringLiteral("update_resources_diff"));
        // The last click left the unmodified file ticked; this one moves the tick to scheme.py, so
        // that OK overwrites the edited copy.
        dialog->findChild<QToolButton*>(QStringLiteral("selectModifiedButton"))->click();
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    EXPECT_TRUE(runCheck(list, f.shipped.path(), true));
    EXPECT_EQ(readBytes(f.userScheme()), QByteArray("scheme = 2\n"));
    EXPECT_EQ(QSettings().value(QStringLiteral("OstrelVersion")).toString(), appinfo::versionText());
}

TEST(ResourceUpdateCheck, AFailedCopyKeepsTheUsersFile)
{
    Fixture f;
    writeBytes(f.userScheme(), "mine\n");
    Row row;
    row.userPath = f.userScheme();
    // The fixture makes no drs/missing.py, so the copy is certain to fail. Removing the user's
    // file before the new one is in place would lose it here.
    row.shippedPath = f.shipped.filePath(QStringLiteral("drs/missing.py"));
    EXPECT_EQ(updateFiles({row}), 0);
    EXPECT_EQ(readBytes(f.userScheme()), QByteArray("mine\n"));
}

// The session's materials are read again once after files were copied (they may be materials), and
// not at all when there was nothing to copy. (The folder was read twice after every copy and after
// every empty update, that is in every batch run.)
TEST(ResourceUpdateCheck, TheMaterialsAreReadAgainOnceAfterACopyAndNeverWithoutOne)
{
    Fixture f;
    ReferenceMaterialManager* rms = Session().RMs();
    ASSERT_NE(rms, nullptr);
    // Switched on beforehand so that the loop can check that an update leaves watching on, with or
    // without a copy.
    rms->setWatching(true);
    // Counts the log messages with this exact text from index `from` onwards; each match adds 1.
    // Rewording the message in the program would make the count 0 and fail the "one file" case.
    const auto rereads = [](unsigned long from) {
        int n = 0;
        for (unsigned long i = from; i < OvLog().messageCount(); ++i)
            n += OvLog().entryAt(i)->message() == QStringLiteral("Updating RMs...");
        return n;
    };
    Row row;
    row.userPath = f.userScheme();
    row.shippedPath = f.shipped.filePath(QStringLiteral("drs/scheme.py"));
    const struct
    {
        const char* name;
        QList<Row> rows;
        int copied;
        int rereads;
    } cases[] = {{"nothing to copy", {}, 0, 0}, {"one file", {row}, 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The message count is also the index of the next message, so rereads() sees just what
        // this case logs.
        const unsigned long before = OvLog().messageCount();
        EXPECT_EQ(updateFiles(c.rows), c.copied);
        EXPECT_EQ(rereads(before), c.rereads);
        EXPECT_TRUE(rms->watching());
    }
    // Neither the fixture nor this test creates the user's DRS folder or the file, so the copy
    // also has to work where the target doesn't exist yet.
    EXPECT_EQ(readBytes(f.userScheme()), QByteArray("scheme = 2\n"));
}

// A copy that holds the shipped file's bytes already is not written again, while one that differs
// only in its line ends still is. A batch run, whose settings are its own, checks at every start: it
// wrote every reference material anew each time (a tenth of a second per run), and read the folder
// again after it.
TEST(ResourceUpdateCheck, ACopyThatIsTheShippedFileAlreadyIsLeftAsItIs)
{
    Fixture f;
    writeBytes(f.userTool(), "print(1)\n");
    writeBytes(f.userScheme(), "scheme = 2\r\n");
    // An hour back, so that a rewritten file gets a clearly different time even where file times
    // are coarse.
    const QDateTime past = QDateTime::currentDateTime().addSecs(-3600);
    for (const QString& path : {f.userTool(), f.userScheme()}) {
        QFile file(path);
        // setFileTime needs an open file; ReadWrite keeps the content, where WriteOnly would empty
        // it.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(past, QFileDevice::FileModificationTime));
    }
    // MD5 of "scheme = 2\n", worked out with Python's hashlib.md5(b"scheme = 2\n").hexdigest().
    const QString list = f.hashList(QByteArray("[src/resources/ui/tool.py](v4.0.0:") + kMd5PrintOne +
                                    ")[src/resources/drs/scheme.py](v4.0.0:4c1e899f9804bb62150fa04c8f3d546d)");
    const QList<Row> rows = rowsFor(parseHashList(QString::fromUtf8(readBytes(list))), f.shipped.path());
    ASSERT_EQ(rows.size(), 2);
    // Both files are unmodified by their normalized hash, but `current` compares more strictly:
    // tool.py is true, while scheme.py with its CRLF is false. The path is made absolute for the
    // comparison with userPath.
    for (const Row& row : rows)
        EXPECT_EQ(row.current, row.userPath == QFileInfo(f.userTool()).absoluteFilePath()) << row.userPath.toStdString();

    // A batch run goes through here, unlike in the test with an edited copy, because no file needs
    // the user's decision.
    EXPECT_TRUE(runCheck(list, f.shipped.path(), false));
    EXPECT_EQ(QFileInfo(f.userTool()).lastModified(), past);
    EXPECT_EQ(readBytes(f.userScheme()), QByteArray("scheme = 2\n"));
    EXPECT_NE(QFileInfo(f.userScheme()).lastModified(), past);
    // The version is stored although one of the two files needed no copy and no dialog was
    // allowed.
    EXPECT_EQ(QSettings().value(QStringLiteral("OstrelVersion")).toString(), appinfo::versionText());
}
