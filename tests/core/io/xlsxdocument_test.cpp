/*
 * Checks the xlsx reader against openpyxl as an independent second reading. A Python script writes
 * workbooks into a temporary directory and prints JSON listing their sheets, ranges and typed
 * cells; the fixture keeps that JSON for the suite, and a shared helper walks it while querying
 * XlsxDocument. The same helper compares files produced by XlsxWorkbook and one external file,
 * which the script only dumps. The remaining tests use expectations of their own for broken files,
 * the row limit, local times around offset changes, and the static rules for cell names, date
 * formats and serial days.
 */
#include "io/xlsxdocument.h"
#include "writers/xlsxworkbook.h"

#include "testenv.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <functional>
#include <tuple>

namespace {

// Writes the test workbooks (tests/core/io/xlsx_workbooks.py) and returns what openpyxl read of them.
QJsonObject runScript(const QStringList& arguments)
{
    // ADD_FAILURE is used because the ASSERT macros need a function returning void. After a
    // failure the caller gets an empty object, so callers must check how many entries they
    // received before looping; otherwise a loop over nothing would pass.
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            QStringList{ostreltest::sourceDir() + QStringLiteral("/tests/core/io/xlsx_workbooks.py")} + arguments);
    // The limit is 120000 ms, two minutes. A process that could not be started also makes
    // waitForFinished return false, so a missing interpreter ends up here too.
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        ADD_FAILURE() << p.readAllStandardError().toStdString();
        return QJsonObject();
    }
    // Output that is not a JSON object becomes an empty object without a failure being recorded
    // here; the size checks in the tests catch it.
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

// Shares one script run and one directory among its tests. Tests may add files of their own to the
// directory, but must not reuse a name the script or another test has taken.
class XlsxDocumentTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The directory has to exist before the next line, which passes its path to the script.
        s_dir = new QTemporaryDir;
        s_made = new QJsonObject(runScript({s_dir->path()}));
    }
    static void TearDownTestSuite()
    {
        delete s_made;
        // Deleting the QTemporaryDir also removes the directory with every workbook in it, so no
        // test may rely on these files after the suite ends.
        delete s_dir;
    }
    // Takes a name relative to the temporary directory; QTemporaryDir::filePath does not accept
    // absolute paths and does not check that the file exists.
    static QString path(const QString& name) { return s_dir->filePath(name); }

    static QTemporaryDir* s_dir;
    static QJsonObject* s_made;
};

QTemporaryDir* XlsxDocumentTest::s_dir = nullptr;
QJsonObject* XlsxDocumentTest::s_made = nullptr;

} // namespace

// Every sheet and cell of each workbook against what openpyxl read of it.
static void compareWithOpenpyxl(const QJsonArray& workbooks, const std::function<QString(const QString&)>& path)
{
    for (const QJsonValue& w : workbooks) {
        const QString file = w[QStringLiteral("file")].toString();
        SCOPED_TRACE(file.toStdString());
        XlsxDocument doc(path(file));
        // An ASSERT here leaves only this helper, so the workbooks after a failing one are not
        // compared. The calling test resumes after the call.
        ASSERT_TRUE(doc.isLoaded()) << doc.errorString().toStdString();
        // The expected date system comes from the file name: a workbook listed by the script must
        // contain "1904" in its name exactly when it uses that system. handmade1900.xlsx, for
        // example, expects false.
        EXPECT_EQ(doc.uses1904Dates(), file.contains(QLatin1String("1904")));
        QStringList names;
        for (const QJsonValue& s : w[QStringLiteral("sheets")].toArray())
            names << s[QStringLiteral("name")].toString();
        EXPECT_EQ(doc.sheetNames(), names); // workbook order, not sorted
        for (const QJsonValue& s : w[QStringLiteral("sheets")].toArray()) {
            const QString sheet = s[QStringLiteral("name")].toString();
            SCOPED_TRACE(sheet.toStdString());
            // dimension() and read() below answer for the sheet selected here, so the selection
            // has to come first.
            ASSERT_TRUE(doc.selectSheet(sheet)) << doc.errorString().toStdString();
            const XlsxRange range = doc.dimension();
            EXPECT_EQ(range.firstRow, s[QStringLiteral("minRow")].toInt());
            EXPECT_EQ(range.firstColumn, s[QStringLiteral("minColumn")].toInt());
            EXPECT_EQ(range.lastRow, s[QStringLiteral("maxRow")].toInt());
            EXPECT_EQ(range.lastColumn, s[QStringLiteral("maxColumn")].toInt());

            int withValue = 0;
            // Starts at A1 and goes one row and one column past the reported range, so a value
            // lying just outside it is counted as well. For a range B2:C3 this visits A1 to D4, 16
            // cells.
            for (int r = 1; r <= range.lastRow + 1; ++r) {
                for (int c = 1; c <= range.lastColumn + 1; ++c)
                    withValue += doc.read(r, c).isValid() ? 1 : 0;
            }
            const QJsonArray cells = s[QStringLiteral("cells")].toArray();
            EXPECT_EQ(withValue, cells.size()); // no value openpyxl does not see
            // The count above shows there are no extra values; this loop shows that each listed
            // cell has the right type and content. Both are needed to prove that the sheets match.
            for (const QJsonValue& cv : cells) {
                const QJsonObject c = cv.toObject();
                const int row = c[QStringLiteral("row")].toInt();
                const int column = c[QStringLiteral("column")].toInt();
                SCOPED_TRACE(XlsxDocument::cellName(row, column).toStdString());
                const QVariant v = doc.read(row, column);
                // The key present in the JSON names the expected kind. The type is asserted before
                // the value because QVariant converts freely: the number 5 would otherwise pass
                // for the text "5".
                if (c.contains(QStringLiteral("text"))) {
                    ASSERT_EQ(v.userType(), QMetaType::QString);
                    EXPECT_EQ(v.toString(), c[QStringLiteral("text")].toString());
                } else if (c.contains(QStringLiteral("number"))) {
                    ASSERT_EQ(v.userType(), QMetaType::Double);
                    // EXPECT_DOUBLE_EQ allows a difference of 4 units in the last place, which
                    // leaves room for rounding when numbers pass through decimal text.
                    EXPECT_DOUBLE_EQ(v.toDouble(), c[QStringLiteral("number")].toDouble());
                } else if (c.contains(QStringLiteral("bool"))) {
                    ASSERT_EQ(v.userType(), QMetaType::Bool);
                    EXPECT_EQ(v.toBool(), c[QStringLiteral("bool")].toBool());
                } else if (c.contains(QStringLiteral("datetime"))) {
                    ASSERT_EQ(v.userType(), QMetaType::QDateTime);
                    // Compares the wall-clock text down to the millisecond, so the result does not
                    // hinge on the zone of the machine; the time spec is checked separately.
                    EXPECT_EQ(v.toDateTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss.zzz")),
                              c[QStringLiteral("datetime")].toString());
                    EXPECT_EQ(v.toDateTime().timeSpec(), Qt::LocalTime);
                } else if (c.contains(QStringLiteral("elapsed"))) {
                    // An elapsed-time format: openpyxl gives a duration, this reader the date-time
                    // that many seconds after day 0 (the 31st of December 1899, or 1 January 1904).
                    ASSERT_EQ(v.userType(), QMetaType::QDateTime);
                    // For example, 36 hours in the 1900 system is 129600 seconds after day 0,
                    // which is noon on the 1st of January 1900. The cast drops fractions of a
                    // second.
                    const QDateTime day0(doc.uses1904Dates() ? QDate(1904, 1, 1) : QDate(1899, 12, 31), QTime(0, 0));
                    EXPECT_EQ(day0.secsTo(v.toDateTime()), qint64(c[QStringLiteral("elapsed")].toDouble()));
                } else {
                    // Reached when the script reports a kind of value that has no branch above, so
                    // a new kind cannot go unchecked.
                    ADD_FAILURE() << "no value kind";
                }
            }
        }
        // The loop leaves the last sheet selected, which is why names.last() is expected below.
        // This needs at least one sheet in each listed workbook.
        EXPECT_FALSE(doc.selectSheet(QStringLiteral("No Such Sheet")));
        EXPECT_EQ(doc.currentSheetName(), names.last()); // unchanged by the failed selection
    }
}

TEST_F(XlsxDocumentTest, EveryCellReadsAsOpenpyxlReadsIt)
{
    const QJsonArray workbooks = s_made->value(QStringLiteral("workbooks")).toArray();
    // Stops an empty result of a failed script run from passing unnoticed. The number must follow
    // the set of workbooks the script writes.
    ASSERT_EQ(workbooks.size(), 4);
    compareWithOpenpyxl(workbooks, &XlsxDocumentTest::path);
}

TEST_F(XlsxDocumentTest, WorkbooksTheProgramWritesReadAsOpenpyxlReadsThem)
{
    // libxlsxwriter keeps strings shared in a sheet held in memory and writes them inline in a
    // streamed one.
    const QString file = path(QStringLiteral("written.xlsx"));
    {
        XlsxWorkbook wb(file);
        // The same rows go through both storage modes. Each sheet gets 20 rows of four cells plus
        // five spaced texts, 85 values in all, with column 5 left empty to give a gap inside the
        // range.
        for (const auto storage : {XlsxWorkbook::Storage::InMemory, XlsxWorkbook::Storage::Streamed}) {
            const int s = wb.addSheet(storage == XlsxWorkbook::Storage::Streamed ? QStringLiteral("Streamed")
                                                                                  : QStringLiteral("Held"),
                                      storage);
            // Rows are written in ascending order, which libxlsxwriter's streamed mode needs
            // because it flushes a row once a later one begins.
            for (int r = 1; r <= 20; ++r) {
                wb.writeText(s, r, 1, QStringLiteral("row %1 \u00e9").arg(r));
                wb.writeNumber(s, r, 2, r * 0.1 - 1.0);
                wb.writeBool(s, r, 3, r % 3 == 0);
                // Adding an hour or more to 23:59:59.999 on 28 February 2024 lands on the leap
                // day: row 1 holds 29 February, 00:59:59.999.
                wb.writeDateTime(s, r, 4, QDateTime(QDate(2024, 2, 28), QTime(23, 59, 59, 999)).addSecs(r * 3600));
                if (r % 4 == 0)
                    wb.writeText(s, r, 6, QStringLiteral("  spaced  "));
            }
        }
        ASSERT_TRUE(wb.save()) << wb.errorString().toStdString();
    }
    const QJsonArray workbooks = runScript({QStringLiteral("--dump"), file}).value(QStringLiteral("workbooks")).toArray();
    ASSERT_EQ(workbooks.size(), 1);
    // The path function ignores the name in the dump and returns the path already known, since the
    // file is opened directly rather than looked up by name.
    compareWithOpenpyxl(workbooks, [&file](const QString&) { return file; });
}

TEST_F(XlsxDocumentTest, AWorkbookOfOtherPeopleReadsAsOpenpyxlReadsIt)
{
    const QString file = QDir::cleanPath(ostreltest::sourceDir() +
                                         QStringLiteral("/../shared/testdata/outside/reference-materials/laicpms_stds_tidy.xlsx"));
    // The data lies outside the source tree, so its absence skips the test instead of failing it.
    if (!QFileInfo::exists(file))
        GTEST_SKIP() << "no outside test data at " << file.toStdString();
    const QJsonArray workbooks = runScript({QStringLiteral("--dump"), file}).value(QStringLiteral("workbooks")).toArray();
    ASSERT_EQ(workbooks.size(), 1);
    compareWithOpenpyxl(workbooks, [&file](const QString&) { return file; });
}

TEST_F(XlsxDocumentTest, DamagedAndHostileFilesGiveOneErrorAndNoCells)
{
    const QJsonArray cases = s_made->value(QStringLiteral("hostile")).toArray();
    ASSERT_GT(cases.size(), 10);
    for (const QJsonValue& cv : cases) {
        const QJsonObject c = cv.toObject();
        const QString file = c[QStringLiteral("file")].toString();
        const QString stage = c[QStringLiteral("stage")].toString();
        SCOPED_TRACE(file.toStdString());
        XlsxDocument doc(path(file));
        // The stage says how far reading is expected to get: "open" fails in the constructor,
        // "select" fails only when the sheet is chosen, and any other value means the sheet reads
        // and must report the given range.
        if (stage == QLatin1String("open")) {
            EXPECT_FALSE(doc.isLoaded());
            EXPECT_FALSE(doc.errorString().isEmpty());
            EXPECT_TRUE(doc.sheetNames().isEmpty());
            EXPECT_FALSE(doc.selectSheet(QStringLiteral("Raw")));
            continue;
        }
        ASSERT_TRUE(doc.isLoaded()) << doc.errorString().toStdString();
        if (stage == QLatin1String("select")) {
            EXPECT_FALSE(doc.selectSheet(QStringLiteral("Raw")));
            EXPECT_TRUE(doc.errorString().startsWith(QLatin1String("The sheet \"Raw\" could not be read")))
                << doc.errorString().toStdString();
            EXPECT_FALSE(doc.read(1, 1).isValid());
            EXPECT_FALSE(doc.dimension().isValid());
            // The other sheet of the same workbook still reads.
            ASSERT_TRUE(doc.selectSheet(QStringLiteral("Second"))) << doc.errorString().toStdString();
            // A failed selection must not spoil the document: the same object can still select and
            // read another sheet.
            EXPECT_EQ(doc.read(2, 2).toDouble(), 1.0);
        } else {
            ASSERT_TRUE(doc.selectSheet(QStringLiteral("Raw"))) << doc.errorString().toStdString();
            const QJsonArray r = c[QStringLiteral("range")].toArray();
            const XlsxRange range = doc.dimension();
            // The additional parentheses keep the preprocessor from splitting the braced lists at
            // their commas into separate macro arguments.
            EXPECT_EQ((QList<int>{range.firstRow, range.firstColumn, range.lastRow, range.lastColumn}),
                      (QList<int>{r[0].toInt(), r[1].toInt(), r[2].toInt(), r[3].toInt()}));
        }
    }
    XlsxDocument missing(path(QStringLiteral("no-such-file.xlsx")));
    EXPECT_FALSE(missing.isLoaded());
}

TEST_F(XlsxDocumentTest, ARowLimitReadsOnlyTheFirstRowsAndTheirStrings)
{
    XlsxDocument doc(path(QStringLiteral("handmade1900.xlsx")), 2);
    ASSERT_TRUE(doc.isLoaded());
    ASSERT_TRUE(doc.selectSheet(QStringLiteral("Raw"))) << doc.errorString().toStdString();
    EXPECT_EQ(doc.read(1, 1).toString(), QStringLiteral("TimeStamp"));
    EXPECT_EQ(doc.read(1, 4).toString(), QStringLiteral("<&> café ∑"));
    EXPECT_EQ(doc.read(2, 8).toString(), QStringLiteral("inruns"));
    EXPECT_FALSE(doc.read(3, 1).isValid());
    // The limit of 2 also caps the reported range, not just the cells that can be read.
    EXPECT_EQ(doc.dimension().lastRow, 2);
}

TEST_F(XlsxDocumentTest, DateCellsGiveTheSameInstantBothWaysAcrossOffsetChanges)
{
    // Berlin changes its offset on 28 March and 31 October 2021 (at 02:00 and 03:00 local time).
    const QByteArray oldZone = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    // qputenv changes only the environment; tzset makes the C library take up the new zone before
    // any local time is built.
    tzset();
    const QString file = path(QStringLiteral("zone.xlsx"));
    {
        XlsxWorkbook wb(file);
        const int s = wb.addSheet(QStringLiteral("Times"));
        int row = 1;
        for (const QDate day : {QDate(2021, 3, 28), QDate(2021, 10, 31), QDate(2021, 7, 1)}) {
            for (int minutes = 0; minutes < 5 * 60; minutes += 7) {
                // Times the spring change skips are no local times at all.
                const QDateTime t(day, QTime(0, 0).addSecs(minutes * 60).addMSecs(125));
                // The row advances only when a time is written, so the rows have no gaps and the
                // loop below can demand a value in each.
                if (t.isValid())
                    wb.writeDateTime(s, row++, 1, t);
            }
        }
        ASSERT_TRUE(wb.save()) << wb.errorString().toStdString();
    }
    XlsxDocument doc(file);
    ASSERT_TRUE(doc.selectSheet(QStringLiteral("Times")));
    const int rows = doc.dimension().lastRow;
    // Minutes 0 to 294 in steps of 7 give 43 times a day, 129 in all. The skipped hour from 02:00
    // removes 8 of them (126 to 175), leaving 121, above the bound of 119.
    EXPECT_GT(rows, 3 * 43 - 10);
    for (int r = 1; r <= rows; ++r) {
        qint64 ms = 0;
        ASSERT_TRUE(doc.readEpochMSecs(r, 1, &ms)) << r;
        // Compares the reader's two routes with each other, not with the time written: between
        // 02:00 and 03:00 on 31 October a local time occurs twice, and both routes must settle on
        // the same instant.
        EXPECT_EQ(ms, doc.read(r, 1).toDateTime().toMSecsSinceEpoch()) << doc.read(r, 1).toDateTime().toString().toStdString();
    }
    qint64 ms = 0;
    EXPECT_FALSE(doc.readEpochMSecs(rows + 1, 1, &ms));
    // A null array means TZ was not set at all, which differs from being set to an empty value, so
    // it is removed rather than written back.
    if (oldZone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldZone);
    tzset();
}

TEST(XlsxDocumentRules, CellNamesDateFormatsAndSerialDays)
{
    // Columns count in base 26 without a zero digit: AA is 26 + 1 = 27, and XFD is 24*676 + 6*26 +
    // 4 = 16384, the last column of a sheet.
    const std::tuple<const char*, int, int> names[] = {{"A1", 1, 1}, {"Z9", 9, 26}, {"AA10", 10, 27},
                                                       {"XFD1048576", 1048576, 16384}};
    for (const auto& [name, row, column] : names) {
        EXPECT_EQ(XlsxDocument::cellName(row, column), QLatin1String(name));
        int r = 0, c = 0;
        ASSERT_TRUE(XlsxDocument::parseCellName(QLatin1String(name), &r, &c)) << name;
        EXPECT_EQ(r, row);
        EXPECT_EQ(c, column);
    }
    int r = 0, c = 0;
    // XFE1 is column 16385 and A1048577 is one row past the last, so both limits are tested from
    // each side; A0 fails because rows start at 1.
    for (const char* bad : {"", "A", "1", "A0", "XFE1", "A1048577", "A-1", "1A"})
        EXPECT_FALSE(XlsxDocument::parseCellName(QLatin1String(bad), &r, &c)) << bad;

    const std::tuple<int, const char*, bool> formats[] = {
        {14, "", true}, {22, "", true}, {45, "", true}, {47, "", true}, {0, "", false}, {2, "", false},
        {49, "", false}, {164, "yyyy-mm-dd", true}, {164, "hh:mm:ss.000", true}, {164, "[h]:mm", true},
        {164, "0.00\"days\"", false}, {164, "[Red]0.0", false}, {164, "\\d0.0", false}, {164, "General", false},
        {164, "0.00;[Red]-0.00;\"m\"", false}, {164, "[$-409]mmm d", true}, {164, "#,##0_m", false}};
    // With id 164 the code decides. Letters that are quoted, escaped by a backslash, part of a
    // colour name or placed after an underscore do not make a date, whereas the bracketed [h]
    // does.
    for (const auto& [id, code, date] : formats)
        EXPECT_EQ(XlsxDocument::isDateFormat(id, QLatin1String(code)), date) << id << " " << code;

    // The 1900 system counts a 29th of February 1900 that never was: serial 59 is the 28th, 61 the
    // 1st of March; 1904 counts from the 1st of January 1904 (0).
    const std::tuple<double, bool, const char*> serials[] = {
        {1.0, false, "1900-01-01T00:00:00.000"}, {59.0, false, "1900-02-28T00:00:00.000"},
        {61.0, false, "1900-03-01T00:00:00.000"}, {43529.5, false, "2019-03-05T12:00:00.000"},
        {0.0, true, "1904-01-01T00:00:00.000"}, {1.25, true, "1904-01-02T06:00:00.000"},
        {44000.999999999, false, "2020-06-19T00:00:00.000"}};
    // 44000.999999999 is less than 0.1 ms short of the next midnight, so rounding to milliseconds
    // must carry into the next day, 19 June 2020.
    for (const auto& [serial, date1904, expected] : serials)
        EXPECT_EQ(XlsxDocument::serialToDateTime(serial, date1904).toString(QStringLiteral("yyyy-MM-ddThh:mm:ss.zzz")),
                  QLatin1String(expected))
            << serial;
    // Values with no date give an invalid QDateTime: negative ones, NaN, and those past 2958465,
    // the serial of 31 December 9999.
    EXPECT_FALSE(XlsxDocument::serialToDateTime(-1.0, false).isValid());
    EXPECT_FALSE(XlsxDocument::serialToDateTime(std::nan(""), false).isValid());
    EXPECT_FALSE(XlsxDocument::serialToDateTime(3e6, false).isValid());
}
