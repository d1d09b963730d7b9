// The selection tools in the application: found in the plug-in folder, listed in the main window's
// Selections menu and run on the five real Agilent exports as one session (two standard files with
// three glass ablations each, three carbonate files with four, five and three ablations).

#include "guitest.h"
#include "uitooltest.h"

#include "commonui/commonui.h"
#include "importer/abstractimporter.h"
#include "log/log.h"
#include "log/logentry.h"
#include "models/ascriteriamodel.h"
#include "ostrelwindow.h"
#include "plugins/pluginmanager.h"
#include "records/samplemetadata.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QUndoStack>

#include <memory>

using namespace uitooltest;

namespace {

QList<OstrelWindow*> windows()
{
    QList<OstrelWindow*> list;
    for (int i = 0; i < CUI().windowCount(); ++i)
        if (auto* w = qobject_cast<OstrelWindow*>(CUI().window(i))) list << w;
    return list;
}

QAction* selectionsEntry(OstrelWindow* window, const QString& text)
{
    if (auto* menu = window->menuBar()->findChild<QMenu*>(QStringLiteral("menuSelections")))
        for (QAction* a : menu->actions())
            if (a->text() == text) return a;
    return nullptr;
}

QWidget* visibleTool(const QString& objectName)
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == objectName && top->isVisible()) return top;
    return nullptr;
}

class SelectionToolsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        Plugins().enablePluginTypes({"Importer", "DRS", "UI"});
        Plugins().findPlugins();
    }
    void SetUp() override
    {
        QSettings().setValue("Paths/ReferenceMaterialPath",
                             ostreltest::sourceDir() + "/src/resources/ReferenceMaterials");
        QSettings().setValue("agilentDateFormat", "MMM dd yyyy hh mm ss");
        freshSession();
        ASSERT_TRUE(ostreltest::waitFor([] { return windows().size() == 1; }, 5000));
        CUI().undoStack()->clear();
    }
    void TearDown() override
    {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName().endsWith("Widget") && top->isVisible()) top->close();
        ostreltest::processEvents();
    }

    static void importAll()
    {
        const QString dir = QDir::cleanPath(guitest::outsideData() + QStringLiteral("/agilent/csv-2015"));
        for (const char* file : {"STD-1.csv", "STD-2.csv", "Sample-1.csv", "Sample-2.csv", "Sample-3.csv"}) {
            std::unique_ptr<AbstractImporter> importer(Plugins().createImporter("AgilentImporter"));
            ASSERT_TRUE(importer);
            importer->setFileName(dir + QLatin1Char('/') + QLatin1String(file));
            int finished = 0;
            QObject::connect(importer.get(), &AbstractImporter::finished, [&finished] { ++finished; });
            importer->importDataAsync();
            ASSERT_TRUE(ostreltest::waitFor([&finished] { return finished > 0; }, 20000)) << file;
            QString log;
            for (const auto& e : OvLog().entries())
                log += e->message() + "\n";
            ASSERT_FALSE(importer->failed()) << file << log.toStdString();
        }
        Session().data()->calculateTotalBeam();
    }
};

} // namespace

TEST_F(SelectionToolsTest, TheSelectionsMenuListsTheThreeTools)
{
    OstrelWindow* main = windows().first();
    for (const char* text : {"Selections from criteria", "K-Means Clustering", "Heatmap Selector"})
        EXPECT_TRUE(selectionsEntry(main, text)) << text;
    selectionsEntry(main, "K-Means Clustering")->trigger();
    EXPECT_TRUE(visibleTool("SelectionKMWidget"));
    selectionsEntry(main, "Heatmap Selector")->trigger();
    EXPECT_TRUE(visibleTool("MappickWidget"));
}

TEST_F(SelectionToolsTest, CriteriaFindTheAblationsAndBaselinesOfTheAgilentExports)
{
    importAll();
    if (HasFatalFailure()) return;
    OstrelWindow* main = windows().first();
    QAction* entry = selectionsEntry(main, "Selections from criteria");
    ASSERT_TRUE(entry) << "the tool is in the Selections menu";
    entry->trigger();
    QWidget* w = visibleTool("AutoselectFromBeamWidget");
    ASSERT_TRUE(w);
    auto* criteria = w->findChild<QTableView*>("criteriaView");
    auto* matches = w->findChild<QTableView*>("matchesView");
    ASSERT_TRUE(criteria && matches);
    auto* criteriaModel = qobject_cast<ASCriteriaModel*>(criteria->model());
    ASSERT_TRUE(criteriaModel);
    QTest::mouseClick(w->findChild<QToolButton*>("addCriteriaButton"), Qt::LeftButton);
    criteriaModel->setData(criteriaModel->index(0, 0), "Ca43");
    criteriaModel->setData(criteriaModel->index(0, 2), "5000");

    // Counted per file from the exports' Ca43 column with pandas: 3 + 3 glass, 4 + 5 + 3 carbonate
    // ablations above 5000 CPS, each longer than 10 s.
    ASSERT_EQ(matches->model()->rowCount(), 18);
    QMap<QString, int> perFile;
    for (int r = 0; r < matches->model()->rowCount(); ++r)
        perFile[matches->model()->index(r, 4).data().toString()]++;
    const QMap<QString, int> expected{
        {"STD-1.csv", 3}, {"STD-2.csv", 3}, {"Sample-1.csv", 4}, {"Sample-2.csv", 5}, {"Sample-3.csv", 3}};
    EXPECT_EQ(perFile, expected);
    EXPECT_EQ(w->findChild<QLabel*>("selectedMatchesLabel")->text(), "0 of 18 matches selected");

    QTest::mouseClick(w->findChild<QToolButton*>("selectAllMatches"), Qt::LeftButton);
    w->findChild<QComboBox*>("groupComboBox")->setEditText("Ablations");
    w->findChild<QCheckBox*>("fileLabelCheckBox")->setChecked(true);
    // The window reports the Add beside its button; no box opens.
    QString message;
    readNextMessage(&message);
    QTest::mouseClick(w->findChild<QPushButton*>("addSelectionsButton"), Qt::LeftButton);
    EXPECT_EQ(message, "");
    EXPECT_EQ(w->findChild<QLabel*>("addReportLabel")->text(), "Added 18 selections to group 'Ablations'");
    ASSERT_EQ(Session().data()->selectionGroup("Ablations")->count(), 18);

    // The baselines between them: Ca43 below 5000 for at least 10 s, in a baseline group.
    criteriaModel->setData(criteriaModel->index(0, 1), "LessThan");
    const int baselines = matches->model()->rowCount();
    EXPECT_GE(baselines, 19) << "before, between and after the 18 ablations";
    QTest::mouseClick(w->findChild<QToolButton*>("selectAllMatches"), Qt::LeftButton);
    w->findChild<QComboBox*>("groupComboBox")->setEditText("Gaps");
    w->findChild<QCheckBox*>("blCheckBox")->setChecked(true);
    readNextMessage(&message);
    QTest::mouseClick(w->findChild<QPushButton*>("addSelectionsButton"), Qt::LeftButton);
    auto gaps = Session().data()->selectionGroup("Gaps");
    EXPECT_EQ(gaps->type(), SelectionGroup::sgBaseline);
    EXPECT_EQ(gaps->count(), baselines);
    saveScreenshot(w, "autoselect_agilent");

    bool logged = false;
    for (const auto& e : OvLog().entries())
        logged = logged || e->message().startsWith("Added 18 selections to selection group Ablations");
    EXPECT_TRUE(logged);

    // Undo takes the groups away again, newest first.
    CUI().undoStack()->undo();
    EXPECT_FALSE(Session().data()->selectionGroupNames().contains("Gaps"));
    CUI().undoStack()->undo();
    EXPECT_FALSE(Session().data()->selectionGroupNames().contains("Ablations"));
}
