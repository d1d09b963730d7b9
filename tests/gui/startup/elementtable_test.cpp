// An element table that could not be read is an error on every road: the start of the program logs
// it with the reason (a batch run then ends with 255), and the desktop shows it in its box for logged
// errors instead of giving NaN for every concentration without a word.
#include "guitest.h"
#include "elements/periodictabledb.h"
#include "log/loggedproblems.h"
#include "startup.h"
#include "system/unattended.h"
#include "testenv.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(ElementTable, AnUnreadTableIsAnErrorThatTheDesktopShowsAndABatchRunStopsAt)
{
    QTemporaryDir dir;
    const QString damaged = dir.filePath("elements.db");
    QFile file(damaged);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    file.close();
    const PeriodicTableDB unread(damaged);
    ASSERT_FALSE(unread.loadError().isEmpty());

    // The shipped table: nothing to say.
    {
        LoggedProblems problems;
        EXPECT_TRUE(elementTableRead(PeriodicTable()));
        EXPECT_TRUE(problems.messages().isEmpty()) << problems.messages().join('\n').toStdString();
    }

    for (const bool batch : {false, true}) {
        SCOPED_TRACE(batch ? "a batch run" : "the desktop");
        unattended::setUnattended(batch);
        QString shown;
        if (!batch)
            guitest::onNextModal(
                [&](QWidget* modal) {
                    auto* box = qobject_cast<QMessageBox*>(modal);
                    ASSERT_NE(box, nullptr);
                    EXPECT_EQ(box->objectName(), QStringLiteral("loggedErrorBox"));
                    shown = box->text();
                    guitest::screenshot(box, QStringLiteral("element_table_unread"));
                    box->button(QMessageBox::Ok)->click();
                },
                30000);
        LoggedProblems problems;
        EXPECT_FALSE(elementTableRead(unread));
        ASSERT_EQ(problems.errors().size(), 1);
        const QString error = problems.errors().first();
        EXPECT_TRUE(error.contains(QStringLiteral("The element table could not be read from %1: ").arg(damaged))) << error.toStdString();
        EXPECT_TRUE(error.contains(QStringLiteral("file is not a database"))) << error.toStdString();
        EXPECT_TRUE(error.contains(QStringLiteral("no element concentration or oxide conversion can be computed"))) << error.toStdString();
        if (!batch) {
            EXPECT_TRUE(ostreltest::waitFor([&] { return !shown.isEmpty(); }, 30000));
            EXPECT_TRUE(shown.contains(damaged.toHtmlEscaped())) << shown.toStdString();
        } else {
            // A batch run opens no box.
            ostreltest::processEvents();
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        }
        unattended::setUnattended(false);
    }
}
