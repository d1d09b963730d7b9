// The application object: logged errors in a box (one at a time, none within 2 seconds of the last),
// file-open events, and an exception that escapes an event handler.
#include "guitest.h"
#include "log/log.h"
#include "ostrelapplication.h"
#include "testenv.h"

#include <QAbstractButton>
#include <QFileOpenEvent>
#include <QPushButton>
#include <QLabel>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

OstrelApplication* app()
{
    return static_cast<OstrelApplication*>(QCoreApplication::instance());
}

LogEntry entry(LogEntry::LogEntryType type, const QDateTime& time, const QString& message = QStringLiteral("broken"))
{
    return LogEntry(message, QString(), type, time);
}

// Delivers the entry and reports whether a box opened; the box is closed with OK.
bool showsBox(const LogEntry& e, QString* text = nullptr, const QString& screenshotName = QString())
{
    bool opened = false;
    guitest::onNextModal(
        [&](QWidget* modal) {
            opened = true;
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (text && box)
                *text = box->text();
            if (!screenshotName.isEmpty())
                guitest::screenshot(modal, screenshotName);
            modal->close();
        },
        400);
    app()->showLoggedError(e);
    ostreltest::waitFor([] { return false; }, 450);
    return opened;
}

} // namespace

TEST(LoggedErrors, OneBoxPerBurst)
{
    const QDateTime t0 = QDateTime::currentDateTime().addSecs(1000);
    struct Step
    {
        LogEntry::LogEntryType type;
        QDateTime time;
        bool box;
    };
    const QList<Step> steps = {
        {LogEntry::Warning, t0, false},
        {LogEntry::Info, t0, false},
        {LogEntry::Debug, t0, false},
        {LogEntry::Error, QDateTime(), false},
        {LogEntry::Error, t0, true},
        {LogEntry::Error, t0.addSecs(2), false},
        {LogEntry::Error, t0.addMSecs(2999), false},
        {LogEntry::Error, t0.addSecs(3), true},
        {LogEntry::Error, t0.addSecs(4), false},
        {LogEntry::Error, t0.addSecs(6), true},
    };
    int i = 0;
    for (const Step& s : steps) {
        EXPECT_EQ(showsBox(entry(s.type, s.time), nullptr, i == 4 ? QStringLiteral("error_box") : QString()), s.box)
            << "step " << i;
        ++i;
    }
}

TEST(LoggedErrors, NoSecondBoxWhileOneIsOpen)
{
    const QDateTime t0 = QDateTime::currentDateTime().addSecs(2000);
    int boxes = 0;
    guitest::onNextModal([&](QWidget* modal) {
        ++boxes;
        // A burst arrives while the box is open: entries further apart than 2 s bring no second box.
        app()->showLoggedError(entry(LogEntry::Error, t0.addSecs(10)));
        app()->showLoggedError(entry(LogEntry::Error, t0.addSecs(20)));
        EXPECT_EQ(QApplication::activeModalWidget(), modal);
        modal->close();
    });
    app()->showLoggedError(entry(LogEntry::Error, t0));
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(app()->errorBox(), nullptr);
}

TEST(LoggedErrors, MessageIsShownAsText)
{
    QString text;
    ASSERT_TRUE(showsBox(entry(LogEntry::Error, QDateTime::currentDateTime().addSecs(3000),
                               QStringLiteral("<img src=x> & <b>bold</b>")),
                         &text));
    EXPECT_TRUE(text.contains(QStringLiteral("&lt;img src=x&gt; &amp; &lt;b&gt;bold&lt;/b&gt;"))) << text.toStdString();
    EXPECT_TRUE(text.startsWith(QStringLiteral("<b>The following error was logged:</b><p>")));
}

// A message of several lines (an import's summary naming the files it left out) is shown line by line,
// and one of many lines only as far as a box of a usable height holds it, saying how many more the log has.
TEST(LoggedErrors, LinesAreShownAsLinesAndManyAreCut)
{
    struct Case
    {
        int lines;
        int shown;        // lines of the message in the box
        const char* more; // the closing line; empty: none
    };
    const Case cases[] = {{3, 3, ""}, {10, 10, ""}, {11, 9, "... and 2 more lines in your session messages."},
                          {40, 9, "... and 31 more lines in your session messages."}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        QStringList lines;
        for (int i = 1; i <= c.lines; ++i)
            lines << QStringLiteral("line %1 <").arg(i);
        QString text;
        // Each far enough from the one before to get its box.
        ASSERT_TRUE(showsBox(entry(LogEntry::Error, QDateTime::currentDateTime().addSecs(5000 + 10 * ++n),
                                   lines.join(QLatin1Char('\n'))),
                             &text, QStringLiteral("logged_error_lines_%1").arg(c.lines)));
        const QString body = text.section(QStringLiteral("<p>"), 1).section(QStringLiteral("</p>"), 0, 0);
        const QStringList shown = body.split(QStringLiteral("<br>"));
        ASSERT_EQ(shown.size(), c.shown + (*c.more ? 1 : 0)) << text.toStdString();
        for (int i = 0; i < c.shown; ++i)
            EXPECT_EQ(shown.at(i), QStringLiteral("line %1 &lt;").arg(i + 1));
        if (*c.more) {
            EXPECT_EQ(shown.last(), QString::fromLatin1(c.more));
        }
    }
}

TEST(Application, FileOpenEventBecomesSignal)
{
    QSignalSpy spy(app(), &OstrelApplication::openFileRequested);
    QFileOpenEvent event(QStringLiteral("/data/run1.ov4"));
    EXPECT_TRUE(app()->event(&event));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("/data/run1.ov4"));
}

namespace {
class Thrower : public QObject
{
public:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::User)
            throw std::runtime_error("bad thing in handler");
        return QObject::event(e);
    }
};
} // namespace

TEST(Application, EscapedExceptionAsksAndIgnoreGoesOn)
{
    Thrower thrower;
    QString details;
    QStringList buttons;
    guitest::onNextModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Oh no!"));
        details = box->detailedText();
        for (auto which : {QMessageBox::Discard, QMessageBox::Save, QMessageBox::Ignore})
            buttons << box->button(which)->text();
        EXPECT_EQ(static_cast<QAbstractButton*>(box->defaultButton()), box->button(QMessageBox::Save));
        guitest::screenshot(box, QStringLiteral("oh_no_box"));
        box->button(QMessageBox::Ignore)->click();
    });
    const unsigned long before = OvLog().messageCount();
    QEvent event(QEvent::User);
    EXPECT_TRUE(QCoreApplication::sendEvent(&thrower, &event));
    EXPECT_EQ(details, QStringLiteral("bad thing in handler"));
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{"Ignore", "Quit", "Save"}));
    bool warned = false;
    for (unsigned long i = before; i < OvLog().messageCount(); ++i)
        warned |= OvLog().entryAt(i)->message() == QStringLiteral("Ignored uncaught exception: bad thing in handler");
    EXPECT_TRUE(warned);
}
