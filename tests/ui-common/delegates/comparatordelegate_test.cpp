// The comparator editor of the criteria table, on the real criteria model: it offers the six
// comparators in words and what it writes becomes the criterion's comparator.

#include "../uitesthelpers.h"

#include "delegates/comparatordelegate.h"
#include "models/ascriteriamodel.h"
#include "records/autoselectcriterion.h"

#include <QComboBox>
#include <QHeaderView>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

TEST(ComparatorDelegateTest, EditsTheComparatorOfACriterion)
{
    ComparatorDelegate delegate;
    EXPECT_EQ(delegate.keys(), (QStringList{"GreaterThan", "LessThan", "InRange", "NotInRange", "EqualTo", "NotEqualTo"}));

    ASCriteriaModel model;
    ASSERT_TRUE(model.insertRows(0, 1));
    const QModelIndex cell = model.index(0, 1);
    QWidget parent;
    std::unique_ptr<QWidget> editor(delegate.createEditor(&parent, QStyleOptionViewItem(), cell));
    auto* combo = qobject_cast<QComboBox*>(editor.get());
    ASSERT_NE(combo, nullptr);
    delegate.setEditorData(combo, cell);
    // The user reads words; the criterion keeps its key.
    QStringList offered;
    for (int i = 0; i < combo->count(); ++i) offered << combo->itemText(i);
    EXPECT_EQ(offered, (QStringList{"greater than", "less than", "in range", "not in range", "equal to", "not equal to"}));
    EXPECT_EQ(combo->currentText(), "greater than");
    combo->setCurrentText("not in range");
    delegate.setModelData(combo, &model, cell);
    EXPECT_EQ(cell.data().toString(), "not in range");
    EXPECT_EQ(cell.data(Qt::EditRole).toString(), "NotInRange");
    EXPECT_EQ(model.criteriaAsVariantList().at(0).toMap().value("comparator").toString(), "NotInRange");
}

// The criteria table as the windows build it: columns fitted to their contents, the comparator edited
// in place. The open editor shows every comparator whole ("not equal to", not "not equal t"), and its
// column is as wide as the editor, so the editor covers no other cell.
TEST(ComparatorDelegateTest, TheOpenEditorShowsTheLongestComparatorWhole)
{
    ASCriteriaModel model;
    ASSERT_TRUE(model.insertRows(0, 2));
    QTableView view;
    view.setModel(&model);
    view.setItemDelegateForColumn(1, new ComparatorDelegate(&view));
    view.horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    view.horizontalHeader()->setStretchLastSection(true);
    view.resize(420, 160);
    view.show();
    ostreltest::processEvents();
    const QModelIndex cell = model.index(0, 1);
    view.setCurrentIndex(cell);
    view.edit(cell);
    ostreltest::processEvents();
    QComboBox* editor = view.viewport()->findChild<QComboBox*>();
    ASSERT_NE(editor, nullptr);
    // A combo box's size hint is the width that shows its longest entry whole.
    EXPECT_GE(editor->width(), editor->sizeHint().width());
    EXPECT_GE(view.columnWidth(1), editor->sizeHint().width());
    EXPECT_EQ(editor->geometry().left(), view.visualRect(cell).left());
    uitest::saveScreenshot(&view, "comparator_editor_open");
}
