#include "importerfixture.h"

#include <QTextCodec>

#include <cmath>

namespace {

const QString plugin = QStringLiteral("AnalytikJenaImporter");

QString writeTemp(const QTemporaryDir& dir, const QByteArray& bytes, const QString& name = QStringLiteral("run.prn"))
{
    const QString path = dir.filePath(name);
    writeBytes(path, bytes);
    return path;
}

QByteArray encoded(const QByteArray& utf8, const char* codec)
{
    // The codecs "UTF-16" and "UTF-32" write their byte-order mark first.
    return QTextCodec::codecForName(codec)->fromUnicode(QString::fromUtf8(utf8));
}

} // namespace

class AnalytikJenaTest : public ImporterFixture
{
};

TEST_F(AnalytikJenaTest, FormatTestLooksAtTheFirstFourNonBlankLines)
{
    const QByteArray good = fileBytes(fixture("analytikjena/twoblocks.prn"));
    const std::pair<const char*, QByteArray> cases[] = {
        {"semicolons", good},
        {"commas", fileBytes(fixture("analytikjena/comma.prn"))},
        {"leading blank lines", "\n  \r\n" + good},
        {"UTF-16 with byte-order mark", encoded(good, "UTF-16")},
        {"UTF-32 with byte-order mark", encoded(good, "UTF-32")},
        {"UTF-8 with byte-order mark", "\xEF\xBB\xBF" + good},
        {"-no block mark", QByteArray(good).replace("Processed Time/Date", "Processed Time")},
        {"-no scan column", QByteArray(good).replace("\"Scan\";\"Time(sec)\"", "\"Scan\";\"Time\"")},
        {"-no row", QByteArray(good).replace("1;0.0;10;100", "a;b")},
        {"-three lines", good.left(good.indexOf("1;0.0"))},
        {"-beyond the first 10000 bytes", QByteArray(10000, '\n') + good},
        {"-empty", QByteArray()},
    };
    QTemporaryDir dir;
    for (const auto& [label, bytes] : cases) {
        SCOPED_TRACE(label);
        EXPECT_EQ(importer(plugin, writeTemp(dir, bytes))->correctFormat(), label[0] != '-');
    }
}

TEST_F(AnalytikJenaTest, EveryBlockIsASampleEndingAtItsTimeStamp)
{
    const ImportRun run = import(plugin, fixture("analytikjena/twoblocks.prn"));
    EXPECT_EQ(run.finished, 1);
    EXPECT_FALSE(run.failed);
    EXPECT_TRUE(run.problems().isEmpty()) << run.problems().join('\n').toStdString();
    EXPECT_EQ(run.tasks, QStringList{"Analytik Jena Importer"});
    EXPECT_EQ(run.messages.last(), QStringLiteral("Finished loading Analytik Jena sample data"));
    EXPECT_TRUE(run.information().isEmpty());

    // The union of the blocks' channels in order of first appearance, without the quotes.
    const auto file = onlyFile();
    ASSERT_TRUE(file);
    EXPECT_EQ(file->listOfSamples(), (QStringList{"Sample A", "Sample B"}));
    EXPECT_EQ(inputNames().size(), 3);
    for (const char* name : {"Li7", "Sr88", "U238"})
        EXPECT_TRUE(inputNames().contains(name)) << name;
    const auto samples = data()->samplesMetaDataList();
    ASSERT_EQ(samples.size(), 2);

    // Block A: its last row (1.0 s) at 10:20:30 local, the rows before by their differences; the row
    // just before the blank line and the next block is read too. Block B: 2.0 s at 10:25:00.
    const double a = localSeconds(2021, 3, 4, 10, 20, 30);
    const double b = localSeconds(2021, 3, 4, 10, 25, 0);
    const std::vector<double> li = times("Li7");
    ASSERT_EQ(li.size(), 4u);
    EXPECT_DOUBLE_EQ(li[0], a - 1.0);
    EXPECT_DOUBLE_EQ(li[1], a - 0.5);
    EXPECT_DOUBLE_EQ(li[2], a);
    EXPECT_NEAR(li[3], a + 0.001, 1e-6);
    const std::vector<double> liValues = values("Li7");
    EXPECT_EQ(liValues[2], 12.0);
    EXPECT_TRUE(std::isnan(liValues[3]));
    const std::vector<double> u = times("U238");
    ASSERT_EQ(u.size(), 3u);
    EXPECT_DOUBLE_EQ(u[0], b - 2.0);
    EXPECT_DOUBLE_EQ(u[1], b);
    EXPECT_EQ(samples[0]->startDateTime().toMSecsSinceEpoch(), qint64((a - 1.0) * 1000));
    EXPECT_EQ(file->startDateTime().toMSecsSinceEpoch(), qint64((a - 1.0) * 1000));
    EXPECT_EQ(file->endDateTime().toMSecsSinceEpoch(), qint64(b * 1000));
    // Points of both blocks, each with its trailing point.
    EXPECT_EQ(file->numberOfDataPoints(), 4 + 3);
}

TEST_F(AnalytikJenaTest, EncodingsAndTheCommaForm)
{
    const QByteArray semicolons = fileBytes(fixture("analytikjena/twoblocks.prn"));
    const std::pair<const char*, QByteArray> cases[] = {
        {"UTF-16", encoded(semicolons, "UTF-16")},
        {"UTF-32", encoded(semicolons, "UTF-32")},
        {"UTF-8", "\xEF\xBB\xBF" + semicolons},
    };
    QTemporaryDir dir;
    for (const auto& [label, bytes] : cases) {
        SCOPED_TRACE(label);
        SetUp();
        const ImportRun run = import(plugin, writeTemp(dir, bytes));
        EXPECT_FALSE(run.failed) << run.problems().join('\n').toStdString();
        const auto file = onlyFile();
        ASSERT_TRUE(file);
        EXPECT_EQ(file->listOfSamples(), (QStringList{"Sample A", "Sample B"}));
        EXPECT_EQ(times("Li7").size(), 4u);
    }

    // Latin-1 without a mark; "Thu Mar 04 10:20:30 2021" read through 2021Mar04102030; the repeated
    // Li7 is kept under a name of its own with a warning.
    SetUp();
    const ImportRun run = import(plugin, fixture("analytikjena/comma.prn"));
    EXPECT_FALSE(run.failed);
    EXPECT_EQ(run.problems().size(), 1);
    const auto file = onlyFile();
    ASSERT_TRUE(file);
    EXPECT_EQ(file->listOfSamples(), QStringList{QString::fromUtf8("Probe \xC3\xA9")});
    EXPECT_EQ(inputNames().size(), 2);
    EXPECT_EQ(values("Li7_a")[1], 4.0);
    EXPECT_DOUBLE_EQ(times("Li7")[1], localSeconds(2021, 3, 4, 10, 20, 30));
}

// A row with too few fields among the block's rows would end them there, leaving the rows after it
// unread and the time base on the wrong row: the file is refused naming the line. Rows that end at a
// line of empty fields before the next block are the block's rows.
TEST_F(AnalytikJenaTest, ARowWithTooFewFieldsAmongTheRowsIsRefusedByItsLine)
{
    QTemporaryDir dir;
    SetUp();
    const QString path =
        writeTemp(dir, replaced("analytikjena/twoblocks.prn", "3;1.0;12;102\r\n", "3;1.0;12\r\n4;1.5;13;103\r\n"));
    const ImportRun run = import(plugin, path);
    expectOneProblem(run, QStringLiteral("Could not load the file \"%1\" because line 6 stands among its data rows but "
                                         "is no data row: \"3;1.0;12\".")
                              .arg(path));
    expectNothingRegistered();

    SetUp();
    const QString ended =
        writeTemp(dir, replaced("analytikjena/twoblocks.prn", "3;1.0;12;102\r\n", "3;1.0;12;102\r\n;;;\r\n"));
    EXPECT_FALSE(import(plugin, ended).failed);
    const std::vector<double> li = times("Li7");
    ASSERT_EQ(li.size(), 4u);
    EXPECT_DOUBLE_EQ(li[2], localSeconds(2021, 3, 4, 10, 20, 30));
}

TEST_F(AnalytikJenaTest, BadFilesRegisterNothing)
{
    const QByteArray base = fileBytes(fixture("analytikjena/twoblocks.prn"));
    const std::pair<const char*, QByteArray> cases[] = {
        {"Could not load the file", QByteArray()},
        // A failure in the second block: the first is not kept either.
        {"Could not load the file", QByteArray(base).replace("2021-03-04 10:25:00", "1979-12-31 23:59:59")},
        {"Could not load the file", QByteArray(base).replace("2021-03-04 10:25:00", "2021-13-04 10:25:00")},
        {"Could not load the file", QByteArray(base).replace("\"2021-03-04 10:25:00\"", "yesterday")},
        {"Could not load the file", QByteArray(base).replace("1;0.0;200;1\r\n2;2.0;201;2\r\n", "")},
        {"Could not load the file", QByteArray(base).replace("2;0.5;11;101", "2;0.5;eleven;101")},
        {"Could not load the file", QByteArray(base).replace("\"Li7\";\"Sr88\"", ";")},
        // Rows going back in time.
        {"Could not load the file", QByteArray(base).replace("2;0.5;", "2;-0.5;")},
        {"Could not determine the delimiter", QByteArray(base).replace("Processed Time/Date;Sample;Info", "Processed Time/Date")},
        {"Could not load the file", replaced("analytikjena/comma.prn", "Thu Mar 04 10:20:30 2021", "Thu Mar 04 2021")},
        {"Could not load the file", fileBytes(fixture("attom/run1.csv"))},
    };
    QTemporaryDir dir;
    int i = 0;
    for (const auto& [start, bytes] : cases) {
        SCOPED_TRACE(i++);
        SetUp();
        const ImportRun run = import(plugin, writeTemp(dir, bytes));
        expectOneProblem(run, QLatin1String(start));
        expectNothingRegistered();
    }
    SetUp();
    const QString absent = ostreltest::unreachablePath(QStringLiteral("run.prn"));
    const ImportRun missing = import(plugin, absent);
    expectOneProblem(missing, QStringLiteral("Could not load the file %1").arg(absent));
    EXPECT_EQ(missing.messages.last(), QStringLiteral("Couldn't load data. Check messages."));
}
