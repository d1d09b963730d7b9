#include "editors/qtexteditsearchwidget.h"

#include "editortesthelpers.h"
#include "hangguard.h"
#include "testenv.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QtTest>

#include <gtest/gtest.h>

namespace {

// A text editor with the bar along its bottom edge, as the notes editor lays it out.
struct EditorWithBar
{
    explicit EditorWithBar(const QString& text)
    {
        editor.setPlainText(text);
        auto* layout = new QVBoxLayout(&editor);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addStretch();
        bar = new QTextEditSearchWidget(&editor);
        layout->addWidget(bar);
        editor.resize(500, 300);
        editor.show();
        QApplication::setActiveWindow(&editor);
        editor.setFocus();
    }
    // Sets the fields without running the search that typing runs.
    void set(const QString& search, const QString& replacement = QString(), int mode = 0, bool caseSensitive = false)
    {
        const QSignalBlocker block(bar->form().searchLineEdit);
        bar->form().searchLineEdit->setText(search);
        bar->form().replaceLineEdit->setText(replacement);
        bar->form().modeComboBox->setCurrentIndex(mode);
        bar->form().matchCaseSensitiveButton->setChecked(caseSensitive);
    }
    void cursorAt(int position)
    {
        QTextCursor c = editor.textCursor();
        c.setPosition(position);
        editor.setTextCursor(c);
    }
    void select(int from, int to)
    {
        QTextCursor c = editor.textCursor();
        c.setPosition(from);
        c.setPosition(to, QTextCursor::KeepAnchor);
        editor.setTextCursor(c);
    }
    QPair<int, int> selection() const
    {
        return {editor.textCursor().selectionStart(), editor.textCursor().selectionEnd()};
    }
    QString fieldStyle() const { return bar->form().searchLineEdit->styleSheet(); }
    QTextEdit editor;
    QTextEditSearchWidget* bar = nullptr;
};

const QString kGreen = QStringLiteral("* { background: #D5FAE2; color: black; }");
const QString kRed = QStringLiteral("* { background: #FAE9EB; color: black; }");

} // namespace

TEST(SearchWidgetTest, SearchStepsByModeCaseAndDirection)
{
    struct Case
    {
        const char* text;
        const char* search;
        int mode;
        bool caseSensitive;
        bool downwards;
        int from;
        int start; // of the match found, -1 for none
        int end;
    };
    const Case cases[] = {
        {"cat dog cat", "cat", 0, false, true, 0, 0, 3},
        {"cat dog cat", "cat", 0, false, true, 3, 8, 11},
        {"cat dog cat", "cat", 0, false, true, 11, 0, 3},   // wraps to the start
        {"cat dog cat", "cat", 0, false, false, 8, 0, 3},   // upwards
        {"cat dog cat", "cat", 0, false, false, 0, 8, 11},  // wraps to the end
        {"category cat", "cat", 1, false, true, 0, 9, 12},  // whole words only
        {"category cat", "cat", 0, false, true, 0, 0, 3},
        {"Cat cat", "cat", 0, true, true, 0, 4, 7},
        {"Cat cat", "cat", 0, false, true, 0, 0, 3},
        {"Cat cat", "cat", 1, true, true, 0, 4, 7},
        {"Cat cat", "cat", 2, false, true, 0, 4, 7},        // regular expressions always match case
        {"a1 b22 c333", "[0-9]{2,}", 2, false, true, 0, 4, 6},
        {"nothing here", "absent", 0, false, true, 0, -1, -1},
        {"broken (", "(", 2, false, true, 0, -1, -1},      // invalid regular expression
    };
    for (const Case& c : cases) {
        EditorWithBar e(QString::fromUtf8(c.text));
        e.set(QString::fromUtf8(c.search), QString(), c.mode, c.caseSensitive);
        e.cursorAt(c.from);
        const bool found = e.bar->findText(c.downwards, true);
        EXPECT_EQ(found, c.start >= 0) << c.text << " / " << c.search;
        if (c.start >= 0) {
            EXPECT_EQ(e.selection(), qMakePair(c.start, c.end)) << c.text << " / " << c.search << " from " << c.from;
        }
        EXPECT_EQ(e.fieldStyle(), found ? kGreen : kRed) << c.text;
    }
}

TEST(SearchWidgetTest, SingleMatchIsFoundAgainAndEmptySearchClearsTheColour)
{
    EditorWithBar e(QStringLiteral("one cat here"));
    e.set(QStringLiteral("cat"));
    EXPECT_TRUE(e.bar->findText(true, true));
    EXPECT_TRUE(e.bar->findText(true, true));
    EXPECT_EQ(e.selection(), qMakePair(4, 7));
    EXPECT_EQ(e.fieldStyle(), kGreen);
    e.set(QString());
    EXPECT_FALSE(e.bar->findText(true, true));
    EXPECT_EQ(e.fieldStyle(), "* { background: none; }");
    // Without wrap-around nothing is found after the last match.
    e.set(QStringLiteral("cat"));
    e.cursorAt(8);
    EXPECT_FALSE(e.bar->findText(true, false));
}

TEST(SearchWidgetTest, ReplaceWritesOverTheSelectionAndMovesToTheNextMatch)
{
    EditorWithBar e(QStringLiteral("foo bar foo"));
    e.set(QStringLiteral("foo"), QStringLiteral("baz"));
    EXPECT_FALSE(e.bar->doReplace()); // nothing selected
    EXPECT_EQ(e.editor.toPlainText(), "foo bar foo");

    e.select(4, 7); // "bar", no match: replaced all the same
    EXPECT_TRUE(e.bar->doReplace());
    EXPECT_EQ(e.editor.toPlainText(), "foo baz foo");
    EXPECT_EQ(e.selection(), qMakePair(8, 11));
    EXPECT_TRUE(e.bar->doReplace());
    EXPECT_EQ(e.editor.toPlainText(), "foo baz baz");
    EXPECT_EQ(e.selection(), qMakePair(0, 3)); // wrapped around
    EXPECT_TRUE(e.bar->doReplace());
    EXPECT_EQ(e.editor.toPlainText(), "baz baz baz");
    // No match is left: the cursor stays after the written text.
    EXPECT_FALSE(e.editor.textCursor().hasSelection());
    EXPECT_EQ(e.editor.textCursor().position(), 3);
}

TEST(SearchWidgetTest, ReplaceAllAndRegularExpressionReplacements)
{
    struct Case
    {
        const char* text;
        const char* search;
        const char* replacement;
        int mode;
        const char* result; // worked out by hand, or with Python's re.sub for the patterns
        bool endsRed = true; // a pattern that matches empty text still matches at the end
    };
    const Case cases[] = {
        {"x foo y foo z foo", "foo", "foofoo", 0, "x foofoo y foofoo z foofoo"},
        {"Foo foo FOO", "foo", "bar", 0, "bar bar bar"},
        {"me@home you@work", "(\\w+)@(\\w+)", "\\2 at \\1", 2, "home at me work at you"},
        {"a@b", "(\\w)@(\\w)", "\\9-\\1", 2, "\\9-a"},  // a missing group stays as written
        // Patterns that match empty text: re.sub("x*", "-", "ab") and re.sub("a*", "-", "baac").
        {"ab", "x*", "-", 2, "-a-b-", false},
        {"baac", "a*", "-", 2, "-b--c-", false},
        {"aXbX", "(a|b)X", "<\\1>", 2, "<a><b>"},
        {"keep (", "(", "x", 2, "keep ("},
    };
    for (const Case& c : cases) {
        EditorWithBar e(QString::fromUtf8(c.text));
        e.set(QString::fromUtf8(c.search), QString::fromUtf8(c.replacement), c.mode);
        {
            ostreltest::HangGuard guard(5000, std::string("Replace All of ") + c.search);
            e.bar->doReplaceAll();
        }
        EXPECT_EQ(e.editor.toPlainText().toStdString(), c.result) << c.search;
        if (c.endsRed) {
            EXPECT_EQ(e.fieldStyle(), kRed) << c.search;
        }
    }

    EditorWithBar last(QStringLiteral("x foo y foo z foo end"));
    last.set(QStringLiteral("foo"), QStringLiteral("foofoo"));
    last.bar->doReplaceAll();
    EXPECT_EQ(last.editor.textCursor().position(), QStringLiteral("x foofoo y foofoo z foofoo").size());
}

TEST(SearchWidgetTest, ReadOnlyEditorIsSearchedButNeverChanged)
{
    EditorWithBar e(QStringLiteral("foo foo"));
    e.editor.setReadOnly(true);
    e.set(QStringLiteral("foo"), QStringLiteral("bar"));
    e.bar->activateReplace();
    EXPECT_FALSE(e.bar->isVisible());
    e.select(0, 3);
    EXPECT_FALSE(e.bar->doReplace());
    e.bar->doReplaceAll();
    EXPECT_EQ(e.editor.toPlainText(), "foo foo");
    e.cursorAt(0);
    EXPECT_TRUE(e.bar->findText(true, true));
}

TEST(SearchWidgetTest, ActivationModesAndKeys)
{
    EditorWithBar e(QStringLiteral("alpha beta alpha beta"));
    ASSERT_FALSE(e.bar->isVisible());
    e.select(6, 10); // "beta"
    e.bar->activate();
    EXPECT_TRUE(e.bar->isVisible());
    EXPECT_EQ(e.bar->form().searchLineEdit->text(), "beta");
    EXPECT_FALSE(e.bar->form().replaceLineEdit->isVisible());
    EXPECT_FALSE(e.bar->form().modeComboBox->isVisible());
    EXPECT_TRUE(e.bar->form().searchLineEdit->hasFocus());
    // Taking the selection searched once, activating once more: the next "beta" after the last.
    EXPECT_EQ(e.selection(), qMakePair(6, 10));

    QLineEdit* field = e.bar->form().searchLineEdit;
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(e.selection(), qMakePair(17, 21));
    QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(e.selection(), qMakePair(6, 10));
    QTest::keyClick(field, Qt::Key_Down);
    EXPECT_EQ(e.selection(), qMakePair(17, 21));
    QTest::keyClick(field, Qt::Key_Up);
    EXPECT_EQ(e.selection(), qMakePair(6, 10));
    QTest::keyClick(field, Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(e.selection(), qMakePair(17, 21));
    QTest::keyClick(e.bar->form().replaceLineEdit, Qt::Key_Return); // searches, never replaces
    EXPECT_EQ(e.editor.toPlainText(), "alpha beta alpha beta");
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(e.bar->isVisible());
    EXPECT_TRUE(e.editor.hasFocus());

    e.select(0, 5);
    e.bar->activateReplace();
    EXPECT_TRUE(e.bar->isVisible());
    EXPECT_EQ(field->text(), "alpha");
    EXPECT_TRUE(e.bar->form().replaceToggleButton->isChecked());
    EXPECT_TRUE(e.bar->form().replaceLineEdit->isVisible());
    EXPECT_TRUE(e.bar->form().replaceAllButton->isVisible());
    QTest::mouseClick(e.bar->form().replaceToggleButton, Qt::LeftButton);
    EXPECT_FALSE(e.bar->form().replaceLineEdit->isVisible());
    QTest::mouseClick(e.bar->form().closeButton, Qt::LeftButton);
    EXPECT_FALSE(e.bar->isVisible());
}

TEST(SearchWidgetTest, MatchOnTheLastVisibleLineLiftsTheBar)
{
    QStringList lines;
    for (int i = 0; i < 80; ++i)
        lines << QStringLiteral("line %1").arg(i);
    lines << QStringLiteral("needle at the bottom");
    EditorWithBar e(QStringLiteral("top needle\n") + lines.join('\n'));
    e.bar->show();
    ostreltest::processEvents();
    e.set(QStringLiteral("needle"));
    e.cursorAt(5);
    ASSERT_TRUE(e.bar->findText(true, true));
    EXPECT_EQ(e.editor.layout()->contentsMargins().bottom(), e.bar->height() + 10);
    ASSERT_TRUE(e.bar->findText(true, true)); // wraps to the first line
    EXPECT_EQ(e.selection(), qMakePair(4, 10));
    EXPECT_EQ(e.editor.layout()->contentsMargins().bottom(), 0);
}

TEST(SearchWidgetTest, FormCarriesItsNamesTextsAndIcons)
{
    EditorWithBar e{QString()};
    EXPECT_EQ(e.bar->objectName(), "QTextEditSearchWidget");
    const auto& f = e.bar->form();
    EXPECT_EQ(f.modeComboBox->count(), 3);
    EXPECT_EQ(f.modeComboBox->itemText(2), "Regular expression");
    EXPECT_EQ(f.searchLineEdit->placeholderText(), "find in text");
    EXPECT_EQ(f.matchCaseSensitiveButton->toolTip(), "Match case sensitive");
    for (const char* name : {"window-close", "go-bottom", "go-top", "edit-find-replace", "format-text-superscript"})
        EXPECT_TRUE(QFile::exists(QStringLiteral(":/media/%1.svg").arg(name))) << name;
    for (QPushButton* b : {f.closeButton, f.searchDownButton, f.searchUpButton, f.replaceToggleButton,
                           f.matchCaseSensitiveButton})
        EXPECT_FALSE(b->icon().pixmap(16, 16).isNull()) << b->objectName().toStdString();
}
