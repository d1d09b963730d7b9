/*
 * Drives LogWidget through its own buttons, search field and dialogs, and compares the rows it
 * shows with the entries put into the log. Entries enter through OvLog(), reach the page's model
 * and pass the type and search filters into the proxy, whose column 3 holds the message. OvLog()
 * is shared by all tests here, so the fixture empties it around each one. A page built after the
 * entries shows them at once, while an open page needs events processed before its rows or signals
 * are read. Answers to modal dialogs are set up before the click that opens the dialog.
 */
#include "log/log.h"
#include "models/logtablemodel.h"
#include "widgets/logwidget.h"

#include "../uitesthelpers.h"
#include "testenv.h"
#include "filedialogs.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace {

// Gives each test an empty log and the dark theme, with helpers that reach the page by object name
// and through its proxy.
class LogPageTest : public ::testing::Test
{
protected:
    // The events run after the clear so that whatever it queued is dealt with before a test builds
    // its page.
    void SetUp() override
    {
        uitest::applyTheme(QStringLiteral("dark"));
        OvLog().clear();
        ostreltest::processEvents();
    }
    // Runs even when an ASSERT has ended the test early, so leftover entries cannot add to the
    // counts of the next test.
    void TearDown() override
    {
        OvLog().clear();
        ostreltest::processEvents();
    }
    // Processes no events itself: a test with an open page must do that before it looks at the
    // rows.
    static void add(const QString& message, const QString& origin, LogEntry::LogEntryType type)
    {
        OvLog().newEntryWithOrigin(message, origin, type);
    }
    // The name is the object name given in the widget, so the two must change together; findChild
    // returns null for a name it does not know.
    static QToolButton* button(LogWidget& page, const char* name)
    {
        return page.findChild<QToolButton*>(QString::fromLatin1(name));
    }
    // Sorting drops the display order, so callers compare only which entries pass the filters. The
    // sort is case-sensitive by character code: "<b>bold?</b>" comes before "Baseline subtracted",
    // and that before "file read".
    static QStringList shownMessages(LogWidget& page)
    {
        QStringList m;
        for (int r = 0; r < page.proxy()->rowCount(); ++r)
            m.append(page.proxy()->index(r, 3).data().toString());
        m.sort();
        return m;
    }
};

} // namespace

TEST_F(LogPageTest, CountsSignalsAndTypeMasks)
{
    LogWidget page;
    // The spies have to be connected before the first entry goes in, as a signal sent earlier
    // would not be counted.
    QSignalSpy messages(&page, &LogWidget::newMessage);
    QSignalSpy errors(&page, &LogWidget::newError);
    add(QStringLiteral("info one"), QStringLiteral("Importer"), LogEntry::Info);
    add(QStringLiteral("debug one"), QStringLiteral("Core"), LogEntry::Debug);
    add(QStringLiteral("warning one"), QStringLiteral("Scheme"), LogEntry::Warning);
    add(QStringLiteral("error one"), QStringLiteral("Exporter"), LogEntry::Error);
    add(QStringLiteral("critical"), QStringLiteral("Core"), LogEntry::CriticalError);
    add(QStringLiteral("other"), QStringLiteral("Core"), LogEntry::Other);
    add(QStringLiteral("default"), QStringLiteral("Core"), LogEntry::Default);
    ostreltest::processEvents();

    EXPECT_EQ(messages.count(), 7);       // Debug included
    // One Error and one CriticalError went in, yet a single newError is expected for the two.
    EXPECT_EQ(errors.count(), 1);
    EXPECT_EQ(page.unreadCount(), 6);     // all but Debug; 16, 32 and 64 count
    // On a fresh page the debug entry is filtered out, and so are the critical, other and default
    // ones.
    EXPECT_EQ(shownMessages(page), (QStringList{"error one", "info one", "warning one"}));

    // Masks by button: expected rows worked from t & mask == t.
    struct Case {
        bool info, warning, debug, error;
        QStringList shown;
    };
    // With all four buttons on, the critical, other and default entries still stay out, because no
    // button contributes their bits to the mask.
    const Case cases[] = {
        {true, true, true, true, {"debug one", "error one", "info one", "warning one"}},
        {false, false, true, false, {"debug one"}},
        {false, true, false, true, {"error one", "warning one"}},
        {false, false, false, false, {}}, // mask 0 and no entry of type 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown.join(',').toStdString());
        // Every case sets all four buttons, so its result does not hang on the case before. The
        // rows are read without processing events, which requires the filter to act during
        // setChecked.
        button(page, "infoButton")->setChecked(c.info);
        button(page, "warningButton")->setChecked(c.warning);
        button(page, "debugButton")->setChecked(c.debug);
        button(page, "errorButton")->setChecked(c.error);
        EXPECT_EQ(shownMessages(page), c.shown);
    }
    // Unread count and unseen error are separate states: clearUnread leaves the error flag
    // standing and only clearError drops it. The spy spans all the calls below, and two signals
    // are expected in total.
    QSignalSpy cleared(&page, &LogWidget::unreadCleared);
    page.setUnseenError(true);
    EXPECT_TRUE(page.hasUnseenError());
    page.clearUnread();
    EXPECT_EQ(page.unreadCount(), 0);
    EXPECT_TRUE(page.hasUnseenError());
    page.clearError();
    EXPECT_FALSE(page.hasUnseenError());
    EXPECT_EQ(cleared.count(), 2);
}

// The text "Importer" occurs only as an origin, so finding "file read" by it proves that the
// origin is searched as well as the message.
TEST_F(LogPageTest, SearchIsCaseSensitiveOverOriginAndMessage)
{
    add(QStringLiteral("Baseline subtracted"), QStringLiteral("Scheme"), LogEntry::Info);
    add(QStringLiteral("file read"), QStringLiteral("Importer"), LogEntry::Info);
    add(QStringLiteral("<b>bold?</b>\nsecond line"), QStringLiteral("Script"), LogEntry::Warning);
    LogWidget page;
    auto* search = page.findChild<QLineEdit*>(QStringLiteral("searchLineEdit"));
    struct Case {
        const char* text;
        QStringList shown;
    };
    const Case cases[] = {
        {"baseline", {}},
        {"Baseline", {"Baseline subtracted"}},
        {"Importer", {"file read"}},
        {"<b>", {"<b>bold?</b>\nsecond line"}},
        {"", {"<b>bold?</b>\nsecond line", "Baseline subtracted", "file read"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The text is typed key by key, so the filter also passes through each shorter prefix. The
        // last case types nothing and relies on clear() alone to bring back the three rows.
        search->clear();
        QTest::keyClicks(search, QString::fromLatin1(c.text));
        EXPECT_EQ(shownMessages(page), c.shown);
    }
    // Markup is shown as written, not rendered.
    EXPECT_EQ(page.proxy()->index(0, 3).data().toString().contains(QStringLiteral("<b>")) ||
                  page.proxy()->index(1, 3).data().toString().contains(QStringLiteral("<b>")) ||
                  page.proxy()->index(2, 3).data().toString().contains(QStringLiteral("<b>")),
              true);
    // With three rows the header fits each row to its contents; the test with a hundred thousand
    // entries expects Interactive instead.
    EXPECT_EQ(page.table()->verticalHeader()->sectionResizeMode(0), QHeaderView::ResizeToContents);
    page.resize(900, 300);
    page.show();
    ostreltest::processEvents();
    uitest::saveScreenshot(&page, QStringLiteral("log_page_dark"));
    uitest::applyTheme(QStringLiteral("light"));
    LogWidget light;
    light.resize(900, 300);
    light.show();
    ostreltest::processEvents();
    uitest::saveScreenshot(&light, QStringLiteral("log_page_light"));
    // applyTheme is not tied to a page, so the theme would outlast this test if it were not put
    // back.
    uitest::applyTheme(QStringLiteral("dark"));
}

TEST_F(LogPageTest, NewestFirstColumnsClearAndSave)
{
    // Fixed times make both the order and the time text predictable: t0 is 09:00, and 60 seconds
    // later reads "09:01:00.000".
    const QDateTime t0(QDate(2024, 5, 1), QTime(9, 0));
    OvLog().newEntryWithOrigin(QStringLiteral("older"), QStringLiteral("A"), LogEntry::Info, t0);
    OvLog().newEntryWithOrigin(QStringLiteral("newer"), QStringLiteral("A"), LogEntry::Info, t0.addSecs(60));
    LogWidget page;
    ASSERT_EQ(page.proxy()->rowCount(), 2);
    EXPECT_EQ(page.proxy()->index(0, 3).data().toString(), "newer");
    EXPECT_EQ(page.proxy()->index(0, 1).data().toString(), "2024-05-01 09:01:00.000");
    EXPECT_EQ(page.model()->headerData(1, Qt::Horizontal).toString(), "Time");

    // Hiding "Time" hides column 1 only.
    QAction* time = page.columnMenu()->actions().at(1);
    // The actions of the column menu follow the column order, so action 1 controls column 1.
    time->setChecked(false);
    EXPECT_TRUE(page.table()->isColumnHidden(1));
    for (int c : {0, 2, 3})
        EXPECT_FALSE(page.table()->isColumnHidden(c));
    time->setChecked(true);

    // Escape on the clear question keeps the log; Yes clears it.
    uitest::onNextModal([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
    // The click does not return until the dialog has closed, which is why the answer is set up
    // first and the count can be read right after.
    QTest::mouseClick(button(page, "clearButton"), Qt::LeftButton);
    EXPECT_EQ(OvLog().messageCount(), 2u);
    uitest::onNextModal([](QWidget* w) { qobject_cast<QMessageBox*>(w)->button(QMessageBox::Yes)->click(); });
    QTest::mouseClick(button(page, "clearButton"), Qt::LeftButton);
    EXPECT_EQ(OvLog().messageCount(), 0u);
    // The log itself is empty at once, but the proxy may need the event loop to catch up, so its
    // rows are waited for.
    EXPECT_TRUE(ostreltest::waitFor([&] { return page.proxy()->rowCount() == 0; }));

    // Saving: ".json" is added to a name without it, and to one ending in upper case.
    QTemporaryDir dir;
    add(QStringLiteral("kept"), QStringLiteral("A"), LogEntry::Info);
    struct Case {
        const char* chosen;
        const char* written;
    };
    const Case cases[] = {{"/plain", "/plain.json"}, {"/upper.JSON", "/upper.JSON.json"}, {"/done.json", "/done.json"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        // Capturing by reference is fine because the dialog opens and closes within this pass of
        // the loop. A failing ASSERT_NE leaves only the lambda, not the test.
        uitest::onNextModal([&](QWidget* w) {
            auto* fd = qobject_cast<QFileDialog*>(w);
            ASSERT_NE(fd, nullptr);
            ostreltest::typeIntoFileDialog(fd, dir.path() + QString::fromLatin1(c.chosen));
            // QFileDialog::accept is protected, so it is called by name through the meta-object.
            QMetaObject::invokeMethod(fd, "accept");
        });
        QTest::mouseClick(button(page, "saveButton"), Qt::LeftButton);
        EXPECT_TRUE(QFileInfo::exists(dir.path() + QString::fromLatin1(c.written)));
    }
    // A file that cannot be written is an error entry, not a crash or a silent pass.
    const unsigned long before = OvLog().messageCount();
    uitest::onNextModal([&](QWidget* w) {
        auto* fd = qobject_cast<QFileDialog*>(w);
        ostreltest::typeIntoFileDialog(fd, dir.path() + QStringLiteral("/nosuchfolder/log"));
        QMetaObject::invokeMethod(fd, "accept");
    });
    QTest::mouseClick(button(page, "saveButton"), Qt::LeftButton);
    ASSERT_GT(OvLog().messageCount(), before);
    EXPECT_EQ(OvLog().entryAt(OvLog().messageCount() - 1)->type(), LogEntry::Error);
}

TEST_F(LogPageTest, HundredThousandEntriesStayResponsive)
{
    // Every tenth entry is a warning: i = 0, 10, 20 and so on give 10,000 warnings and leave
    // 90,000 infos.
    for (int i = 0; i < 100000; ++i)
        add(QStringLiteral("entry %1").arg(i), i % 2 ? QStringLiteral("Importer") : QStringLiteral("Scheme"),
            i % 10 == 0 ? LogEntry::Warning : LogEntry::Info);
    LogWidget page;
    page.resize(900, 500);
    page.show();
    ostreltest::processEvents();
    EXPECT_EQ(page.proxy()->rowCount(), 100000);

    QElapsedTimer timer;
    timer.start();
    button(page, "infoButton")->setChecked(false);
    ostreltest::processEvents();
    const qint64 toggle = timer.elapsed();
    EXPECT_EQ(page.proxy()->rowCount(), 10000);
    // In Interactive mode the header does not measure rows by their contents, which
    // ResizeToContents would have to do again as the rows change.
    EXPECT_EQ(page.table()->verticalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
    timer.restart();
    // Info is still off here, so the search works on top of the type mask.
    QTest::keyClick(page.findChild<QLineEdit*>(QStringLiteral("searchLineEdit")), '9');
    ostreltest::processEvents();
    const qint64 keystroke = timer.elapsed();
    std::printf("100,000 entries: type toggle %lld ms, one search keystroke %lld ms\n", (long long)toggle,
                (long long)keystroke);
    EXPECT_LT(toggle, 3000);
    EXPECT_LT(keystroke, 3000);

    // Entries from worker threads arrive on the GUI thread; none is lost.
    const int before = int(OvLog().messageCount());
    // Each thread gets its own copy of w, since the loop goes on changing the variable while the
    // threads run.
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([w] {
            for (int i = 0; i < 250; ++i)
                OvLog().warning(QStringLiteral("worker %1 entry %2").arg(w).arg(i));
        });
    // A std::thread must be joined before it is destroyed, or the program terminates. Joining only
    // ends the writing; the entries still need the event loop below to reach the model.
    for (auto& t : workers)
        t.join();
    // Four workers with 250 entries each make 1000. The source model is counted because the proxy
    // is still filtered by the mask and the search text.
    EXPECT_TRUE(ostreltest::waitFor([&] { return page.model()->rowCount() == before + 1000; }, 5000));
}

// Rows fitted while the page was narrow (a hidden page, a small window) take the height of the width the
// message column has once the page is wide: a two-line message is no longer shown in a row many lines tall.
TEST_F(LogPageTest, RowsRefitWhenTheMessageColumnWidens)
{
    const QString longMessage = QStringLiteral("Could not load the file \"/data/day/STD-1.csv\" due to an impossible "
                                               "or invalid time stamp. Please check the data import options in "
                                               "preferences. ")
                                    .repeated(2);
    LogWidget page;
    page.resize(320, 400);
    page.show();
    ostreltest::processEvents();
    // The page is already shown at its narrow width, so this row is first fitted with the message
    // wrapped over many lines.
    add(longMessage, QStringLiteral("AgilentImporter"), LogEntry::Warning);
    add(QStringLiteral("Import summary: 5 selected for import"), QString(), LogEntry::Info);
    ostreltest::processEvents();
    QTableView* table = page.table();
    QAbstractItemView* view = table; // the fitted height, reached through the base's public interface
    ASSERT_EQ(page.proxy()->rowCount(), 2);
    const int narrow = table->rowHeight(1);

    page.resize(1400, 400);
    ostreltest::processEvents();
    uitest::saveScreenshot(&page, QStringLiteral("log_rows_after_widening"));
    // Newest first: row 1 holds the long message. Its height is what fitting it at this width gives.
    const int wide = table->rowHeight(1);
    EXPECT_LT(wide, narrow);
    // A row takes its size hint but never less than the header's minimum: a hint of 18 under a
    // minimum of 24 gives 24.
    const auto fitted = [&](int row) {
        return std::max(view->sizeHintForRow(row), table->verticalHeader()->minimumSectionSize());
    };
    EXPECT_EQ(wide, fitted(1));
    EXPECT_EQ(table->rowHeight(0), fitted(0));
}
