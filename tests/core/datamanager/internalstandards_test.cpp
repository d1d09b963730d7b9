#include "dmtesthelpers.h"
#include "laserlogtesthelpers.h"

#include "sessionmanager.h"

#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

constexpr int kInformation = 1;
constexpr int kWarning = 4;

QString fixture(const QString& name)
{
    return ostreltest::sourceDir() + QStringLiteral("/tests/data/datamanager/internalstandards/") + name;
}

class InternalStandards : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dm()->reset();
        baseline = group("Baseline", SelectionGroup::sgBaseline, {"X1"});
        unknowns = group("Unknowns", SelectionGroup::sgSample, {"x1", "Y2", "q9x"});
        a1 = group("a1", SelectionGroup::sgSample, {"", ""});
        ba12 = group("BA12", SelectionGroup::sgSample, {"s"});
        nist = group("NIST610", SelectionGroup::sgReferenceMaterial, {""});
    }
    void TearDown() override { dm()->reset(); }
    static DataManager* dm() { return Session().data(); }

    static QSharedPointer<SelectionGroup> group(const QString& name, SelectionGroup::SelectionGroupType type,
                                                const QStringList& selectionNames)
    {
        const auto g = dm()->createSelectionGroup(name, type);
        double t = 0;
        for (const QString& n : selectionNames) {
            auto s = QSharedPointer<Selection>::create(g, t, t + 1);
            s->setName(n);
            g->addSelection(s);
            t += 2;
        }
        return g;
    }

    static QVariant value(const QSharedPointer<SelectionGroup>& g, int i, const char* property)
    {
        return g->selection(i)->property(QLatin1String(property));
    }

    QSharedPointer<SelectionGroup> baseline, unknowns, a1, ba12, nist;
};

TEST_F(InternalStandards, TheExampleTableGivesItsSummaryAndValues)
{
    const QString file = fixture("values.csv");
    int dataChanged = 0;
    QObject context;
    QObject::connect(dm(), &DataManager::dataChanged, &context, [&] { ++dataChanged; });
    const unsigned long before = OvLog().messageCount();

    const QVariantMap summary = dm()->importOstrel3ISFile(file, false);

    EXPECT_EQ(summary.value("selsChanged").toInt(), 1);
    EXPECT_EQ(summary.value("groupsChanged").toInt(), 1);
    EXPECT_EQ(summary.value("missedNames").toStringList(), QStringList({"NIST610", "Q9"}));
    EXPECT_EQ(summary.value("elements").toStringList(), QStringList({"Ca", "Si"}));
    EXPECT_EQ(dataChanged, 1);

    // X1 matched the selection x1 (letter case ignored); the baseline's X1 is never touched.
    EXPECT_EQ(value(unknowns, 0, "Ca").toDouble(), 12.5);
    EXPECT_EQ(value(unknowns, 0, "Si").toDouble(), 20.1);
    EXPECT_EQ(value(unknowns, 0, "Internal units").toString(), "wtpc");
    EXPECT_FALSE(value(baseline, 0, "Ca").isValid());
    // A1 matched the whole group a1; its empty Si is no value, not 0 wt%. The group BA12 does not
    // match A1, nor does the selection q9x match Q9.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(value(a1, i, "Ca").toDouble(), 30.0);
        EXPECT_FALSE(value(a1, i, "Si").isValid());
        EXPECT_EQ(value(a1, i, "Internal units").toString(), "wtpc");
    }
    EXPECT_FALSE(value(ba12, 0, "Ca").isValid());
    EXPECT_FALSE(value(unknowns, 2, "Ca").isValid());
    EXPECT_FALSE(value(nist, 0, "Ca").isValid());

    const QStringList messages = dmtest::logSince(before);
    const QStringList expected = {
        QStringLiteral("%1:While importing IS values, did not load this column: Comment").arg(kWarning),
        QStringLiteral("%1:Loaded IS values for entirety of a1, with 2 selections IS values updated.")
            .arg(kInformation),
        QStringLiteral("%1:1 selections were updated with IS values").arg(kInformation),
        QStringLiteral("%1:Did not find a match for the following sample names from the IS values file "
                       "\"%2\". \rNIST610,Q9")
            .arg(kWarning)
            .arg(file)};
    for (const QString& e : expected)
        EXPECT_TRUE(messages.contains(e)) << e.toStdString() << "\n" << messages.join("\n").toStdString();
}

TEST_F(InternalStandards, ReferenceMaterialGroupsMatchOnlyWhenAsked)
{
    const QVariantMap summary = dm()->importOstrel3ISFile(fixture("values.csv"), true);
    EXPECT_EQ(summary.value("groupsChanged").toInt(), 2);
    EXPECT_EQ(summary.value("missedNames").toStringList(), QStringList({"Q9"}));
    EXPECT_EQ(value(nist, 0, "Ca").toDouble(), 8.0);
    EXPECT_EQ(value(nist, 0, "Si").toDouble(), 33.0);
}

TEST_F(InternalStandards, OtherNamesAreSplitAtTabs)
{
    // values.CSV is not ".csv" (letter case counts): tabs.
    dm()->importOstrel3ISFile(fixture("tabbed.CSV"));
    EXPECT_EQ(value(unknowns, 0, "Ca").toDouble(), 11.0);
    EXPECT_EQ(value(unknowns, 0, "Si").toDouble(), 21.0);

    const QVariantMap summary = dm()->importOstrel3ISFile(fixture("values.txt"));
    EXPECT_EQ(value(unknowns, 0, "Fe").toDouble(), 3.5);
    // The row without a name is skipped; Y2's "abc" is no value, but Y2 itself matched.
    EXPECT_FALSE(value(unknowns, 1, "Fe").isValid());
    EXPECT_EQ(value(unknowns, 1, "Internal units").toString(), "wtpc");
    EXPECT_EQ(summary.value("selsChanged").toInt(), 2);
    EXPECT_TRUE(summary.value("missedNames").toStringList().isEmpty());
}

// A quoted sample name or comment (RFC 4180) holding the delimiter is one field: the values after it
// stay in their columns.
TEST_F(InternalStandards, QuotedFieldsHoldingTheDelimiterAreOneField)
{
    QTemporaryDir dir;
    const auto rim = group("Rim, dark", SelectionGroup::sgSample, {"p1"});
    const QString file = dmtest::writeFile(dir.filePath("quoted.csv"),
                                           "Sample,Ca,Comment,Si\n\"Rim, dark\",4,\"a, b\",7\nX1,12.5,\"c,d,e\",20.1\n");
    const QVariantMap summary = dm()->importOstrel3ISFile(file, false);
    EXPECT_TRUE(summary.value("missedNames").toStringList().isEmpty()) << summary.value("missedNames").toStringList().join('|').toStdString();
    EXPECT_EQ(value(rim, 0, "Ca").toDouble(), 4.0);
    EXPECT_EQ(value(rim, 0, "Si").toDouble(), 7.0);
    EXPECT_EQ(value(unknowns, 0, "Si").toDouble(), 20.1);
}

TEST_F(InternalStandards, NamesAreNeverPatterns)
{
    QTemporaryDir dir;
    const auto special = group("Rim (1)", SelectionGroup::sgSample, {"p1"});
    const auto other = group("Other", SelectionGroup::sgSample, {"axb", "anything"});
    const QString file =
        dmtest::writeFile(dir.filePath("special.csv"), "Sample,Ca\nrim (1),4\nA.B,5\n.*,6\n[,7\n");
    const QVariantMap summary = dm()->importOstrel3ISFile(file);
    EXPECT_EQ(value(special, 0, "Ca").toDouble(), 4.0); // the whole group, brackets and all
    EXPECT_EQ(summary.value("groupsChanged").toInt(), 1);
    // As patterns "A.B" would match "axb" and ".*" anything; "[" would be no pattern at all.
    EXPECT_FALSE(value(other, 0, "Ca").isValid());
    EXPECT_FALSE(value(other, 1, "Ca").isValid());
    EXPECT_EQ(summary.value("missedNames").toStringList(), QStringList({"A.B", ".*", "["}));
}

TEST_F(InternalStandards, ManyMissedNamesAreSummarised)
{
    QTemporaryDir dir;
    QString content = "Sample,Ca\n";
    for (int i = 0; i < 12; ++i)
        content += QStringLiteral("Missing%1,1\n").arg(i);
    const QString file = dmtest::writeFile(dir.filePath("missing.csv"), content.toUtf8());
    const unsigned long before = OvLog().messageCount();
    const QVariantMap summary = dm()->importOstrel3ISFile(file);
    EXPECT_EQ(summary.value("missedNames").toStringList().size(), 12);
    EXPECT_TRUE(dmtest::logSince(before).contains(
        QStringLiteral("%1:Did not find a match for 10 or more sample names from the IS values file \"%2\".")
            .arg(kWarning)
            .arg(file)));
}

TEST_F(InternalStandards, NoFileNoWork)
{
    const unsigned long before = OvLog().messageCount();
    EXPECT_TRUE(dm()->importOstrel3ISFile().isEmpty());
    EXPECT_EQ(OvLog().messageCount(), before);
    const QString missing = fixture("absent.csv");
    EXPECT_TRUE(dm()->importOstrel3ISFile(missing).isEmpty());
    const QStringList messages = dmtest::logSince(before);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.first().startsWith(
        QStringLiteral("%1:Couldn't open the IS file %2 for the following reason: ")
            .arg(kWarning)
            .arg(missing)));
}

TEST(ElementSymbols, TheListOfTheElementColumns)
{
    const QStringList symbols = DataManager::listOfElementSymbols();
    EXPECT_EQ(symbols.size(), 119);
    EXPECT_EQ(symbols.first(), "Ac");
    EXPECT_EQ(symbols.last(), "Zr");
    EXPECT_TRUE(symbols.contains("Rg"));
    EXPECT_TRUE(symbols.contains("Uuu"));
    EXPECT_FALSE(symbols.contains("Cn")); // the current names of 112 to 118 are not in it
    EXPECT_EQ(QSet<QString>(symbols.begin(), symbols.end()).size(), 119);
    EXPECT_EQ(symbols.indexOf("W") + 1, symbols.indexOf("Uub")); // the placeholders follow Tungsten
}

} // namespace
