/*
 * Checks the reader of Neoma runs stored as spreadsheet XML, from single functions up to whole
 * imports. The first tests feed NeomaFormat with tables of headers and index columns, without any
 * file. The next ones import a sample workbook or altered copies of it and look at the resulting
 * channels, times, samples and messages. The last drives NeomaRun alone, through an importer whose
 * body the test supplies. Before a further import within one test, SetUp is called again, since
 * the checks expect to see one import's data.
 */
#include "importerfixture.h"
#include "neomaformat.h"

#include <QRegularExpression>

#include <cmath>

namespace {

const QString plugin = QStringLiteral("Neoma Importer");

// The name is fixed, so two calls with the same directory share one path, and a case must be done
// with its file before the next one is written. The directory stays with the caller and has to
// outlive the import, as QTemporaryDir deletes its contents when it goes.
QString writeTemp(const QTemporaryDir& dir, const QByteArray& bytes)
{
    const QString path = dir.filePath(QStringLiteral("run.xml"));
    writeBytes(path, bytes);
    return path;
}

} // namespace

class NeomaTest : public ImporterFixture
{
};

TEST_F(NeomaTest, HeadersGiveChannelsInMassOrderWithTheirPairs)
{
    struct Case {
        const char* header;
        NeomaFormat::Role role;
        const char* name;
        const char* analyte; // empty: no pair
        const char* measured;
    };
    // Fluorine weighs about 19.00: Sr.F88 is measured at 88 + 19 = 107. Mass 87 doubly charged is
    // 43.5, mass 88 is 44.
    const Case cases[] = {
        {"L2:85RbValue", NeomaFormat::Role::Channel, "Rb85", "85", "85"},
        {"C:88SrValue", NeomaFormat::Role::Channel, "Sr88", "88", "88"},
        {"H1:87.5 m/zValue", NeomaFormat::Role::Channel, "m87.5", "87.5", "87.5"},
        {"H3:88Sr.FValue", NeomaFormat::Role::Channel, "Sr.F88", "88", "107"},
        {"H2:87Sr++Value", NeomaFormat::Role::Channel, "m43.5", "43.5", "43.5"},
        {"H2:88Sr++Value", NeomaFormat::Role::Channel, "m44", "44", "44"},
        {"Timestamp", NeomaFormat::Role::Time, "", "", ""},
        {"Index", NeomaFormat::Role::None, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        QString name;
        EXPECT_EQ(NeomaFormat::classify(QLatin1String(c.header), &name), c.role);
        if (c.role != NeomaFormat::Role::Channel)
            continue;
        EXPECT_EQ(name, QLatin1String(c.name));
        QPair<QString, QString> pair;
        // The pair is worked out from the name classify returned, not from the header, so the name
        // has to carry all that the pair needs: "Sr.F88" must still lead to 88 and 107.
        ASSERT_TRUE(NeomaFormat::massPair(name, &pair));
        EXPECT_EQ(pair.first, QLatin1String(c.analyte));
        EXPECT_EQ(pair.second, QLatin1String(c.measured));
    }
    // Sr.F88's first run of digits and points is "." alone: it sorts after every mass, before "Xy".
    EXPECT_EQ(NeomaFormat::sortedByMass({"Sr88", "Xy", "Sr.F88", "m87.5", "Rb85", "m44", "Ab"}),
              (QStringList{"m44", "Rb85", "m87.5", "Sr88", "Ab", "Sr.F88", "Xy"}));
}

TEST_F(NeomaTest, IndexChangesCutTheRunIntoSamples)
{
    struct Case {
        std::vector<double> indices;
        std::vector<std::pair<int, int>> blocks; // first and last row
    };
    // Rows count from 0 and the last one is included. Index 0 marks rows of no sample: 0, 0, 1, 1
    // leaves just rows 2 to 3, and all zeros leave no block. An index that comes back, as in 3, 1,
    // 3, opens a new block instead of joining the earlier one.
    const Case cases[] = {
        {{1, 1, 1, 2, 2}, {{0, 2}, {3, 4}}},
        {{0, 0, 1, 1}, {{2, 3}}},
        {{1.7, 1.2}, {{0, 1}}}, // truncated: both index 1
        {{0, 0}, {}},
        {{3, 1, 3}, {{0, 0}, {1, 1}, {2, 2}}},
    };
    for (const Case& c : cases) {
        const auto blocks = NeomaFormat::blocks(c.indices);
        ASSERT_EQ(blocks.size(), c.blocks.size());
        for (size_t i = 0; i < blocks.size(); ++i) {
            EXPECT_EQ(blocks[i].firstRow, c.blocks[i].first);
            EXPECT_EQ(blocks[i].lastRow, c.blocks[i].second);
        }
    }
}

TEST_F(NeomaTest, ImportsTwoSamplesWithSeparatorPoints)
{
    const ImportRun run = import(plugin, fixture("neoma/run.xml"));
    EXPECT_EQ(run.finished, 1);
    EXPECT_FALSE(run.failed);
    EXPECT_TRUE(run.problems().isEmpty()) << run.problems().join('\n').toStdString();
    EXPECT_EQ(run.messages.last(), QStringLiteral("Finished loading sample data"));
    EXPECT_EQ(run.information(), QStringList{QStringLiteral("Loaded file \"%1\"").arg(fixture("neoma/run.xml"))});
    EXPECT_EQ(inputNames().size(), 3);

    // Index 1, 1, 1, 2, 2: seven points, separators at 3 and 6, 1 µs after the row before.
    const std::vector<double> t = times("Rb85");
    ASSERT_EQ(t.size(), 7u);
    const double t0 = localSeconds(2021, 3, 4, 10, 0, 0);
    EXPECT_DOUBLE_EQ(t[0], t0);
    EXPECT_DOUBLE_EQ(t[2], t0 + 2.5);
    EXPECT_NEAR(t[3], t0 + 2.5 + 1e-6, 1e-7);
    EXPECT_DOUBLE_EQ(t[4], localSeconds(2021, 3, 4, 10, 1, 0));
    EXPECT_NEAR(t[6], localSeconds(2021, 3, 4, 10, 1, 1) + 1e-6, 1e-7);
    // Values share their positions with the times. Position 2 is the last row of the first sample
    // and position 4 the first of the second; the NaN at 3 moves the later rows along without
    // replacing one.
    const std::vector<double> sr = values("Sr88");
    EXPECT_EQ(sr[2], 202.0);
    EXPECT_TRUE(std::isnan(sr[3]));
    EXPECT_EQ(sr[4], 203.0);
    EXPECT_TRUE(std::isnan(sr[6]));

    const auto samples = data()->samplesMetaDataList();
    ASSERT_EQ(samples.size(), 2);
    const auto file = onlyFile();
    ASSERT_TRUE(file);
    EXPECT_EQ(file->listOfSamples(), (QStringList{"A", "B"}));
    EXPECT_EQ(file->numberOfDataPoints(), 7);
    EXPECT_EQ(channel("Rb85")->machineName(), QStringLiteral("Neoma"));
}

TEST_F(NeomaTest, RowsAndCellsWithoutIndexFollowTheOneBefore)
{
    // The same sheet without any "ss:Index": rows and cells are numbered in order.
    QString text = QString::fromUtf8(fileBytes(fixture("neoma/run.xml")));
    // The pattern strips the attribute from rows and cells alike. Seven points show that the rows
    // still line up, and 303 at position 4 of the third channel shows that the columns do.
    text.remove(QRegularExpression(QStringLiteral(" ss:Index=\"\\d+\"")));
    QTemporaryDir dir;
    const ImportRun run = import(plugin, writeTemp(dir, text.toUtf8()));
    EXPECT_FALSE(run.failed) << run.problems().join('\n').toStdString();
    EXPECT_EQ(inputNames().size(), 3);
    EXPECT_EQ(times("Rb85").size(), 7u);
    EXPECT_EQ(values("m87.5")[4], 303.0);

    // A missing cell leaves its row's value NaN; the other rows keep their places.
    SetUp();
    // The cell removed is the second data row's Rb85 value, 101. The vector must stay seven long
    // with NaN at position 1 and 102 still at 2; closing the gap would pair later values with
    // wrong times.
    const ImportRun gap = import(
        plugin, writeTemp(dir, replaced("neoma/run.xml", "<Cell ss:Index=\"4\"><Data ss:Type=\"Number\">101</Data></Cell>", "")));
    EXPECT_FALSE(gap.failed) << gap.problems().join('\n').toStdString();
    const std::vector<double> rb = values("Rb85");
    ASSERT_EQ(rb.size(), 7u);
    EXPECT_EQ(rb[0], 100.0);
    EXPECT_TRUE(std::isnan(rb[1]));
    EXPECT_EQ(rb[2], 102.0);
}

TEST_F(NeomaTest, BadFilesAreRefusedWithOneProblem)
{
    const QByteArray base = fileBytes(fixture("neoma/run.xml"));
    // QByteArray::replace works in place, so each edit starts from a copy of base. One row with a
    // missing or malformed time refuses the whole file, under the same message as a missing
    // column. Setting both indices to 0 leaves no block, as in the test of index changes, and is
    // reported as a missing Index column. An edit whose text is not in the fixture changes
    // nothing, so the import would succeed and the case fail; keep these texts in step with the
    // file.
    const std::pair<const char*, QByteArray> cases[] = {
        {"Could not open file", QByteArray()},
        {"Could not open file", base.left(base.size() / 2)},
        {"Could not find time column", QByteArray(base).replace(">Timestamp<", ">Time<")},
        {"Could not find time column",
         QByteArray(base).replace("<Cell ss:Index=\"3\"><Data ss:Type=\"DateTime\">2021-03-04T10:00:01.000</Data></Cell>", "")},
        {"Could not find time column", QByteArray(base).replace("2021-03-04T10:00:01.000", "2021-03-04 10:00")},
        {"Could not find Index column", QByteArray(base).replace(">Index<", ">Idx<").replace(
                                            "<Cell ss:Index=\"1\"><Data ss:Type=\"Number\">", "<Cell ss:Index=\"1\"><Data ss:Type=\"String\">")},
        {"Could not find Index column", QByteArray(base).replace("<Data ss:Type=\"Number\">1</Data>", "<Data ss:Type=\"Number\">0</Data>")
                                            .replace("<Data ss:Type=\"Number\">2</Data>", "<Data ss:Type=\"Number\">0</Data>")},
        {"Error processing mass pairs.", QByteArray(base).replace("L2:85Rb", "L2:85rb")},
        {"Could not open file", fileBytes(fixture("attom/run1.csv"))},
    };
    QTemporaryDir dir;
    int i = 0;
    for (const auto& [message, bytes] : cases) {
        // Several cases share a message, so the trace gives the position in the table.
        SCOPED_TRACE(i++);
        SetUp();
        const ImportRun run = import(plugin, writeTemp(dir, bytes));
        expectOneProblem(run, QStringLiteral("There was a problem loading a Neoma file."));
        EXPECT_EQ(run.messages.last(), QLatin1String(message));
        expectNothingRegistered();
    }
}

TEST_F(NeomaTest, FormatTestWantsXmlThenExcelSheet)
{
    const QByteArray base = fileBytes(fixture("neoma/run.xml"));
    QTemporaryDir dir;
    EXPECT_TRUE(importer(plugin, writeTemp(dir, base))->correctFormat());
    // Joining the two instructions on one line is still well-formed XML, yet the format test must
    // say no: it depends on the line feed between them.
    EXPECT_FALSE(importer(plugin, writeTemp(dir, QByteArray(base).replace("?>\n<?mso", "?><?mso")))->correctFormat());
    EXPECT_FALSE(importer(plugin, writeTemp(dir, QByteArray()))->correctFormat());
    EXPECT_FALSE(importer(plugin, ostreltest::unreachablePath(QStringLiteral("such.xml")))->correctFormat());
}

TEST_F(NeomaTest, DeclaredEncodingsEntitiesAndSeveralTablesAreRead)
{
    const QByteArray base = fileBytes(fixture("neoma/run.xml"));
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QByteArray bytes;
        QStringList labels;
    };
    // Latin-1 as declared ("\xC4" is Ä); an entity in a label; the rows split over two worksheets,
    // which feed one grid.
    QByteArray latin = QByteArray(base).replace("<?xml version=\"1.0\"?>", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>");
    // The escape ends at "<", which is no hex digit. A lone C4 byte before "<" is not valid UTF-8,
    // so the label comes out right only if the declared encoding is used.
    latin.replace(">A</Data>", ">\xC4</Data>");
    // The cut falls before the second sample's first row. The new worksheet has no header rows, so
    // its cells depend on the columns found in the first, and base's own closing tags end it.
    const QByteArray split = QByteArray(base).replace(
        "   <Row ss:Index=\"6\">", "  </Table>\n </Worksheet>\n <Worksheet ss:Name=\"More\">\n  <Table>\n   <Row ss:Index=\"6\">");
    // In the last case 8 is the length of "</Table>", so the text is kept through that tag. Unlike
    // the file cut in half above, it has lost no row and must import.
    const Case cases[] = {
        {"latin-1", latin, {QStringLiteral("\u00c4"), QStringLiteral("B")}},
        {"entity", QByteArray(base).replace(">B</Data>", ">B&amp;C &#x3B1;</Data>"), {QStringLiteral("A"), QStringLiteral("B&C \u03b1")}},
        {"two tables", split, {QStringLiteral("A"), QStringLiteral("B")}},
        // Its rows complete, the closing tags of the worksheet and workbook missing.
        {"cut after the table", base.left(base.indexOf("</Table>") + 8), {QStringLiteral("A"), QStringLiteral("B")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const ImportRun run = import(plugin, writeTemp(dir, c.bytes));
        ASSERT_FALSE(run.failed) << run.problems().join('\n').toStdString();
        const auto file = onlyFile();
        ASSERT_TRUE(file);
        EXPECT_EQ(file->listOfSamples(), c.labels);
        EXPECT_EQ(times("Rb85").size(), 7u);
    }

    // Markup inside a value is no spreadsheet value.
    SetUp();
    // The child element must refuse the whole file, not just cost the sample its label.
    const ImportRun run = import(plugin, writeTemp(dir, QByteArray(base).replace(">B</Data>", "><B>B</B></Data>")));
    expectOneProblem(run, QStringLiteral("There was a problem loading a Neoma file."));
    EXPECT_EQ(run.messages.last(), QStringLiteral("Could not open file"));
    expectNothingRegistered();
}

namespace {

// An importer whose run is only the Neoma frame around a body the test gives.
class FramedImporter : public AbstractImporter
{
public:
    // Set this before importData: calling an empty std::function throws std::bad_function_call.
    std::function<void()> body;
    FramedImporter() : AbstractImporter(QStringLiteral("Framed")) {}
    bool correctFormat() override { return true; }
    void importData() override
    {
        // The log origin expected below, "FramedImporter", is found in this signature text and not
        // in the name "Framed" given to the base class, so a renamed class needs both texts
        // changed. The lambda is how the frame reports a failure to the importer.
        NeomaRun neoma(this, QStringLiteral("void FramedImporter::importData()"), QStringLiteral("Framed Importer"),
                       [this] { setFailed(); });
        neoma.run(body);
    }
};

} // namespace

TEST_F(NeomaTest, TheRunEndsEveryBodyWithOneFinishedAndRefusalsWithOneError)
{
    struct Case {
        const char* name;
        std::function<void()> body;
        const char* error; // the error entry after "There was a problem loading a Neoma file. "; null: none
        const char* taskMessage;
    };
    // NeomaFailure carries the task message first and the log text second. Other exceptions put
    // their own text in the log and a general message in the task. std::bad_alloc is a
    // std::exception too, so its separate wording shows that it is told apart from the last case.
    // No exception may leave importData, as the loop does not catch one.
    const Case cases[] = {
        {"returns", [] {}, nullptr, "Finished loading sample data"},
        {"refuses", [] { throw NeomaFailure(QStringLiteral("Could not find time column"), QStringLiteral("No time.")); },
         "No time.", "Could not find time column"},
        {"runs out of memory", [] { throw std::bad_alloc(); }, "Not enough memory to import it.",
         "A problem occurred. Check messages."},
        {"throws", [] { throw std::runtime_error("parser gave up"); }, "parser gave up",
         "A problem occurred. Check messages."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FramedImporter importer;
        importer.body = c.body;
        ImportRun run;
        // The signals are gathered by hand because this importer is a local object, not a plugin
        // looked up by name. The lambdas hold run by reference, so it must be alive while
        // importData emits.
        QObject::connect(&importer, &AbstractImporter::task, [&run](const QString& t) { run.tasks << t; });
        QObject::connect(&importer, &AbstractImporter::finished, [&run] { ++run.finished; });
        QObject::connect(&importer, &AbstractImporter::progress, [&run](double p) { run.progress << p; });
        QObject::connect(&importer, &AbstractImporter::message, [&run](const QString& m) { run.messages << m; });
        // The log may already hold entries, so counting them first limits the copy below to those
        // of this run.
        const unsigned long before = OvLog().messageCount();
        importer.importData();
        for (unsigned long i = before; i < OvLog().messageCount(); ++i)
            run.log << OvLog().entryAt(i);

        EXPECT_EQ(run.tasks, QStringList{QStringLiteral("Framed Importer")});
        EXPECT_EQ(run.finished, 1);
        // Progress goes straight to 100 and is sent once, after a refusal as well as after a
        // success.
        EXPECT_EQ(run.progress, QList<double>{100});
        EXPECT_EQ(run.messages, QStringList{QString::fromLatin1(c.taskMessage)});
        EXPECT_EQ(importer.failed(), c.error != nullptr);
        if (c.error) {
            ASSERT_EQ(run.problems().size(), 1);
            EXPECT_EQ(run.problems().first(),
                      QStringLiteral("There was a problem loading a Neoma file. ") + QString::fromLatin1(c.error));
            EXPECT_EQ(run.log.first()->origin(), QStringLiteral("FramedImporter"));
        } else {
            EXPECT_TRUE(run.problems().isEmpty());
        }
        // Every end says in the debug log how long the run took.
        const QStringList debug = run.logOf(LogEntry::Debug);
        ASSERT_FALSE(debug.isEmpty());
        EXPECT_TRUE(debug.last().startsWith(QStringLiteral("void FramedImporter::importData() ended after ")));
    }
}
