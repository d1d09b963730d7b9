// A change made in a tool window of the Tools or Selections menu is a change of the session, as an
// edit on the pages is: the session is marked modified, and Session › New Session, Open Session and
// Quit ask before throwing it away (Cancel keeps the change). A tool opened and closed without a
// change marks nothing. Leaves screenshots road_tools_*.png of each tool with its change made and of
// each question.
#include "roadsession.h"

#include "models/ascriteriamodel.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace {

using roadsession::entryOf;
using roadsession::windowWithOneFile;

QWidget* visibleTool(const QString& objectName)
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == objectName && top->isVisible()) return top;
    return nullptr;
}

// Opens the tool by its menu entry; its top-level window, shown.
QWidget* openTool(OstrelWindow* window, const char* menu, const char* entry, const char* objectName)
{
    QAction* action = entryOf(window, QString::fromLatin1(menu), QString::fromLatin1(entry));
    EXPECT_NE(action, nullptr) << entry;
    if (!action) return nullptr;
    action->trigger();
    ostreltest::processEvents();
    QWidget* tool = nullptr;
    ostreltest::waitFor([&] { return (tool = visibleTool(QString::fromLatin1(objectName))) != nullptr; }, 5000);
    EXPECT_NE(tool, nullptr) << objectName;
    return tool;
}

double dwellOf(const QString& channel)
{
    return Session().data()->timeSeries(channel)->property("Dwell Time (ms)").toDouble();
}

// A sample group "Glasses" over the export's three glass ablations (about 26-84 s, 103-161 s and
// 181-221 s after its first reading), made before the session is taken as unchanged.
void addGlasses()
{
    DataManager* data = Session().data();
    const double t0 = data->globalStartTimeInSec();
    const auto group = data->createSelectionGroup(QStringLiteral("Glasses"), SelectionGroup::sgSample);
    QList<QSharedPointer<Selection>> list;
    for (const auto& span : {std::make_pair(30.0, 80.0), std::make_pair(110.0, 155.0), std::make_pair(185.0, 215.0)})
        list << QSharedPointer<Selection>::create(group, t0 + span.first, t0 + span.second, false);
    group->addSelections(list, false);
    ostreltest::processEvents();
    Session().setSessionModified(false);
}

void choose(QWidget* tool, const char* list, const QStringList& names)
{
    auto* view = tool->findChild<QListView*>(QString::fromLatin1(list));
    ASSERT_NE(view, nullptr) << list;
    for (int r = 0; r < view->model()->rowCount(); ++r) {
        const QModelIndex index = view->model()->index(r, 0);
        if (names.contains(index.data().toString())) view->selectionModel()->select(index, QItemSelectionModel::Select);
    }
}

struct ToolCase
{
    const char* name;
    // What the session needs besides the export, made before it counts as unchanged.
    std::function<void()> prepare;
    const char* menu;
    const char* entry;
    const char* objectName;
    // Closes the tool as its user would without changing anything.
    std::function<void(QWidget*)> leave;
    // Makes the tool's change and closes it (or leaves it open); returns a check that the change is
    // in the session.
    std::function<std::function<void()>(QWidget*)> change;
};

} // namespace

TEST(RoadTools, EveryChangeMadeInAToolWindowMarksTheSessionAndNewSessionOpenAndQuitAsk)
{
    if (!QFileInfo::exists(guitest::outsideData() + roadsession::kExport)) GTEST_SKIP() << "no instrument exports";
    Plugins().findPlugins();

    const auto dwellButtons = [](QWidget* tool) { return tool->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox")); };
    const ToolCase cases[] = {
        {"dwell_times", nullptr, "menuTools", "Dwell Times", "DwellspansWidget",
         [dwellButtons](QWidget* tool) { dwellButtons(tool)->button(QDialogButtonBox::Ok)->click(); },
         [dwellButtons](QWidget* tool) -> std::function<void()> {
             auto* table = tool->findChild<QTableWidget*>(QStringLiteral("tableWidget"));
             EXPECT_NE(table, nullptr);
             if (!table || table->rowCount() == 0) return [] { ADD_FAILURE() << "no channel to set"; };
             const QString channel = table->item(0, 0)->text();
             // A dwell time typed into the channel's cell, then OK.
             table->item(0, 1)->setText(QStringLiteral("7.5"));
             ostreltest::processEvents();
             guitest::screenshot(tool, QStringLiteral("road_tools_dwell_times"));
             dwellButtons(tool)->button(QDialogButtonBox::Ok)->click();
             ostreltest::processEvents();
             return [channel] { EXPECT_DOUBLE_EQ(dwellOf(channel), 7.5); };
         }},
        {"selections_from_criteria", nullptr, "menuSelections", "Selections from criteria", "AutoselectFromBeamWidget",
         [](QWidget* tool) { tool->close(); },
         [](QWidget* tool) -> std::function<void()> {
             auto* criteria = tool->findChild<QTableView*>(QStringLiteral("criteriaView"));
             auto* matches = tool->findChild<QTableView*>(QStringLiteral("matchesView"));
             EXPECT_TRUE(criteria && matches);
             auto* model = criteria ? qobject_cast<ASCriteriaModel*>(criteria->model()) : nullptr;
             EXPECT_NE(model, nullptr);
             if (!model || !matches) return [] { ADD_FAILURE() << "no criteria"; };
             QTest::mouseClick(tool->findChild<QToolButton*>(QStringLiteral("addCriteriaButton")), Qt::LeftButton);
             model->setData(model->index(0, 0), "Ca43");
             model->setData(model->index(0, 2), "5000");
             // The export's three glass ablations lie above 5000 CPS of Ca43 (pandas on the CSV).
             EXPECT_EQ(matches->model()->rowCount(), 3);
             QTest::mouseClick(tool->findChild<QToolButton*>(QStringLiteral("selectAllMatches")), Qt::LeftButton);
             tool->findChild<QComboBox*>(QStringLiteral("groupComboBox"))->setEditText(QStringLiteral("Ablations"));
             QTest::mouseClick(tool->findChild<QPushButton*>(QStringLiteral("addSelectionsButton")), Qt::LeftButton);
             ostreltest::processEvents();
             guitest::screenshot(tool, QStringLiteral("road_tools_selections_from_criteria"));
             return [] {
                 ASSERT_TRUE(Session().data()->selectionGroupNames().contains(QStringLiteral("Ablations")));
                 EXPECT_EQ(Session().data()->selectionGroup(QStringLiteral("Ablations"))->count(), 3);
             };
         }},
        {"k_means", addGlasses, "menuSelections", "K-Means Clustering", "SelectionKMWidget",
         [](QWidget* tool) { tool->close(); },
         [](QWidget* tool) -> std::function<void()> {
             choose(tool, "channelsListView", {"Mg24", "Sr88"});
             choose(tool, "groupsListView", {"Glasses"});
             tool->findChild<QSpinBox*>(QStringLiteral("clustersSpinBox"))->setValue(2);
             tool->findChild<QLineEdit*>(QStringLiteral("outputRootNameLineEdit"))->setText(QStringLiteral("km"));
             guitest::screenshot(tool, QStringLiteral("road_tools_k_means"));
             // The tool says when it is done, in a box of its own.
             guitest::onNextModal([](QWidget* modal) {
                 if (auto* box = qobject_cast<QMessageBox*>(modal)) box->button(QMessageBox::Ok)->click();
             });
             tool->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Apply)->click();
             ostreltest::processEvents();
             return [] { EXPECT_TRUE(Session().data()->selectionGroupNames().contains(QStringLiteral("km_1"))); };
         }},
    };
    for (const ToolCase& c : cases) {
        SCOPED_TRACE(c.name);
        OstrelWindow* window = windowWithOneFile();
        ASSERT_NE(window, nullptr);
        if (c.prepare) c.prepare();

        // Opened and closed without a change: nothing to ask about.
        QWidget* tool = openTool(window, c.menu, c.entry, c.objectName);
        ASSERT_NE(tool, nullptr);
        c.leave(tool);
        ostreltest::processEvents();
        EXPECT_FALSE(Session().sessionModified());

        tool = openTool(window, c.menu, c.entry, c.objectName);
        ASSERT_NE(tool, nullptr);
        const std::function<void()> kept = c.change(tool);
        kept();
        EXPECT_TRUE(Session().sessionModified());
        roadsession::expectEveryCommandAsks(window, QStringLiteral("road_tools_%1").arg(QString::fromLatin1(c.name)), kept);
        if (QWidget* open = visibleTool(QString::fromLatin1(c.objectName))) open->close();
        ostreltest::processEvents();
    }
    Session().setSessionModified(false);
}
