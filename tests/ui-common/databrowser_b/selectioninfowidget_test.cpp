/*
 * Drives a SelectionInfoWidget with rows of a SelectionTreeModel and reads back what the pane
 * shows. The fixture puts two selections into group a, finds tree rows by the object stored under
 * Qt::UserRole and passes them to setSelections(). The checks then look at the property table, the
 * overlay and the error labels. No tree view takes part: the model indexes alone carry the choice,
 * and clicks are made by emitting the table's clicked signal.
 */
#include "browserfixture.h"

#include "models/selectiongrouppropertiesmodel.h"
#include "models/selectionpropertiesmodel.h"
#include "models/selectiontreemodel.h"
#include "widgets/animatedcontainers.h"
#include "widgets/databrowser/selectioninfowidget.h"

#include <QAbstractItemDelegate>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QUndoStack>

#include "delegates/itemdelegates.h"

namespace {

class SelectionInfo : public BrowserFixture
{
public:
    void SetUp() override
    {
        // Has to come first: add(), a and data, used below, belong to the base fixture.
        BrowserFixture::SetUp();
        s1 = add(a, 10, 20, QStringLiteral("s1"));
        s2 = add(a, 30, 40, QStringLiteral("s2"));
        // An extra property on s1 only, which the test of the remove clicks looks for after the
        // fixed rows.
        s1->setProperty(QStringLiteral("Spot Height"), 20);
        model = std::make_unique<SelectionTreeModel>(data);
        pane = std::make_unique<SelectionInfoWidget>();
        pane->resize(733, 500);
        // QWidget::isVisible() is true only while the ancestors are shown as well, so without this
        // the checks of the overlay and labels would read false whatever the pane did.
        pane->show();
        ostreltest::processEvents();
    }
    void TearDown() override
    {
        // Reverse order of creation: the pane goes before the model whose indexes it was given,
        // and both go before the base fixture takes the session data down.
        pane.reset();
        model.reset();
        BrowserFixture::TearDown();
    }

    // The tree row that holds the object (a selection or group), searched through the whole tree.
    QModelIndex rowOf(const QVariant& wanted, const QModelIndex& parent = QModelIndex()) const
    {
        // Depth first, with a row tested before its children, so the first match from the top is
        // returned. An invalid index means that nothing below this parent matched.
        for (int r = 0; r < model->rowCount(parent); ++r) {
            const QModelIndex i = model->index(r, 0, parent);
            const QVariant object = i.data(Qt::UserRole);
            // Rows without an object give an invalid variant. Two invalid variants compare equal,
            // so the validity check keeps an invalid wanted value from matching such a row.
            if (object.isValid() && object == wanted) return i;
            const QModelIndex below = rowOf(wanted, i);
            if (below.isValid()) return below;
        }
        return {};
    }
    QModelIndex rowOf(const QSharedPointer<Selection>& s) const { return rowOf(QVariant::fromValue(s)); }
    QModelIndex rowOf(const QSharedPointer<SelectionGroup>& g) const { return rowOf(QVariant::fromValue(g)); }

    bool overlayShown() const { return pane->lightBox()->isVisible(); }
    // Column 0 holds the property name, column 1 its value, and column 2 takes the remove clicks.
    QString cell(int row, int column) const { return pane->propertiesTable()->model()->index(row, column).data().toString(); }

    QSharedPointer<Selection> s1;
    QSharedPointer<Selection> s2;
    std::unique_ptr<SelectionTreeModel> model;
    std::unique_ptr<SelectionInfoWidget> pane;
};

TEST_F(SelectionInfo, NewPaneShowsTheOverlayAndNoErrorLabels)
{
    EXPECT_TRUE(overlayShown());
    EXPECT_FALSE(pane->errorsLabel()->isVisible());
    EXPECT_FALSE(pane->errorIconLabel()->isVisible());
    uitest::saveScreenshot(pane.get(), QStringLiteral("selectioninfo_empty"));
}

TEST_F(SelectionInfo, CheckStatusDecidesTheErrorLabels)
{
    // The shot name is read only when labelsShown is true, so the OK case can leave it null.
    struct Case {
        Selection::SelectionErrorStatus status;
        QString message;
        bool labelsShown;
        const char* shot;
    };
    const Case cases[] = {
        {Selection::sesOK, QString(), false, nullptr},
        {Selection::sesWARNING, QStringLiteral("Selection encompasses only a few data points (3)"), true,
         "selectioninfo_warning"},
        {Selection::sesERROR, QStringLiteral("Selection does not overlap data (based on TotalBeam)"), true,
         "selectioninfo_error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.status));
        s1->setErrorStatus(c.status);
        s1->setErrorMessage(c.message);
        // All three rounds use the same s1. Clearing first makes the pane take it up anew with the
        // status just set, instead of being handed the selection it already shows.
        pane->clearSelections();
        pane->setSelections(QModelIndexList{rowOf(s1)});
        ostreltest::processEvents();
        EXPECT_FALSE(overlayShown());
        EXPECT_EQ(cell(0, 1), QStringLiteral("s1"));
        EXPECT_EQ(pane->errorsLabel()->isVisible(), c.labelsShown);
        EXPECT_EQ(pane->errorIconLabel()->isVisible(), c.labelsShown);
        if (c.labelsShown) {
            EXPECT_EQ(pane->errorsLabel()->text(), c.message);
            // The icon is drawn in the status colour: red for errors, yellow for warnings.
            const QImage icon = pane->errorIconLabel()->pixmap(Qt::ReturnByValue).toImage();
            bool found = false;
            const QColor wanted = c.status == Selection::sesERROR ? QColor(255, 0, 0) : QColor(255, 255, 0);
            // Looks for one fully opaque pixel of exactly the wanted colour, since blended edge
            // pixels do not count. For a warning that is (255, 255, 0), and a red pixel (255, 0,
            // 0) fails on green.
            for (int x = 0; x < icon.width() && !found; ++x)
                for (int y = 0; y < icon.height() && !found; ++y) {
                    const QColor p = icon.pixelColor(x, y);
                    found = p.alpha() == 255 && p.red() == wanted.red() && p.green() == wanted.green() && p.blue() == wanted.blue();
                }
            EXPECT_TRUE(found);
            uitest::saveScreenshot(pane.get(), QLatin1String(c.shot));
        }
    }
}

TEST_F(SelectionInfo, AGroupRowAmongSelectionRowsShowsOnlyTheGroup)
{
    // The group's row lies between the two selection rows, so it is neither the first nor the last
    // of the list that wins, but the group.
    pane->setSelections(QModelIndexList{rowOf(s1), rowOf(a), rowOf(s2)});
    ASSERT_EQ(pane->shownGroups().size(), 1);
    EXPECT_EQ(pane->shownGroups().first(), a);
    EXPECT_TRUE(pane->shownSelections().isEmpty());
    EXPECT_EQ(cell(0, 1), QStringLiteral("A"));
    // Matches s1 and s2, the two selections that SetUp() put into a.
    EXPECT_EQ(cell(1, 1), QStringLiteral("2"));
    EXPECT_FALSE(overlayShown());
    uitest::saveScreenshot(pane.get(), QStringLiteral("selectioninfo_group"));
}

TEST_F(SelectionInfo, SeveralSelectionsKeepThePreviousContent)
{
    pane->setSelections(QModelIndexList{rowOf(s2)});
    // s1 leads this list while s2 is on show, so a pane that took the first row of several would
    // read "s1" below.
    pane->setSelections(QModelIndexList{rowOf(s1), rowOf(s2)});
    EXPECT_EQ(cell(0, 1), QStringLiteral("s2"));
    EXPECT_FALSE(overlayShown());
}

TEST_F(SelectionInfo, AGroupRowWhoseGroupIsGoneShowsTheOverlay)
{
    // The tree still holds the row of a group the session no longer has; its name cannot be looked
    // up, and picking the row must not throw.
    const QModelIndex row = rowOf(b);
    ASSERT_TRUE(row.isValid());
    // A new pane starts with the overlay up. Showing a selection first takes it down, so the last
    // check sees a real change.
    pane->setSelections(QModelIndexList{rowOf(s1)});
    // With the signals of data blocked until the test ends, the tree model is not told of the
    // removal and keeps the row that is picked next.
    QSignalBlocker blocker(data);
    data->removeSelectionGroup(b);
    EXPECT_NO_THROW(pane->setSelections(QModelIndexList{row}));
    EXPECT_TRUE(overlayShown());
}

TEST_F(SelectionInfo, SwitchingBetweenSelectionAndGroupRestoresTheRowEditors)
{
    QTableView* table = pane->propertiesTable();
    pane->setSelections(QModelIndexList{rowOf(s1)});
    pane->setSelections(QModelIndexList{rowOf(a)});
    // A group has an enum editor in row 2, while a selection has its special editors in rows 6 to
    // 8. qobject_cast gives null for a missing delegate as well as for one of another type.
    EXPECT_NE(qobject_cast<EnumDelegate*>(table->itemDelegateForRow(2)), nullptr);
    pane->setSelections(QModelIndexList{rowOf(s1)});
    EXPECT_FALSE(overlayShown());
    EXPECT_NE(qobject_cast<ComboBoxDelegate*>(table->itemDelegateForRow(6)), nullptr);
    EXPECT_NE(qobject_cast<EnumDelegate*>(table->itemDelegateForRow(7)), nullptr);
    EXPECT_NE(qobject_cast<ISValueDelegate*>(table->itemDelegateForRow(8)), nullptr);
    // The delegate must also have its entries again, not merely exist.
    EXPECT_EQ(qobject_cast<ComboBoxDelegate*>(table->itemDelegateForRow(6))->items(), QStringList{"Cu63"});
}

TEST_F(SelectionInfo, AddRowAddsAPropertyAndOpensItsEditor)
{
    pane->setSelections(QModelIndexList{rowOf(s2)});
    QTableView* table = pane->propertiesTable();
    const int last = table->model()->rowCount() - 1;
    // Emits the signal directly, so no mouse position or scrolling matters. The last row of the
    // table is the one that adds a property.
    pane->propertiesTable()->clicked(table->model()->index(last, 0));
    ostreltest::processEvents();
    EXPECT_EQ(s2->property(QStringLiteral("New Property Name")).toString(), QStringLiteral("New Property Value"));
    ASSERT_TRUE(table->currentIndex().isValid());
    EXPECT_EQ(table->currentIndex().column(), 1);
    EXPECT_TRUE(table->currentIndex().data().toString().startsWith("New Property Value"));
    // An open cell editor is a visible child of the table's viewport.
    bool editorOpen = false;
    for (QWidget* w : table->viewport()->findChildren<QWidget*>())
        editorOpen = editorOpen || w->isVisible();
    EXPECT_TRUE(editorOpen);
}

TEST_F(SelectionInfo, RemoveClicksOnlyActOnTheSelectionsOwnProperties)
{
    pane->setSelections(QModelIndexList{rowOf(s1)});
    QTableView* table = pane->propertiesTable();
    // Row 8 is "Internal value", a fixed row: nothing is asked and nothing changes.
    const int before = table->model()->rowCount();
    // No answer is queued for this click, so the test relies on no question box opening.
    table->clicked(table->model()->index(8, 2));
    EXPECT_EQ(table->model()->rowCount(), before);
    int spotRow = -1;
    // Own properties lie between the fixed rows 0 to 8 and the add row at before - 1. The row is
    // searched by name, so its place among them does not matter.
    for (int r = 9; r < before - 1; ++r)
        if (cell(r, 0) == QLatin1String("Spot Height")) spotRow = r;
    ASSERT_GE(spotRow, 9);
    // The answer is queued before the click because the box blocks inside it. Cancel comes first:
    // it leaves the table as it was, so spotRow still fits the second click.
    answerNextBox(QMessageBox::Cancel);
    table->clicked(table->model()->index(spotRow, 2));
    EXPECT_TRUE(s1->property(QStringLiteral("Spot Height")).isValid());
    answerNextBox(QMessageBox::Ok);
    table->clicked(table->model()->index(spotRow, 2));
    EXPECT_FALSE(s1->property(QStringLiteral("Spot Height")).isValid());
}

TEST_F(SelectionInfo, AShownGroupIsRedrawnOncePerChange)
{
    pane->setSelections(QModelIndexList{rowOf(a)});
    int resets = 0;
    // Connected after the group is shown, so the first filling of the table is not counted. A pane
    // connected twice to the group would give 6 resets instead of 3.
    QObject::connect(pane->propertiesTable()->model(), &QAbstractItemModel::modelReset, [&resets] { ++resets; });
    for (int i = 0; i < 3; ++i) a->emitChanged();
    EXPECT_EQ(resets, 3);
}

TEST_F(SelectionInfo, EmptyListAfterAnOperationCoversASelectionButKeepsAGroup)
{
    pane->setSelections(QModelIndexList{rowOf(s1)});
    // This overload takes the selections themselves rather than tree rows. An empty list covers a
    // shown selection, but leaves a shown group alone.
    pane->setSelections(QList<QSharedPointer<Selection>>());
    EXPECT_TRUE(overlayShown());
    pane->setSelections(QModelIndexList{rowOf(a)});
    pane->setSelections(QList<QSharedPointer<Selection>>());
    EXPECT_FALSE(overlayShown());
    EXPECT_EQ(pane->shownGroups().size(), 1);
}

} // namespace

namespace {

TEST_F(SelectionInfo, TheGroupsAddRowGivesEverySelectionThePropertyAsOneStep)
{
    pane->setSelections(QModelIndexList{rowOf(a)});
    QTableView* table = pane->propertiesTable();
    const int steps = CUI().undoStack()->count();
    table->clicked(table->model()->index(table->model()->rowCount() - 1, 0));
    ostreltest::processEvents();
    EXPECT_EQ(s1->property(QStringLiteral("My New Property")).toString(), QStringLiteral("New Property Value"));
    EXPECT_EQ(s2->property(QStringLiteral("My New Property")).toString(), QStringLiteral("New Property Value"));
    // Both selections got the property, yet the stack grew by one, so a single undo takes the
    // whole addition back.
    EXPECT_EQ(CUI().undoStack()->count(), steps + 1);
    ASSERT_TRUE(table->currentIndex().isValid());
    EXPECT_TRUE(table->currentIndex().data().toString().startsWith(QStringLiteral("New Property Value")));
    CUI().undoStack()->undo();
    EXPECT_FALSE(s1->property(QStringLiteral("My New Property")).isValid());
}

} // namespace
