/*
 * Runs the Excel exporter on a session built from Agilent data files and checks the workbook it
 * writes, cell by cell. The fixture builds the session, exports with a given set of options and
 * reads the file back as JSON, which SheetCells then looks up by row and column, both counted from
 * 1. Expected figures come mostly from the live session's ResultsManager, so a test compares the
 * sheet with what the program itself holds at that moment. Changes a test makes to the session,
 * such as citations, links or limits, must therefore come before the export that should show them.
 */
#include "agilentsession.h"

#include <QFileInfo>
#include <QJsonArray>

#include <cmath>

using ostreltest::SheetCells;

namespace {

// GoogleTest makes a new fixture object for each test, so the temporary directory and the last
// run's record start fresh, while Plugins() and Session() are reached through global functions.
class WorkbookTest : public ::testing::Test
{
protected:
    // Runs once, before the first SetUp of the suite, because runExport picks the exporter by its
    // name.
    static void SetUpTestSuite() { Plugins().findPlugins(); }

    // A skip or a failed assertion here keeps the test body from running, so the bodies can use
    // m_session's groups and selections without checking that the build succeeded.
    void SetUp() override
    {
        if (!QDir(outsideData()).exists())
            GTEST_SKIP() << "no outside test data at " << outsideData().toStdString();
        ASSERT_TRUE(m_session.build());
    }

    QString path(const QString& name) const { return m_dir.path() + QLatin1Char('/') + name; }

    // Exports with the configuration and reads the workbook back.
    QJsonObject exportAndDump(const QVariantMap& config, const QString& name = QStringLiteral("out.xlsx"))
    {
        // Kept in a member so that a test can look at the log and the file name after the call;
        // the next export overwrites it.
        m_run = runExport(QStringLiteral("ExcelExporter"), path(name), config);
        // Exactly one finish report is expected: zero would mean the export never ended, two that
        // it reported twice. The checks here are EXPECT and not ASSERT because a fatal assertion
        // can't be used in a function that returns a value.
        EXPECT_EQ(m_run.finished, 1);
        EXPECT_FALSE(m_run.failed) << m_run.logOf(LogEntry::Error).join('\n').toStdString();
        // Reads the name the run reports and not path(name), since the exporter may have added the
        // suffix: "no-suffix" is written as "no-suffix.xlsx".
        const QJsonObject dump = ostreltest::dumpWorkbook(m_run.fileName);
        EXPECT_FALSE(dump.contains("error")) << dump.value("error").toString().toStdString();
        return dump;
    }

    // Keeps the order of the dump's array, so comparing the result with a list checks the order of
    // the sheets as well as their presence.
    static QStringList sheetNames(const QJsonObject& dump)
    {
        QStringList names;
        for (const QJsonValue& s : dump.value("sheets").toArray())
            names << s.toObject().value("name").toString();
        return names;
    }

    // Static, so that lambdas in the tests can call it without capturing the fixture.
    static QSharedPointer<TimeSeriesData> channel(const QString& name)
    {
        return Session().data()->timeSeries(name, TimeSeriesData::AllTimeSeriesTypes);
    }

    AgilentSession m_session;
    // Deletes the directory and the workbooks in it when the fixture is destroyed.
    QTemporaryDir m_dir;
    ExportRun m_run;
};

// The statistic a header names: the channel of the longest name it starts with and the suffix after it.
struct HeaderMeaning
{
    // Null when no channel's name fits the header; callers must test it before use.
    QSharedPointer<TimeSeriesData> channel;
    // Keeps its leading underscore, as in "_mean", and stays empty when there is no channel.
    QString suffix;
};

// The longest match is needed because one channel's name can begin another's. "Mg24_ppm_mean"
// starts with both "Mg24_" and "Mg24_ppm_"; taking Mg24 would leave the suffix "_ppm_mean", while
// Mg24_ppm leaves "_mean". Requiring the underscore after the name keeps a name from matching in
// the middle of a longer word.
HeaderMeaning meaning(const QString& header)
{
    HeaderMeaning m;
    for (const auto& c : Session().data()->timeSeriesList(TimeSeriesData::AllTimeSeriesTypes)) {
        if (header.startsWith(c->name() + QLatin1Char('_')) && (!m.channel || c->name().size() > m.channel->name().size()))
            m.channel = c;
    }
    if (m.channel)
        m.suffix = header.mid(m.channel->name().size());
    return m;
}

// A number cell holds the value; NaN is an empty cell and an infinity the text "inf".
void expectCell(const SheetCells& cells, int row, int column, double expected, const QString& what)
{
    SCOPED_TRACE(what.toStdString());
    if (std::isnan(expected)) {
        EXPECT_TRUE(cells.isEmpty(row, column));
    } else if (std::isinf(expected)) {
        EXPECT_EQ(cells.text(row, column), "inf");
    } else {
        // A fatal failure returns from this helper only, so the calling test goes on with its next
        // cell.
        ASSERT_TRUE(cells.isNumber(row, column)) << cells.text(row, column).toStdString();
        // The tolerance is relative, a few units in the last place of a double: 1000 may be off by
        // 1e-12. An expected 0 gives a tolerance of 0 and must match exactly.
        EXPECT_NEAR(cells.number(row, column), expected, std::abs(expected) * 1e-15);
    }
}

} // namespace

TEST_F(WorkbookTest, WithoutOptionsTheAlwaysSheetsAreWrittenAndTheSuffixAppended)
{
    // Both citations are added before the export, so that the last sheet can show one line for
    // this text and none for the other.
    Session().appendCitation(QStringLiteral("A scheme's method paper"));
    Session().appendCitation(SessionManager::references.value(SessionManager::Ostrel));
    const QJsonObject dump = exportAndDump({}, QStringLiteral("no-suffix"));
    EXPECT_EQ(m_run.fileName, path("no-suffix.xlsx"));
    EXPECT_EQ(sheetNames(dump), (QStringList{"Metadata", "DRS Settings", "Things to cite"}));
    EXPECT_EQ(dump.value("active").toString(), "Things to cite");

    // The JSON object is kept beside its SheetCells because the last used row and the column
    // widths are read from it directly.
    const QJsonObject metadataSheet = ostreltest::sheet(dump, "Metadata");
    const SheetCells metadata(metadataSheet);
    EXPECT_EQ(metadata.text(1, 1), "Mass Spectrometer Files");
    EXPECT_TRUE(metadata.bold(1, 1));
    EXPECT_EQ(metadata.rowTexts(2), (QStringList{"File", "File start time", "File end time", "Time file loaded",
                                                 "No of data points", "No of channels", "Channels", "Samples"}));
    EXPECT_TRUE(metadata.bold(2, 8));
    const QStringList files{"STD-1.csv", "Sample-1.csv", "Sample-2.csv", "Sample-3.csv", "STD-2.csv"};
    // Acquired 15:06:01, 15:11:05, 15:15:37, 15:20:14 and 15:25:12 on 29 October 2015 (the files'
    // "Acquired" lines, where each file starts); 700 points each (699 rows and the trailing point);
    // nine channels.
    const QStringList starts{"15:06:01", "15:11:05", "15:15:37", "15:20:14", "15:25:12"};
    // The five files fill rows 3 to 7, which puts the empty row at 8 and the laser log title at 9.
    for (int i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].toStdString());
        // Compares canonical paths, so that a different spelling of the same path, through a link
        // or a relative part, still matches.
        EXPECT_EQ(QFileInfo(metadata.text(3 + i, 1)).canonicalFilePath(),
                  QFileInfo(AgilentSession::file(files[i].toUtf8().constData())).canonicalFilePath());
        EXPECT_EQ(metadata.text(3 + i, 2), "2015-10-29 " + starts[i] + ".000");
        EXPECT_EQ(metadata.number(3 + i, 5), 700.0);
        EXPECT_EQ(metadata.number(3 + i, 6), 9.0);
        EXPECT_EQ(metadata.text(3 + i, 7), "Mg24,Mg25,Al27,Ca43,Ca44,Mn55,Sr88,Ba137,Ba138");
    }
    EXPECT_TRUE(metadata.isEmpty(8, 1));
    EXPECT_EQ(metadata.text(9, 1), "Laser Log Files");
    EXPECT_TRUE(metadata.bold(9, 1));
    EXPECT_EQ(metadata.rowTexts(10), (QStringList{"File", "File start time", "File end time", "Time file loaded",
                                                  "Samples", "Offset (s)", "Widths"}));
    // The laser log headings in row 10 are the last thing on the sheet: the session has no laser
    // log, so no file rows follow.
    EXPECT_EQ(metadataSheet.value("maxRow").toInt(), 10);
    // The margin leaves room for the cell padding that the column width stored in an xlsx file can
    // include.
    EXPECT_NEAR(metadataSheet.value("widths").toObject().value("H").toDouble(), 23.0, 0.8);

    const SheetCells drs(ostreltest::sheet(dump, "DRS Settings"));
    EXPECT_EQ(drs.text(1, 1), "Data Reduction Scheme Settings");
    EXPECT_EQ(drs.text(3, 1), "DRS settings not available.");

    // The session's citation once; the program's own reference is blank (it has none published yet)
    // and leaves no line.
    const QJsonObject citeSheet = ostreltest::sheet(dump, "Things to cite");
    const SheetCells cite(citeSheet);
    EXPECT_EQ(citeSheet.value("maxRow").toInt(), 1);
    EXPECT_EQ(cite.text(1, 1), "A scheme's method paper");

    // Takes the last Info entry, so the success message must come after all other messages of that
    // level.
    EXPECT_EQ(m_run.logOf(LogEntry::Info).last(),
              "Exported Excel file successfully to " + path("no-suffix.xlsx"));
}

TEST_F(WorkbookTest, TheDataSheetHoldsEverySelectionsResultsUnderItsHeaders)
{
    // Starts from the full set of options and replaces four of them; insert overwrites the value
    // already stored under a key.
    QVariantMap config = allOptions();
    config.insert("timeseries", false);
    config.insert("qaqc", false);
    config.insert("groupColumns", false);
    config.insert("excludeCompSels", false);
    const QJsonObject dump = exportAndDump(config);
    EXPECT_EQ(sheetNames(dump),
              (QStringList{"Metadata", "DRS Settings", "Reference Material Values", "Data", "Processing Log",
                           "Things to cite"}));
    const SheetCells data(ostreltest::sheet(dump, "Data"));
    const QStringList header = data.rowTexts(1);
    // Fatal, because the lines below index the header from its end and treat columns 6 onwards as
    // statistics.
    ASSERT_GE(header.size(), 10);
    EXPECT_EQ(header.mid(0, 5), (QStringList{"", "Comment", "Start time", "End time", "Duration (s)"}));
    // Detection limits and propagated uncertainties are expected for the ppm channels only, so the
    // next list requires that the plain Mg24 channel has neither. The position columns are absent
    // there because the session has no laser log.
    for (const char* h : {"Mg24_mean", "Mg24_2SE(int)", "Mg24_ppm_LOD_Longerich", "Al27_ppm_2SE(prop)",
                          "Al27_ppm_2SE(int)", "Al27_ppm_LOD_Pettke", "Ba138_NoOfOutliers"})
        EXPECT_TRUE(header.contains(h)) << h;
    for (const char* h : {"Mg24_2SE(prop)", "Mg24_LOD_Longerich", "Spot Size (µm)", "Position (x y z)", "Start X"})
        EXPECT_FALSE(header.contains(QString::fromUtf8(h))) << h;
    // The ratio stands last, behind one blank column. With 20 headers the statistics would be
    // columns 6 to 18, column 19 blank and column 20 the ratio, which is why the loops below stop
    // at header.size() - 2.
    EXPECT_EQ(header.last(), "Mg/Al");
    EXPECT_EQ(header.at(header.size() - 2), "");
    for (int c = 1; c <= header.size(); ++c)
        EXPECT_TRUE(data.bold(1, c) || header.at(c - 1).isEmpty()) << c;

    // Rows: the two groups in the data manager's order, each with its title, selections, summary
    // rows and an empty row.
    QStringList firstColumn;
    // NIST612 takes rows 2 to 7 and Carbonate rows 8 to 13. Only NIST612 has a "Reference Values"
    // row, so the two blocks are equally long although Carbonate has one more selection. The row
    // numbers used in the rest of the test follow from this layout.
    for (int r = 2; r <= 13; ++r)
        firstColumn << data.text(r, 1);
    EXPECT_EQ(firstColumn, (QStringList{"NIST612", "NIST612-1", "NIST612-2", "Group Stats", "Reference Values", "",
                                        "Carbonate", "Spot, 1", "Spot-2", "Spot-3", "Group Stats", ""}));
    EXPECT_TRUE(data.bold(2, 1));
    EXPECT_TRUE(data.bold(8, 1));
    EXPECT_TRUE(data.italic(5, 1));
    EXPECT_TRUE(data.italic(6, 1));
    EXPECT_TRUE(data.italic(12, 1));
    EXPECT_FALSE(data.italic(3, 1));
    // Quotes and commas must arrive unchanged, with no escaping as in a delimited text file.
    EXPECT_EQ(data.text(11, 2), "comment with \"quotes\", a comma");

    // The first selection starts 110 s after STD-1's 15:06:01 (plus the 0.367 s of its first row is
    // not part of it): 15:07:51.000; it lasts 40 s.
    EXPECT_EQ(data.text(3, 3), "2015-10-29T15:07:51.000");
    EXPECT_EQ(data.text(3, 4), "2015-10-29T15:08:31.000");
    EXPECT_EQ(data.cell(3, 3).value("format").toString(), "yyyy-mm-dd hh:MM:ss.000");
    EXPECT_EQ(data.number(3, 5), 40.0);

    // Every statistic cell of every selection row against the session's own figures.
    ResultsManager* results = Session().results();
    // Sheet rows in the order of m_session.selections: two NIST612 selections, then three spots.
    // The gap from 4 to 9 is the summary rows, the empty row and the next group's title.
    const QVector<int> rows{3, 4, 9, 10, 11};
    for (int k = 0; k < rows.size(); ++k) {
        const QSharedPointer<Selection> s = m_session.selections.at(k);
        // Fatal, since a shifted row would compare every later cell with another selection's
        // results.
        ASSERT_EQ(data.text(rows[k], 1), s->name());
        for (int c = 6; c <= header.size() - 2; ++c) {
            const HeaderMeaning m = meaning(header.at(c - 1));
            // Also protects the group statistics loop further down, which uses the same headers
            // and doesn't test the channel again.
            ASSERT_TRUE(m.channel) << header.at(c - 1).toStdString();
            const Result r = results->result(s, m.channel);
            const QString what = s->name() + " " + header.at(c - 1);
            if (m.suffix == "_mean") {
                const bool concentration = m.channel->name().contains("ppm");
                // Only a value strictly below a finite limit is replaced by text. A NaN limit
                // makes the comparison false, and isfinite keeps out an infinite one. The text has
                // six significant digits: a limit of 0.01234567 gives "<0.0123457".
                if (concentration && r.value() < r.LOD_Longerich() && std::isfinite(r.LOD_Longerich()))
                    EXPECT_EQ(data.text(rows[k], c), "<" + QString::number(r.LOD_Longerich(), 'g', 6)) << what.toStdString();
                else
                    expectCell(data, rows[k], c, r.value(), what);
            } else if (m.suffix == "_median") {
                // This figure comes from the channel's own stats in the median mode, whose outcome
                // is in the field called mean, and not from the Result used by the other branches.
                expectCell(data, rows[k], c, m.channel->stats(s, TimeSeriesData::smMedianMAD3SDOutlierRejection).mean,
                           what);
            } else if (m.suffix == "_sum") {
                expectCell(data, rows[k], c, r.sum(), what);
            } else if (m.suffix == "_2SE(int)") {
                expectCell(data, rows[k], c, r.uncertainty(Result::Basic, Result::AbsTwoSE), what);
            } else if (m.suffix == "_2SE(prop)") {
                expectCell(data, rows[k], c, r.uncertainty(Result::Propagated, Result::AbsTwoSE), what);
            } else if (m.suffix == "_2SE(RMinc)") {
                expectCell(data, rows[k], c, r.uncertainty(Result::RMinclusive, Result::AbsTwoSE), what);
            } else if (m.suffix == "_2SD") {
                expectCell(data, rows[k], c, r.uncertainty(), what);
            } else if (m.suffix == "_NoOfPoints") {
                expectCell(data, rows[k], c, r.numFinitePoints(), what);
            } else if (m.suffix == "_NoOfOutliers") {
                expectCell(data, rows[k], c, r.noOfOutliers(), what);
            } else if (m.suffix == "_LOD_Longerich") {
                expectCell(data, rows[k], c, r.LOD_Longerich(), what);
            } else if (m.suffix == "_LOD_Howell") {
                expectCell(data, rows[k], c, r.LOD_Howell(), what);
            } else if (m.suffix == "_LOD_Pettke") {
                expectCell(data, rows[k], c, r.LOD_Pettke(), what);
            } else {
                // A statistic added to the exporter under a new suffix fails here until it gets
                // its own branch, so no column goes unchecked.
                ADD_FAILURE() << "unexpected header " << header.at(c - 1).toStdString();
            }
        }
        expectCell(data, rows[k], header.size(), results->associatedResult(s, "Mg/Al").value(), "Mg/Al");
    }

    // Group statistics: mean, median, 2SD and 2SE = 2SD / sqrt(n - rejected) of the group's results.
    const QVector<QPair<int, QSharedPointer<SelectionGroup>>> stats{{5, m_session.nist}, {12, m_session.carbonate}};
    for (const auto& [row, group] : stats) {
        for (int c = 6; c <= header.size() - 2; ++c) {
            const HeaderMeaning m = meaning(header.at(c - 1));
            const GroupStatsStruct g = results->groupStats(group, m.channel, ResultsManager::None,
                                                           ResultsManager::Mean, ResultsManager::TwoSDabsolute, true);
            // All the 2SE columns, whatever stands in their brackets, expect the same group
            // figure. With 5 results, 1 rejected and a 2SD of 8 it is 8 / sqrt(4) = 4. Suffixes
            // without a group statistic, such as "_sum" or the detection limits, must leave the
            // cell empty.
            const QString what = group->name() + " stats " + header.at(c - 1);
            if (m.suffix == "_mean")
                expectCell(data, row, c, g.mean, what);
            else if (m.suffix == "_median")
                expectCell(data, row, c, g.median, what);
            else if (m.suffix.startsWith("_2SE"))
                expectCell(data, row, c, g.uncertainty / std::sqrt(double(g.totalResults - g.outliers)), what);
            else if (m.suffix == "_2SD")
                expectCell(data, row, c, g.uncertainty, what);
            else
                EXPECT_TRUE(data.isEmpty(row, c)) << what.toStdString();
        }
        EXPECT_TRUE(data.isEmpty(row, header.size()));
    }

    // Reference values of NIST612 (its file: Mg 68.0 ± 5.1 ppm; Al 2.03 ± 0.04 wt% Al2O3, that is
    // 2.03e4 × 2 × 26.9815 / 101.961 = 10744 ppm ± 212 ppm).
    const auto column = [&header](const char* h) { return header.indexOf(QLatin1String(h)) + 1; };
    // The reference row repeats one accepted value under mean and median, and one uncertainty
    // under the 2SE and 2SD columns.
    EXPECT_NEAR(data.number(6, column("Mg24_ppm_mean")), 68.0, 1e-9);
    EXPECT_NEAR(data.number(6, column("Mg24_ppm_median")), 68.0, 1e-9);
    EXPECT_NEAR(data.number(6, column("Mg24_ppm_2SE(int)")), 5.1, 1e-9);
    EXPECT_NEAR(data.number(6, column("Mg24_ppm_2SD")), 5.1, 1e-9);
    EXPECT_TRUE(data.isEmpty(6, column("Mg24_ppm_sum")));
    // The counts channel shows its element's reference value in ppm too. The oxide conversion
    // applies to the uncertainty as well: 0.04 wt% is 400 ppm, times 0.52925 gives 211.7.
    EXPECT_NEAR(data.number(6, column("Al27_mean")), 10744.0, 1.0);
    EXPECT_NEAR(data.number(6, column("Al27_ppm_2SE(prop)")), 211.7, 0.5);
    EXPECT_NEAR(data.number(6, column("Mg24_mean")), 68.0, 1e-9);

    // The reference-material sheet holds the same material's accepted values.
    const SheetCells rm(ostreltest::sheet(dump, "Reference Material Values"));
    EXPECT_EQ(rm.text(1, 1), "Reference Material Values");
    // Without this flag the test would pass when the material or its Mg line is missing, as the
    // checks inside the loops would then not run.
    bool foundMg = false;
    // The material's row isn't fixed, so the sheet is searched for its name. From that row r the
    // properties start at r + 1, the table's headings stand at r + 7 and its values run from r + 8
    // to the first empty cell.
    for (int r = 2; r < 2000 && !foundMg; ++r) {
        if (rm.text(r, 1) != "NIST612")
            continue;
        EXPECT_TRUE(rm.bold(r, 1));
        EXPECT_EQ(rm.rowTexts(r + 1).value(0), "Matrix");
        EXPECT_EQ(rm.rowTexts(r + 1).value(1), "Glass");
        EXPECT_EQ(rm.rowTexts(r + 7), (QStringList{"Measurement", "Units", "Value", "Uncertainty"}));
        for (int k = r + 8; !rm.isEmpty(k, 1); ++k) {
            if (rm.text(k, 1) == "Mg") {
                EXPECT_EQ(rm.text(k, 2), "ppm");
                EXPECT_EQ(rm.number(k, 3), 68.0);
                EXPECT_EQ(rm.number(k, 4), 5.1);
                foundMg = true;
            }
        }
    }
    EXPECT_TRUE(foundMg);

    // The log sheet shows the session's messages, the export's own warning among them.
    const SheetCells log(ostreltest::sheet(dump, "Processing Log"));
    EXPECT_EQ(log.rowTexts(2), (QStringList{"Time", "Message Type", "Message Origin", "Message"}));
    bool sawWarning = false;
    // Messages start below the headings in row 2 and end at the first empty time cell.
    for (int r = 3; !log.isEmpty(r, 1); ++r) {
        if (log.text(r, 4) == "x y positions were not recorded as no laser log files were found.") {
            EXPECT_EQ(log.text(r, 2), "Warning");
            EXPECT_TRUE(log.text(r, 3).contains("ExcelExporter"));
            sawWarning = true;
        }
    }
    EXPECT_TRUE(sawWarning);
}

TEST_F(WorkbookTest, SortingsArrangeTheRowsAndLinkedSelectionsCanBeLeftOut)
{
    struct Case
    {
        QString sorting;
        QStringList firstColumn; // rows 2 onwards
    };
    // No group statistics are asked for, so a block is just its title, its selections and an empty
    // row.
    const QStringList grouped{"NIST612", "NIST612-1", "NIST612-2", "", "Carbonate", "Spot, 1", "Spot-2", "Spot-3", ""};
    const QVector<Case> cases{
        {"", grouped},
        {QString::fromUtf8("群组,時間"), grouped},
        {"por grupo, etiqueta y hora", grouped},
        {"by label then time", {"NIST612-1", "NIST612-2", "Spot, 1", "Spot-2", "Spot-3"}},
        // Spot, 1 (15:11:35), Spot-2 (15:16:07), Spot-3 (15:20:44) lie between the two NIST612 files.
        {QString::fromUtf8("時間"), {"NIST612-1", "Spot, 1", "Spot-2", "Spot-3", "NIST612-2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sorting.toStdString());
        const QJsonObject dump = exportAndDump({{"stats", true}, {"mean", true}, {"sorting", c.sorting}});
        const SheetCells data(ostreltest::sheet(dump, "Data"));
        QStringList firstColumn;
        for (int r = 2; r < 2 + c.firstColumn.size(); ++r)
            firstColumn << data.text(r, 1);
        EXPECT_EQ(firstColumn, c.firstColumn);
        // The grouped orders end with an empty row, which holds no cell.
        const int filled = c.firstColumn.last().isEmpty() ? c.firstColumn.size() - 1 : c.firstColumn.size();
        // The grouped list has 9 entries, the last one empty, so 8 count and the last used row is
        // 9. A flat order has 5 entries and ends at row 6.
        EXPECT_EQ(ostreltest::sheet(dump, "Data").value("maxRow").toInt(), 1 + filled);
    }
    // An order that is none of the words fails the export naming it, and writes no workbook.
    m_run = runExport(QStringLiteral("ExcelExporter"), path("sideways.xlsx"), {{"stats", true}, {"sorting", "sideways"}});
    EXPECT_TRUE(m_run.failed);
    EXPECT_TRUE(m_run.logOf(LogEntry::Error).join('\n').contains("the setting \"sorting\" is \"sideways\", which is none of its choices"))
        << m_run.logOf(LogEntry::Error).join('\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(path("sideways.xlsx")));

    // Spot-2 and Spot-3 linked: the two members have links and are left out with "excludeCompSels".
    m_session.selections.at(3)->link(m_session.selections.at(4));
    for (const bool exclude : {false, true}) {
        const QJsonObject dump =
            exportAndDump({{"stats", true}, {"mean", true}, {"sorting", "by time"}, {"excludeCompSels", exclude}});
        const SheetCells data(ostreltest::sheet(dump, "Data"));
        QStringList names;
        // Stopping at the first empty cell works because a time order has no empty rows between
        // groups; in a grouped order it would end after the first group.
        for (int r = 2; !data.isEmpty(r, 1); ++r)
            names << data.text(r, 1);
        EXPECT_EQ(names, exclude ? (QStringList{"NIST612-1", "Spot, 1", "Spot-2 with links", "NIST612-2"})
                                 : (QStringList{"NIST612-1", "Spot, 1", "Spot-2", "Spot-2 with links", "Spot-3",
                                                "NIST612-2"}));
    }
}

TEST_F(WorkbookTest, MeansBelowTheirLimitAreMaskedAsTheArrangementSays)
{
    // Limits set by hand, as a scheme sets them: "Spot, 1" below its limit for Mg24_ppm and the
    // counts channel Mn55_CPS, Spot-2 exactly at its limit, and an internal standard below its limit.
    DataManager* data = Session().data();
    // Registers a channel under a new name with the source's time and data, so that the masking
    // rules can be tried on a name and type the session lacks.
    const auto copy = [data](const QString& from, const QString& name, TimeSeriesData::TimeSeriesType type) {
        const auto source = channel(from);
        auto c = QSharedPointer<TimeSeriesData>::create(name, type, source->time(), source->data());
        data->registerTimeSeries(type, c, true);
        return c;
    };
    const auto mn = copy("Mn55", "Mn55_CPS", TimeSeriesData::tsIntermediate);
    const auto internal = copy("Ca43", "Ca43_ppm_InternalStandard", TimeSeriesData::tsOutput);
    const auto mg = channel("Mg24_ppm");
    ResultsManager* results = Session().results();
    // Places the limit relative to the value: a factor of 2 puts the value at half its limit, and
    // 1 makes the two equal. This needs a positive value, as doubling a negative one would put the
    // limit below it.
    const auto setLimit = [results](const QSharedPointer<Selection>& s, const QSharedPointer<TimeSeriesData>& t,
                                    double factor) {
        const double value = results->result(s, t).value();
        results->result_ptr(s, t)->setLOD_Longerich(value * factor);
        return value * factor;
    };
    const QSharedPointer<Selection> spot1 = m_session.selections.at(2);
    const QSharedPointer<Selection> spot2 = m_session.selections.at(3);
    const double mgLimit = setLimit(spot1, mg, 2.0);
    const double mnLimit = setLimit(spot1, mn, 4.0);
    setLimit(spot2, mg, 1.0);
    setLimit(spot1, internal, 2.0);
    const double mgSpot2 = results->result(spot2, mg).value();

    struct Case
    {
        QString sorting;
        QString mask;
        // Whether Mn55_CPS, set to a quarter of its limit, is expected to be masked in this order.
        bool countsMasked;
    };
    const QVector<Case> cases{{"by group then time", "<[LOD]", false}, {"by time", "<[LOD]", true},
                              {"by time", "[LOD]/2", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE((c.sorting + " " + c.mask).toStdString());
        // The channels are listed here in another order than the columns come out, so the header
        // check below also shows that the list selects channels without arranging them.
        const QJsonObject dump = exportAndDump({{"stats", true}, {"mean", true}, {"maskLODs", true},
                                                {"maskLODString", c.mask}, {"sorting", c.sorting},
                                                {"channels", "Mg24_ppm;Mn55_CPS;Ca43_ppm_InternalStandard"}});
        const SheetCells sheet(ostreltest::sheet(dump, "Data"));
        // The channels in the data manager's order: intermediates before outputs.
        EXPECT_EQ(sheet.rowTexts(1), (QStringList{"", "Mn55_CPS_mean", "Mg24_ppm_mean", "Ca43_ppm_InternalStandard_mean",
                                                  "", "Mg/Al"}));
        const int mgColumn = 3;
        const int mnColumn = 2;
        int row1 = 0;
        int row2 = 0;
        // The rows are found by name because they move with the sorting: "Spot, 1" is in row 7
        // when grouped, after two titles, two selections and an empty row, and in row 3 by time.
        for (int r = 2; r < 20; ++r) {
            if (sheet.text(r, 1) == "Spot, 1")
                row1 = r;
            if (sheet.text(r, 1) == "Spot-2")
                row2 = r;
        }
        // Rows count from 1, so 0 still means that the name was not found.
        ASSERT_GT(row1, 0);
        if (c.mask == "<[LOD]") {
            EXPECT_EQ(sheet.text(row1, mgColumn), "<" + QString::number(mgLimit, 'g', 6));
        } else {
            // The arrangement "[LOD]/2" must come out as a calculated number and not as text.
            ASSERT_TRUE(sheet.isNumber(row1, mgColumn));
            // The limit is rounded to six digits before it is halved: 1.23456789 becomes 1.23457
            // and then 0.617285. Halving the unrounded limit would give 0.617283945, too far off
            // for EXPECT_DOUBLE_EQ.
            EXPECT_DOUBLE_EQ(sheet.number(row1, mgColumn), QString::number(mgLimit, 'g', 6).toDouble() / 2);
        }
        // The counts channel is tested only in the flat orders.
        if (!c.countsMasked)
            EXPECT_DOUBLE_EQ(sheet.number(row1, mnColumn), results->result(spot1, mn).value());
        else if (c.mask == "<[LOD]")
            EXPECT_EQ(sheet.text(row1, mnColumn), "<" + QString::number(mnLimit, 'g', 6));
        else
            EXPECT_DOUBLE_EQ(sheet.number(row1, mnColumn), QString::number(mnLimit, 'g', 6).toDouble() / 2);
        // Equal to its limit, or an internal standard: not masked.
        EXPECT_DOUBLE_EQ(sheet.number(row2, mgColumn), mgSpot2);
        EXPECT_DOUBLE_EQ(sheet.number(row1, 4), results->result(spot1, internal).value());
    }
}
