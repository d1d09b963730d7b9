// The QA/QC page and its module windows: runs, windows and the session's state, closing, reset and
// restore, a session saved and reopened, the status banners, and reports saved as HTML and PDF.

#include "exportpagetest.h"

#include "log/log.h"
#include "qaqc/qaqcmodule.h"
#include "python/ostrelpython.h"
#include "widgets/animatedcontainers.h"
#include "widgets/desktopservices.h"
#include "widgets/qaqc/qaqcmodulewidget.h"
#include "widgets/qaqc/qaqcwidget.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QScrollBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTableView>
#include <QTextEdit>
#include <QToolButton>

using namespace exporttest;

namespace {

// The module's behaviour follows its settings: the tests choose its status, findings and report,
// or make it throw, through setSetting() or a restored state, and then run it.
const QString kModule = QStringLiteral("StatusCheck");

// Builds one element of the list that restoreState() takes and state() returns. The settings are a
// plain QVariant, not a map, so a test can also pass a value of the wrong type.
QVariantMap entry(const QString& name, const QVariant& settings)
{
    return {{"name", name}, {"settings", settings}};
}

// A file that cannot be opened reads as an empty string. Checks that some text is absent would
// then pass, so pair them with a check for text that must be there.
QString readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Gives each test its own session and a visible page. The helpers look at the live page on every
// call and cache nothing, so they stay usable after a test has replaced the page.
class QAQCPageTest : public SessionFixture
{
protected:
    // The log is cleared after the base set-up and before the page is made, so the messages a test
    // reads start with those of its own page.
    void SetUp() override
    {
        SessionFixture::SetUp();
        OvLog().clear();
        makePage();
    }
    // The page goes first and its pending events are handled while the session fixture is still
    // up; the module windows are tied to the session's list and state.
    void TearDown() override
    {
        page.reset();
        ostreltest::processEvents();
        SessionFixture::TearDown();
    }
    // Assigning over a live page would construct the new one before destroying the old, and two
    // pages would share the session for a moment. A caller that already has a page resets it
    // first, as the saved-session test does.
    void makePage()
    {
        page = std::make_unique<QAQCWidget>();
        page->resize(1300, 820);
        page->show();
        ostreltest::processEvents();
    }
    // Selects without running anything. A missing row is recorded as a non-fatal failure, so the
    // calling test goes on with no module selected.
    void selectModule()
    {
        QTableView* table = page->moduleTable();
        for (int r = 0; r < table->model()->rowCount(); ++r) {
            if (table->model()->index(r, 0).data().toString() == kModule) {
                // As a click does: the row becomes current and selected.
                table->setCurrentIndex(table->model()->index(r, 0));
                return;
            }
        }
        ADD_FAILURE() << "no module row";
    }
    // Subwindows come in creation order, so at(0) is the module made or restored first; several
    // tests rely on that. The pointers are plain, so ask again after anything that may close a
    // window.
    QList<QAQCModuleWidget*> windows() const
    {
        QList<QAQCModuleWidget*> list;
        for (QMdiSubWindow* w : page->mdiArea()->subWindowList())
            if (auto* m = qobject_cast<QAQCModuleWidget*>(w->widget())) list << m;
        return list;
    }
    // Copies out all messages logged so far, oldest first, so the index in this list equals the
    // index for entryAt().
    QStringList debugEntries() const
    {
        QStringList texts;
        for (unsigned long i = 0; i < OvLog().messageCount(); ++i) texts << OvLog().entryAt(i)->message();
        return texts;
    }

    std::unique_ptr<QAQCWidget> page;
};

} // namespace

TEST_F(QAQCPageTest, TheEmptyPageShowsTheLightBoxAndTheModuleAsText)
{
    EXPECT_TRUE(page->lightBox()->isVisible());
    EXPECT_EQ(page->findChild<QLabel*>("lightBoxLabel")->text(), QStringLiteral("Please run a QA/QC module"));
    // The run controls start hidden and appear once a module is selected, as checked further down.
    EXPECT_FALSE(page->findChild<QFrame*>("runFrame")->isVisible());
    screenshots(page.get(), QStringLiteral("qaqcpage_empty"));

    selectModule();
    ostreltest::processEvents();
    EXPECT_TRUE(page->findChild<QFrame*>("metadataFrame")->isVisible());
    EXPECT_TRUE(page->findChild<QFrame*>("runFrame")->isVisible());
    auto* label = page->findChild<QLabel*>("metadataLabel");
    // The markup of the plug-in's description and authors shows as written.
    EXPECT_TRUE(label->text().contains("Checks &lt;b&gt;x&lt;/b&gt; &amp; y")) << label->text().toStdString();
    EXPECT_TRUE(label->text().contains("Ann &lt;i&gt;Author&lt;/i&gt;"));
    // The label's own headings are real markup, while the plug-in's texts are escaped before they
    // are placed beside them.
    EXPECT_TRUE(label->text().startsWith("<b><u>Name:</u></b> StatusCheck<br>"));
    // A compiled module has no script to edit.
    EXPECT_FALSE(page->findChild<QToolButton*>("editModuleButton")->isEnabled());
    screenshots(page.get(), QStringLiteral("qaqcpage_selected"));
}

// Run Module on a module that has its view runs it there again: one view per module, inside the
// page, and one entry in the session's state.
TEST_F(QAQCPageTest, ASecondRunOfAModuleRunsItInItsOwnViewInsideThePage)
{
    selectModule();
    page->findChild<QPushButton*>("runButton")->click();
    ostreltest::processEvents();
    ASSERT_EQ(windows().size(), 1);
    // Should the second run replace the module, this pointer would turn null instead of dangling,
    // and the comparison below would fail cleanly.
    QPointer<QAQCModule> first = windows().first()->module();
    // Setting a value does not run the module; the warning status shows up only after the second
    // click.
    first->setSetting("status", 2);
    page->findChild<QPushButton*>("runButton")->click();
    ostreltest::processEvents();
    EXPECT_FALSE(page->lightBox()->isVisible());
    ASSERT_EQ(windows().size(), 1) << "no second view";
    EXPECT_EQ(windows().first()->module(), first.data());
    EXPECT_EQ(first->status(), QAQCModule::SuccessWithWarnings) << "ran again with its settings";
    ASSERT_EQ(Session().qaqcModules().size(), 1);
    ASSERT_EQ(Session().qaqcState().size(), 1);
    // The view fills the page's area, whatever the page's size.
    for (const QSize size : {QSize(1300, 820), QSize(1012, 622)}) {
        page->resize(size);
        ostreltest::processEvents();
        QMdiSubWindow* sub = page->mdiArea()->subWindowList().first();
        EXPECT_TRUE(page->mdiArea()->viewport()->rect().contains(sub->geometry())) << size.width();
        // Nearly the full width is enough, which leaves room for a frame: in a viewport 1000
        // pixels wide the view must be wider than 900.
        EXPECT_GT(sub->width(), page->mdiArea()->viewport()->width() * 9 / 10) << size.width();
        EXPECT_EQ(sub->windowTitle(), kModule);
    }
}

// Two instances of one module (a session saved by an older version) keep their own settings and
// views; closing one leaves the other.
TEST_F(QAQCPageTest, TwoRestoredInstancesKeepTheirStateEntriesAndClosingOneLeavesOne)
{
    // The two entries are identical, so nothing but the setting changed below tells the instances
    // apart.
    page->restoreState(QVariantList{entry(kModule, QVariantMap{{"status", 1}}), entry(kModule, QVariantMap{{"status", 1}})});
    ostreltest::processEvents();
    ASSERT_EQ(windows().size(), 2);
    EXPECT_NE(windows().at(0)->module(), windows().at(1)->module());
    EXPECT_EQ(page->mdiArea()->subWindowList().first()->windowTitle(), kModule);
    ASSERT_EQ(Session().qaqcModules().size(), 2);

    // Each window's module keeps its own settings in the state.
    windows().at(1)->module()->setSetting("status", 2);
    windows().at(1)->module()->run();
    ostreltest::processEvents();
    QVariantList state = Session().qaqcState();
    ASSERT_EQ(state.size(), 2);
    EXPECT_EQ(state.at(0).toMap().value("name").toString(), kModule);
    EXPECT_EQ(state.at(0).toMap().value("settings").toMap().value("status").toInt(), 1);
    EXPECT_EQ(state.at(1).toMap().value("settings").toMap().value("status").toInt(), 2);
    // The page and the session must report the same list, in the same order.
    EXPECT_EQ(page->state(), state);

    // The instance with status 1 is the one closed, so finding status 2 in the remaining entry
    // proves that the right entry was removed. The guarded pointer shows whether the module itself
    // was destroyed along with its window.
    QPointer<QAQCModule> closedModule = windows().at(0)->module();
    page->mdiArea()->subWindowList().first()->close();
    ostreltest::processEvents();
    ASSERT_EQ(Session().qaqcState().size(), 1);
    EXPECT_EQ(Session().qaqcState().first().toMap().value("settings").toMap().value("status").toInt(), 2);
    EXPECT_EQ(Session().qaqcModules().size(), 1);
    EXPECT_FALSE(closedModule);
}

// What the module found stays above its report after the banner has gone: each channel beyond its
// threshold and by how much, in the module's words.
TEST_F(QAQCPageTest, TheSummaryNamesTheFindingsBeyondTheThresholds)
{
    selectModule();
    page->runSelectedModule();
    ostreltest::processEvents();
    QAQCModuleWidget* window = windows().first();
    const QStringList findings{
        "Mg24 had a percentage difference from the accepted value (148.2%) greater than the alert threshold amount of 30%.",
        "Ba138 had a percentage difference from the accepted value (-41%) greater than the alert threshold amount of 30%."};
    window->module()->setSetting("status", 3);
    window->module()->setSetting("findings", findings);
    window->findChild<QToolButton*>("runButton")->click();
    ostreltest::processEvents();
    // One label serves all the runs below: the same pointer is read again after each click, so its
    // text must be replaced in place.
    QLabel* summary = window->summaryLabel();
    ASSERT_TRUE(summary->isVisible());
    const QStringList lines = summary->text().split('\n');
    // One line for the verdict and one for each of the two findings.
    ASSERT_EQ(lines.size(), 3) << summary->text().toStdString();
    EXPECT_EQ(lines.at(0), "This QA/QC module has passed with an alert.");
    EXPECT_TRUE(lines.at(1).contains("Mg24") && lines.at(1).contains("148.2%"));
    EXPECT_TRUE(lines.at(2).contains("Ba138") && lines.at(2).contains("-41%"));
    screenshots(page.get(), QStringLiteral("qaqcpage_summary_alert"));
    // It outlasts the five seconds of the banner, and the next run replaces it.
    window->module()->setSetting("status", 1);
    // Settings stay on the module between runs, so the old findings have to be emptied for the
    // next run to have none.
    window->module()->setSetting("findings", QStringList());
    window->findChild<QToolButton*>("runButton")->click();
    ostreltest::processEvents();
    EXPECT_EQ(summary->text(), "This QA/QC module has passed.");
    // Fifteen findings: twelve shown, the rest counted.
    QStringList many;
    // With i = 3 this gives "Channel3 is off by 30%."; the last percent sign is literal.
    for (int i = 0; i < 15; ++i) many << QStringLiteral("Channel%1 is off by %2%.").arg(i).arg(i * 10);
    window->module()->setSetting("status", 4);
    window->module()->setSetting("findings", many);
    window->findChild<QToolButton*>("runButton")->click();
    ostreltest::processEvents();
    // One verdict line, twelve findings and the closing line make 14; that closing line counts the
    // other 15 - 12 = 3.
    EXPECT_EQ(summary->text().split('\n').size(), 14);
    EXPECT_TRUE(summary->text().endsWith("and 3 more in the report"));
}

// The report's table fits the view's width: no sideways scrolling for a table that can wrap.
TEST_F(QAQCPageTest, TheReportFitsTheViewsWidth)
{
    selectModule();
    page->runSelectedModule();
    ostreltest::processEvents();
    QAQCModuleWidget* window = windows().first();
    // The string holds the opening tag and ten cells but no closing tag, which is added twice when
    // the table is put together, giving two rows of ten columns.
    QString row = "<tr>";
    for (int c = 0; c < 10; ++c) row += QStringLiteral("<td>Measured value of column %1</td>").arg(c);
    window->module()->setSetting("html", "<table id=\"data\">" + row + "</tr>" + row + "</tr></table>");
    window->findChild<QToolButton*>("runButton")->click();
    // The window shrinks after the report is in place, so the table must adapt to a new width and
    // not just to the one it was first shown at.
    page->resize(1012, 622);
    ostreltest::processEvents();
    EXPECT_FALSE(window->reportView()->horizontalScrollBar()->isVisible());
    // A hidden scroll bar could still have a range; a maximum of 0 means that no content lies
    // beyond the edge.
    EXPECT_EQ(window->reportView()->horizontalScrollBar()->maximum(), 0);
}

TEST_F(QAQCPageTest, ResetEmptiesTheListAtOnceAndTheStateOnceTheWindowsAreGone)
{
    page->restoreState(QVariantList{entry(kModule, QVariantMap{{"status", 1}}), entry(kModule, QVariantMap{{"status", 1}})});
    ostreltest::processEvents();
    page->reset();
    // Read before any events are handled: the session's module list must be empty as soon as
    // reset() returns. The windows and the state are checked after the events have run.
    EXPECT_TRUE(Session().qaqcModules().isEmpty());
    ostreltest::processEvents();
    EXPECT_TRUE(windows().isEmpty());
    EXPECT_TRUE(Session().qaqcState().isEmpty());
}

TEST_F(QAQCPageTest, EachStatusShowsItsBannerWhichGoesAfterFiveSeconds)
{
    struct Case
    {
        int status;
        bool banner;
        OverlayMessage::MessageType type;
        const char* text;
    };
    // Statuses 2 and 3 share the Warning type and differ in text alone. Status 7 has no banner of
    // its own, and it comes last so that a banner from the run before is there to compare with.
    const Case cases[] = {{0, true, OverlayMessage::Info, "This QA/QC module has not specified a status."},
                          {1, true, OverlayMessage::Info, "This QA/QC module has passed."},
                          {2, true, OverlayMessage::Warning, "This QA/QC module has passed with a warning."},
                          {3, true, OverlayMessage::Warning, "This QA/QC module has passed with an alert."},
                          {4, true, OverlayMessage::Error, "This QA/QC module has NOT passed."},
                          {7, false, OverlayMessage::Info, ""}};
    selectModule();
    page->runSelectedModule();
    ostreltest::processEvents();
    QAQCModuleWidget* window = windows().first();
    for (const Case& c : cases) {
        window->module()->setSetting("status", c.status);
        // Guarded, because a banner may time out and be deleted while the loop is still running.
        QPointer<OverlayMessage> before = window->lastBanner();
        window->findChild<QToolButton*>("runButton")->click();
        ostreltest::processEvents();
        if (!c.banner) {
            // No new banner means that the one from the previous run is still the latest.
            EXPECT_EQ(window->lastBanner(), before.data()) << c.status;
            continue;
        }
        ASSERT_TRUE(window->lastBanner()) << c.status;
        EXPECT_NE(window->lastBanner(), before.data());
        EXPECT_EQ(window->lastBanner()->type(), c.type) << c.status;
        EXPECT_EQ(window->lastBanner()->message(), QLatin1String(c.text));
        if (c.status == 3) screenshots(page.get(), QStringLiteral("qaqcpage_window_alert"));
    }
    // The status 7 run added nothing, so this is the banner of status 4. Waiting up to 7000 ms
    // leaves two seconds beyond its five.
    QPointer<OverlayMessage> last = window->lastBanner();
    ASSERT_TRUE(last);
    EXPECT_TRUE(ostreltest::waitFor([&] { return last.isNull(); }, 7000));
}

TEST_F(QAQCPageTest, RestoreSkipsUnknownNamesLogsThrowingModulesAndRunsWithStoredSettings)
{
    // Of the six entries, the first and the last get a window. The unknown name, the module that
    // throws and the two values that are not maps get none, while settings of the wrong type do
    // not stop a known module from being made.
    const QVariantList state{entry(kModule, QVariantMap{{"status", 2}}),
                             entry("NoSuchModule", QVariantMap()),
                             entry(kModule, QVariantMap{{"throw", true}}),
                             QVariant(5),
                             QVariant(QStringLiteral("not a map")),
                             entry(kModule, QStringLiteral("settings of the wrong type"))};
    page->restoreState(state);
    ostreltest::processEvents();
    EXPECT_FALSE(page->lightBox()->isVisible());
    ASSERT_EQ(windows().size(), 2);
    // The run came before the window: the report is there, the banner is not.
    EXPECT_TRUE(windows().first()->reportView()->toPlainText().contains("Status check"));
    EXPECT_FALSE(windows().first()->lastBanner());
    EXPECT_EQ(windows().first()->module()->status(), QAQCModule::SuccessWithWarnings);
    const QStringList log = debugEntries();
    // The exact count also catches a message logged twice for one failure.
    EXPECT_EQ(log.count(QStringLiteral("Could not restore QA/QC module StatusCheck: settings refused")), 1)
        << log.join('\n').toStdString();
    // The module that threw must not stay behind in the session's list.
    EXPECT_EQ(Session().qaqcModules().size(), 2);
}

TEST_F(QAQCPageTest, AnEmptyRestoreKeepsTheLightBoxAndAHundredModulesComeBack)
{
    page->restoreState({});
    EXPECT_TRUE(page->lightBox()->isVisible());
    EXPECT_TRUE(windows().isEmpty());
    QVariantList many;
    // The remainder cycles through statuses 0 to 4, so the hundred modules include twenty of each.
    for (int i = 0; i < 100; ++i) many << entry(kModule, QVariantMap{{"status", i % 5}});
    page->restoreState(many);
    ostreltest::processEvents();
    EXPECT_EQ(windows().size(), 100);
    EXPECT_EQ(Session().qaqcModules().size(), 100);
    page->reset();
    ostreltest::processEvents();
    EXPECT_TRUE(Session().qaqcState().isEmpty());
}

TEST_F(QAQCPageTest, ASavedSessionReopensWithItsModulesRunAgainWithTheirSettings)
{
    page->restoreState(QVariantList{entry(kModule, QVariantMap{{"status", 1}}), entry(kModule, QVariantMap{{"status", 1}})});
    ostreltest::processEvents();
    windows().at(1)->module()->setSetting("status", 3);
    windows().at(1)->module()->run();
    ostreltest::processEvents();
    const QString file = path("checks.ov4");
    {
        // The spy is connected before the call, so the signal is counted even if it is emitted
        // before saveSession() returns. The braces end its life before the next step.
        QSignalSpy done(&Session(), &SessionManager::finishedSessionExport);
        Session().saveSession(file);
        ASSERT_TRUE(ostreltest::waitFor([&done] { return done.count() > 0; }, 60000));
    }
    ostreltest::processEvents();
    // With the old page and its windows gone before loading, the windows found later can only come
    // from the file.
    page.reset();
    ostreltest::processEvents();
    makePage();
    {
        QSignalSpy done(&Session(), &SessionManager::finishedSessionImport);
        Session().loadSession(file);
        ASSERT_TRUE(ostreltest::waitFor([&done] { return done.count() > 0; }, 60000));
    }
    ostreltest::processEvents();
    ASSERT_EQ(windows().size(), 2);
    EXPECT_EQ(windows().at(0)->module()->status(), QAQCModule::Success);
    // Status is the outcome of a run, so seeing it here shows that the module was run again on
    // loading, with the stored value 3, and not merely listed.
    EXPECT_EQ(windows().at(1)->module()->status(), QAQCModule::SuccessWithAlerts);
    EXPECT_EQ(windows().at(1)->module()->settings().value("status").toInt(), 3);
    EXPECT_EQ(Session().qaqcModules().size(), 2);
}

TEST_F(QAQCPageTest, ASessionReplacedUnderThePageTakesItsWindowsAlong)
{
    selectModule();
    page->runSelectedModule();
    ostreltest::processEvents();
    // The session is replaced directly, without going through the page, so the page has to notice
    // the change and close its windows by itself.
    ASSERT_TRUE(Session().newSession());
    ostreltest::processEvents();
    EXPECT_TRUE(windows().isEmpty());
    EXPECT_TRUE(Session().qaqcState().isEmpty());
}

// The replacement applies to table cells whose colour is three whole numbers with no spaces.
// Spaced numbers, a named colour, two numbers and a paragraph all come back unchanged, and two
// matching cells in one string are both changed.
TEST_F(QAQCPageTest, ExportedHtmlTurnsRgbCellsBlackAndOnlyThose)
{
    struct Case
    {
        QString in, out;
    };
    const Case cases[] = {
        {"<td style=\"color:rgb(200,0,0)\">x</td>", "<td style=\"color:black\">x</td>"},
        {"<td style=\"color:rgb(1,22,255)\">a</td><td style=\"color:rgb(3,4,5)\">b</td>",
         "<td style=\"color:black\">a</td><td style=\"color:black\">b</td>"},
        {"<td style=\"color:rgb(1, 2, 3)\">spaced</td>", "<td style=\"color:rgb(1, 2, 3)\">spaced</td>"},
        {"<td style=\"color:red\">named</td>", "<td style=\"color:red\">named</td>"},
        {"<td style=\"color:rgb(1,2)\">two</td>", "<td style=\"color:rgb(1,2)\">two</td>"},
        {"<p style=\"color:rgb(1,2,3)\">p</p>", "<p style=\"color:rgb(1,2,3)\">p</p>"},
    };
    for (const Case& c : cases) EXPECT_EQ(QAQCModuleWidget::exportableHtml(c.in), c.out) << c.in.toStdString();
}

TEST_F(QAQCPageTest, HtmlReportsGetTheirEndingAndAFailedWriteIsAnError)
{
    selectModule();
    page->runSelectedModule();
    ostreltest::processEvents();
    QAQCModuleWidget* window = windows().first();
    struct Case
    {
        QString asked, written;
    };
    // "report" gains the ending; "upper.HTML" keeps its own, as case does not matter; "dothtml"
    // already ends in the letters, even without a dot, and is left alone.
    const Case cases[] = {{"report", "report.html"}, {"upper.HTML", "upper.HTML"}, {"dothtml", "dothtml"}};
    for (const Case& c : cases) {
        ASSERT_TRUE(window->saveReport(QAQCModuleWidget::HTML, path(c.asked)));
        const QString html = readText(path(c.written));
        EXPECT_TRUE(html.contains("<td style=\"color:black\">Low</td>")) << c.asked.toStdString();
        EXPECT_TRUE(html.contains("<p><b>This QA/QC module has passed.</b></p>")) << c.asked.toStdString();
        EXPECT_FALSE(html.contains("rgb(")) << c.asked.toStdString();
    }
    // Through the menu and the file dialog.
    answerFileDialog(path("menu"));
    // The dialog's answer is set up beforehand, because the export asks for the file name while it
    // runs.
    window->exportQAQCReport(QAQCModuleWidget::HTML);
    EXPECT_TRUE(QFile::exists(path("menu.html")));
    EXPECT_TRUE(debugEntries().contains(QStringLiteral("Saved QAQC results to %1").arg(path("menu.html"))));

    // Entries are numbered from 0, so the count taken now is the index of the next message: with 4
    // entries logged, the new one is entryAt(4).
    const unsigned long before = OvLog().messageCount();
    // The folder "none" was never created, so the file cannot be opened. The message below names
    // the path with its ending added, not the name as asked.
    EXPECT_FALSE(window->saveReport(QAQCModuleWidget::HTML, path("none/x")));
    ASSERT_EQ(OvLog().messageCount(), before + 1);
    EXPECT_EQ(OvLog().entryAt(before)->message(),
              QStringLiteral("Error: Could not write QAQC results to file \"%1\".").arg(path("none/x.html")));
}

TEST_F(QAQCPageTest, PdfReportsAreWrittenReadableAndAFailedPrintIsAnError)
{
    selectModule();
    page->runSelectedModule();
    ostreltest::processEvents();
    QAQCModuleWidget* window = windows().first();
    ASSERT_TRUE(window->saveReport(QAQCModuleWidget::PDF, path("report")));
    QProcess text;
    // The "-" sends the text to standard output. This needs the pdftotext program on the path: if
    // it cannot be started, the wait returns false and the test fails there.
    text.start("pdftotext", {path("report.pdf"), "-"});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString words = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(words.contains("Status check")) << words.toStdString();
    EXPECT_TRUE(words.contains("Low"));
    // The verdict above the report, as in the HTML file.
    EXPECT_TRUE(words.contains("This QA/QC module has passed.")) << words.toStdString();
    // Only the ending is compared: a name ending in the letters stays as it is.
    ASSERT_TRUE(window->saveReport(QAQCModuleWidget::PDF, path("report_pdf")));
    EXPECT_TRUE(QFile::exists(path("report_pdf")));
    // Printed beside the target and moved over it: nothing else is left in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{"report.pdf", "report_pdf"}));
    // The view shows the module's colours again.
    EXPECT_TRUE(window->reportView()->toHtml().contains("#c80000")) << window->reportView()->toHtml().toStdString();

    const unsigned long before = OvLog().messageCount();
    // As with HTML, a missing folder makes the write fail, which must leave no file and add one
    // log entry.
    EXPECT_FALSE(window->saveReport(QAQCModuleWidget::PDF, path("none/report")));
    EXPECT_FALSE(QFile::exists(path("none/report.pdf")));
    ASSERT_EQ(OvLog().messageCount(), before + 1);
    EXPECT_TRUE(OvLog().entryAt(before)->message().startsWith("Error: Could not write QAQC results"));
}

TEST_F(QAQCPageTest, AnEmptyReportExportsNothing)
{
    selectModule();
    page->runSelectedModule();
    ostreltest::processEvents();
    QAQCModuleWidget* window = windows().first();
    window->module()->clearReport();
    window->exportQAQCReport(QAQCModuleWidget::HTML);
    ostreltest::processEvents();
    // No dialog answer was prepared, so an export that went ahead would ask for a file name. No
    // modal widget may be open, as an empty report is turned away before that.
    EXPECT_FALSE(QApplication::activeModalWidget());
}

TEST_F(QAQCPageTest, EachSettingsPopupGetsANewWidgetThatGoesWithIt)
{
    selectModule();
    page->runSelectedModule();
    ostreltest::processEvents();
    QAQCModuleWidget* window = windows().first();
    // Guarded pointers turn null when the widget is deleted, which is how the loop sees that a
    // closed pop-up took its settings widget with it.
    QList<QPointer<QLabel>> made;
    for (int i = 0; i < 2; ++i) {
        window->showSettings();
        QDialog* popup = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("qaqcSettingsPopup") && w->isVisible()) popup = qobject_cast<QDialog*>(w);
        ASSERT_TRUE(popup);
        made << popup->findChild<QLabel*>("statusSettings");
        ASSERT_TRUE(made.last());
        // Closing and handling events inside the loop lets the deletion finish before the next
        // pop-up opens, so the search above cannot pick up the previous one.
        popup->reject();
        ostreltest::processEvents();
        // Closing the pop-up took its settings widget along; the next opening asks for a new one.
        EXPECT_FALSE(made.last());
    }
    EXPECT_FALSE(made.at(0));
    EXPECT_FALSE(made.at(1));
}

TEST_F(QAQCPageTest, AModuleThatThrowsWhenRunIsLoggedAndTheWindowStays)
{
    selectModule();
    page->runSelectedModule();
    ostreltest::processEvents();
    QAQCModuleWidget* window = windows().first();
    // Set after a first good run, so the window already exists when the module throws and must
    // survive it.
    window->module()->setSetting("throwOnRun", true);
    const unsigned long before = OvLog().messageCount();
    window->findChild<QToolButton*>("runButton")->click();
    ostreltest::processEvents();
    ASSERT_EQ(OvLog().messageCount(), before + 1);
    EXPECT_EQ(OvLog().entryAt(before)->message(), QStringLiteral("The QA/QC module StatusCheck failed: run refused"));
    EXPECT_EQ(windows().size(), 1);

    // Restored with that setting: logged, and no window for it.
    page->restoreState({entry(kModule, QVariantMap{{"throwOnRun", true}})});
    ostreltest::processEvents();
    // The one window is still that of the earlier run: the failed restore neither added a window
    // nor removed the existing one.
    EXPECT_EQ(windows().size(), 1);
    EXPECT_TRUE(debugEntries().contains("Could not restore QA/QC module StatusCheck: run refused"));
}

TEST_F(QAQCPageTest, AScriptModuleShowsItsHeaderAsTextOpensForEditingAndComesBackByItsName)
{
    QTemporaryDir scripts;
    // The search path has to be set before findPlugins() runs, or the script below would not be
    // found.
    QSettings().setValue("Paths/QAQCModulesPath", scripts.path());
    // With threading off the script runs within the call, so its report can be read straight after
    // the events are handled.
    OvPy().setThreaded(false);
    const QString script = scripts.filePath("pycheck.py");
    {
        // The inner block closes the file, which writes its contents out before the plug-ins are
        // searched.
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#/ Type: QAQC\n#/ Name: Py <b>Check</b>\n#/ Authors: A & B\n#/ Description: <i>d</i>\n"
                "#/ Version: 1.0\n"
                "def run():\n    pass\n"
                "def update():\n    qaqc.clearReport()\n    qaqc.pushHtml('<p>script report</p>')\n"
                "    qaqc.finished.emit(qaqc.Success)\n");
    }
    Plugins().findPlugins();
    ostreltest::processEvents();
    const QString name = QStringLiteral("Py <b>Check</b>");
    ASSERT_TRUE(Plugins().qaqcMetaData().contains(name));
    QTableView* table = page->moduleTable();
    // Stays -1 if the name is not in the table, which the assertion below turns into a clear
    // failure.
    int row = -1;
    for (int r = 0; r < table->model()->rowCount(); ++r)
        if (table->model()->index(r, 0).data().toString() == name) row = r;
    ASSERT_GE(row, 0);
    table->setCurrentIndex(table->model()->index(row, 0));
    ostreltest::processEvents();
    const QString label = page->findChild<QLabel*>("metadataLabel")->text();
    EXPECT_TRUE(label.contains("Py &lt;b&gt;Check&lt;/b&gt;")) << label.toStdString();
    EXPECT_TRUE(label.contains("A &amp; B"));
    EXPECT_TRUE(label.contains("&lt;i&gt;d&lt;/i&gt;"));
    EXPECT_TRUE(page->findChild<QToolButton*>("editModuleButton")->isEnabled());

    QList<QUrl> opened;
    // Records the address instead of opening an editor on the machine. The lambda refers to the
    // local list, so the opener is taken out again right after the call, before that list can go
    // out of scope.
    desktop::setUrlOpener([&opened](const QUrl& u) {
        opened << u;
        return true;
    });
    page->editPythonModule();
    desktop::setUrlOpener({});
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first(), QUrl::fromLocalFile(Plugins().qaqcMetaData().value(name).scriptPath));

    page->runSelectedModule();
    ostreltest::processEvents();
    ASSERT_EQ(windows().size(), 1);
    EXPECT_TRUE(windows().first()->reportView()->toPlainText().contains("script report"));
    // The state names the script, so the module can be made again from it.
    const QVariantList state = page->state();
    ASSERT_EQ(state.size(), 1);
    EXPECT_EQ(state.first().toMap().value("name").toString(), name);
    page->reset();
    ostreltest::processEvents();
    // Everything was closed by the reset, so this window is built from the saved state alone,
    // whose name leads back to the script.
    page->restoreState(state);
    ostreltest::processEvents();
    ASSERT_EQ(windows().size(), 1);
    EXPECT_EQ(windows().first()->windowTitle(), name);

    page->reset();
    ostreltest::processEvents();
    QSettings().remove("Paths/QAQCModulesPath");
    // Searching again after the path is removed lets the plug-in list be rebuilt without this
    // test's script, whose folder is deleted when the test returns.
    Plugins().findPlugins();
}

TEST_F(QAQCPageTest, ALanguageChangeSetsTheFormAgainAndEmptiesTheDescription)
{
    selectModule();
    ostreltest::processEvents();
    auto* label = page->findChild<QLabel*>("metadataLabel");
    ASSERT_FALSE(label->text().isEmpty());
    // A wrong text is put in first, so finding "Run Module" again proves that the form's texts
    // were set anew.
    page->findChild<QPushButton*>("runButton")->setText("x");
    QEvent change(QEvent::LanguageChange);
    // sendEvent() delivers at once, so the results can be checked without handling further events.
    QApplication::sendEvent(page.get(), &change);
    EXPECT_TRUE(label->text().isEmpty());
    EXPECT_EQ(page->findChild<QPushButton*>("runButton")->text(), QStringLiteral("Run Module"));
    EXPECT_EQ(page->findChild<QLabel*>("availableModulesLabel")->text(), QStringLiteral("QA/QC Modules"));
}

TEST_F(QAQCPageTest, ADoubleClickOnAModuleRunsItInANewWindow)
{
    selectModule();
    QTableView* table = page->moduleTable();
    // visualRect() gives viewport coordinates, which is why the clicks below go to the viewport
    // and not to the table.
    const QRect cell = table->visualRect(table->currentIndex());
    // A double click as the platform sends it: a press and release, then the double click.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    ostreltest::processEvents();
    // One window exactly: the single click that opens the sequence must not run the module as
    // well.
    ASSERT_EQ(windows().size(), 1);
    EXPECT_EQ(windows().first()->module()->status(), QAQCModule::Success);
}
