// The comparator editor of the criteria table, on the real criteria model: it offers the six
// comparators in words and what it writes becomes the criterion's comparator.

#include "delegates/comparatordelegate.h"
#include "models/ascriteriamodel.h"
#include "records/autoselectcriterion.h"

#include <QComboBox>
#include <QStyleOptionViewItem>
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
