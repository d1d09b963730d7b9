/*
 * Tests two small widgets: an action that stores an English title separately from its displayed
 * text, and a popup dialog that deletes itself on losing the focus unless certain of its own
 * fields hold it. The dialog test builds a new dialog per case, focuses one field, hands the
 * dialog a focus-out event and then sees whether it still exists.
 */
#include "plotting/ostrelaction.h"
#include "widgets/ostreldialog.h"

#include "../uitesthelpers.h"
#include "readback.h"
#include "testenv.h"

#include <QFocusEvent>
#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>
#include <QtTest>

#include <gtest/gtest.h>

TEST(OstrelActionTest, KeepsTheEnglishTitleBesideTheText)
{
    QObject owner;
    OstrelAction withIcon(QIcon(), QStringLiteral("Daten"), &owner, QStringLiteral("Data"));
    OstrelAction withText(QStringLiteral("Ergebnisse"), &owner, QStringLiteral("Results"));
    OstrelAction bare(&owner, QStringLiteral("Export"));
    OstrelAction untitled(QStringLiteral("Text"), &owner);
    EXPECT_EQ(withIcon.text(), QStringLiteral("Daten"));
    EXPECT_EQ(withIcon.englishTitle(), QStringLiteral("Data"));
    EXPECT_EQ(withText.englishTitle(), QStringLiteral("Results"));
    EXPECT_EQ(bare.englishTitle(), QStringLiteral("Export"));
    EXPECT_TRUE(bare.text().isEmpty());
    // Without a title argument the title is null, not a copy of the text.
    EXPECT_TRUE(untitled.englishTitle().isNull());
    EXPECT_EQ(withText.parent(), &owner);
    withText.setEnglishTitle(QStringLiteral("Outcomes"));
    EXPECT_EQ(withText.englishTitle(), QStringLiteral("Outcomes"));
}

TEST(OstrelDialogTest, StaysWhileItsFieldsHaveTheFocus)
{
    // A dialog with two direct fields, a group box with a field, and a frame in the group box.
    struct Fields
    {
        // Becomes null when the dialog is destroyed, which is how the loop learns whether it
        // closed itself.
        QPointer<OstrelDialog> dialog;
        QLineEdit* first = nullptr;
        QLineEdit* second = nullptr;
        QLineEdit* inGroup = nullptr;
        QLineEdit* inFrame = nullptr;
    };
    auto make = [] {
        Fields f;
        auto* layout = new QVBoxLayout;
        f.first = new QLineEdit;
        f.second = new QLineEdit;
        auto* group = new QGroupBox(QStringLiteral("Options"));
        auto* groupLayout = new QVBoxLayout(group);
        f.inGroup = new QLineEdit;
        auto* frame = new QFrame;
        auto* frameLayout = new QVBoxLayout(frame);
        f.inFrame = new QLineEdit;
        frameLayout->addWidget(f.inFrame);
        groupLayout->addWidget(f.inGroup);
        groupLayout->addWidget(frame);
        layout->addWidget(f.first);
        layout->addWidget(f.second);
        layout->addWidget(group);
        f.dialog = new OstrelDialog(layout);
        f.dialog->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(f.dialog.data()));
        // A widget reports hasFocus only inside the active window, so the dialog is activated
        // before a field is focused.
        QApplication::setActiveWindow(f.dialog.data());
        return f;
    };
    struct Case {
        const char* name;
        // Picks the field to focus; null leaves the focus where showing the dialog put it.
        std::function<QWidget*(const Fields&)> focus;
        bool stays;
    };
    const Case cases[] = {
        {"second line edit", [](const Fields& f) { return f.second; }, true},
        {"field in a group box", [](const Fields& f) { return f.inGroup; }, true},
        {"field in a frame in a group box", [](const Fields& f) { return f.inFrame; }, false},
        {"no field focused", [](const Fields&) { return nullptr; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fields f = make();
        EXPECT_TRUE(f.dialog->windowFlags().testFlag(Qt::Popup));
        if (QWidget* w = c.focus(f)) {
            w->setFocus(Qt::OtherFocusReason);
            EXPECT_TRUE(w->hasFocus());
        }
        if (c.stays) uitest::saveScreenshot(f.dialog, QStringLiteral("ostrel_dialog"));
        QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
        // The handler is called directly, so the chosen field keeps the focus while the dialog
        // decides whether to stay.
        f.dialog->focusOutEvent(&out);
        ostreltest::processEvents();
        // Objects released with deleteLater are not destroyed by ordinary event processing at this
        // level, so their deferred deletions are delivered explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(f.dialog.isNull(), !c.stays);
        // Frees a dialog that stayed; for one already gone the pointer is null and delete does
        // nothing.
        delete f.dialog.data();
    }
}
