/*
 * Checks that the notes docks are views on one shared document that belongs to the session and not
 * to a dock. Text typed in one dock appears in the other and is stored as the session's notes; a
 * restored or new session works the other way, filling or emptying the document and with it every
 * open dock.
 */
#include "editors/markdownhighlighter.h"
#include "editors/qmarkdowntextedit.h"
#include "sessionmanager.h"
#include "widgets/ostrelnotes.h"

#include "../uitesthelpers.h"
#include "testenv.h"

#include <QMainWindow>
#include <QTextDocument>
#include <QtTest>

#include <gtest/gtest.h>

namespace {

// Session notes are kept as HTML, which Qt wraps in markup of its own. Comparing the plain text
// keeps the checks independent of that markup.
QString plainTextOf(const QString& html)
{
    QTextDocument d;
    d.setHtml(html);
    return d.toPlainText();
}

} // namespace

TEST(NotesDockTest, DocksShareOneDocumentThatFollowsTheSession)
{
    ASSERT_TRUE(Session().newSession());
    ostreltest::processEvents();
    OstrelNotes first;
    OstrelNotes second;
    EXPECT_EQ(first.windowTitle(), "Notes");
    EXPECT_EQ(first.objectName(), "Notes");
    EXPECT_EQ(first.editor()->document(), second.editor()->document());
    EXPECT_EQ(first.editor()->document(), OstrelNotes::sharedDocument());
    EXPECT_EQ(OstrelNotes::sharedDocument()->parent(), &Session());
    EXPECT_EQ(first.editor()->minimumWidth(), 250);
    EXPECT_EQ(first.editor()->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);

    first.show();
    // A widget gets the keyboard focus only in an active window, so this comes before setFocus().
    QApplication::setActiveWindow(&first);
    first.editor()->setFocus();
    QTest::keyClicks(first.editor(), "Spot 12 looks altered");
    EXPECT_EQ(second.editor()->toPlainText(), "Spot 12 looks altered");
    EXPECT_EQ(plainTextOf(Session().notes()), "Spot 12 looks altered");

    // A restored session replaces the notes in every dock, and the replacement is stored back.
    Session().setNotes(QStringLiteral("<p>Restored <b>notes</b> with Plešovice</p>"));
    // The signal is emitted by hand after setNotes(), as the docks take over what is stored at
    // that moment.
    emit Session().notesRestored();
    ostreltest::processEvents();
    EXPECT_EQ(first.editor()->toPlainText(), "Restored notes with Plešovice");
    EXPECT_EQ(second.editor()->toPlainText(), "Restored notes with Plešovice");
    // Compares the full HTML: the session must now hold the document's own output and not the
    // short paragraph passed in above.
    EXPECT_EQ(Session().notes(), OstrelNotes::sharedDocument()->toHtml());

    second.setNotes(QStringLiteral("<h1>Set</h1>"));
    EXPECT_EQ(first.editor()->toPlainText(), "Set");
    EXPECT_EQ(plainTextOf(Session().notes()), "Set");

    // A new session has no notes: every dock empties.
    ASSERT_TRUE(Session().newSession());
    ostreltest::processEvents();
    EXPECT_TRUE(first.editor()->toPlainText().isEmpty());
    EXPECT_TRUE(second.editor()->toPlainText().isEmpty());
}

TEST(NotesDockTest, ANewDockShowsTheSessionsNotes)
{
    ASSERT_TRUE(Session().newSession());
    ostreltest::processEvents();
    {
        OstrelNotes dock;
        dock.setNotes(QStringLiteral("<p>kept</p>"));
    }
    // The document outlives the dock; a later dock (a new main window) shows the same notes, and
    // the colouring of docks that are gone does not stay on the document.
    for (int i = 0; i < 3; ++i)
        OstrelNotes passing;
    OstrelNotes later;
    EXPECT_EQ(later.editor()->toPlainText(), "kept");
    // Five docks were made in this test and four are gone, so just the highlighter of the last one
    // may remain.
    EXPECT_EQ(OstrelNotes::sharedDocument()->findChildren<MarkdownHighlighter*>().size(), 1);
    EXPECT_EQ(plainTextOf(Session().notes()), "kept");
}

TEST(NotesDockTest, ScreenshotInAMainWindow)
{
    uitest::applyTheme(QStringLiteral("dark"));
    ASSERT_TRUE(Session().newSession());
    ostreltest::processEvents();
    QMainWindow window;
    window.setCentralWidget(new QWidget);
    // The window is the dock's parent and deletes it, so the dock needs no clean-up here.
    auto* dock = new OstrelNotes(&window);
    window.addDockWidget(Qt::RightDockWidgetArea, dock, Qt::Vertical);
    dock->editor()->setPlainText(QStringLiteral("# Run of 12 March\n\n- **91500** bracketing every 10 spots\n"
                                                "- GJ-1 as secondary\n\n```\nspot 14: crack\n```"));
    window.resize(900, 500);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ostreltest::processEvents();
    uitest::saveScreenshot(&window, "notes_dock");
}
