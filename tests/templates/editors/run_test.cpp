// A template of an import, channel-data selections, a scheme and an export, loaded and run from the
// page on a small Agilent file of the tests: every row ends "Done" and the export is written.
#include "editortest.h"

#include "editors/ptwidgeteditors.h"
#include "page/templatewidget.h"
#include "processingtemplate.h"

#include "commonui/commonui.h"
#include "datamanager/datamanager.h"
#include "records/selectiongroup.h"
#include "sessionmanager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUndoStack>

#include <gtest/gtest.h>

namespace {

// Fills the fixture's path markers, saves the result as a template in a temporary directory, and
// drives it through the page as a user would. The run is awaited, then checked through the step
// states, the session's selection group, the exported files and the page's button.
TEST(TemplateRun, ImportSelectReduceAndExportRunToDoneFromThePage)
{
    tpltest::findPluginsOnce();
    PTWidgetEditors::install();
    tpltest::DialogScript dialogs;
    QTemporaryDir dir;
    QFile in(tpltest::fixture("importtoexport.tpl"));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QByteArray text = in.readAll();
    // The data path depends on the source tree and the export path on the temporary directory, so
    // neither can be fixed in the fixture.
    text.replace("@DATA@", (ostreltest::sourceDir() + "/tests/data/importers/agilent/english/001SMPL.csv").toUtf8());
    text.replace("@EXPORT@", dir.filePath("results.csv").toUtf8());
    QFile out(dir.filePath("run.tpl"));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(text);
    // Closing flushes the buffered text before the page reads the file by name.
    out.close();

    TemplateWidget page;
    page.show();
    page.loadTemplate(out.fileName());
    ProcessingTemplate* t = page.processingTemplate();
    ASSERT_EQ(t->n_actions(), 4);
    page.runTemplate();
    // The run may outlast runTemplate(), so step states are read only once it stops, within 60
    // seconds.
    ASSERT_TRUE(ostreltest::waitFor([t] { return !t->isRunning(); }, 60000));
    for (int i = 0; i < t->n_actions(); ++i)
        EXPECT_EQ(t->action(i)->status(), PTAction::Done) << t->action(i)->name().toStdString() << ": "
                                                           << t->action(i)->statusMessage().toStdString();
    EXPECT_NE(Session().data()->selectionGroup("Spots"), nullptr);
    // The wildcard also accepts an export whose name gained a suffix, such as results_1.csv.
    QStringList written = QDir(dir.path()).entryList({"results*"}, QDir::Files);
    EXPECT_FALSE(written.isEmpty());
    EXPECT_EQ(page.findChild<QToolButton*>("RunButton")->text(), "Run");
    tpltest::screenshot(&page, "templatepage_run_done");
    CUI().undoStack()->clear();
}

} // namespace
