// The comparator editor of the criteria table, on the real criteria model: it offers the six keys and
// what it writes becomes the criterion's comparator.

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
    EXPECT_EQ(combo->currentText(), "GreaterThan");
    combo->setCurrentText("NotInRange");
    delegate.setModelData(combo, &model, cell);
    EXPECT_EQ(cell.data().toString(), "NotInRange");
    EXPECT_EQ(model.criteriaAsVariantList().at(0).toMap().value("comparator").toString(), "NotInRange");
}
