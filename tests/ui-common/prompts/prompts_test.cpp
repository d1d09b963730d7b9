// The facade's prompts: the save question before a session is lost, the new-group pop-up, the order
// of the operations callable by name, and where the session's questions open.

#include "../uitesthelpers.h"

#include "commonui/commonui.h"
#include "widgets/ostreldialog.h"

#include "datamanager/datamanager.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "sessionmanager.h"
#include "testenv.h"
#include "filedialogs.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QMetaMethod>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

TEST(FacadeTest, OperationsCallableByNameKeepTheirOrder)
{
    // Starting at methodOffset() leaves out what the base classes declare. The signatures are in
    // Qt's normalized form, without const references or argument names. The lists are compared in
    // order, so adding, removing or moving an operation fails the test.
    const QMetaObject* meta = CUI().metaObject();
    const QStringList expected{
        QStringLiteral("importFile()"), QStringLiteral("importFolder()"),
        QStringLiteral("processImportFileList(QStringList)"), QStringLiteral("importLaserLog()"),
        QStringLiteral("importExperiment()"), QStringLiteral("maybeSaveDialog()"),
        QStringLiteral("createSelectionGroup()"), QStringLiteral("updateRecentSession(QString)"),
        QStringLiteral("updateRecentTemplates(QString)"), QStringLiteral("recentSessions()"),
        QStringLiteral("syncLogFile(QString)"), QStringLiteral("offerToImportRMData(QVariantMap,QStringList)"),
        QStringLiteral("offerToUpdateSnapTrailPaths()"), QStringLiteral("icon(QString,QVariantMap)"),
        QStringLiteral("icon(QString)")};
    QStringList found;
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i)
        found << QString::fromLatin1(meta->method(i).methodSignature());
    EXPECT_EQ(found, expected);
}

// Presses the button of that text on the next message box.
void pressOnNextBox(const QString& text, QStringList* seen = nullptr)
{
    // Returns at once, and the click happens later, when the box opens. `seen` must therefore live
    // until the prompt has been answered.
    uitest::onNextModal([text, seen](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_TRUE(box);
        if (seen) *seen << box->text();
        for (QAbstractButton* button : box->buttons())
            if (button->text().remove(QLatin1Char('&')) == text) button->click();
    });
}

TEST(MaybeSaveDialogTest, AnswersAndTheirResults)
{
    // Without changes no hook is needed, because the call must return true without opening a
    // window.
    Session().setSessionModified(false);
    EXPECT_TRUE(CommonUI::maybeSaveDialog()) << "an unmodified session goes on without a question";

    struct Case
    {
        const char* button;
        bool result;
    };
    // The result says whether the caller may go on: Cancel stops it, Discard lets it continue and
    // lose the changes.
    const Case cases[] = {{"Cancel", false}, {"Discard", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        // Set for each case, so that a case does not depend on what the answer before it did to
        // the flag.
        Session().setSessionModified(true);
        QStringList texts;
        pressOnNextBox(QString::fromLatin1(c.button), &texts);
        EXPECT_EQ(CommonUI::maybeSaveDialog(), c.result);
        EXPECT_EQ(texts, QStringList{QStringLiteral("This session has been modified.")});
    }
}

TEST(MaybeSaveDialogTest, SaveWithoutFileNameAndDialogCancelledStops)
{
    Session().setSessionModified(true);
    uitest::onNextModal([](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_TRUE(box);
        uitest::saveScreenshot(box, QStringLiteral("maybe_save_dialog"));
        // The second hook is installed while the first box is still open, before the click on
        // Save, so it is ready when the file dialog comes up.
        uitest::onNextModal([](QWidget* next) {
            auto* dialog = qobject_cast<QFileDialog*>(next);
            ASSERT_TRUE(dialog);
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Specify a save file"));
            // Without a file name nothing can be saved. The prompt must then return false, and the
            // session must stay modified.
            dialog->reject();
        });
        box->button(QMessageBox::Save)->click();
    });
    EXPECT_FALSE(CommonUI::maybeSaveDialog());
    EXPECT_TRUE(Session().sessionModified());
}

// No session exporter is installed for this program, so every save fails: the caller must not be
// told to go on and quit over the unsaved changes.
TEST(MaybeSaveDialogTest, SaveThatFailsStops)
{
    Session().setSessionModified(true);
    // A location in the test's own home folder, so that the name itself is acceptable and the
    // failure comes from the save.
    const QString target = ostreltest::homeDir() + QStringLiteral("/failing");
    uitest::onNextModal([target](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_TRUE(box);
        uitest::onNextModal([target](QWidget* next) {
            auto* dialog = qobject_cast<QFileDialog*>(next);
            ASSERT_TRUE(dialog);
            ostreltest::typeIntoFileDialog(dialog, target);
            QMetaObject::invokeMethod(dialog, "accept");
        });
        box->button(QMessageBox::Save)->click();
    });
    EXPECT_FALSE(CommonUI::maybeSaveDialog());
    EXPECT_TRUE(Session().sessionModified());
    // The failed save leaves the flag set in the shared session, so it is cleared for the tests
    // that follow.
    Session().setSessionModified(false);
}

class GroupPopupTest : public ::testing::Test
{
protected:
    // The session data is shared by the whole program. Groups left from an earlier test could make
    // a name count as taken.
    void SetUp() override { Session().data()->reset(); }

    // createSelectionGroup() returns while the pop-up is still open and does not hand it over, so
    // it is searched for among the top-level widgets. Hidden dialogs of the same type are passed
    // over, and null means that none is visible.
    static OstrelDialog* openPopup()
    {
        CommonUI::createSelectionGroup();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* popup = qobject_cast<OstrelDialog*>(w))
                if (popup->isVisible()) return popup;
        return nullptr;
    }
};

TEST_F(GroupPopupTest, AddCreatesTheGroupOfTheRightTypeAndMakesItActive)
{
    struct Case
    {
        const char* name;
        bool baseline;
        SelectionGroup::SelectionGroupType type;
    };
    const Case cases[] = {
        {"Zircons", false, SelectionGroup::sgSample},
        {"Blank", true, SelectionGroup::sgBaseline},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A QPointer turns null when its object is deleted, which is how the test notices that the
        // pop-up is gone.
        QPointer<OstrelDialog> popup = openPopup();
        ASSERT_TRUE(popup);
        auto* edit = popup->findChild<QLineEdit*>(QStringLiteral("GroupName"));
        EXPECT_EQ(edit->placeholderText(), QStringLiteral("New Group Name"));
        QTest::keyClicks(edit, QString::fromLatin1(c.name));
        popup->findChild<QCheckBox*>(QStringLiteral("BaselineGroup"))->setChecked(c.baseline);
        if (c.baseline) uitest::saveScreenshot(popup, QStringLiteral("new_group_popup"));
        QTest::keyClick(edit, Qt::Key_Return);
        // Lets a deletion that waits for the event loop take place before the pointer is checked.
        ostreltest::processEvents();
        EXPECT_TRUE(popup.isNull()) << "confirming closes and deletes the pop-up";
        const auto group = Session().data()->selectionGroup(QString::fromLatin1(c.name));
        ASSERT_TRUE(group);
        EXPECT_EQ(group->type(), c.type);
        // Compares the pointers: the active group must be this very object and not just one of the
        // same name.
        EXPECT_EQ(Session().data()->activeSelectionGroup(), group);
    }
}

TEST_F(GroupPopupTest, BlankOrTakenNamesKeepThePopupOpen)
{
    Session().data()->addSelectionGroup(
        QSharedPointer<SelectionGroup>::create(Session().data(), QStringLiteral("Taken"), SelectionGroup::sgSample));
    // Counted after "Taken" was added, so a refused name must leave exactly this number.
    const int groups = Session().data()->selectionGroups().size();
    for (const char* name : {"", "Taken"}) {
        SCOPED_TRACE(name);
        QPointer<OstrelDialog> popup = openPopup();
        ASSERT_TRUE(popup);
        auto* edit = popup->findChild<QLineEdit*>(QStringLiteral("GroupName"));
        QTest::keyClicks(edit, QString::fromLatin1(name));
        // Confirms with the button, where the test above uses the Return key.
        popup->findChild<QToolButton*>(QStringLiteral("AddGroup"))->click();
        ostreltest::processEvents();
        EXPECT_FALSE(popup.isNull());
        EXPECT_EQ(Session().data()->selectionGroups().size(), groups);
        // Closes the pop-up before the next round, or openPopup() could find this old one in place
        // of a new one.
        QTest::keyClick(edit, Qt::Key_Escape);
        ostreltest::processEvents();
        EXPECT_TRUE(popup.isNull()) << "Escape cancels";
    }
}

// A question about the session waits for its answer: it must open over the main window and above the
// tool windows that stay on top, or the program looks frozen behind them.
TEST(SessionQuestionsTest, OpenOverTheMainWindowInFrontOfTheToolWindows)
{
    Session().data()->reset();
    QMainWindow main;
    main.resize(500, 400);
    main.show();
    // The main window is registered and made active, so that the questions have a window to open
    // over.
    CUI().appendWindow(&main);
    QApplication::setActiveWindow(&main);
    // A parentless tool window that stays on top, the kind that could cover a question opened
    // without the same hint.
    QWidget tool;
    tool.setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    tool.resize(200, 150);
    tool.show();
    ostreltest::processEvents();

    // A selection whose image is gone (the relocation offer) and a file no importer reads.
    auto group = Session().data()->createSelectionGroup(QStringLiteral("Spots"), SelectionGroup::sgSample);
    auto selection = QSharedPointer<Selection>::create(group, 10.0, 15.0);
    group->addSelection(selection);
    selection->setProperty("Image", QStringLiteral("/gone/spot.png"));
    const QString unknown = ostreltest::homeDir() + QStringLiteral("/notes.xyz");
    {
        // The inner scope closes the file, so its text is written out before the import reads it.
        QFile f(unknown);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("nothing an instrument wrote\n");
    }

    struct Case
    {
        const char* box;
        std::function<void()> ask;
        QMessageBox::StandardButton answer;
    };
    // Each entry brings about or relies on its own condition: the modified flag is set here, the
    // reset left no mass-spectrometer data, and the lost image and the unknown file were prepared
    // above. The answers all dismiss the question without a second window.
    const Case cases[] = {
        {"MaybeSaveBox", [] { Session().setSessionModified(true); CommonUI::maybeSaveDialog(); }, QMessageBox::Cancel},
        {"NoMassSpecDataBox", [] { CommonUI::importLaserLog(); }, QMessageBox::Ok},
        {"ImageLogBox", [] { CUI().offerToUpdateSnapTrailPaths(); }, QMessageBox::No},
        {"ImportErrorBox", [&unknown] { CUI().processImportFileList({unknown}); }, QMessageBox::Ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        // Reset for each case: if no box opens, the name stays empty and the comparison below
        // fails.
        QString name;
        QWidget* over = nullptr;
        bool onTop = false;
        uitest::onNextModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_TRUE(box);
            // Everything is read before the click, since the box may be gone once the question has
            // returned.
            name = box->objectName();
            // window() climbs to the top-level widget, so a box whose parent is a child of the
            // main window counts as well.
            over = box->parentWidget() ? box->parentWidget()->window() : nullptr;
            onTop = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
            box->button(c.answer)->click();
        });
        // Blocks until the box is answered, so the variables captured by reference are filled in
        // when it returns.
        c.ask();
        EXPECT_EQ(name, QString::fromLatin1(c.box));
        EXPECT_EQ(over, &main);
        EXPECT_TRUE(onTop);
    }
    // Leaves neither the modified flag nor the selection with the lost image behind in the shared
    // session.
    Session().setSessionModified(false);
    Session().data()->reset();
}

} // namespace
