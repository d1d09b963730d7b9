/*
 * Drives the import form for delimited text files as a user would and checks what reaches the
 * session, the stored settings and the error line. A test typically writes a small table into a
 * temporary directory, hands it to the form, changes controls found by their object names and
 * starts the import, then reads channels and file records back from the session's data manager.
 * Session and settings are shared by all tests in the process, so the fixture resets both before
 * each one. Windows that delete themselves on close live on the heap under a QPointer; those on
 * the stack have that attribute turned off, except where they are never closed.
 */
#include "generalimportwidget.h"
#include "uitooltest.h"

#include "datamanager/datamanager.h"
#include "datamanager/importedmsfile.h"
#include "log/log.h"
#include "log/logentry.h"
#include "plugins/pluginmanager.h"
#include "plugins/uiplugin.h"
#include "records/samplemetadata.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <netcdf.h>

#include <cmath>

namespace {

// Holds the temporary directory and the helpers for files, controls and session data. The
// directory belongs to the test object, so files written into it vanish when the test ends.
class GeneralImportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The session and the settings outlive a single test. Without both resets, channels left
        // by an earlier test could cause an overlap, and a remembered delimiter or ignore list
        // would change the defaults the form starts with.
        uitooltest::freshSession();
        QSettings().remove(QStringLiteral("Flexreader"));
        ASSERT_TRUE(dir.isValid());
    }

    // Returns the full path to hand to setFile(). The local QFile closes when the function
    // returns, which flushes its buffer, so the form finds the complete content on disk.
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    // Finds a control by object name at any depth below the widget. A wrong name or type is
    // reported by name, but the null pointer is still returned and the caller dereferences it, so
    // renaming a control in the form means changing the string here too.
    template <class T> static T* child(QWidget* w, const char* name)
    {
        T* c = w->findChild<T*>(QLatin1String(name));
        EXPECT_TRUE(c) << name;
        return c;
    }

    static DataManager* data() { return Session().data(); }
    // Copies the channel's data into a std::vector so that tests can index it and compare it
    // whole. The channel must exist, since the result of the lookup is dereferenced unchecked.
    static std::vector<double> values(const QString& channel)
    {
        const auto v = data()->timeSeries(channel)->data();
        return std::vector<double>(v->begin(), v->end());
    }
    static std::vector<double> times(const QString& channel)
    {
        const auto v = data()->timeSeries(channel)->time();
        return std::vector<double>(v->begin(), v->end());
    }

    // A start time of whole seconds, in the local zone as the date-time field shows it.
    static void setStart(GeneralImportWidget& w, qint64 secs)
    {
        child<QDateTimeEdit>(&w, "dateTimeEdit")->setDateTime(QDateTime::fromSecsSinceEpoch(secs));
    }

    // Checked for validity in SetUp(), where a failed ASSERT keeps the test body from running.
    QTemporaryDir dir;
};

// Each column has its purpose: Ca44 has an empty field in the second data line, Sr88 has "N/A" in
// the first, Notes holds only text, and Ba137 is complete. The form counts columns from 1, so
// ignoring "4" leaves out Notes, while the preview table counts from 0 and shows it at index 3.
const QByteArray kFixture = "Time,Ca44,Sr88,Notes,Ba137\n0,100,N/A,a,5\n0.5,,20,b,6\n1,300,30,c,7\n";

} // namespace

TEST_F(GeneralImportTest, FormShowsTheDefaultsAndThePreviewColoursTimeAndIgnoredColumns)
{
    // Allocated with new because closing it deletes it; an object on the stack would be destroyed
    // twice. The QPointer turns null on deletion, which is how the end of the test can tell.
    auto* w = new GeneralImportWidget();
    QPointer<GeneralImportWidget> guard(w);
    w->show();
    EXPECT_EQ(w->windowTitle(), "General Importer");
    // 768 by 657, wider only where the platform's font makes the rows need more.
    EXPECT_EQ(w->size(), QSize(std::max(768, w->minimumSizeHint().width()), 657));
    EXPECT_TRUE(w->testAttribute(Qt::WA_DeleteOnClose)) << "closed by its frame, it is deleted";
    EXPECT_EQ(child<QComboBox>(w, "delimiterComboBox")->currentText(), "Comma");
    EXPECT_EQ(child<QComboBox>(w, "timeFormatComboBox")->currentText(), "Seconds");
    EXPECT_EQ(child<QLineEdit>(w, "ignoreColLineEdit")->placeholderText(), "e.g. 1,3-5");
    EXPECT_EQ(child<QLineEdit>(w, "channelRELineEdit")->text(), "([A-Z][a-z]?)(\\d+)");
    EXPECT_EQ(child<QSpinBox>(w, "linesPreviewSpinBox")->value(), 20);
    EXPECT_EQ(child<QToolButton>(w, "NCTimeButton")->text(), "NC");

    child<QLineEdit>(w, "ignoreColLineEdit")->setText("4");
    w->setFile(write("table.csv", kFixture));
    auto* table = child<QTableWidget>(w, "tableWidget");
    ASSERT_EQ(table->columnCount(), 5);
    // The row count follows the number of lines to preview, 20 by default, not the three data
    // lines of the file. Rows past the data stay without items, hence the null item expected in
    // row 3.
    EXPECT_EQ(table->rowCount(), 20);
    EXPECT_EQ(table->horizontalHeaderItem(1)->text(), "Ca44");
    ASSERT_TRUE(table->item(0, 0));
    // Italic and green mark the time column, here the first. The light grey background below marks
    // the ignored column 4, at index 3.
    EXPECT_TRUE(table->item(0, 0)->font().italic());
    EXPECT_EQ(table->item(0, 0)->foreground().color(), QColor("green"));
    EXPECT_EQ(table->item(1, 3)->background().color(), QColor(Qt::lightGray));
    EXPECT_EQ(table->item(2, 4)->text(), "7");
    EXPECT_FALSE(table->item(3, 0)) << "no line is read past the end of the file";
    uitooltest::saveScreenshot(w, "flexreader_preview");

    // Renaming passes the header through the expression: "Ca44" gives the groups "Ca" and "44".
    // With the element box off the name becomes "Mass44"; with it on, the element takes the place
    // of "Mass". "Time" keeps its header and the ignored column shows a placeholder.
    child<QCheckBox>(w, "renameCheckBox")->setChecked(true);
    EXPECT_EQ(table->horizontalHeaderItem(0)->text(), "Time");
    EXPECT_EQ(table->horizontalHeaderItem(1)->text(), "Mass44");
    EXPECT_EQ(table->horizontalHeaderItem(3)->text(), "--skipped--");
    // click() emits clicked() as well as toggled(), as a real press does, whereas setChecked()
    // emits only toggled().
    child<QCheckBox>(w, "elementCheckBox")->click();
    EXPECT_EQ(table->horizontalHeaderItem(1)->text(), "Ca44");
    uitooltest::saveScreenshot(w, "flexreader_rename");

    // An expression that does not compile is named in the error line.
    child<QLineEdit>(w, "channelRELineEdit")->setText("([A-Z");
    EXPECT_TRUE(w->errorText().contains("no valid regular expression")) << w->errorText().toStdString();
    uitooltest::saveScreenshot(w, "flexreader_error");
    w->close();
    ostreltest::processEvents();
    // Deletion on close is deferred to the event loop. Sending the DeferredDelete events
    // explicitly carries it out now, so the guard can be checked on the next line.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
}

TEST_F(GeneralImportTest, ImportMakesChannelsWithAClosingNaNAndTheFileAndSampleRecords)
{
    auto* w = new GeneralImportWidget();
    QPointer<GeneralImportWidget> guard(w);
    w->show();
    const QString path = write("table.csv", kFixture);
    w->setFile(path);
    child<QLineEdit>(w, "ignoreColLineEdit")->setText("4");
    // Left blank on purpose: the channels then get a substitute machine name, while the file
    // record keeps the empty text. Both are checked below.
    child<QLineEdit>(w, "machineNameLineEdit")->setText("");
    child<QCheckBox>(w, "massCheckBox")->setChecked(true);
    const qint64 t0 = 1700000000;
    setStart(*w, t0);
    child<QPushButton>(w, "importButton")->click();
    EXPECT_TRUE(w->errorText().isEmpty()) << w->errorText().toStdString();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull()) << "a successful import closes the window";

    EXPECT_EQ(data()->channelList(TimeSeriesData::tsInput).contains("Ca44"), true);
    // The ignored column must not become a channel at all, not even one filled with NaN.
    EXPECT_FALSE(data()->timeSeriesExists("Notes"));
    // Times 0, 0.5, 1 after the start, then the closing point 1 ms later; empty and "N/A" are NaN.
    EXPECT_EQ(times("Ca44"), (std::vector<double>{t0 + 0.0, t0 + 0.5, t0 + 1.0, t0 + 1.001}));
    const std::vector<double> ca = values("Ca44"), sr = values("Sr88");
    EXPECT_EQ(ca[0], 100);
    EXPECT_TRUE(std::isnan(ca[1]));
    EXPECT_EQ(ca[2], 300);
    EXPECT_TRUE(std::isnan(ca[3]));
    EXPECT_TRUE(std::isnan(sr[0]));
    EXPECT_EQ(values("Ba137")[2], 7);
    const auto channel = data()->timeSeries("Sr88");
    EXPECT_EQ(channel->machineName(), "Unknown machine");
    // The mass box is ticked, so the digits captured from "Sr88" are stored as a property of the
    // channel.
    EXPECT_EQ(channel->property("Mass").toString(), "88");

    const auto files = data()->importedMassSpecFiles();
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files.first()->machineName(), "") << "the file record keeps the machine name as typed";
    EXPECT_EQ(files.first()->listOfSamples(), QList<QString>{"table.csv"});
    // Three data lines plus the closing NaN make four points. The end timestamp below is that of
    // the last real line, t0 + 1, and does not include the extra millisecond.
    EXPECT_EQ(files.first()->numberOfDataPoints(), 4);
    EXPECT_EQ(files.first()->startTimestamp(), double(t0));
    EXPECT_EQ(files.first()->endTimestamp(), double(t0 + 1));
    const auto samples = data()->samplesMetaDataList();
    ASSERT_EQ(samples.size(), 1);
    EXPECT_EQ(samples.first()->sampleName(), "table.csv");

    // The settings written on Import come back in the next window.
    QSettings s;
    EXPECT_EQ(s.value("Flexreader/LastImportPath").toString(), dir.path());
    EXPECT_EQ(s.value("Flexreader/ColumnsToIgnore").toString(), "4");
    EXPECT_FALSE(s.contains("Flexreader/Delimiter")) << "a detected separator is no choice of the user";
    // Built after the import and given no file, so whatever its controls show can only come from
    // the stored settings. The path field then holds the directory of the last import, not the
    // file.
    GeneralImportWidget next;
    EXPECT_EQ(child<QLineEdit>(&next, "ignoreColLineEdit")->text(), "4");
    EXPECT_TRUE(child<QCheckBox>(&next, "massCheckBox")->isChecked());
    EXPECT_EQ(child<QLineEdit>(&next, "pathLineEdit")->text(), dir.path());
}

TEST_F(GeneralImportTest, OverlapAndUnreadableFilesKeepTheWindowOpenWithTheReason)
{
    const QString path = write("table.csv", kFixture);
    {
        auto* first = new GeneralImportWidget();
        first->setFile(path);
        setStart(*first, 1700000000);
        // The column of notes holds no number: said first, imported when Import is pressed again.
        first->runImport();
        EXPECT_TRUE(first->errorText().contains("Column 4 (\"Notes\")")) << first->errorText().toStdString();
        first->runImport();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    ASSERT_EQ(data()->importedMassSpecFiles().size(), 1);

    GeneralImportWidget second;
    // The window lives on the stack, so closing it must not delete it.
    second.setAttribute(Qt::WA_DeleteOnClose, false);
    second.show();
    second.setFile(path);
    setStart(second, 1700000000);
    // Ignoring column 4 avoids the warning about Notes, so the first press already reaches the
    // overlap check. Ca44 is left out too, yet Sr88 and Ba137 still cover the same times as
    // before. The text also differs from the first window's empty field, so a setting written by
    // the refused import would show up below.
    child<QLineEdit>(&second, "ignoreColLineEdit")->setText("2,4");
    second.runImport();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(second.isVisible());
    EXPECT_TRUE(second.errorText().startsWith("This data could not be imported due to an overlap"))
        << second.errorText().toStdString();
    EXPECT_EQ(data()->importedMassSpecFiles().size(), 1);
    EXPECT_EQ(QSettings().value("Flexreader/ColumnsToIgnore").toString(), "") << "no setting is written";
    uitooltest::saveScreenshot(&second, "flexreader_overlap");

    // A file that went away before Import.
    QFile::remove(path);
    // The form still holds the path it was given, so the file is missed only when the import opens
    // it again.
    second.runImport();
    EXPECT_TRUE(second.isVisible());
    EXPECT_TRUE(second.errorText().startsWith("Couldn't open file: " + path))
        << second.errorText().toStdString();

    // No file chosen at all.
    GeneralImportWidget none;
    none.setAttribute(Qt::WA_DeleteOnClose, false);
    none.runImport();
    EXPECT_FALSE(none.errorText().isEmpty());
}

TEST_F(GeneralImportTest, ChosenSemicolonIsKeptAndDetectionFillsInOtherwise)
{
    // The header holds two semicolons and one comma, the latter inside a column name. Detection
    // settles on the comma, so the file splits properly only once the user picks the semicolon.
    const QString semi = write("semi.csv", "Time;Ca44 (cps, raw);Sr88\n0;1;2\n1;3;4\n");
    GeneralImportWidget w;
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    auto* delimiter = child<QComboBox>(&w, "delimiterComboBox");
    w.setFile(semi);
    EXPECT_EQ(delimiter->currentText(), "Comma") << "no choice made: the comma of the header decides";
    // The user picks "Semi-colon" as in the list (activated is the user's pick).
    delimiter->setCurrentIndex(2);
    // setCurrentIndex() from code does not emit activated(), so the test emits it itself. Without
    // it the new index would not count as the user's choice, and detection could replace it.
    emit delimiter->activated(2);
    ostreltest::processEvents();
    EXPECT_EQ(delimiter->currentText(), "Semi-colon");
    auto* table = child<QTableWidget>(&w, "tableWidget");
    ASSERT_EQ(table->columnCount(), 3);
    // The comma inside the name survives, which shows that the line was split at semicolons only.
    EXPECT_EQ(table->horizontalHeaderItem(1)->text(), "Ca44 (cps, raw)");
    setStart(w, 1700000000);
    w.runImport();
    EXPECT_TRUE(w.errorText().isEmpty()) << w.errorText().toStdString();
    EXPECT_EQ(values("Sr88")[1], 4);
    EXPECT_EQ(QSettings().value("Flexreader/Delimiter").toString(), "Semi-colon");
}

TEST_F(GeneralImportTest, SemicolonFilesWithDecimalCommasImportTheirNumbersAndFilesOfNoNumbersAreRefused)
{
    // As a spreadsheet in a European locale writes it: semicolons, and commas as decimal signs.
    const QString comma = write("komma.csv", "Zeit;Ca44;Sr88\n0,0;1,5;2\n0,5;3,25;4\n1,0;5;6,75\n");
    // A successful import deletes its window later.
    QPointer<GeneralImportWidget> w = new GeneralImportWidget();
    w->show();
    auto* delimiter = child<QComboBox>(w, "delimiterComboBox");
    w->setFile(comma);
    delimiter->setCurrentIndex(2);
    emit delimiter->activated(2);
    ostreltest::processEvents();
    setStart(*w, 1700000000);
    w->runImport();
    ASSERT_TRUE(w->errorText().isEmpty()) << w->errorText().toStdString();
    ostreltest::processEvents();
    EXPECT_FALSE(w);
    // Three lines and the closing point, the times read with their decimal commas.
    EXPECT_EQ(values("Ca44").size(), 4u);
    // Second data line "0,5;3,25;4": split at semicolons, then "0,5" is read as 0.5 seconds and
    // "3,25" as 3.25.
    EXPECT_EQ(values("Ca44")[1], 3.25);
    EXPECT_EQ(values("Sr88")[2], 6.75);
    EXPECT_EQ(times("Ca44")[1], 1700000000.5);

    // Nothing that reads as a number: refused with the reason, the window open, nothing imported.
    uitooltest::freshSession();
    // The time column does hold numbers, 0 and 1, but the only value column holds words. That is
    // refused outright, unlike a file with a single unreadable column among good ones, which can
    // be imported with a second press.
    const QString words = write("words.csv", "Zeit;Ca44\n0;hoch\n1;tief\n");
    GeneralImportWidget refused;
    refused.setAttribute(Qt::WA_DeleteOnClose, false);
    refused.show();
    refused.setFile(words);
    auto* refusedDelimiter = child<QComboBox>(&refused, "delimiterComboBox");
    refusedDelimiter->setCurrentIndex(2);
    emit refusedDelimiter->activated(2);
    ostreltest::processEvents();
    refused.runImport();
    EXPECT_TRUE(refused.isVisible());
    EXPECT_TRUE(refused.errorText().contains("words.csv")) << refused.errorText().toStdString();
    EXPECT_TRUE(refused.errorText().contains("Semi-colon")) << refused.errorText().toStdString();
    EXPECT_TRUE(data()->importedMassSpecFiles().isEmpty());
    uitooltest::saveScreenshot(&refused, "flexreader_no_numbers");
}

// A column of grouped numbers ("1.234,5") and decimal commas in a comma-separated file: the first Import
// says so, naming the column or the line, and imports nothing; pressed again it imports the file as
// read and the warnings stay in the session log.
TEST_F(GeneralImportTest, WarningsComeBeforeTheImportAndASecondImportTakesTheFileAsRead)
{
    // One file with the warning it must raise on the first press and the value it must yield on
    // the second.
    struct Case
    {
        const char* file;
        QByteArray text;
        int delimiterIndex; // in the list: 0 Comma, 2 Semi-colon
        const char* warning;
        const char* channel;
        double second; // the channel's second value once imported
    };
    const Case cases[] = {
        {"grouped.csv", "Time;A;B\n0;1.234,5;1,5\n0,5;2.234,5;2,5\n1;3.234,5;3,5\n", 2,
         "Column 2 (\"A\") of grouped.csv holds no number: \"1.234,5\" at line 2", "B", 2.5},
        {"commas.csv", "Time,Ca44\n0,25,1\n0,5,2\n1,0,3\n", 0,
         "Line 2 of grouped.csv holds one field more", "Ca44", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Each case expects no imported file after the first press and exactly one after the
        // second, so the session must start empty every time round the loop.
        uitooltest::freshSession();
        const QString path = write(c.file, c.text);
        QPointer<GeneralImportWidget> w = new GeneralImportWidget();
        w->show();
        w->setFile(path);
        auto* delimiter = child<QComboBox>(w, "delimiterComboBox");
        delimiter->setCurrentIndex(c.delimiterIndex);
        // For index 0 the list may already stand at "Comma", and setCurrentIndex() then signals
        // nothing. Emitting activated() makes it the user's pick in either case.
        emit delimiter->activated(c.delimiterIndex);
        ostreltest::processEvents();
        setStart(*w, 1700000000);
        w->runImport();
        QString warning = QString::fromUtf8(c.warning);
        // The expected texts are written with one file name; this puts in the name of the current
        // case.
        warning.replace(QStringLiteral("grouped.csv"), QLatin1String(c.file));
        EXPECT_TRUE(w->errorText().contains(warning)) << w->errorText().toStdString();
        EXPECT_TRUE(w->errorText().contains("Nothing was imported")) << w->errorText().toStdString();
        EXPECT_TRUE(data()->importedMassSpecFiles().isEmpty());
        ASSERT_TRUE(w);

        // Taken between the two presses, so only entries added by the second one are searched. A
        // warning logged earlier cannot satisfy the check.
        const unsigned long before = OvLog().messageCount();
        w->runImport();
        ostreltest::processEvents();
        EXPECT_FALSE(w) << "imported: the window closes";
        ASSERT_EQ(data()->importedMassSpecFiles().size(), 1);
        EXPECT_EQ(values(QLatin1String(c.channel)).at(1), c.second);
        bool logged = false;
        for (unsigned long i = before; i < OvLog().messageCount(); ++i)
            logged = logged || (OvLog().entryAt(i)->type() == LogEntry::Warning
                                && OvLog().entryAt(i)->message().contains(warning));
        EXPECT_TRUE(logged);
        // Normally the import has deleted the window and the QPointer is null, which makes this a
        // no-op. If the window stayed open, it is removed before the next case.
        delete w;
    }
}

TEST_F(GeneralImportTest, StartTimeComesFromTheFileAndStaysWhenSetByHandOrFromNetCDF)
{
    const QString path = write("run7.csv", kFixture);
    GeneralImportWidget w;
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    auto* edit = child<QDateTimeEdit>(&w, "dateTimeEdit");
    w.setFile(path);
    const QFileInfo info(path);
    // Not every file system records a creation time; the last modification stands in for it. The
    // comparison allows one second because the two times may differ in their fraction of a second.
    const QDateTime fileTime = info.birthTime().isValid() ? info.birthTime() : info.lastModified();
    EXPECT_LE(std::abs(edit->dateTime().secsTo(fileTime)), 1);

    // The companion "run7.NC" holds the stamp; its zone offset is not applied.
    int id = -1;
    // The companion is looked up by base name in the same directory, so "run7.csv" goes with
    // "run7.NC".
    ASSERT_EQ(nc_create(dir.filePath("run7.NC").toUtf8().constData(), NC_CLOBBER, &id), NC_NOERR);
    const char stamp[] = "20240301101112+0100";
    // The length leaves out the terminating null, so the attribute holds just the characters of
    // the stamp.
    nc_put_att_text(id, NC_GLOBAL, "experiment_date_time_stamp", sizeof(stamp) - 1, stamp);
    // The file has to leave define mode and be closed before getNCTime() opens it, or the
    // attribute may not be on disk yet.
    nc_enddef(id);
    nc_close(id);
    w.getNCTime();
    // The stamp's digits 20240301 and 101112 are taken as they stand for local date and time;
    // "+0100" shifts nothing.
    const QDateTime expected(QDate(2024, 3, 1), QTime(10, 11, 12));
    EXPECT_EQ(edit->dateTime(), expected);
    // A later change of the form leaves the start time as set.
    child<QSpinBox>(&w, "timeColSpinBox")->setValue(2);
    EXPECT_EQ(edit->dateTime(), expected);

    // No companion: the error line says so and the time stays.
    w.setFile(write("other.csv", kFixture));
    // Read after setFile(), which may itself change the start time, so the comparison below
    // concerns getNCTime() alone.
    const QDateTime before = edit->dateTime();
    w.getNCTime();
    EXPECT_EQ(w.errorText(), "No NetCDF file found in the same directory with the same name.");
    EXPECT_EQ(edit->dateTime(), before);
}

TEST_F(GeneralImportTest, RealTofwerkExportImportsWithItsColumns)
{
    // A TOFWERK CSV export (no importer of the program claims it): channels 'A' and 'B', the elapsed
    // time in seconds in the third column.
    const QString real =
        ostreltest::sourceDir() + "/../../shared/testdata/outside/tofwerk/IMG_2021.01.01-10h10m10s_AS.csv";
    const QString near =
        ostreltest::sourceDir() + "/../shared/testdata/outside/tofwerk/IMG_2021.01.01-10h10m10s_AS.csv";
    const QString path = QFile::exists(near) ? near : real;
    // The export lies outside the test's own sources, in one of two places relative to them. Where
    // neither exists the test is skipped, not failed.
    if (!QFile::exists(path)) GTEST_SKIP() << "outside data not found";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    GeneralImportWidget w;
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.setFile(path);
    child<QSpinBox>(&w, "timeColSpinBox")->setValue(3);
    // The value is 10:10:10 UTC on the day given in the file name.
    setStart(w, 1609495810);
    w.runImport();
    ASSERT_TRUE(w.errorText().isEmpty()) << w.errorText().toStdString();
    // The channel names keep the single quotes of the header, so filtering by that character finds
    // the two signal columns.
    EXPECT_EQ(data()->channelList(TimeSeriesData::tsInput).filter("'").size(), 2);
    // The second data line of the file, read independently of the import.
    const QList<QByteArray> second = lines.at(2).trimmed().split(',');
    EXPECT_EQ(values("'A'")[1], second.at(0).toDouble());
    EXPECT_EQ(values("'B'")[1], second.at(1).toDouble());
    EXPECT_DOUBLE_EQ(times("'A'")[1], 1609495810 + second.at(2).toDouble());
}

TEST_F(GeneralImportTest, PluginFromThePluginManagerOpensAWizardFromTools)
{
    // The plugin type has to be enabled before the search, so that the search takes up the UI
    // plugins whose metadata is read next.
    Plugins().enablePluginTypes({"UI"});
    Plugins().findPlugins();
    ASSERT_TRUE(Plugins().uiMetaData().contains("General Importer"));
    EXPECT_EQ(Plugins().uiMetaData().value("General Importer").description,
              "Imports data from delimited text files and Excel files.");
    UIPlugin* plugin = Plugins().uiPluginInstances().value("General Importer");
    ASSERT_TRUE(plugin);
    const UIElements elements = plugin->createUIElements();
    EXPECT_EQ(elements.menuPath, QStringList{"Tools"});
    ASSERT_TRUE(elements.action);
    EXPECT_EQ(elements.action->text(), "General Importer");
    elements.action->trigger();
    QWidget* window = nullptr;
    // Triggering the action returns no pointer to the window it opens, so the window is found
    // among the top-level widgets by object name. Visibility is required so that a hidden leftover
    // of the same name is not taken for it.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == "GeneralImportWidget" && top->isVisible()) window = top;
    ASSERT_TRUE(window);
    EXPECT_EQ(window->windowTitle(), "General Importer");
    window->close();
    plugin->uninstallUIHooks();
}

TEST_F(GeneralImportTest, RememberedSettingsAreRestoredIntoTheirControls)
{
    // The values are stored before the window is built, since the constructor restores them. They
    // differ from the defaults checked in the first test, for example 7 preview lines instead of
    // 20, so a control that ignores its setting is noticed.
    QSettings s;
    s.setValue("Flexreader/LastRegex", "(\\d+)([A-Z][a-z]?)");
    s.setValue("Flexreader/LastMachineName", "Element XR");
    s.setValue("Flexreader/LastMassIndex", 1);
    s.setValue("Flexreader/LastElementIndex", 2);
    s.setValue("Flexreader/LastMassChecked", true);
    s.setValue("Flexreader/LastElementChecked", true);
    s.setValue("Flexreader/LastRenameChecked", true);
    s.setValue("Flexreader/Delimiter", "Tab");
    s.setValue("Flexreader/TimeCol", 3);
    s.setValue("Flexreader/ColumnsToIgnore", "1,2");
    s.setValue("Flexreader/LinesToPreview", 7);
    s.setValue("Flexreader/LastHeaderLinesToSkip", 4);
    auto* window = new GeneralImportWidget();
    QPointer<GeneralImportWidget> guard(window);
    GeneralImportWidget& w = *window;
    EXPECT_EQ(child<QLineEdit>(&w, "channelRELineEdit")->text(), "(\\d+)([A-Z][a-z]?)");
    EXPECT_EQ(child<QLineEdit>(&w, "machineNameLineEdit")->text(), "Element XR");
    EXPECT_EQ(child<QSpinBox>(&w, "massIndexSpinBox")->value(), 1);
    EXPECT_EQ(child<QSpinBox>(&w, "elementIndexSpinBox")->value(), 2);
    EXPECT_TRUE(child<QCheckBox>(&w, "massCheckBox")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(&w, "elementCheckBox")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(&w, "renameCheckBox")->isChecked());
    EXPECT_EQ(child<QComboBox>(&w, "delimiterComboBox")->currentText(), "Tab");
    // This flag keeps detection from replacing the restored "Tab" when a file is opened.
    EXPECT_TRUE(w.options().separatorChosen) << "a remembered delimiter was the user's pick";
    EXPECT_EQ(child<QSpinBox>(&w, "timeColSpinBox")->value(), 3);
    EXPECT_EQ(child<QLineEdit>(&w, "ignoreColLineEdit")->text(), "1,2");
    EXPECT_EQ(child<QSpinBox>(&w, "linesPreviewSpinBox")->value(), 7);
    EXPECT_EQ(child<QSpinBox>(&w, "headersSkipSpinBox")->value(), 4);
    // The header-lines setting is written at every change, before any import.
    child<QSpinBox>(&w, "headersSkipSpinBox")->setValue(2);
    EXPECT_EQ(QSettings().value("Flexreader/LastHeaderLinesToSkip").toInt(), 2);
    // Cancel writes nothing else.
    child<QLineEdit>(&w, "ignoreColLineEdit")->setText("5");
    child<QPushButton>(&w, "cancelButton")->click();
    // Cancelling only schedules the deletion, so the reference is still valid here; it must not be
    // used once the DeferredDelete events have been sent.
    EXPECT_FALSE(w.isVisible());
    // The "5" typed just before cancelling must not replace the remembered "1,2".
    EXPECT_EQ(QSettings().value("Flexreader/ColumnsToIgnore").toString(), "1,2");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull()) << "a cancelled wizard is deleted";
}
