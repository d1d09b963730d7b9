/*
 * Exercises two table models over QObject properties, and the editor widget that shows one of
 * them. ObjectPropertiesModel has a row per property and merges several objects, while
 * DynamicPropertyModel has a row per object and a column per property. Edits enter through setData
 * or doActionForIndex and are checked on the objects themselves, on the model's signals or on the
 * undo stack. That stack is reached through CUI() and outlives a test, so the tests that undo
 * clear it at start and end. Message boxes are modal, so their answer is arranged before the call
 * that opens them.
 */
#include "models/objectpropertiesmodel.h"
#include "plotting/dynamicproperty.h"

#include "commonui/commonui.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "widgets/ostreltableview.h"

#include "../models/modeltesting.h"
#include "../uitesthelpers.h"

#include <QMessageBox>
#include <QSignalSpy>
#include <QUndoStack>
#include <QtTest>

#include <qcustomplot.h>

#include <gtest/gtest.h>

namespace {

// Names that QObject does not declare become dynamic properties. An invalid QVariant would create
// none, so the values in the map must be valid. The converted name is a temporary that lives until
// the end of the statement, which is enough because QObject keeps its own copy.
QSharedPointer<QObject> objectWith(const QVariantMap& properties)
{
    auto o = QSharedPointer<QObject>::create();
    for (auto it = properties.begin(); it != properties.end(); ++it)
        o->setProperty(it.key().toLocal8Bit().constData(), it.value());
    return o;
}

// Reads the rows through the model's display texts, so the closing "Add property" row is part of
// the result.
QStringList names(const ObjectPropertiesModel& model)
{
    QStringList result;
    for (int r = 0; r < model.rowCount(); ++r)
        result << model.data(model.index(r, 0)).toString();
    return result;
}

// Gives -1 for a missing name. The match is case-sensitive, which keeps "a" and "A" apart. Rows
// move when properties are added, renamed or removed, so look the row up again after each change.
int rowOf(const ObjectPropertiesModel& model, const QString& name)
{
    return names(model).indexOf(name);
}

// Answers the next message box with the button, and records its text.
void answerNextBox(QMessageBox::StandardButton button, QString* text = nullptr)
{
    // The handler runs later, inside the modal call, so the string behind the pointer must still
    // exist then. The text is copied before the click, since the click ends the box. If the box
    // lacks the wanted button it is closed, so that the test does not hang.
    uitest::onNextModal([button, text](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            if (text) *text = box->text();
            if (box->button(button))
                box->button(button)->click();
            else
                box->close();
        }
    });
}

} // namespace

TEST(ObjectPropertiesModelTest, RowsMergeAndSortDynamicProperties)
{
    ObjectPropertiesModel model;
    modeltest::CheckedModel checked(&model);
    EXPECT_EQ(model.rowCount(), 0);

    // "Mass" differs between the two objects and shows the placeholder for multiple values. "a"
    // exists in the second object alone and still shows its 3. "A" and "a" are separate
    // properties, and capitals sort before small letters.
    auto first = objectWith({{"b", 1}, {"A", 2}, {"Mass", 1.5}});
    auto second = objectWith({{"a", 3}, {"Mass", 2.0}});
    ObjectPropertiesModel::ObjectProperty start;
    start.name = QStringLiteral("Start");
    start.getter = [](QSharedPointer<QObject> o) { return o->property("b"); };
    // The second object has no "b"; with this flag the row shows the first object's 1 regardless.
    start.flags = ObjectPropertiesModel::ReadOnly | ObjectPropertiesModel::FirstObjectOnly;
    model.addSpecialProperty(start);
    model.setObjects({first, second});

    // Special rows first, then the dynamic ones by plain code-unit order, then "Add property".
    EXPECT_EQ(names(model), (QStringList{"Start", "A", "Mass", "a", "b", "Add property"}));
    EXPECT_EQ(model.columnCount(), 3);
    EXPECT_EQ(model.data(model.index(rowOf(model, "Mass"), 1)).toString(), QStringLiteral("<multiple values>"));
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), QStringLiteral("1")); // first object only
    EXPECT_EQ(model.data(model.index(rowOf(model, "a"), 1)).toString(), QStringLiteral("3"));
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Property"));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Value"));
    EXPECT_FALSE(model.headerData(0, Qt::Vertical).isValid());
    EXPECT_TRUE(model.data(model.index(0, 0), Qt::FontRole).value<QFont>().bold());

    // Flags: read-only rows edit nothing, dynamic rows their name and value, "Add property" nothing.
    const int mass = rowOf(model, "Mass");
    EXPECT_FALSE(model.flags(model.index(0, 1)) & Qt::ItemIsEditable);
    EXPECT_TRUE(model.flags(model.index(mass, 0)) & Qt::ItemIsEditable);
    EXPECT_TRUE(model.flags(model.index(mass, 1)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.flags(model.index(model.rowCount() - 1, 0)) & Qt::ItemIsEditable);
    // Column 2 holds the remove action, so its icon is missing on a read-only special row and
    // present on a dynamic one.
    EXPECT_FALSE(model.data(model.index(0, 2), Qt::DecorationRole).isValid());
    EXPECT_TRUE(model.data(model.index(mass, 2), Qt::DecorationRole).isValid());

    // A special property hides the dynamic property of its name; excluded names are left out.
    ObjectPropertiesModel::ObjectProperty a;
    a.name = QStringLiteral("a");
    a.getter = [](QSharedPointer<QObject>) { return QVariant(); };
    // The special row counts even though its getter returns nothing. It moves up behind "Start"
    // and hides the dynamic "a", but not "A".
    model.addSpecialProperty(a);
    model.setDynamicPropertiesToExclude({"b"});
    EXPECT_EQ(names(model), (QStringList{"Start", "a", "A", "Mass", "Add property"}));

    // Without objects the special rows and "Add property" disappear too.
    model.setObjects({});
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(ObjectPropertiesModelTest, EditedTextsBecomeTypedValues)
{
    struct Case {
        QString text;
        QVariant stored;
    };
    // The text alone decides the type, not the old value: "3" is stored as an int although the
    // property held a double. "1e3" is no integer and becomes the double 1000, "TRUE" shows that
    // case is ignored for booleans, and "abc" stays a string.
    const Case cases[] = {
        {"TRUE", true}, {"false", false}, {"12", 12}, {"1e3", 1000.0}, {"abc", QStringLiteral("abc")}, {"3", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        ObjectPropertiesModel model;
        modeltest::CheckedModel checked(&model);
        auto first = objectWith({{"Mass", 1.5}});
        auto second = objectWith({{"Mass", 2.0}});
        model.setObjects({first, second});
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        EXPECT_TRUE(model.setData(model.index(0, 1), c.text));
        EXPECT_EQ(first->property("Mass"), c.stored);
        EXPECT_EQ(second->property("Mass"), c.stored);
        // Compared separately because QVariant's == may convert between numeric types, so that 3
        // and 3.0 would pass as equal.
        EXPECT_EQ(first->property("Mass").userType(), c.stored.userType());
        // Two objects were written, but the shared row announces one change.
        EXPECT_EQ(changed.count(), 1);
        // The same text again changes nothing.
        EXPECT_FALSE(model.setData(model.index(0, 1), model.data(model.index(0, 1))));
    }
}

TEST(ObjectPropertiesModelTest, DisplayTextsOfValues)
{
    struct Case {
        QVariant value;
        QString text;
    };
    // Doubles show six significant digits and times keep their milliseconds. Lists and maps are
    // joined by commas, with nested ones written in place: the map {b: 2, a: [1, 2]} gives "a: 1,
    // 2, b: 2", in key order because QVariantMap is sorted. The enumerator appears without its sg
    // prefix.
    const Case cases[] = {
        {1.0 / 3.0, "0.333333"},
        {true, "true"},
        {42, "42"},
        {QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9, 10)), "2024-05-06 07:08:09.010"},
        {QStringList{"x", "y"}, "x, y"},
        {QVariantList{1.5, false}, "1.5, false"},
        {QVariantMap{{"b", 2}, {"a", QVariantList{1, 2}}}, "a: 1, 2, b: 2"},
        {QVariant::fromValue(SelectionGroup::sgReferenceMaterial), "ReferenceMaterial"},
        {QStringLiteral("text"), "text"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ObjectPropertiesModel::displayText(c.value), c.text);
}

TEST(ObjectPropertiesModelTest, AddRenameAndRemoveThroughTheUndoStack)
{
    CUI().undoStack()->clear();
    ObjectPropertiesModel model;
    modeltest::CheckedModel checked(&model);
    // "New property" is taken in one object and "New property 1" in the other. The new name must
    // be free in both, which leaves "New property 2".
    auto first = objectWith({{"New property", 1}, {"Keep", 1}});
    auto second = objectWith({{"New property 1", 2}, {"Keep", 2}});
    model.setObjects({first, second});

    QSignalSpy added(&model, &ObjectPropertiesModel::propertyAdded);
    model.doActionForIndex(model.index(model.rowCount() - 1, 0)); // the "Add property" cell
    ASSERT_EQ(added.count(), 1);
    EXPECT_EQ(added.first().first().toString(), QStringLiteral("New property 2"));
    // The new value is an empty string, not an invalid QVariant, because QObject treats setting an
    // invalid value as removal.
    EXPECT_EQ(first->property("New property 2"), QVariant(QString()));
    EXPECT_EQ(second->property("New property 2"), QVariant(QString()));

    // Renaming to an existing name or to nothing is refused with a warning.
    const int row = rowOf(model, "New property 2");
    QString warning;
    answerNextBox(QMessageBox::Ok, &warning);
    EXPECT_FALSE(model.setData(model.index(row, 0), QStringLiteral("Keep")));
    EXPECT_EQ(warning, QStringLiteral("Property name already exists."));
    // The handler answers one box, so it is set up again before the second refusal.
    answerNextBox(QMessageBox::Ok, &warning);
    EXPECT_FALSE(model.setData(model.index(row, 0), QString()));
    EXPECT_EQ(warning, QStringLiteral("Property name cannot be empty."));
    // Renaming moves the value to the new name and removes the old property.
    EXPECT_TRUE(model.setData(model.index(row, 0), QStringLiteral("Spot")));
    EXPECT_FALSE(first->property("New property 2").isValid());
    EXPECT_EQ(first->property("Spot"), QVariant(QString()));
    EXPECT_NE(rowOf(model, "Spot"), -1);

    // Removing asks first; No keeps the property, Yes removes it from every object, undoably.
    QString question;
    answerNextBox(QMessageBox::No, &question);
    model.doActionForIndex(model.index(rowOf(model, "Keep"), 2));
    EXPECT_EQ(question, QStringLiteral("Are you sure you want to remove the property \"Keep\"?"));
    EXPECT_EQ(first->property("Keep"), QVariant(1));
    answerNextBox(QMessageBox::Yes);
    model.doActionForIndex(model.index(rowOf(model, "Keep"), 2));
    EXPECT_FALSE(first->property("Keep").isValid());
    EXPECT_FALSE(second->property("Keep").isValid());
    EXPECT_EQ(rowOf(model, "Keep"), -1);
    EXPECT_EQ(CUI().undoStack()->undoText(), QStringLiteral("Remove property"));

    CUI().undoStack()->undo();
    // Each object gets back its own value, 1 and 2, so the removal has to remember them per
    // object.
    EXPECT_EQ(first->property("Keep"), QVariant(1));
    EXPECT_EQ(second->property("Keep"), QVariant(2));
    // Plain QObjects emit no signal when a dynamic property changes, so the rows are reread by
    // hand after the undo.
    model.updateProperties();
    EXPECT_NE(rowOf(model, "Keep"), -1);
    CUI().undoStack()->clear();
}

TEST(ObjectPropertiesModelTest, SelectionEditedWhileItsSignalRebuildsTheModel)
{
    // A selection announces every property change; the model rebuilds on that announcement in the
    // middle of its own edit, under the model tester.
    CUI().undoStack()->clear();
    ObjectPropertiesModel model;
    modeltest::CheckedModel checked(&model);
    auto selection = QSharedPointer<Selection>::create(QSharedPointer<SelectionGroup>(), 100.0, 110.0);
    selection->setProperty(QStringLiteral("Spot size"), 40);
    selection->setProperty(QStringLiteral("Operator"), QStringLiteral("ab"));
    model.setObjects({selection.staticCast<QObject>()});
    // Created after setObjects, so the reset of the first fill is not counted.
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    const int row = rowOf(model, "Spot size");
    ASSERT_GE(row, 0);
    // The reset during this call makes the passed index invalid under Qt's model rules. The edit
    // must still finish and report success without leaning on the old rows.
    EXPECT_TRUE(model.setData(model.index(row, 1), QStringLiteral("55")));
    EXPECT_EQ(selection->property(QStringLiteral("Spot size")), QVariant(55));
    EXPECT_GE(reset.count(), 1); // the selection's own signal rebuilt the rows
    EXPECT_EQ(model.data(model.index(rowOf(model, "Spot size"), 1)).toString(), QStringLiteral("55"));

    // The row is looked up again here, since the rebuild may have replaced the rows. The rename
    // has to carry "ab" over to "Analyst" under the same mid-edit rebuild.
    EXPECT_TRUE(model.setData(model.index(rowOf(model, "Operator"), 0), QStringLiteral("Analyst")));
    EXPECT_EQ(selection->property(QStringLiteral("Analyst")), QVariant(QStringLiteral("ab")));
    EXPECT_FALSE(selection->properties().contains(QStringLiteral("Operator")));

    answerNextBox(QMessageBox::Yes);
    model.doActionForIndex(model.index(rowOf(model, "Analyst"), 2));
    ostreltest::processEvents();
    EXPECT_FALSE(selection->properties().contains(QStringLiteral("Analyst")));
    CUI().undoStack()->undo();
    // No updateProperties call is needed here, unlike with plain objects: the selection's notice
    // refreshes the model once events are processed.
    ostreltest::processEvents(); // the queued notice rebuilds the rows
    EXPECT_NE(rowOf(model, "Analyst"), -1);
    CUI().undoStack()->clear();
}

TEST(ObjectPropertiesModelTest, Screenshot)
{
    ObjectPropertiesModel model;
    auto o = objectWith({{"Mass", 24.0}, {"Element", "Mg"}, {"Dwell", 0.01}, {"Integrated", true}});
    ObjectPropertiesModel::ObjectProperty start;
    start.name = QStringLiteral("Start time");
    start.getter = [](QSharedPointer<QObject>) { return QDateTime(QDate(2015, 3, 2), QTime(10, 4, 5)); };
    start.flags = ObjectPropertiesModel::ReadOnly;
    model.addSpecialProperty(start);
    model.setObjects({o});
    // Declared after the model, so the view is destroyed first and never points to a dead model.
    OstrelTableView view;
    view.setModel(&model);
    view.resize(420, 240);
    view.resizeColumnsToContents();
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    uitest::saveScreenshot(&view, QStringLiteral("plotparts_object_properties"));
}

TEST(DynamicPropertyModelTest, ColumnsCollectedFromTheObjects)
{
    auto o = QSharedPointer<QObject>::create();
    o->setProperty("b", 1);
    o->setProperty("B", 2);
    o->setProperty("a", 3);
    // With an empty name list the model collects the columns itself and sorts them, so column 0 is
    // "a" with the value 3.
    DynamicPropertyModel model({o}, {});
    modeltest::CheckedModel checked(&model);
    // B matches b, collected first, ignoring case; declared properties join.
    EXPECT_EQ(model.propertyNames(), (QList<QByteArray>{"a", "b", "objectName"}));
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.data(model.index(0, 0)), QVariant(3));
    EXPECT_FALSE(model.headerData(0, Qt::Vertical).isValid());
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("objectName"));

    // Tool tips only when there is one per column.
    DynamicPropertyModel three({o}, {"a", "b", "c", "d"}, {"1", "2", "3"});
    // Three tips cannot be matched to four columns, so even the first column goes without one.
    EXPECT_FALSE(three.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
    DynamicPropertyModel four({o}, {"a", "b", "c", "d"}, {"1", "2", "3", "4"});
    EXPECT_EQ(four.headerData(3, Qt::Horizontal, Qt::ToolTipRole).toString(), QStringLiteral("4"));
}

TEST(DynamicPropertyModelTest, EditingDeclaredAndDynamicProperties)
{
    QCustomPlot plot;
    QCPGraph* graph = plot.addGraph();
    // The empty deleter prevents a second delete of the graph. The handle does not notice when the
    // plot deletes it, so the test must not dereference the handle after clearGraphs.
    auto handle = QSharedPointer<QObject>(graph, [](QObject*) {}); // the plot owns the graph
    DynamicPropertyModel model({handle}, {"scatterSkip", "lineStyle", "objectName", "Note", "parentPlot"});
    modeltest::CheckedModel checked(&model);
    const auto cell = [&](int column) { return model.index(0, column); };

    EXPECT_TRUE(model.flags(cell(0)) & Qt::ItemIsEditable);
    EXPECT_TRUE(model.flags(cell(3)) & Qt::ItemIsEditable); // a dynamic property, made on first write
    // An undeclared property without a value reads as invalid, yet its cell is editable.
    EXPECT_FALSE(model.data(cell(3)).isValid());
    model.disableEditingForProperty(QStringLiteral("objectName"));
    EXPECT_FALSE(model.flags(cell(2)) & Qt::ItemIsEditable);

    // The declared property is an int, so the text "12" is converted on the way in and reads back
    // as the number 12. The dynamic "Note" has no declared type and keeps its text.
    EXPECT_TRUE(model.setData(cell(0), QStringLiteral("12")));
    EXPECT_EQ(graph->scatterSkip(), 12);
    EXPECT_TRUE(model.setData(cell(3), QStringLiteral("abc")));
    EXPECT_EQ(graph->property("Note"), QVariant(QStringLiteral("abc")));
    EXPECT_EQ(model.data(cell(0)), QVariant(12));
    EXPECT_EQ(model.data(cell(0), Qt::UserRole).value<QSharedPointer<QObject>>().data(), graph);

    // Rows can be appended.
    auto other = QSharedPointer<QObject>::create();
    model.appendObject(other);
    EXPECT_EQ(model.rowCount(), 2);

    // The plot deletes its graph: the row shows empty, uneditable cells and takes no writes.
    plot.clearGraphs();
    // The row itself may stay, but the model has to notice the deletion and hand out a null
    // pointer, not the old address.
    EXPECT_FALSE(model.data(cell(0)).isValid());
    EXPECT_FALSE(model.flags(cell(0)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.setData(cell(0), 3));
    EXPECT_TRUE(model.data(cell(0), Qt::UserRole).value<QSharedPointer<QObject>>().isNull());
}

TEST(DynamicPropertyEditorTest, ShowsTheModelAndReportsTheSelection)
{
    QList<QSharedPointer<QObject>> objects;
    for (int i = 0; i < 3; ++i) {
        auto o = QSharedPointer<QObject>::create();
        o->setObjectName(QStringLiteral("Sample %1").arg(i + 1));
        o->setProperty("Spot", 20 + 5 * i);
        o->setProperty("Comment", i == 1 ? QStringLiteral("rim") : QStringLiteral("core"));
        objects << o;
    }
    // Names and texts both number three, the match that the tool tips need.
    DynamicPropertyModel model(objects, {"objectName", "Spot", "Comment"}, {"Name", "Spot size (µm)", "Where"});
    DynamicPropertyEditor editor;
    editor.setModel(&model);
    editor.resize(380, 160);
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    // Showing the editor must not select a cell by itself.
    EXPECT_TRUE(editor.selectedIndexes().isEmpty());
    editor.tableView()->selectionModel()->select(model.index(1, 1), QItemSelectionModel::Select);
    ASSERT_EQ(editor.selectedIndexes().size(), 1);
    // The editor reports indexes of the model it was given, so a caller can use them on that model
    // directly. Selecting one cell yields one index, not its whole row.
    EXPECT_EQ(editor.selectedIndexes().first(), model.index(1, 1));
    uitest::saveScreenshot(&editor, QStringLiteral("plotparts_property_editor"));
}
