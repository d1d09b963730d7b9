// Automatic-selection criteria: defaults, the full constructor and the meta-object properties that
// scripts and the criteria table use.

#include "records/autoselectcriterion.h"

#include <QMetaProperty>
#include <QVariant>

#include <gtest/gtest.h>

TEST(AutoselectCriterionTest, DefaultsAndTheFullConstructor)
{
    const AutoselectCriterion plain;
    EXPECT_TRUE(plain.isEnabled());
    EXPECT_EQ(plain.comparator(), AutoselectCriterion::GreaterThan);
    EXPECT_EQ(plain.firstValue(), 0.0);
    EXPECT_TRUE(plain.channel().isEmpty());

    const AutoselectCriterion full("U238", AutoselectCriterion::NotInRange, 5.0, 10.0, false);
    EXPECT_EQ(full.channel(), "U238");
    EXPECT_EQ(full.comparator(), AutoselectCriterion::NotInRange);
    EXPECT_EQ(full.secondValue(), 10.0);
    EXPECT_FALSE(full.isEnabled());
}

TEST(AutoselectCriterionTest, PropertiesThroughTheMetaObject)
{
    AutoselectCriterion c;
    // (value written to "comparator", what it reads back as)
    const QList<QPair<QVariant, AutoselectCriterion::Comparator>> cases{
        {3, AutoselectCriterion::NotInRange}, {"InRange", AutoselectCriterion::InRange}, {5, AutoselectCriterion::NotEqualTo}};
    for (const auto& [value, expected] : cases) {
        EXPECT_TRUE(c.setProperty("comparator", value)) << value.toString().toStdString();
        EXPECT_EQ(c.comparator(), expected);
        EXPECT_EQ(c.property("comparator").value<AutoselectCriterion::Comparator>(), expected);
    }
    c.setProperty("firstValue", 2.5);
    c.setProperty("enabled", false);
    EXPECT_EQ(c.firstValue(), 2.5);
    EXPECT_FALSE(c.isEnabled());
    EXPECT_EQ(AutoselectCriterion::comparatorKey(2), "InRange");
    // A key is a comparator's whole name: text after it, a NUL in it or another case names none.
    const QPair<QString, int> keys[] = {
        {QStringLiteral("EqualTo"), 4},
        {QStringLiteral("GreaterThan"), 0},
        {QStringLiteral("AutoselectCriterion::NotInRange"), 3},
        {QStringLiteral("Bigger"), -1},
        {QString::fromUtf16(u"GreaterThan\u0000junk", 16), -1},
        {QString::fromUtf16(u"GreaterThan\u0000", 12), -1},
        {QStringLiteral("GreaterThan "), -1},
        {QStringLiteral("greaterthan"), -1},
        {QString(), -1},
    };
    for (const auto& [key, value] : keys)
        EXPECT_EQ(AutoselectCriterion::comparatorFromKey(key), value) << key.toStdString();

    // Settings values: a list of criteria travels in a variant; anything else gives none.
    registerAutoselectCriterionTypes();
    AutoselectCriterion one;
    const AutoselectCriteria list{&one};
    EXPECT_EQ(criteriaFromVariant(QVariant::fromValue(list)), list);
    EXPECT_TRUE(criteriaFromVariant(QVariant(7)).isEmpty());
    EXPECT_NE(QMetaType::type("AutoselectCriterion::Comparator"), int(QMetaType::UnknownType));
}
