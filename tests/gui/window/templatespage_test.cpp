// A template path handed to a main window opens on its Templates page.
#include "ostrelwindow.h"
#include "page/templatewidget.h"
#include "processingtemplate.h"
#include "testenv.h"

#include "commonui/commonui.h"

#include <QStackedWidget>
#include <QUndoStack>

#include <gtest/gtest.h>

TEST(MainWindowTemplates, AHandedTemplatePathOpensOnTheTemplatesPage)
{
    OstrelWindow window;
    window.show();
    const QString path = ostreltest::sourceDir() + QStringLiteral("/tests/data/templates/savelog.tpl");
    window.showProcessingTemplates(path);
    auto* page = window.findChild<TemplateWidget*>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(window.pageArea()->currentIndex(), 0);
    EXPECT_EQ(page->path(), path);
    ASSERT_EQ(page->processingTemplate()->n_actions(), 1);
    EXPECT_EQ(page->processingTemplate()->action(0)->name(), "Log");
    CUI().undoStack()->clear();
}
