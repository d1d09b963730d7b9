/*
 * Checks the list of selections in one group and the list of all groups. The fixture creates group
 * G with three selections and an empty group H in a new session. The selection list shows nothing
 * until setGroup() is called, while the group list has its rows from construction on. Signals are
 * sent through the data manager, and spies tell a full reset from a mere repaint, because a reset
 * invalidates the indexes that views hold.
 */
#include "modeltesting.h"

#include "datamanager/datamanager.h"
#include "models/selectionlistmodel.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "../uitesthelpers.h"

#include <QMimeData>
#include <QSignalSpy>

#include <memory>

namespace {

class SelectionLists : public ::testing::Test
{
public:
    void SetUp() override
    {
        modeltest::newSession();
        data = Session().data();
        g = data->createSelectionGroup("G", SelectionGroup::sgSample);
        h = data->createSelectionGroup("H", SelectionGroup::sgSample);
        for (int i = 0; i < 3; ++i) {
            // The selections span 0 to 5, 10 to 15 and 20 to 25.
            auto s = QSharedPointer<Selection>::create(g, 10.0 * i, 10.0 * i + 5);
            // The third one stays unnamed to exercise the fallback text, "G 2" for row 2 of group
            // G.
            if (i != 2) s->setName(QString("s%1").arg(i));
            g->addSelection(s);
        }
        ostreltest::processEvents();
    }
    DataManager* data = nullptr;
    QSharedPointer<SelectionGroup> g, h;
};

TEST_F(SelectionLists, RowsNamesIconsAndToolTips)
{
    SelectionListModel model;
    modeltest::CheckedModel checked(&model);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_FALSE(model.data(model.index(0, 0)).isValid());
    // An empty group gives no rows, just like having no group.
    model.setGroup(h);
    EXPECT_EQ(model.rowCount(), 0);
    model.setGroup(g);
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.index(0, 0).data().toString(), "s0");
    EXPECT_EQ(model.index(2, 0).data().toString(), "G 2") << "an unnamed selection shows its group and row";
    EXPECT_FALSE(model.index(0, 0).data(Qt::EditRole).isValid());
    EXPECT_FALSE(model.index(0, 0).data(Qt::DecorationRole).isValid());

    g->selection(1)->setErrorStatus(Selection::sesWARNING);
    g->selection(1)->setErrorMessage("too short");
    EXPECT_EQ(model.index(1, 0).data(Qt::ToolTipRole).toString(), "too short");
    EXPECT_FALSE(model.index(1, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_TRUE(model.flags(model.index(1, 0)) & Qt::ItemIsDragEnabled);
    EXPECT_EQ(model.match(QModelIndex(), Qt::UserRole, QVariant::fromValue(g->selection(2))).value(0).row(), 2);
}

TEST_F(SelectionLists, DragCarriesSelectionEntriesAndAnEmptyKindWord)
{
    SelectionListModel model;
    model.setGroup(g);
    // The caller takes ownership of the returned data. Rows 0 and 2 are not neighbours, so the
    // result must follow the given indexes and not a range.
    std::unique_ptr<QMimeData> mime(model.mimeData({model.index(0, 0), model.index(2, 0)}));
    ASSERT_TRUE(mime->hasFormat("application/vnd.text.list"));
    EXPECT_TRUE(mime->data("application/vnd.text.list").isEmpty());
    EXPECT_EQ(mime->text(), "G::" + g->selection(0)->property("UUID").toString() + ";G::"
                                + g->selection(2)->property("UUID").toString());
    // A misspelt property would read as empty on both sides of the comparison above; this check
    // rules that out.
    EXPECT_FALSE(g->selection(0)->property("UUID").toString().isEmpty());
}

TEST_F(SelectionLists, ResetsOnItsGroupsChangesAndWhenTheRowsMove)
{
    SelectionListModel model;
    modeltest::CheckedModel checked(&model);
    model.setGroup(g);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy repaints(&model, &QAbstractItemModel::dataChanged);
    // A change of another group is ignored. The general signal that follows leaves the rows as
    // they were, so it causes one repaint and no reset.
    emit data->selectionGroupChanged(h);
    emit data->selectionsChanged();
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(repaints.count(), 1);
    // The signal names the group on display, so the model resets even though its rows are the
    // same.
    emit data->selectionGroupChanged(g);
    EXPECT_EQ(resets.count(), 1);

    // A selection leaves the shown group and only selectionsChanged() tells: the rows changed, so reset.
    QPersistentModelIndex held = model.index(2, 0);
    g->removeSelection(g->selection(2));
    emit data->selectionsChanged();
    ostreltest::processEvents();
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_FALSE(held.isValid());

    // Removing every group drops the shown one.
    data->removeSelectionGroup(g);
    data->removeSelectionGroup(h);
    emit data->selectionsChanged();
    ostreltest::processEvents();
    EXPECT_EQ(model.rowCount(), 0);

    // Shows a group again first, so that the new session has a row source to drop; the list must
    // be empty without waiting for events.
    model.setGroup(data->createSelectionGroup("N", SelectionGroup::sgSample));
    modeltest::newSession();
    EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(SelectionLists, GroupListRolesHeadersAndGet)
{
    SelectionGroupListModel model;
    modeltest::CheckedModel checked(&model);
    ASSERT_EQ(model.rowCount(), 2);
    const QVariantMap first = model.get(0);
    EXPECT_EQ(first.value("name").toString(), "G");
    EXPECT_EQ(first.value("count").toInt(), 3);
    // The map is keyed by role names; an empty group reports a count of 0.
    EXPECT_EQ(model.get(1), (QVariantMap{{"name", "H"}, {"count", 0}}));
    const QVariantMap outside = model.get(2);
    // A row past the end keeps both keys but gives them invalid values. keys() is sorted, so
    // "count" comes first.
    EXPECT_EQ(outside.keys(), (QStringList{"count", "name"}));
    EXPECT_FALSE(outside.value("name").isValid());
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), "Column 2");
    EXPECT_EQ(model.headerData(0, Qt::Vertical).toString(), "Row 0");
    EXPECT_FALSE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);

    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    data->createSelectionGroup("I", SelectionGroup::sgBaseline);
    ostreltest::processEvents();
    // At least one reset is enough, since creating a group may announce itself through more than
    // one signal.
    EXPECT_GE(resets.count(), 1);
    EXPECT_EQ(model.rowCount(), 3);

    modeltest::newSession();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_FALSE(model.get(0).value("name").isValid());
}

} // namespace
