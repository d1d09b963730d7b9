/*
 * Checks the table of selection groups: sorting, icons and flags, edits of names and spline types,
 * drops of selections, and its behaviour across sessions. The fixture opens a new session and
 * creates four groups, two of them samples, with two selections in group b. The model starts empty
 * and fills either through a queued rebuild after selectionGroupsChanged() or at once through
 * updateSortedGroups(), which the tests call before they look up rows. Drops go through the
 * application's undo stack, which the fixture clears after each test.
 */
#include "modeltesting.h"

#include "datamanager/datamanager.h"
#include "interpolators/interpolator.h"
#include "models/selectiongrouptablemodel.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "../uitesthelpers.h"

#include <QApplication>
#include <QHeaderView>
#include <QMessageBox>
#include <QMimeData>
#include <QTableView>
#include <QUndoStack>

namespace {

class GroupTable : public ::testing::Test
{
public:
    void SetUp() override
    {
        modeltest::newSession();
        data = Session().data();
        // The groups are created out of order, b before A and samples before the baseline, so the
        // sorted result cannot come from the order of creation.
        b = data->createSelectionGroup("b", SelectionGroup::sgSample);
        a = data->createSelectionGroup("A", SelectionGroup::sgSample);
        zr = data->createSelectionGroup("Zr", SelectionGroup::sgBaseline);
        const QStringList rms = Session().RMs()->referenceMaterialNames();
        // Fails here rather than reading past the list below: the rename test needs two different
        // reference material names.
        ASSERT_GE(rms.size(), 2);
        rmName = rms.at(0);
        otherRm = rms.at(1);
        rm = data->createSelectionGroup(rmName, SelectionGroup::sgReferenceMaterial);
        s1 = add(b, 10, 20, "s1");
        s2 = add(b, 30, 40, "s2");
        ostreltest::processEvents();
    }
    void TearDown() override
    {
        // The stack is reached through CUI() and not owned by the fixture. Commands left on it
        // would hold on to this test's moves and upset the count in the drop test.
        CUI().undoStack()->clear();
        ostreltest::processEvents();
    }
    static QSharedPointer<Selection> add(const QSharedPointer<SelectionGroup>& g, double start, double end, const QString& name)
    {
        // The selection is told its group and must also be added to that group; the constructor
        // call alone is not relied on to do so.
        auto s = QSharedPointer<Selection>::create(g, start, end);
        s->setName(name);
        g->addSelection(s);
        return s;
    }
    static QStringList names(const QAbstractItemModel& model)
    {
        QStringList list;
        for (int r = 0; r < model.rowCount(); ++r) list << model.index(r, 0).data().toString();
        return list;
    }
    // The caller owns the returned object; the tests put it into a unique_ptr.
    static QMimeData* payload(const QString& text)
    {
        auto* mime = new QMimeData;
        mime->setData("application/vnd.text.list", text.toUtf8());
        return mime;
    }
    int rowOf(const SelectionGroupTableModel& model, const QSharedPointer<SelectionGroup>& g)
    {
        // Finds the row by the group pointer and not by name, so it works after sorting and
        // renaming. Without a match value(0) is an invalid index, and the row is -1.
        return model.match(QModelIndex(), Qt::UserRole, QVariant::fromValue(g)).value(0).row();
    }
    // Answers the next message box with Ok and keeps its text.
    void answerNextWarning()
    {
        // Cleared first, so that the text of an earlier box cannot satisfy the next check.
        warning.clear();
        // Must be set up before the edit that opens the box, because a modal box holds up
        // setData() until it is closed. For a widget that is no message box the text stays empty.
        uitest::onNextModal([this](QWidget* w) {
            if (auto* box = qobject_cast<QMessageBox*>(w)) warning = box->text();
            w->close();
        });
    }
    DataManager* data = nullptr;
    QSharedPointer<SelectionGroup> a, b, zr, rm;
    QSharedPointer<Selection> s1, s2;
    QString rmName, otherRm, warning;
};

TEST_F(GroupTable, EmptyUntilTheFirstChangeThenSortedByTypeAndName)
{
    SelectionGroupTableModel model;
    modeltest::CheckedModel checked(&model);
    EXPECT_EQ(model.rowCount(), 0);
    emit data->selectionGroupsChanged();
    EXPECT_EQ(model.rowCount(), 0) << "the rebuild is queued";
    ostreltest::processEvents();
    // Baselines come first, then reference materials, then samples; names decide within a type, so
    // A precedes b.
    EXPECT_EQ(names(model), (QStringList{"Zr", rmName, "A", "b"}));
    EXPECT_EQ(model.columnCount(), 2);
    EXPECT_EQ(model.match(QModelIndex(), Qt::UserRole, QVariant::fromValue(a)).size(), 1);
    EXPECT_EQ(model.index(0, 0).data(Qt::UserRole).value<QSharedPointer<SelectionGroup>>(), zr);
}

TEST_F(GroupTable, IconsToolTipsAndFlagsFollowTypeAndWorstState)
{
    SelectionGroupTableModel model;
    modeltest::CheckedModel checked(&model);
    // Fills the table directly, so no event processing is needed before looking up rows.
    model.updateSortedGroups();
    const QModelIndex bRow = model.index(rowOf(model, b), 0);
    EXPECT_FALSE(bRow.data(Qt::ToolTipRole).isValid());
    EXPECT_FALSE(bRow.data(Qt::DecorationRole).value<QIcon>().isNull());
    s1->setErrorStatus(Selection::sesWARNING);
    EXPECT_FALSE(bRow.data(Qt::ToolTipRole).isValid()) << "a warning has no tool tip";
    // Group b now holds a warning and an error, and the error decides the tool tip. The index
    // taken earlier still serves, since a status change is read from the group when the cell is
    // asked.
    s2->setErrorStatus(Selection::sesERROR);
    EXPECT_TRUE(bRow.data(Qt::ToolTipRole).toString().startsWith("There is an error with a selection in this group."));

    const QModelIndex sampleSpline = model.index(rowOf(model, b), 1);
    EXPECT_FALSE(sampleSpline.data().isValid());
    EXPECT_FALSE(model.flags(sampleSpline) & Qt::ItemIsEditable);
    // The spline cell of a sample group cannot be edited but still accepts drops.
    EXPECT_TRUE(model.flags(sampleSpline) & Qt::ItemIsDropEnabled);
    EXPECT_EQ(model.flags(QModelIndex()), Qt::NoItemFlags);
    const QModelIndex zrSpline = model.index(rowOf(model, zr), 1);
    EXPECT_TRUE(model.flags(zrSpline) & Qt::ItemIsEditable);
    // The cell hands out the enum value itself rather than its text.
    EXPECT_EQ(zrSpline.data().userType(), qMetaTypeId<Interpolator::InterpolatorType>());
}

TEST_F(GroupTable, SplineTypeEditsTakeOnlyKnownTypes)
{
    SelectionGroupTableModel model;
    modeltest::CheckedModel checked(&model);
    model.updateSortedGroups();
    const QModelIndex zrSpline = model.index(rowOf(model, zr), 1);
    // A known start that differs from the first case, so that accepting StepForward is a visible
    // change.
    zr->setSplineType(Interpolator::MeanMean);
    struct Case { QVariant value; bool accepted; Interpolator::InterpolatorType stored; };
    // The cases build on each other and must stay in order. A type is accepted as an enum value, a
    // number or a name; the refused values after Nearest must leave Nearest in place.
    const Case cases[] = {
        {QVariant::fromValue(Interpolator::StepForward), true, Interpolator::StepForward},
        {int(Interpolator::LinearFit), true, Interpolator::LinearFit},
        {QString("Nearest"), true, Interpolator::Nearest},
        {QString("not a type"), false, Interpolator::Nearest},
        {9999, false, Interpolator::Nearest},
        {QVariant(), false, Interpolator::Nearest},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(model.setData(zrSpline, c.value), c.accepted) << c.value.toString().toStdString();
        EXPECT_EQ(zr->splineType(), c.stored);
    }
    // A sample group's spline column takes the edit and changes nothing.
    const auto before = b->splineType();
    EXPECT_TRUE(model.setData(model.index(rowOf(model, b), 1), int(Interpolator::LinearFit)));
    EXPECT_EQ(b->splineType(), before);
    // A valid type is refused as well when it comes under a role other than the edit role.
    EXPECT_FALSE(model.setData(zrSpline, int(Interpolator::LinearFit), Qt::DisplayRole));
}

TEST_F(GroupTable, RenamesAreCheckedForEmptyDuplicateAndReferenceNames)
{
    SelectionGroupTableModel model;
    modeltest::CheckedModel checked(&model);
    model.updateSortedGroups();
    const QModelIndex aName = model.index(rowOf(model, a), 0);
    // No answer is prepared here, because refusing an unchanged name should open no box.
    EXPECT_FALSE(model.setData(aName, "A")) << "unchanged name";
    answerNextWarning();
    EXPECT_FALSE(model.setData(aName, "b"));
    EXPECT_EQ(warning, "Selection groups must have unique names.");
    answerNextWarning();
    EXPECT_FALSE(model.setData(aName, ""));
    EXPECT_EQ(warning, "Selection group names cannot be empty.");
    EXPECT_EQ(a->name(), "A");
    EXPECT_TRUE(model.setData(aName, "A2"));
    EXPECT_EQ(a->name(), "A2");

    // The row is looked up again after the rename above instead of assuming that it has not moved.
    const QModelIndex rmRow = model.index(rowOf(model, rm), 0);
    // A reference material group takes only the name of a known reference material; the old name
    // stays when the edit is refused.
    EXPECT_FALSE(model.setData(rmRow, "not a reference material"));
    EXPECT_EQ(rm->name(), rmName);
    EXPECT_TRUE(model.setData(rmRow, otherRm));
    EXPECT_EQ(rm->name(), otherRm);
}

TEST_F(GroupTable, DropsMoveEachSelectionAsItsOwnStep)
{
    SelectionGroupTableModel model;
    modeltest::CheckedModel checked(&model);
    model.updateSortedGroups();
    const QModelIndex target = model.index(rowOf(model, a), 0);
    // An entry names the source group and the selection's UUID, joined by "::"; entries are
    // separated by ";".
    const QString one = "b::" + s1->uuid().toString();
    const QString two = "b::" + s2->uuid().toString();

    uitest::MessageCapture capture;
    // The middle entry has a real group but an unknown UUID. The drop stops there, so s1 has moved
    // to A and s2, after it, is never reached.
    std::unique_ptr<QMimeData> bad(payload(one + ";b::{00000000-0000-0000-0000-000000000001};" + two));
    EXPECT_FALSE(model.dropMimeData(bad.get(), Qt::MoveAction, -1, -1, target));
    EXPECT_TRUE(capture.contains("Selection was null?"));
    ostreltest::processEvents();
    EXPECT_EQ(a->selections().size(), 1) << "the entry before the bad one stays moved";
    EXPECT_EQ(b->selections().size(), 1);
    // One undo takes back the single move and puts s1 back into b, which the "b::" entry for s1
    // needs in the later drop.
    CUI().undoStack()->undo();
    EXPECT_EQ(a->selections().size(), 0);
    EXPECT_EQ(b->selections().size(), 2);

    struct Case { QString text; const char* debug; bool hasFormat; };
    // Each text must be refused with its debug line, and the ten million characters without a
    // separator must be handled as one unknown group name. The last case offers a valid entry as
    // plain text without the custom format; its empty debug text skips the message check.
    const Case refused[] = {
        {"b", "Selection was null?", true},               // a group entry names no selection
        {"", "Drag group was null?", true},
        {";;;", "Drag group was null?", true},
        {"nobody::" + s1->uuid().toString(), "Drag group was null?", true},
        {QString(10'000'000, QChar('x')), "Drag group was null?", true},
        {one, "", false},
    };
    for (const Case& c : refused) {
        capture.clear();
        std::unique_ptr<QMimeData> mime(c.hasFormat ? payload(c.text) : new QMimeData);
        if (!c.hasFormat) mime->setText(c.text);
        EXPECT_FALSE(model.dropMimeData(mime.get(), Qt::MoveAction, -1, -1, target)) << c.text.left(40).toStdString();
        if (*c.debug) {
            EXPECT_TRUE(capture.contains(c.debug)) << c.text.left(40).toStdString();
        }
    }
    capture.clear();
    std::unique_ptr<QMimeData> good(payload(one + ";" + two));
    // Even a good payload is refused when the target index is invalid, and nothing moves.
    EXPECT_FALSE(model.dropMimeData(good.get(), Qt::MoveAction, -1, -1, QModelIndex()));
    EXPECT_TRUE(capture.contains("Drop group was null?"));
    EXPECT_TRUE(model.dropMimeData(good.get(), Qt::MoveAction, -1, -1, target));
    EXPECT_EQ(a->selections().size(), 2);
    EXPECT_EQ(b->selections().size(), 0);
    // One command for each of the two selections. The move undone earlier is not counted, because
    // pushing a new command discards the undone ones.
    EXPECT_EQ(CUI().undoStack()->count(), 2);
}

TEST_F(GroupTable, FollowsTheNewSessionAndSkipsChangesDuringAnImport)
{
    SelectionGroupTableModel model;
    modeltest::CheckedModel checked(&model);
    model.updateSortedGroups();
    // A persistent index follows its row through changes but becomes invalid on a model reset, so
    // it shows that the new session really reset the model.
    QPersistentModelIndex held = model.index(3, 0);
    modeltest::newSession();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_FALSE(held.isValid());
    // Fetched again, because the fixture's pointer was taken from the session before.
    DataManager* fresh = Session().data();
    emit Session().beginSessionImport();
    fresh->createSelectionGroup("New", SelectionGroup::sgSample);
    ostreltest::processEvents();
    EXPECT_EQ(model.rowCount(), 0);
    emit Session().finishedSessionImport();
    // The group created during the import was skipped, so a signal after its end is needed to
    // bring it into the table.
    emit fresh->selectionGroupsChanged();
    ostreltest::processEvents();
    EXPECT_EQ(names(model), QStringList{"New"});
}

TEST_F(GroupTable, ScreenshotWithTypeAndStateIcons)
{
    // Gives the picture one group with an error and one with a warning, next to groups without
    // selections.
    s2->setErrorStatus(Selection::sesERROR);
    add(a, 50, 60, "w")->setErrorStatus(Selection::sesWARNING);
    SelectionGroupTableModel model;
    model.updateSortedGroups();
    QTableView view;
    // The view does not own the model; it is declared later and so is destroyed first.
    view.setModel(&model);
    view.resize(360, 200);
    view.horizontalHeader()->setStretchLastSection(true);
    view.show();
    ostreltest::processEvents();
    EXPECT_FALSE(uitest::saveScreenshot(&view, "selection_group_table").isEmpty());
}

} // namespace
