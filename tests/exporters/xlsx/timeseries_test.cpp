/*
 * Exports sessions with the timeseries option on and reads the saved workbook back, checking that
 * each selection gets a sheet with the right name, rows and columns. A test prepares a session,
 * passes options to runExport, turns the file into JSON with dumpWorkbook, and looks at cells by
 * row and column counted from 1. One fixture loads instrument files and compares the sheets with
 * those files; the other builds a small session in which a channel value tells which sample it
 * came from. Both work on the one global Session(), so a fixture has to set it up before its
 * selections are added. In a sheet, row 1 is the name, row 2 the headings, and samples start at
 * row 3.
 */
#include "agilentsession.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryFile>

#include <sys/resource.h>

using ostreltest::SheetCells;

namespace {

// Keeps the order of the sheets in the dump, so comparing the result with a list checks order as
// well as names. A dump without "sheets" gives an empty list.
QStringList sheetNames(const QJsonObject& dump)
{
    QStringList names;
    for (const QJsonValue& s : dump.value("sheets").toArray())
        names << s.toObject().value("name").toString();
    return names;
}

// Needs instrument files from outside the source tree. The selections are used by index: 0 and 1
// are the two NIST612 ones, 2 to 4 the three spots.
class AgilentTimeSeriesTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { Plugins().findPlugins(); }
    void SetUp() override
    {
        // The skip returns from SetUp at once, so build() is not tried without its files and the
        // test counts as skipped, not failed.
        if (!QDir(outsideData()).exists())
            GTEST_SKIP() << "no outside test data at " << outsideData().toStdString();
        // A fatal failure in SetUp keeps the test body from running, so the body can index the
        // selections without checking for them.
        ASSERT_TRUE(m_session.build());
    }
    QString path(const QString& name) const { return m_dir.path() + QLatin1Char('/') + name; }

    AgilentSession m_session;
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(AgilentTimeSeriesTest, EverySheetHoldsTheInstrumentFilesRowsInsideItsSelection)
{
    // Spot-2 and Spot-3 joined: the linked selection's sheet holds Spot-2's rows, then Spot-3's,
    // its elapsed time counted from Spot-2's first row.
    m_session.selections.at(3)->link(m_session.selections.at(4));
    const QStringList channels{"Mg24", "Al27", "Ca43", "Ba138"};
    const ExportRun run = runExport("ExcelExporter", path("series.xlsx"),
                                    {{"timeseries", true}, {"channels", channels.join(';')}});
    ASSERT_FALSE(run.failed) << run.logOf(LogEntry::Error).join('\n').toStdString();
    const QJsonObject dump = ostreltest::dumpWorkbook(run.fileName);
    ASSERT_FALSE(dump.contains("error")) << dump.value("error").toString().toStdString();
    // Selection sheets stand between the fixed sheets, group by group. The linked selection is a
    // sheet of its own, in addition to those of the two selections it joins.
    EXPECT_EQ(sheetNames(dump),
              (QStringList{"Metadata", "DRS Settings", "NIST612-1 time series data", "NIST612-2 time series data",
                           "Spot, 1 time series data", "Spot-2 time series data", "Spot-2 with li time series data",
                           "Spot-3 time series data", "Things to cite"}));
    const SheetCells first(ostreltest::sheet(dump, "NIST612-1 time series data"));
    EXPECT_EQ(first.text(1, 1), "NIST612-1");
    EXPECT_TRUE(first.bold(1, 1));
    EXPECT_EQ(first.rowTexts(2), (QStringList{"Absolute Time", "Elapsed Time"} + channels));
    EXPECT_TRUE(first.bold(2, 3));
    // The linked selection (its name cut to the 14 characters a sheet's base name has) keeps its
    // full name in A1; it follows Spot-2 in the group, starting with it.
    EXPECT_EQ(SheetCells(ostreltest::sheet(dump, "Spot-2 with li time series data")).text(1, 1), "Spot-2 with links");

    const QStringList files{"STD-1.csv", "Sample-1.csv", "Sample-2.csv", "Sample-3.csv", "STD-2.csv"};
    // Gives a selection's limits as a [start, end] pair of absolute timestamps, the form the file
    // check takes its ranges in.
    const auto range = [](const QSharedPointer<Selection>& s) {
        return QJsonArray{s->startTimestamp(), s->endTimestamp()};
    };
    QJsonArray checks;
    // Maps a selection's index to its place in files and fileStarts, which follow another order:
    // selection 1 (NIST612-2) was measured last, so it maps to 4, STD-2.csv, while selection 3
    // (Spot-2) maps to 2, Sample-2.csv.
    const QVector<int> fileOf{0, 4, 1, 2, 3};
    for (int k = 0; k < 5; ++k) {
        const auto s = m_session.selections.at(k);
        // The sheet is looked up by the selection's full name. That works here because these five
        // names are at most 14 characters long and need no replaced characters or counter.
        checks.append(QJsonObject{{"sheet", s->name() + " time series data"},
                                  {"csv", AgilentSession::file(files.at(fileOf[k]).toUtf8().constData())},
                                  {"fileStart", m_session.fileStarts.at(fileOf[k])},
                                  {"ranges", QJsonArray{range(s)}},
                                  {"channels", QJsonArray::fromStringList(channels)}});
    }
    const QJsonArray results = checkAgainstFiles(run.fileName, checks);
    // Has to be fatal: results.at(3) and results.at(4) are read further down, and at() must not be
    // given an index past the end.
    ASSERT_EQ(results.size(), 5);
    for (const QJsonValue& v : results) {
        const QJsonObject r = v.toObject();
        SCOPED_TRACE(r.value("sheet").toString().toStdString());
        // 30 s of a file read about every 0.357 s: some 85 rows per selection.
        EXPECT_GT(r.value("expectedRows").toInt(), 80);
        // The row count is compared apart from the values, so a sheet with missing or surplus rows
        // fails here even if no mismatch is listed.
        EXPECT_EQ(r.value("rows").toInt(), r.value("expectedRows").toInt());
        EXPECT_TRUE(r.value("mismatches").toArray().isEmpty())
            << QJsonDocument(r.value("mismatches").toArray()).toJson().toStdString();
    }
    // The linked selection against both files at once is checked row by row in the workbook: its
    // rows are Spot-2's rows followed by Spot-3's.
    const SheetCells spot2(ostreltest::sheet(dump, "Spot-2 time series data"));
    const SheetCells spot3(ostreltest::sheet(dump, "Spot-3 time series data"));
    const SheetCells linked(ostreltest::sheet(dump, "Spot-2 with li time series data"));
    // Results follow the order in which the checks were appended, so 3 is Spot-2 and 4 is Spot-3.
    const int n2 = results.at(3).toObject().value("rows").toInt();
    const int n3 = results.at(4).toObject().value("rows").toInt();
    // The 2 stands for the name and heading rows. A repeated heading or a blank row between the
    // two joined parts would make the sheet longer than this.
    EXPECT_EQ(ostreltest::sheet(dump, "Spot-2 with li time series data").value("maxRow").toInt(), 2 + n2 + n3);
    EXPECT_EQ(linked.text(3, 1), spot2.text(3, 1));
    EXPECT_EQ(linked.number(3, 2), 0.0);
    // Spot-2's rows fill 3 to 2 + n2, so row 3 + n2 is the first one from Spot-3.
    EXPECT_EQ(linked.text(3 + n2, 1), spot3.text(3, 1));
    EXPECT_EQ(linked.number(3 + n2, 3), spot3.number(3, 3));
    // Sample-3 starts 277 s after Sample-2 (15:20:14 against 15:15:37).
    EXPECT_NEAR(linked.number(3 + n2, 2), 277.0 + spot3.number(3, 2) - spot2.number(3, 2), 1e-6);
}

namespace {

// A made-up session on a one-second index time, for names, channels of their own time and sizes.
class TimeSeriesSheetTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { Plugins().findPlugins(); }
    void SetUp() override
    {
        ASSERT_TRUE(Session().newSession());
        ostreltest::processEvents();
        // 200 samples one second apart. The same array serves as the session's index time and as
        // U238's time, so U238 has a value at each index time.
        index = QSharedPointer<OstrelArray>::create(arma::regspace<OstrelArray>(0, 199) + t0);
        Session().data()->setIndexTime(index);
        // U238's value is the sample number, so a cell shows directly which second after t0 it was
        // read at.
        auto u = QSharedPointer<TimeSeriesData>::create("U238", TimeSeriesData::tsInput, index,
                                                        QSharedPointer<OstrelArray>::create(arma::regspace<OstrelArray>(0, 199)));
        Session().data()->registerTimeSeries(TimeSeriesData::tsInput, u, true);
    }
    // Takes the limits in seconds after t0, which are also sample numbers. Both ends belong to the
    // selection: 25 to 27 gives three rows. The selection is returned so that a test can change it
    // after it has joined the group.
    QSharedPointer<Selection> add(const QSharedPointer<SelectionGroup>& g, const QString& name, int first, int last)
    {
        auto s = QSharedPointer<Selection>::create(g, t0 + first, t0 + last);
        s->setName(name);
        g->addSelection(s);
        return s;
    }
    QString path(const QString& name) const { return m_dir.path() + QLatin1Char('/') + name; }

    // As a Unix time this is 2017-07-14 02:40:00 UTC, which the expected absolute times are
    // counted from.
    static constexpr double t0 = 1.5e9;
    QSharedPointer<OstrelArray> index;
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(TimeSeriesSheetTest, SheetNamesAreValidAndUniqueWhateverTheSelectionsAreCalled)
{
    auto a = Session().data()->createSelectionGroup("A", SelectionGroup::sgSample);
    auto b = Session().data()->createSelectionGroup("G", SelectionGroup::sgSample);
    const QString forty = QString(40, 'z');
    struct Case
    {
        QString name;
        QString sheet; // before " time series data"
    };
    // The order matters, as a name is made unique against the sheets before it. The suffix " time
    // series data" takes 17 of the 31 characters Excel allows, leaving 14. The second long name
    // also cuts to 14 z's, which are taken, so it gives up two more to make room for "-1". The
    // empty name is the eleventh selection of group A, hence A_11.
    const QVector<Case> cases{
        {"Spot", "Spot"},
        {"spot", "spot-1"},          // workbooks ignore case
        {"Spot", "Spot-2"},          // Spot-1 is taken (as spot-1), so its counter moves on
        {"Zircon-7", "Zircon-7"},
        {"Zircon-7", "Zircon-1"},    // the counter replaces the name's own "-digits"
        {"Zr:1/2", "Zr_1_2"},
        {"[std]*?", "_std___"},
        {"'quoted'", "quoted"},
        {forty, QString(14, 'z')},
        {forty + "b", QString(12, 'z') + "-1"}, // equal after cutting
        {"", "A_11"},
    };
    // Three samples per selection with a gap of two before the next, so no two selections share a
    // sample and a row can be traced to one case.
    for (int i = 0; i < cases.size(); ++i)
        add(a, cases[i].name, i * 5, i * 5 + 2);
    // Three unnamed selections in a second group show that the number in a made-up name starts
    // again at 1 for that group.
    for (int i = 0; i < 3; ++i)
        add(b, QString(), 100 + i * 5, 102 + i * 5);
    const ExportRun run = runExport("ExcelExporter", path("names.xlsx"), {{"timeseries", true}});
    ASSERT_FALSE(run.failed) << run.logOf(LogEntry::Error).join('\n').toStdString();
    const QJsonObject dump = ostreltest::dumpWorkbook(run.fileName);
    ASSERT_FALSE(dump.contains("error")) << dump.value("error").toString().toStdString();
    QStringList expected{"Metadata", "DRS Settings"};
    for (const Case& c : cases)
        expected << c.sheet + " time series data";
    expected << "G_1 time series data" << "G_2 time series data" << "G_3 time series data" << "Things to cite";
    EXPECT_EQ(sheetNames(dump), expected);
    // A1 keeps the name as it is.
    EXPECT_EQ(SheetCells(ostreltest::sheet(dump, QString(14, 'z') + " time series data")).text(1, 1), forty);
    EXPECT_EQ(SheetCells(ostreltest::sheet(dump, "Zr_1_2 time series data")).text(1, 1), "Zr:1/2");
    EXPECT_EQ(SheetCells(ostreltest::sheet(dump, "A_11 time series data")).text(1, 1), "A_11");
    // 3 samples each (t0 + 5i to t0 + 5i + 2): rows 3 to 5, U238 equal to the sample number.
    const SheetCells zr(ostreltest::sheet(dump, "Zr_1_2 time series data"));
    EXPECT_EQ(zr.rowTexts(2), (QStringList{"Absolute Time", "Elapsed Time", "U238"}));
    // "Zr:1/2" is case 5, so it covers samples 25 to 27. Row 5 is its third sample: 27 s after t0,
    // 2 s after the selection's first row, with U238 at 27.
    EXPECT_EQ(zr.rowTexts(5), (QStringList{"2017-07-14 02:40:27.000", "2", "27"}));
}

TEST_F(TimeSeriesSheetTest, AChannelOfItsOwnTimesIsReadAtTheRowsTimes)
{
    // Pb208 came with a later file: samples at 100–105 s only, at times of its own.
    auto t = QSharedPointer<OstrelArray>::create(arma::regspace<OstrelArray>(100, 105) + t0);
    auto v = QSharedPointer<OstrelArray>::create(OstrelArray{10, 11, 12, 13, 14, 15});
    auto pb = QSharedPointer<TimeSeriesData>::create("Pb208", TimeSeriesData::tsInput, t, v);
    Session().data()->registerTimeSeries(TimeSeriesData::tsInput, pb, true);
    auto g = Session().data()->createSelectionGroup("G", SelectionGroup::sgSample);
    // Starts two samples before Pb208 does and ends inside its range, so the sheet has rows both
    // without and with a Pb208 value.
    add(g, "across", 98, 103);
    const ExportRun run = runExport("ExcelExporter", path("own.xlsx"), {{"timeseries", true}});
    ASSERT_FALSE(run.failed);
    const SheetCells s(ostreltest::sheet(ostreltest::dumpWorkbook(run.fileName), "across time series data"));
    EXPECT_EQ(s.rowTexts(2), (QStringList{"Absolute Time", "Elapsed Time", "U238", "Pb208"}));
    // 98 and 99 s have no Pb208 sample; 100 s to 103 s read 10 to 13.
    const QList<QStringList> rows{{"98", ""}, {"99", ""}, {"100", "10"}, {"101", "11"}, {"102", "12"}, {"103", "13"}};
    for (int k = 0; k < rows.size(); ++k) {
        EXPECT_EQ(QString::number(s.number(3 + k, 3)), rows[k][0]);
        // Emptiness is tested first, so a missing sample must be an empty cell; a 0 written in its
        // place would fail.
        EXPECT_EQ(s.isEmpty(3 + k, 4) ? QString() : QString::number(s.number(3 + k, 4)), rows[k][1]) << k;
    }
}

TEST_F(TimeSeriesSheetTest, SelectionsThatCannotBeWrittenAreReportedAndLeftOut)
{
    auto g = Session().data()->createSelectionGroup("G", SelectionGroup::sgSample);
    add(g, "inside", 10, 12);
    // The index ends at 199 s, so no sample falls between 500 s and 510 s.
    add(g, "outside", 500, 510);
    const ExportRun run = runExport("ExcelExporter", path("out.xlsx"), {{"timeseries", true}});
    ASSERT_FALSE(run.failed);
    const QStringList errors = run.logOf(LogEntry::Error);
    ASSERT_EQ(errors.size(), 1);
    // Compares the beginning of the message, which names the selection and its group, and leaves
    // the reason after it open.
    EXPECT_TRUE(errors.first().startsWith("Could not export selection \"outside\" in group \"G\" due to an error"));
    EXPECT_EQ(sheetNames(ostreltest::dumpWorkbook(run.fileName)),
              (QStringList{"Metadata", "DRS Settings", "inside time series data", "Things to cite"}));

    // No index time at all: one error, no sheet, the export goes on.
    Session().data()->clearIndexTime();
    const ExportRun none = runExport("ExcelExporter", path("none.xlsx"), {{"timeseries", true}});
    EXPECT_FALSE(none.failed);
    // Comparing the whole list also proves the error is logged once for the export, though the
    // group holds two selections.
    EXPECT_EQ(none.logOf(LogEntry::Error),
              QStringList{"While exporting time series data, the Excel Export module could not find Index Time. No "
                          "time series data have been exported."});
}

TEST_F(TimeSeriesSheetTest, ASelectionLongerThanASheetIsRefusedNotCut)
{
    // 1,048,575 samples: one more than the 1,048,574 data rows under the two heading rows.
    const int n = 1048575;
    // A step of 0.01 s replaces the fixture's index of 200 samples; the last sample lies at t0 +
    // 10485.74 s.
    auto big = QSharedPointer<OstrelArray>::create(arma::regspace<OstrelArray>(0, n - 1) * 0.01 + t0);
    Session().data()->setIndexTime(big);
    auto g = Session().data()->createSelectionGroup("G", SelectionGroup::sgSample);
    // add() takes whole seconds, which cannot name the last sample's time. The end is therefore
    // set afterwards from the array itself, so that the final sample is certain to be included.
    add(g, "long", 0, 0)->setEndTimestamp((*big)(n - 1));
    const ExportRun run = runExport("ExcelExporter", path("long.xlsx"), {{"timeseries", true}, {"channels", "None"}});
    ASSERT_FALSE(run.failed);
    const QStringList errors = run.logOf(LogEntry::Error);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().contains("1048575 samples")) << errors.first().toStdString();
    EXPECT_EQ(sheetNames(ostreltest::dumpWorkbook(run.fileName)),
              (QStringList{"Metadata", "DRS Settings", "Things to cite"}));
}

TEST_F(TimeSeriesSheetTest, ElevenHundredSheetsFitUnderAnOpenFileLimitOf1024)
{
    // Sets both the soft and the hard limit for the whole process. They stay in force after this
    // test, and a process without privileges cannot raise the hard limit again. If the hard limit
    // was already below 1024, such a process cannot set this one and the test stops at the
    // assertion.
    rlimit limit{1024, 1024};
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
    auto g = Session().data()->createSelectionGroup("G", SelectionGroup::sgSample);
    QList<QSharedPointer<Selection>> many;
    for (int i = 0; i < 1100; ++i) {
        // The remainder keeps the start at 189 or less and the end at 194 or less, within the 200
        // samples, so each selection has six rows.
        auto s = QSharedPointer<Selection>::create(g, t0 + (i % 190), t0 + (i % 190) + 5);
        s->setName(QStringLiteral("S%1").arg(i));
        many << s;
    }
    g->addSelections(many, true);
    const ExportRun run = runExport("ExcelExporter", path("many.xlsx"), {{"timeseries", true}});
    ASSERT_FALSE(run.failed) << run.logOf(LogEntry::Error).join('\n').toStdString();
    const QJsonObject dump = ostreltest::dumpWorkbook(run.fileName);
    ASSERT_FALSE(dump.contains("error")) << dump.value("error").toString().toStdString();
    const QStringList names = sheetNames(dump);
    // 1100 selection sheets plus Metadata, DRS Settings and Things to cite.
    EXPECT_EQ(names.size(), 1103);
    // 1099 % 190 is 149, so S1099 covers samples 149 to 154 in rows 3 to 8, and its last U238
    // value is 154. Index 2 is the third column; value() gives an empty string on a short row, so
    // the comparison fails instead of reading past the end.
    EXPECT_EQ(SheetCells(ostreltest::sheet(dump, "S1099 time series data")).rowTexts(8).value(2),
              QString::number(1099 % 190 + 5));
}

TEST_F(TimeSeriesSheetTest, LaserPositionsStandBesideTheSamples)
{
    addLineScan(index, t0 + 30); // a line scan from x 0 to 100, 30 s to 40 s
    auto g = Session().data()->createSelectionGroup("G", SelectionGroup::sgSample);
    // Four samples: one before the scan starts, then three within it.
    add(g, "line", 29, 32);
    const ExportRun run = runExport("ExcelExporter", path("laser.xlsx"),
                                    {{"timeseries", true}, {"spotxy", true}, {"spotz", true}, {"stats", true},
                                     {"spotsize", true}});
    ASSERT_FALSE(run.failed);
    const QJsonObject dump = ostreltest::dumpWorkbook(run.fileName);
    const SheetCells s(ostreltest::sheet(dump, "line time series data"));
    // The position columns come after the two times and before the channels.
    EXPECT_EQ(s.rowTexts(2), (QStringList{"Absolute Time", "Elapsed Time", "X", "Y", "Z", "U238", "TotalBeam"}));
    // 29 s lies before the log (0); 30 s, 31 s, 32 s are x = 0, 10, 20 (numpy.interp of the log).
    EXPECT_EQ(s.rowTexts(3).mid(2, 3), (QStringList{"0", "0", "0"}));
    // X is 0 here as in the row before, so Y = 50 and Z = 2 are what tell the scan's first point
    // from a time without laser data.
    EXPECT_EQ(s.rowTexts(4).mid(2, 3), (QStringList{"0", "50", "2"}));
    EXPECT_EQ(s.rowTexts(6).mid(2, 3), (QStringList{"20", "50", "2"}));
    // The same run also summarises the selection. Its position text joins the first and last
    // samples' positions, so it begins with the zeros from 29 s and ends with the point at 32 s.
    const SheetCells data(ostreltest::sheet(dump, "Data"));
    EXPECT_EQ(data.rowTexts(1).mid(0, 3), (QStringList{"", QString::fromUtf8("Spot Size (µm)"), "Position (x y z)"}));
    // The shape at 29 s is 0 (before the log), so the width alone: the middle sample (31 s) is 40.
    EXPECT_EQ(data.rowTexts(3).mid(0, 3), (QStringList{"line", "40", "(0, 0, 0) -> (20, 50, 2)"}));
}
