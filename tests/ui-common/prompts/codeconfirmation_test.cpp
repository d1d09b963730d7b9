// The question before Python code from a file runs: what the box shows, what each answer keeps.
#include "commonui/codeconfirmation.h"

#include "../uitesthelpers.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

TEST(CodeConfirmation, TheBoxNamesTheFileShowsTheCodeAndDefaultsToNo)
{
    struct Case
    {
        const char* what;
        QMessageBox::StandardButton click;
        bool result;
    };
    for (const Case& c : {Case{"yes", QMessageBox::Yes, true}, Case{"no", QMessageBox::No, false}}) {
        SCOPED_TRACE(c.what);
        QString text;
        QString details;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        uitest::onNextModal([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            text = box->text();
            details = box->detailedText();
            defaultButton = box->standardButton(box->defaultButton());
            // The details open so the picture shows the code.
            for (QAbstractButton* b : box->buttons())
                if (box->buttonRole(b) == QMessageBox::ActionRole) b->click();
            box->adjustSize();
            uitest::saveScreenshot(box, "code_confirmation_question");
            QTest::mouseClick(box->button(c.click), Qt::LeftButton);
        });
        const bool answer = CodeConfirmation::askWithMessageBox("/home/u/<day>.tpl", "import os\nprint(os.getcwd())");
        EXPECT_EQ(answer, c.result);
        // The name is shown as text, never as markup.
        EXPECT_TRUE(text.contains("/home/u/&lt;day&gt;.tpl")) << text.toStdString();
        EXPECT_EQ(details, "import os\nprint(os.getcwd())");
        EXPECT_EQ(defaultButton, QMessageBox::No);
    }
}

TEST(CodeConfirmation, AnAgreementIsKeptPerFileAndTextAndADeclineKeepsNothing)
{
    QSettings().remove("python/confirmedCode");
    int asked = 0;
    bool yes = false;
    CodeConfirmation::setAsker([&](const QString&, const QString&, QWidget*) {
        ++asked;
        return yes;
    });
    EXPECT_FALSE(CodeConfirmation::confirm("a.tpl", "x = 1"));
    EXPECT_TRUE(QSettings().value("python/confirmedCode").toStringList().isEmpty());
    yes = true;
    EXPECT_TRUE(CodeConfirmation::confirm("a.tpl", "x = 1"));
    EXPECT_TRUE(CodeConfirmation::confirm("a.tpl", "x = 1"));
    EXPECT_EQ(asked, 2);
    // The name and the code are kept apart: "a.tp" + "lx = 1" is another pair.
    EXPECT_FALSE(CodeConfirmation::isConfirmed("a.tp", "lx = 1"));
    EXPECT_FALSE(CodeConfirmation::isConfirmed("b.tpl", "x = 1"));
    EXPECT_EQ(CodeConfirmation::codeHash("a.tpl", "x = 1").size(), 64);
    CodeConfirmation::setAsker({});
    // Offscreen, without an answerer, nobody can be asked: the code does not run.
    EXPECT_FALSE(CodeConfirmation::confirm("c.tpl", "y = 2"));
}
