/*
 * Drives the property tables of a selection group and of a single selection through setData(),
 * insertRow() and removeRow(), then checks the records, the undo stack and the cells the models
 * show. The fixture opens a new session for each test and fills a group with three selections that
 * agree in some values and differ in others. A test binds a model to its record and calls
 * updateProperties() before it reads rows. Fixed rows are addressed by number, property rows
 * mostly by name because their position depends on the properties present. Where an edit opens a
 * message box, the answer has to be arranged beforehand, since the box blocks the edit.
 */
#include "modeltesting.h"

#include "datamanager/datamanager.h"
#include "interpolators/interpolator.h"
#include "log/log.h"
#include "models/selectiongrouppropertiesmodel.h"
#include "models/selectionpropertiesmodel.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "referencematerialmanager/referencematerial.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "../uitesthelpers.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QMessageBox>
#include <QPointF>
#include <QTableView>
#include <QTest>
#include <QUndoStack>

#include <cmath>
#include <limits>

namespace {

// A group "G" of three selections. Ca is 5.0 in all of them, while Mineral and the duration differ
// in s3, so both the common value and the "<multiple values>" summary can be tested.
class PropertiesModels : public ::testing::Test
{
public:
    void SetUp() override
    {
        // The session comes first: the data manager fetched next, and the group created from it,
        // belong to the session that is current at that moment.
        modeltest::newSession();
        data = Session().data();
        group = data->createSelectionGroup("G", SelectionGroup::sgSample);
        s1 = add(group, 100, 110, "s1");
        s2 = add(group, 200, 210, "s2");
        // Lasts 12 s where the others last 10 s, which is what makes the group's duration
        // ambiguous.
        s3 = add(group, 300, 312, "s3");
        s1->setProperty("Mineral", "zircon");
        s2->setProperty("Mineral", "zircon");
        s3->setProperty("Mineral", "apatite");
        s1->setProperty("Ca", 5.0);
        s2->setProperty("Ca", 5.0);
        s3->setProperty("Ca", 5.0);
        // Handles what the setup has queued, so that it doesn't arrive while a test is counting
        // rows or undo steps.
        ostreltest::processEvents();
    }
    void TearDown() override
    {
        // Drops the undo steps of the test, so that none outlives the selections it was made for.
        CUI().undoStack()->clear();
        ostreltest::processEvents();
    }
    // Builds a selection, names it and only then adds it, so the group receives it with its name
    // in place.
    static QSharedPointer<Selection> add(const QSharedPointer<SelectionGroup>& g, double start, double end, const QString& name)
    {
        auto s = QSharedPointer<Selection>::create(g, start, end);
        s->setName(name);
        g->addSelection(s);
        return s;
    }
    // Returns the first row whose first column shows the name, or -1. First matters: the group
    // table shows "Name" twice, as fixed row 0 and again as a property, and a lookup finds the
    // fixed row.
    static int rowNamed(const QAbstractItemModel& m, const QString& name)
    {
        for (int r = 0; r < m.rowCount(); ++r)
            if (m.index(r, 0).data().toString() == name) return r;
        return -1;
    }
    // An unknown name leads to an invalid index and so to an empty variant; the caller's
    // comparison fails without a crash.
    static QVariant value(const QAbstractItemModel& m, const QString& name) { return m.index(rowNamed(m, name), 1).data(); }
    // Answers the next message box with the button.
    static void answer(QMessageBox::StandardButton button)
    {
        // Only arranges the click, which happens later inside the blocking call. The button is
        // captured by value because this function has returned by then.
        uitest::onNextModal([button](QWidget* w) {
            if (auto* box = qobject_cast<QMessageBox*>(w)) box->button(button)->click();
        });
    }
    DataManager* data = nullptr;
    QSharedPointer<SelectionGroup> group;
    QSharedPointer<Selection> s1, s2, s3;
};

TEST_F(PropertiesModels, GroupRowsSummariseTheSelections)
{
    SelectionGroupPropertiesModel model;
    // Declared after the model, so the tester is destroyed while the model it watches still
    // exists. The same order is kept wherever a model is checked.
    modeltest::CheckedModel checked(&model);
    EXPECT_EQ(model.rowCount(), 0);
    model.setGroup(group);
    model.updateProperties();
    const QStringList fixed{"Name", "No. of Selections", "Group Type", "Spline Type", "Duration (s)",
                            "Internal element", "Internal units", "Internal value"};
    QStringList names;
    // Stops one short of the end, because the last row is the one for adding a property.
    for (int r = 0; r < model.rowCount() - 1; ++r) names << model.index(r, 0).data().toString();
    EXPECT_EQ(names, (fixed + QStringList{"Ca", "Mineral", "Name"})) << "the selections' own Name key is listed again";
    EXPECT_EQ(model.columnCount(), 3);
    EXPECT_EQ(value(model, "Name").toString(), "G");
    EXPECT_EQ(value(model, "No. of Selections").toInt(), 3);
    EXPECT_EQ(value(model, "Group Type").value<SelectionGroup::SelectionGroupType>(), SelectionGroup::sgSample);
    // 10, 10 and 12 seconds have no common value. Ca is 5.0 three times and is shown as such
    // below.
    EXPECT_EQ(value(model, "Duration (s)").toString(), "<multiple values>");
    EXPECT_EQ(value(model, "Internal element").toString(), "<no values entered>");
    EXPECT_EQ(value(model, "Mineral").toString(), "<multiple values>");
    EXPECT_EQ(value(model, "Ca").toDouble(), 5.0);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "Value");

    const int addRow = model.rowCount() - 1;
    // The add row carries its icon in the first column, property rows carry theirs in the third,
    // and a fixed row such as row 0 has none there.
    EXPECT_FALSE(model.index(addRow, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_FALSE(model.index(rowNamed(model, "Ca"), 2).data(Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_FALSE(model.index(0, 2).data(Qt::DecorationRole).isValid());
    // Flags: the count and the fixed names are not editable, the property names are.
    EXPECT_FALSE(model.flags(model.index(1, 1)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.flags(model.index(3, 0)) & Qt::ItemIsEditable);
    EXPECT_TRUE(model.flags(model.index(rowNamed(model, "Ca"), 0)) & Qt::ItemIsEditable);
    EXPECT_TRUE(model.flags(model.index(4, 1)) & Qt::ItemIsEditable);

    // Internal-element summaries in group order: (values, shown).
    struct Case
    {
        QStringList elements;
        QString shown;
    };
    // Blanks count differently by position. A leading blank is passed over, so blank, Ca, Ca shows
    // Ca; a blank after a value counts as a different value, so Ca, blank, blank shows "<multiple
    // values>".
    const QList<Case> cases{{{"", "Ca", ""}, "<multiple values>"},
                            {{"Ca", "", ""}, "<multiple values>"},
                            {{"", "Ca", "Ca"}, "Ca"},
                            {{"Si", "Si", "Si"}, "Si"},
                            {{"", "", ""}, "<no values entered>"}};
    for (const Case& c : cases) {
        s1->setProperty("Internal element", c.elements[0]);
        s2->setProperty("Internal element", c.elements[1]);
        s3->setProperty("Internal element", c.elements[2]);
        EXPECT_EQ(value(model, "Internal element").toString(), c.shown) << c.elements.join(",").toStdString();
    }

    // A group that leaves the session shows nothing.
    data->removeSelectionGroup(group);
    ostreltest::processEvents();
    // The fixture still holds the group, so the object is alive here. The row empties because the
    // group has left the session, not because it was destroyed.
    EXPECT_FALSE(model.index(0, 1).data().isValid());
}

TEST_F(PropertiesModels, GroupEditsAreOneUndoStepOverAllSelections)
{
    SelectionGroupPropertiesModel model;
    modeltest::CheckedModel checked(&model);
    model.setGroup(group);
    model.updateProperties();
    const QModelIndex duration = model.index(4, 1);
    const int steps = CUI().undoStack()->count();
    // The duration moves the end and keeps the start: s3 starts at 300 and now ends at 315. The
    // single undo step has to remember each selection's former duration, since it brings back 10
    // for s1 and 12 for s3.
    ASSERT_TRUE(model.setData(duration, 15));
    EXPECT_EQ(CUI().undoStack()->count(), steps + 1);
    for (const auto& s : {s1, s2, s3}) EXPECT_DOUBLE_EQ(s->duration(), 15.0);
    EXPECT_DOUBLE_EQ(s3->startTimestamp(), 300.0);
    EXPECT_EQ(model.index(4, 1).data().toString(), "15");
    CUI().undoStack()->undo();
    EXPECT_DOUBLE_EQ(s1->duration(), 10.0);
    EXPECT_DOUBLE_EQ(s3->duration(), 12.0);

    // Refused edits: durations that are no positive number, types that name nothing.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // An edit of the value column that must return false, with the row it is aimed at: 2 is the
    // group type, 3 the spline type and 4 the duration.
    struct Refused
    {
        int row;
        QVariant value;
    };
    // NaN has its own entry because each ordered comparison with it is false, so a plain "zero or
    // less" test would let it through.
    const QList<Refused> refused{{4, 0}, {4, -3}, {4, "abc"}, {4, nan}, {4, QVariant()}, {2, "abc"}, {2, 3},
                                 {2, 99}, {3, "nonsense"}, {3, 0}, {3, 400}};
    for (const Refused& r : refused)
        EXPECT_FALSE(model.setData(model.index(r.row, 1), r.value)) << r.row << " " << r.value.toString().toStdString();
    EXPECT_EQ(group->type(), SelectionGroup::sgSample);
    EXPECT_DOUBLE_EQ(s1->duration(), 10.0);

    // The type is accepted as the text of its key, the spline type as an enumeration value in a
    // variant.
    ASSERT_TRUE(model.setData(model.index(2, 1), "sgBaseline"));
    EXPECT_EQ(group->type(), SelectionGroup::sgBaseline);
    ASSERT_TRUE(model.setData(model.index(3, 1), QVariant::fromValue(Interpolator::Akima)));
    EXPECT_EQ(group->splineType(), Interpolator::Akima);

    // Renames of the group: empty and taken names are refused with a warning.
    data->createSelectionGroup("Taken", SelectionGroup::sgSample);
    answer(QMessageBox::Ok);
    EXPECT_FALSE(model.setData(model.index(0, 1), ""));
    answer(QMessageBox::Ok);
    EXPECT_FALSE(model.setData(model.index(0, 1), "Taken"));
    EXPECT_EQ(group->name(), "G");
    // No answer is arranged for this rename, since a free name is expected to open no box.
    EXPECT_TRUE(model.setData(model.index(0, 1), "Free"));
    EXPECT_EQ(group->name(), "Free");

    // Internal element on a sample group: a property named like the element gives value and units.
    ASSERT_TRUE(model.setData(model.index(5, 1), "Ca43"));
    // "Ca43" without its digits is Ca, and the selections carry a property Ca of 5.0, so 5.0
    // becomes the internal value of all three.
    for (const auto& s : {s1, s2, s3}) {
        EXPECT_EQ(s->property("Internal element").toString(), "Ca43");
        EXPECT_EQ(s->property("Internal units").toString(), "wtpc");
        EXPECT_EQ(s->property("Internal value").toDouble(), 5.0);
    }
    // Digits only: the element alone.
    s1->setProperty("Internal units", "x");
    // "43" leaves no element name to look a property up by. The marker "x" set just before shows
    // that the units weren't touched.
    ASSERT_TRUE(model.setData(model.index(5, 1), "43"));
    EXPECT_EQ(s1->property("Internal element").toString(), "43");
    EXPECT_EQ(s1->property("Internal units").toString(), "x");

    // A property value for all, and a property rename that only some selections carry.
    s3->removeProperty("Mineral");
    model.updateProperties();
    // Column 0 holds the property's name, so this edit renames it. s3 no longer has a Mineral
    // value to carry over and gets a placeholder; undoing takes Phase away from s3 again instead
    // of leaving it a Mineral.
    ASSERT_TRUE(model.setData(model.index(rowNamed(model, "Mineral"), 0), "Phase"));
    EXPECT_EQ(s1->property("Phase").toString(), "zircon");
    EXPECT_EQ(s3->property("Phase").toString(), "MyPropertyValue");
    EXPECT_FALSE(s1->properties().contains("Mineral"));
    CUI().undoStack()->undo();
    EXPECT_EQ(s1->property("Mineral").toString(), "zircon");
    EXPECT_FALSE(s3->properties().contains("Phase"));
}

TEST_F(PropertiesModels, InternalElementOfAReferenceMaterialGroupReadsTheMaterial)
{
    ReferenceMaterialManager* rms = Session().RMs();
    QString withCa;
    // Takes the first material with a Ca value, whichever it is, and skips the test if there is
    // none. The group is then given the material's name, which is how the two are linked.
    for (const QString& name : rms->referenceMaterialNames())
        if (rms->referenceMaterial(name)->hasResult("Ca")) {
            withCa = name;
            break;
        }
    if (withCa.isEmpty()) GTEST_SKIP() << "no reference material with a Ca value";
    auto rmGroup = data->createSelectionGroup(withCa, SelectionGroup::sgReferenceMaterial);
    auto r1 = add(rmGroup, 10, 20, "r1");
    SelectionGroupPropertiesModel model;
    model.setGroup(rmGroup);
    model.updateProperties();
    ASSERT_TRUE(model.setData(model.index(5, 1), "Ca43"));
    // The expected value comes from the material's Ca result, although the element entered is
    // "Ca43": the digits are left out of the lookup here too.
    const Result certified = rms->referenceMaterial(withCa)->resultCopy("Ca");
    EXPECT_EQ(r1->property("Internal value").toDouble(), certified.value());
    EXPECT_EQ(r1->property("Internal units").toString(), certified.unitsAsString());

    // An element the material has no value for: one error entry, units and value kept.
    ASSERT_TRUE(model.setData(model.index(5, 1), "Qq1"));
    EXPECT_TRUE(OvLog().entries().last()->message().startsWith("Could not set Internal Element for " + withCa));
    // The element is stored even though the lookup failed, so the selection now names Qq1 beside
    // the value found for Ca.
    EXPECT_EQ(r1->property("Internal element").toString(), "Qq1");
    EXPECT_EQ(r1->property("Internal value").toDouble(), certified.value());
}

TEST_F(PropertiesModels, GroupPropertyRowsAddAndRemove)
{
    SelectionGroupPropertiesModel model;
    modeltest::CheckedModel checked(&model);
    model.setGroup(group);
    model.updateProperties();
    const int before = model.rowCount();
    // Inserting at the last row, the add row, creates a property under a fixed default name. The
    // second call succeeds as well but meets the same name, so the count grows by one only.
    ASSERT_TRUE(model.insertRow(model.rowCount() - 1));
    ASSERT_TRUE(model.insertRow(model.rowCount() - 1));
    EXPECT_EQ(model.rowCount(), before + 1) << "adding twice leaves one property";
    const int added = rowNamed(model, "My New Property");
    ASSERT_GE(added, 0);
    EXPECT_EQ(model.index(added, 1).data().toString(), "New Property Value");

    answer(QMessageBox::Cancel);
    EXPECT_FALSE(model.removeRow(added));
    answer(QMessageBox::Ok);
    ASSERT_TRUE(model.removeRow(added));
    EXPECT_EQ(model.rowCount(), before);
    for (const auto& s : {s1, s2, s3}) EXPECT_FALSE(s->properties().contains("My New Property"));
    CUI().undoStack()->undo();
    EXPECT_TRUE(s2->properties().contains("My New Property"));
    // Refused without a question: no answer is arranged, and an open box would block the call.
    EXPECT_FALSE(model.removeRow(0)) << "fixed rows are no properties";

    // A group without selections: no durations, no values, empty undo steps.
    auto none = data->createSelectionGroup("None", SelectionGroup::sgSample);
    model.setGroup(none);
    model.updateProperties();
    EXPECT_EQ(model.index(4, 1).data().toString(), "<no data>");
    EXPECT_EQ(model.index(6, 1).data().toString(), "<no values entered>");
    // Compares index() and not count(). The removal undone above may still be waiting on the stack
    // to be redone, and a push discards such steps, so the count could stay the same while the
    // index moves on by one.
    const int steps = CUI().undoStack()->index();
    EXPECT_TRUE(model.setData(model.index(6, 1), "ppm"));
    EXPECT_EQ(CUI().undoStack()->index(), steps + 1);
}

TEST_F(PropertiesModels, SelectionRowsAndEdits)
{
    SelectionPropertiesModel model;
    modeltest::CheckedModel checked(&model);
    EXPECT_EQ(model.rowCount(), 0);
    model.setSelection(s1);
    model.updateProperties();
    // Comes after updateProperties() with no further call, so the row count below also shows that
    // the model follows a change of its selection.
    s1->removeProperty("Ca");
    // Name, Comment, UUID and Mineral: nine fixed rows, Mineral, the add row.
    EXPECT_EQ(model.rowCount(), 11);
    EXPECT_EQ(model.index(9, 0).data().toString(), "Mineral");
    EXPECT_EQ(value(model, "Components").toString(), "-");
    EXPECT_EQ(value(model, "Duration (s)").toString(), "10");
    EXPECT_EQ(value(model, "Start time").toString(), s1->startDateTime().toString("yyyy-MM-dd hh:mm:ss.zzz"));
    EXPECT_FALSE(model.flags(model.index(2, 1)) & Qt::ItemIsEditable);
    EXPECT_TRUE(model.flags(model.index(9, 0)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.flags(model.index(5, 0)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.flags(model.index(10, 1)) & Qt::ItemIsEditable);
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), "");

    // Times: the duration sets the end; an end not after the start is refused.
    const QDateTime start = s1->startDateTime();
    // 2.5 s becomes an end 2500 ms after the start. Entering 2.5 again further down gives the same
    // end and is refused as no change.
    ASSERT_TRUE(model.setData(model.index(5, 1), 2.5));
    EXPECT_EQ(s1->endDateTime().toMSecsSinceEpoch() - start.toMSecsSinceEpoch(), 2500);
    EXPECT_FALSE(model.setData(model.index(3, 1), s1->endDateTime().addSecs(5))) << "a start after the end";
    EXPECT_FALSE(model.setData(model.index(4, 1), start)) << "an end at the start";
    EXPECT_FALSE(model.setData(model.index(5, 1), -1));
    EXPECT_FALSE(model.setData(model.index(5, 1), 2.5)) << "the same end again";
    EXPECT_FALSE(model.setData(model.index(3, 1), "not a time"));
    ASSERT_TRUE(model.setData(model.index(4, 1), start.addSecs(30)));
    EXPECT_DOUBLE_EQ(s1->duration(), 30.0);
    // Takes back the last accepted edit only: the duration returns to 2.5, not to the original 10.
    CUI().undoStack()->undo();
    EXPECT_DOUBLE_EQ(s1->duration(), 2.5);

    // Name and comment are undoable property edits; the components row takes no edit.
    ASSERT_TRUE(model.setData(model.index(0, 1), "renamed"));
    EXPECT_EQ(s1->name(), "renamed");
    EXPECT_EQ(CUI().undoStack()->undoText(), "change selection Name");
    ASSERT_TRUE(model.setData(model.index(1, 1), "note"));
    EXPECT_EQ(s1->comment(), "note");
    EXPECT_FALSE(model.setData(model.index(2, 1), "x"));
    EXPECT_FALSE(model.setData(model.index(10, 1), "x")) << "the add row";

    // Renaming a property is undoable; adding twice leaves one; removing is not undoable.
    ASSERT_TRUE(model.setData(model.index(9, 0), "Phase"));
    EXPECT_EQ(s1->property("Phase").toString(), "zircon");
    CUI().undoStack()->undo();
    EXPECT_EQ(s1->property("Mineral").toString(), "zircon");
    ostreltest::processEvents();
    ASSERT_TRUE(model.insertRow(model.rowCount() - 1));
    ASSERT_TRUE(model.insertRow(model.rowCount() - 1));
    // The 11 rows from before plus one, since both insertions use the same default name.
    EXPECT_EQ(model.rowCount(), 12);
    const int steps = CUI().undoStack()->count();
    answer(QMessageBox::Ok);
    ASSERT_TRUE(model.removeRow(rowNamed(model, "New Property Name")));
    EXPECT_FALSE(s1->properties().contains("New Property Name"));
    // The removal took effect but left no undo step. This differs from the group table, where a
    // removal can be undone.
    EXPECT_EQ(CUI().undoStack()->count(), steps);
    answer(QMessageBox::Cancel);
    EXPECT_FALSE(model.removeRow(9));
}

TEST_F(PropertiesModels, SelectionComponentsAndCoordinates)
{
    // Created directly because add() doesn't pass the fourth argument.
    auto linked = QSharedPointer<Selection>::create(group, 400, 420, true);
    auto unnamed = add(group, 430, 440, "");
    linked->setLinkedSelections({s1, unnamed});
    group->addSelection(linked);
    linked->setProperty("Coords", QVariant::fromValue(QList<QPointF>{QPointF(1, 2), QPointF(3, 4)}));
    s2->setProperty("Coords", QVariant::fromValue(QList<QPointF>{QPointF(0.5, 7)}));
    s3->setProperty("Coords", "12;13");

    SelectionPropertiesModel model;
    model.setSelection(linked);
    model.updateProperties();
    // A component is shown by its name, or by its UUID when the name is empty.
    EXPECT_EQ(value(model, "Components").toString(), "s1; " + unnamed->property("UUID").toString());
    EXPECT_EQ(value(model, "Coords").toString(), "(1,2) (3, 4)");
    model.setSelection(s2);
    model.updateProperties();
    // A single point is written without parentheses, unlike the list of two above. A value that is
    // plain text, as in s3, is shown unchanged.
    EXPECT_EQ(value(model, "Coords").toString(), "0.5,7");
    model.setSelection(s3);
    model.updateProperties();
    EXPECT_EQ(value(model, "Coords").toString(), "12;13");
}

TEST_F(PropertiesModels, ScreenshotOfBothTables)
{
    SelectionGroupPropertiesModel groupModel;
    groupModel.setGroup(group);
    groupModel.updateProperties();
    SelectionPropertiesModel selectionModel;
    selectionModel.setSelection(s1);
    selectionModel.updateProperties();
    // The first entry spells out the pair type, from which the type of the list is deduced; the
    // second is a bare braced list and couldn't supply it.
    for (auto [model, name] : {std::pair<QAbstractItemModel*, const char*>{&groupModel, "selection_group_properties"},
                               {&selectionModel, "selection_properties"}}) {
        QTableView view;
        view.setModel(model);
        view.resize(420, 420);
        view.resizeColumnsToContents();
        view.show();
        // A window not yet exposed may have nothing painted to save.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        uitest::saveScreenshot(&view, name);
    }
}

} // namespace
