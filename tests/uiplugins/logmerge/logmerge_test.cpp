// The laser-log combiner on small hand-written logs: the order, the bytes kept, the files and rows
// that cannot be used, and a failed write.

#include "commonui/commonui.h"
#include "logmerger.h"
#include "uitooltest.h"

#include "log/log.h"
#include "log/logentry.h"
#include "plugins/pluginmanager.h"
#include "plugins/uiplugin.h"
#include "system/unattended.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>

using namespace uitooltest;

namespace {

// The header holds "µ" and "°" in UTF-8: its bytes must come out unchanged.
const QByteArray kHeader = "Timestamp,Sequence Number,SubPoint Number,Comment,Spot Size (\xc2\xb5m),Angle (\xc2\xb0)\n";

// Fixture for the combiner tests. Each test gets its own temporary folder, removed with all its
// files at the end, so tests can use the same file names. The usual path is write() for the
// inputs, LogMerger::merge() on their paths, then read() to compare the output byte for byte.
class LogmergeTest : public ::testing::Test
{
protected:
    // The file is opened without text mode, so "\n" and "\r\n" reach the disk as given. It is
    // closed when the function returns, so all bytes are written before a merge reads them.
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // A file that cannot be opened gives an empty array, just as an empty file does, so tests that
    // must tell the two apart check the report or QFile::exists() as well.
    QByteArray read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QTemporaryDir dir;
};

} // namespace

TEST_F(LogmergeTest, ThreeLogsAreInterleavedInTimeOrderWithTheirBytesKept)
{
    // Hours have no leading zero, so sorting by text would put 10:00 before 9:00; the order has to
    // come from the parsed time. The first row also has a comma inside quotes, and the last one
    // must be given a line break if another row is to follow it.
    const QString a = write("a.csv", kHeader +
                                         "2024-03-05 9:00:00.000,1,1,\"spot, one\",50,0\n"
                                         "2024-03-05 9:00:10.500,1,2,sp\xc3\xa9,50,0\n"
                                         "2024-03-05 10:00:00.000,3,1,late,50,0"); // no final line break
    const QString b = write("b.csv", kHeader +
                                         "2024-03-05 9:00:05.000,2,1,b1,40,0\n"
                                         "2024-03-05 9:00:10.500,2,2,b2 same time line 2,40,0\n");
    // The rows of this log run backwards in time, so rows must be sorted within a file too, not
    // only between files. Its first row shares 9:00:10.500 with the second rows of the other two
    // logs, which tests the rule for equal times.
    const QString c = write("c.csv", kHeader +
                                         "2024-03-05 9:00:10.500,9,1,c1 same time line 1,30,0\n"
                                         "2024-03-04 23:59:59.999,0,1,day before,30,0\n");
    const QString out = dir.filePath("combined.csv");
    const LogMerger::Report report = LogMerger::merge({a, b, c}, out);
    ASSERT_TRUE(report.written) << report.writeError.toStdString();
    // Three rows from the first log and two from each of the others; the header lines are not
    // counted.
    EXPECT_EQ(report.rows, 7);
    // Equal times: line numbers first (c1 is line 1), then the inputs' order among equal line numbers.
    EXPECT_EQ(read(out), kHeader +
                             "2024-03-04 23:59:59.999,0,1,day before,30,0\n"
                             "2024-03-05 9:00:00.000,1,1,\"spot, one\",50,0\n"
                             "2024-03-05 9:00:05.000,2,1,b1,40,0\n"
                             "2024-03-05 9:00:10.500,9,1,c1 same time line 1,30,0\n"
                             "2024-03-05 9:00:10.500,1,2,sp\xc3\xa9,50,0\n"
                             "2024-03-05 9:00:10.500,2,2,b2 same time line 2,40,0\n"
                             "2024-03-05 10:00:00.000,3,1,late,50,0\n");
    // An independent reader sees seven rows in time order and the header's text.
    const QString seen = runPython("import pandas as pd, sys\n"
                                   "d = pd.read_csv(sys.argv[1], encoding='utf-8')\n"
                                   "t = pd.to_datetime(d['Timestamp'], format='%Y-%m-%d %H:%M:%S.%f')\n"
                                   "print(len(d), t.is_monotonic_increasing, d.columns[4])\n",
                                   {out});
    // Column 4, counted from 0, is the one with the "µ" in its name, so this also shows that the
    // header is still valid UTF-8.
    EXPECT_EQ(seen, QString::fromUtf8("7 True Spot Size (\u00b5m)\n"));
    // The summary names the output file without its folder.
    EXPECT_EQ(report.summary(out), "7 rows of 3 files were combined into combined.csv.");
}

// A quoted comment may hold commas, doubled quotes and line breaks (RFC 4180): its row moves whole,
// with every line of the comment, and pandas reads the combined file as three rows.
TEST_F(LogmergeTest, AQuotedCommentWithLineBreaksMovesWithItsRow)
{
    const QByteArray header = "Timestamp,Sequence Number,\"Comment, free text\"\r\n";
    // The comment of the first row runs over two lines. A reader that splits at each line break
    // would take the second line for a row of its own and find no time stamp in it.
    const QString a = write("a.csv", header +
                                         "2024-03-05 9:00:10.000,1,\"Zircon, grain 3\r\n\"\"rim\"\", dark\"\r\n"
                                         "2024-03-05 9:00:30.000,3,late\r\n");
    const QString b = write("b.csv", header + "2024-03-05 9:00:20.000,2,\"b, one\"\r\n");
    const QString out = dir.filePath("combined.csv");
    const LogMerger::Report report = LogMerger::merge({a, b}, out);
    ASSERT_TRUE(report.written) << report.writeError.toStdString();
    // Two rows and one row, although the first file has three lines below its header.
    EXPECT_EQ(report.rows, 3);
    // Zero shows that the second line of the comment was not taken for a row with a bad time.
    EXPECT_EQ(report.badTimeStamps, 0);
    EXPECT_EQ(read(out), header +
                             "2024-03-05 9:00:10.000,1,\"Zircon, grain 3\r\n\"\"rim\"\", dark\"\r\n"
                             "2024-03-05 9:00:20.000,2,\"b, one\"\r\n"
                             "2024-03-05 9:00:30.000,3,late\r\n");
    const QString seen = runPython("import pandas as pd, sys\n"
                                   "d = pd.read_csv(sys.argv[1])\n"
                                   "print(len(d), list(d['Sequence Number']), repr(d.iloc[0, 2]))\n",
                                   {out});
    // repr() prints the line break inside the comment as \r\n, and the doubled quotes have become
    // single ones, so the comment was read as one field.
    EXPECT_EQ(seen, QString::fromUtf8("3 [1, 2, 3] 'Zircon, grain 3\\r\\n\"rim\", dark'\n"));
}

TEST_F(LogmergeTest, LineEndingsAndEmptyFilesAreHandledAsRead)
{
    // The empty file comes first and has no header to give, so the output's header has to come
    // from the next file.
    const QString empty = write("empty.csv", "");
    const QString crlf = write("crlf.csv", "Timestamp,Comment\r\n2024-01-01 8:00:00.000,x\r\n2024-01-01 7:00:00.000,y");
    const QString headerOnly = write("header.csv", "Timestamp,Comment\n");
    const QString out = dir.filePath("out.csv");
    const LogMerger::Report report = LogMerger::merge({empty, crlf, headerOnly}, out);
    ASSERT_TRUE(report.written);
    // The row "y" ends its file without a line break and is now written first, so it needs one; it
    // gets "\r\n", the ending used in its own log. The file with only a header adds no row.
    EXPECT_EQ(read(out), "Timestamp,Comment\r\n2024-01-01 7:00:00.000,y\r\n2024-01-01 8:00:00.000,x\r\n");
}

TEST_F(LogmergeTest, BadTimeStampsGoLastAndUnreadableFilesAreLeftOutWithAReport)
{
    // The two bad rows stand between good ones: one has no date at all, the other has the right
    // shape but month 13.
    const QString good = write("good.csv", "Timestamp,Comment\n2024-01-01 8:00:00.000,ok\nnot a time,bad1\n"
                                           "2024-13-01 8:00:00.000,bad month\n2024-01-01 7:59:59.999,early\n");
    const QString out = dir.filePath("out.csv");
    const LogMerger::Report report = LogMerger::merge({good, dir.filePath("missing.csv")}, out);
    ASSERT_TRUE(report.written);
    // Good rows are sorted by time, and the bad ones follow in the order in which they were read.
    EXPECT_EQ(read(out), "Timestamp,Comment\n2024-01-01 7:59:59.999,early\n2024-01-01 8:00:00.000,ok\n"
                         "not a time,bad1\n2024-13-01 8:00:00.000,bad month\n");
    EXPECT_EQ(report.badTimeStamps, 2);
    // A missing file does not stop the merge; its path is listed in the report and the other logs
    // are still combined.
    EXPECT_EQ(report.unreadable, QStringList{dir.filePath("missing.csv")});
    EXPECT_TRUE(report.hasProblems());
    const QString summary = report.summary(out);
    EXPECT_TRUE(summary.contains("missing.csv") && summary.contains("2 rows have no time")) << summary.toStdString();
}

// Rows of a log with other columns would land under the wrong names: such a file is refused before
// anything is written, and named. Headers that differ only in spaces, quotes or line endings name the
// same columns and are combined.
TEST_F(LogmergeTest, ALogWithOtherColumnsIsRefusedBeforeAnythingIsWritten)
{
    const QString a = write("a.csv", "Timestamp,Comment,X\n2024-01-01 8:00:00.000,a,1\n");
    // Spaces around a name, quotes and a different line ending: none of these changes which
    // columns the header names.
    const QString spaced = write("spaced.csv", "Timestamp, \"Comment\" ,X\r\n2024-01-01 7:00:00.000,s,2\r\n");
    // The same three names in another order. A row from here would put its X under Comment, so the
    // order of the columns counts as well as their names.
    const QString other = write("other.csv", "Timestamp,X,Comment\n2024-01-01 6:00:00.000,3,o\n");
    const QString extra = write("extra.csv", "Timestamp,Comment,X,Y\n2024-01-01 5:00:00.000,e,4,5\n");

    const QString joined = dir.filePath("joined.csv");
    const LogMerger::Report same = LogMerger::merge({a, spaced}, joined);
    ASSERT_TRUE(same.written);
    // The header is taken from the first input, and each row keeps the line ending it had in its
    // own file, so the output mixes "\r\n" and "\n".
    EXPECT_EQ(read(joined), "Timestamp,Comment,X\n2024-01-01 7:00:00.000,s,2\r\n2024-01-01 8:00:00.000,a,1\n");

    // The target exists beforehand, so the test can show that a refused merge does not touch it.
    const QString out = write("out.csv", "kept\n");
    const LogMerger::Report refused = LogMerger::merge({a, other, spaced, extra}, out);
    EXPECT_FALSE(refused.written);
    // All files that differ are listed, not just the first, and "spaced.csv", which stands between
    // them, is not among them.
    EXPECT_EQ(refused.differentHeaders, (QStringList{other, extra}));
    EXPECT_EQ(read(out), "kept\n") << "an existing file is left as it was";
    const QString summary = refused.summary(out);
    EXPECT_TRUE(summary.startsWith("Nothing was written to " + out)) << summary.toStdString();
    // The first log is named too, since the others are compared with its header.
    EXPECT_TRUE(summary.contains(a) && summary.contains(other) && summary.contains(extra)) << summary.toStdString();
    // Checked before the merge as well, so that the same check after it really speaks about that
    // merge.
    EXPECT_FALSE(QFile::exists(dir.filePath("new.csv")));
    EXPECT_FALSE(LogMerger::merge({a, other}, dir.filePath("new.csv")).written);
    EXPECT_FALSE(QFile::exists(dir.filePath("new.csv"))) << "no file is made either";
}

// The summary goes to the log and to a notice that blocks nothing; an unattended run shows none.
TEST_F(LogmergeTest, TheSummaryIsLoggedAndShownWithoutWaitingForAnAnswer)
{
    // The notice opens over the main window through the interface facade, made here as the program
    // makes it at its start (its own start-up entries are not the summary's).
    CUI();
    const QString a = write("a.csv", "Timestamp,Comment\n2024-01-01 8:00:00.000,a\n");
    // The names and the separator both differ from those of the first log, so the second case is
    // refused and announced as a warning.
    const QString other = write("other.csv", "Time;Something else\n2024-01-01 1:00:00.000;x\n");
    struct Case
    {
        QStringList inputs;
        LogEntry::LogEntryType type;
        const char* text;
    };
    const Case cases[] = {
        {{a}, LogEntry::Info, "1 row of 1 file was combined into out.csv."},
        {{a, other}, LogEntry::Warning, "Nothing was written to"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QString out = dir.filePath("out.csv");
        // Entries are counted from 0, so the count before the call is also the index of the next
        // entry, which is read below with entryAt(before).
        const unsigned long before = OvLog().messageCount();
        QPointer<QWidget> notice = LogMerger::announce(LogMerger::merge(c.inputs, out), out);
        // Exactly one new entry: the merge itself logs nothing here, and the summary is not logged
        // twice.
        ASSERT_EQ(OvLog().messageCount(), before + 1);
        const auto entry = OvLog().entryAt(before);
        EXPECT_EQ(entry->type(), c.type);
        EXPECT_TRUE(entry->message().contains(c.text)) << entry->message().toStdString();
        ASSERT_TRUE(notice);
        EXPECT_TRUE(notice->isVisible());
        // A modal box would stop the user until it is answered; the notice has to be visible
        // without being one.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "nothing waits for an answer";
        auto* box = qobject_cast<QMessageBox*>(notice.data());
        ASSERT_TRUE(box);
        EXPECT_TRUE(box->text().contains(c.text));
        saveScreenshot(notice, c.type == LogEntry::Warning ? "logmerge_refused" : "logmerge_combined");
        notice->close();
        ostreltest::processEvents();
        // Events have to run between the close and this check, because the notice is deleted by
        // the event loop.
        EXPECT_FALSE(notice) << "a closed notice is deleted";
    }
    unattended::setUnattended(true);
    // EXPECT and not ASSERT: after a failure the test goes on, so the next line still ends the
    // unattended state, which would otherwise last into later tests.
    EXPECT_EQ(LogMerger::announce(LogMerger::merge({a}, dir.filePath("out.csv")), dir.filePath("out.csv")), nullptr);
    unattended::setUnattended(false);
}

// Counts read as words do: one row, one file, in the singular.
TEST_F(LogmergeTest, TheSummaryCountsInTheSingularAndThePlural)
{
    // One report and the text expected for it. The verb follows the number of rows and not that of
    // files, as in "1 row of 2 files was", and 0 takes the plural.
    struct Case
    {
        int rows;
        int files;
        int badTimeStamps;
        const char* text;
    };
    const Case cases[] = {
        {1, 1, 0, "1 row of 1 file was combined into out.csv."},
        {1, 2, 1,
         "1 row of 2 files was combined into out.csv.\n"
         "1 row has no time stamp of the form yyyy-MM-dd H:mm:ss.zzz; it was put at the end."},
        {7, 1, 2,
         "7 rows of 1 file were combined into out.csv.\n"
         "2 rows have no time stamp of the form yyyy-MM-dd H:mm:ss.zzz; they were put at the end."},
        {0, 3, 0, "0 rows of 3 files were combined into out.csv."},
    };
    for (const Case& c : cases) {
        // The report is filled by hand, because summary() works only from its fields and the path;
        // no log has to be read for these counts.
        LogMerger::Report report;
        report.written = true;
        report.rows = c.rows;
        report.filesRead = c.files;
        report.badTimeStamps = c.badTimeStamps;
        EXPECT_EQ(report.summary(dir.filePath("out.csv")), QString::fromUtf8(c.text));
    }
}

TEST_F(LogmergeTest, AFailedWriteIsReportedAndLeavesTheTargetAlone)
{
    const QString in = write("in.csv", "Timestamp\n2024-01-01 8:00:00.000\n");
    // The folder "no/folder" does not exist and the merge does not create it, so the output cannot
    // be opened.
    const LogMerger::Report missingFolder = LogMerger::merge({in}, dir.filePath("no/folder/out.csv"));
    EXPECT_FALSE(missingFolder.written);
    // The input could be read and its header was accepted, so the text speaks of a failed write
    // and not of a refusal, which starts with "Nothing was written to".
    EXPECT_TRUE(missingFolder.summary("out.csv").startsWith("The combined file out.csv could not be written"));
    EXPECT_FALSE(QFile::exists(dir.filePath("no/folder/out.csv")));
}

TEST_F(LogmergeTest, TimeStampsFollowTheFormatExactly)
{
    // The table pairs a text with whether it is a time stamp. February 29 is valid in 2024 but not
    // in 2023, the hour ends at 23, the milliseconds need exactly three digits, and quotes are not
    // removed.
    struct Case
    {
        const char* text;
        bool valid;
    };
    const Case cases[] = {{"2024-02-29 0:00:00.000", true},  {"2024-02-29 23:59:59.999", true},
                          {"2023-02-29 1:00:00.000", false}, {"2024-01-01 24:00:00.000", false},
                          {"2024-01-01 1:00:00", false},     {"2024-01-01 1:00:00.0000", false},
                          {"\"2024-01-01 1:00:00.000\"", false}, {"", false}};
    for (const Case& c : cases) {
        qint64 t = 0;
        // The length is passed along with the text, so the parser is told where the time stamp
        // ends and does not have to find out.
        EXPECT_EQ(LogMerger::parseTime(c.text, int(strlen(c.text)), &t), c.valid) << c.text;
    }
    qint64 a = 0, b = 0;
    // The lengths 22 and 23 differ by the second digit of the hour; both forms must be accepted.
    ASSERT_TRUE(LogMerger::parseTime("2024-01-01 9:59:59.999", 22, &a));
    ASSERT_TRUE(LogMerger::parseTime("2024-01-01 10:00:00.000", 23, &b));
    // The parsed times are in milliseconds, and the step from 9:59:59.999 to 10:00:00.000 is 1,
    // although the texts differ in length.
    EXPECT_EQ(b - a, 1);
}

TEST_F(LogmergeTest, ThePluginPlacesItsActionInTools)
{
    // As in the other plugin test, the type is enabled before the search; the plugin is then
    // looked up under its display name.
    Plugins().enablePluginTypes({"UI"});
    Plugins().findPlugins();
    UIPlugin* plugin = Plugins().uiPluginInstances().value("Laser Log Combiner");
    ASSERT_TRUE(plugin);
    const UIElements elements = plugin->createUIElements();
    EXPECT_EQ(elements.menuPath, QStringList{"Tools"});
    // Asserted, because the next line reads the action's text and cannot do so through a null
    // pointer.
    ASSERT_TRUE(elements.action);
    EXPECT_EQ(elements.action->text(), "Laser Log Combiner");
    plugin->uninstallUIHooks();
}
