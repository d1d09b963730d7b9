/*
 * Tests two table models that work on lists of pointers: ASCriteriaModel shows and edits
 * AutoselectCriterion records, and ASMatchesModel shows samples and remembers which are ticked and
 * in what order. Apart from one criteria model that makes its own list, each model gets the
 * address of a list held by the test. Criteria edits go in through setData and are read back from
 * the record or from the displayed text. The records have to outlive the models: the fixture
 * deletes its criteria after the test body, and samples are owned by a vector declared before the
 * model.
 */
#include "modeltesting.h"

#include "models/ascriteriamodel.h"
#include "records/autoselectcriterion.h"
#include "records/samplemetadata.h"

#include <QDateTime>
#include <QDir>
#include <QSignalSpy>

#include <cmath>
#include <limits>
#include <memory>

namespace {

// The caller owns the result; the tests append it to the fixture's list, which gets it deleted.
// Comparators that need one number are given NaN as the second value.
AutoselectCriterion* criterion(const QString& channel, AutoselectCriterion::Comparator c, double first, double second, bool enabled = true)
{
    auto* a = new AutoselectCriterion;
    a->setChannel(channel);
    a->setComparator(c);
    a->setFirstValue(first);
    a->setSecondValue(second);
    a->setEnabled(enabled);
    return a;
}

// Models are locals of the test body and are destroyed before TearDown, so the records they point
// to are still alive at that moment.
class CriteriaModels : public ::testing::Test
{
public:
    // Deletes the records only; the list keeps its stale pointers until it is destroyed with the
    // fixture.
    void TearDown() override { qDeleteAll(list); }
    QList<AutoselectCriterion*> list;
};

TEST_F(CriteriaModels, TextsOfTheCriteria)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    list << criterion("U238", AutoselectCriterion::InRange, 0.5, 20) << criterion("Pb", AutoselectCriterion::LessThan, 1e-9, nan)
         << criterion("Zr", AutoselectCriterion::EqualTo, 1.234567891, nan, false);
    ASCriteriaModel model(&list);
    modeltest::CheckedModel checked(&model);
    // The comparator decides the text of the value column: a range shows both numbers, the others
    // show the first, so their NaN does not appear.
    EXPECT_EQ(model.index(0, 2).data().toString(), "0.5 to 20");
    EXPECT_EQ(model.index(1, 2).data().toString(), "1e-09");
    EXPECT_EQ(model.index(2, 2).data().toString(), "1.234567891") << "ten significant digits all shown";
    // Comparators read as words and are edited by key.
    EXPECT_EQ(model.index(0, 1).data().toString(), "in range");
    EXPECT_EQ(model.index(1, 1).data().toString(), "less than");
    EXPECT_EQ(model.index(0, 1).data(Qt::EditRole).toString(), "InRange");
    // Column 0 carries the check box, which mirrors the enabled flag; the third criterion was
    // created disabled.
    EXPECT_EQ(model.index(0, 0).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(model.index(2, 0).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_FALSE(model.index(0, 1).data(Qt::CheckStateRole).isValid());
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), "Value");
    EXPECT_FALSE(model.headerData(0, Qt::Vertical).isValid());
    EXPECT_TRUE(model.flags(model.index(0, 2)) & Qt::ItemIsUserCheckable);
}

TEST_F(CriteriaModels, EditsOfValuesAndComparators)
{
    list << criterion("U238", AutoselectCriterion::InRange, 0.5, 20);
    ASCriteriaModel model(&list);
    modeltest::CheckedModel checked(&model);
    // The same record the model edits, so changes can be checked without going through the model.
    AutoselectCriterion* c = list[0];
    const QModelIndex values = model.index(0, 2);

    // (text, first, second): signed decimals with exponents; "-" between two numbers is no sign.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        QString text;
        double first;
        double second;
    };
    // Each text replaces both values: "5" follows "-5 to -1.5e2" and must turn the second value
    // from -150 into NaN, not keep it. In "10 - 20" the second number is 20, not -20, and "3 4 5"
    // drops the third number.
    const QList<Case> cases{{"10 to 20", 10, 20},  {"10 - 20", 10, 20},     {"10;20", 10, 20},   {"-5 to -1.5e2", -5, -150},
                            {"5", 5, nan},         {"1e-3 and 2E+1", 0.001, 20}, {"abc", nan, nan}, {",", nan, nan},
                            {"3 4 5", 3, 4},       {".5 to 7.", 0.5, 7}};
    for (const Case& t : cases) {
        model.setData(values, t.text);
        // NaN is unequal even to itself, so two NaNs have to be accepted explicitly.
        auto same = [](double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; };
        EXPECT_TRUE(same(c->firstValue(), t.first)) << t.text.toStdString() << " first " << c->firstValue();
        EXPECT_TRUE(same(c->secondValue(), t.second)) << t.text.toStdString() << " second " << c->secondValue();
    }
    model.setData(values, "5");
    // The comparator is still InRange, so the text shows both values even though the second is
    // NaN.
    EXPECT_EQ(values.data().toString(), "5 to nan");
    // "1e999" is out of range for a double; it still becomes a value without breaking anything.
    EXPECT_TRUE(model.setData(values, "1e999"));

    // An edit that changes nothing must return false and send no dataChanged; the spy starts here
    // so that the edits above do not count.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    EXPECT_FALSE(model.setData(model.index(0, 0), "U238")) << "the value it shows already";
    EXPECT_EQ(changed.size(), 0);
    EXPECT_TRUE(model.setData(model.index(0, 0), "Th232"));
    EXPECT_EQ(c->channel(), "Th232");

    const QModelIndex comparator = model.index(0, 1);
    struct Comparison
    {
        QVariant value;
        AutoselectCriterion::Comparator expected;
    };
    // A comparator is accepted as a number, a key, its words or the enum value, and anything
    // unknown becomes GreaterThan. Both fallback cases follow a different comparator, InRange and
    // NotEqualTo, so GreaterThan must really have been written.
    const QList<Comparison> comparisons{{3, AutoselectCriterion::NotInRange},
                                        {"InRange", AutoselectCriterion::InRange},
                                        {"nonsense", AutoselectCriterion::GreaterThan},
                                        {"not equal to", AutoselectCriterion::NotEqualTo},
                                        {QVariant::fromValue(AutoselectCriterion::NotEqualTo), AutoselectCriterion::NotEqualTo},
                                        {42, AutoselectCriterion::GreaterThan}};
    for (const Comparison& t : comparisons) {
        model.setData(comparator, t.value);
        EXPECT_EQ(c->comparator(), t.expected) << t.value.toString().toStdString();
    }
    // The criterion is enabled and the edit carries true, so a plain assignment would have left it
    // enabled.
    EXPECT_TRUE(model.setData(model.index(0, 2), true, Qt::CheckStateRole));
    EXPECT_FALSE(c->isEnabled()) << "a check edit toggles whatever it carries";
    // Column 5 does not exist, so the edit is refused.
    EXPECT_FALSE(model.setData(model.index(0, 5), "x"));
}

TEST_F(CriteriaModels, RowsAndTheVariantForm)
{
    ASCriteriaModel own; // a list of its own, as scripts make it
    modeltest::CheckedModel checked(&own);
    ASSERT_TRUE(own.insertRows(0, 2));
    ASSERT_EQ(own.rowCount(), 2);
    // An inserted row is a ready criterion with default values: channel "TotalBeam", GreaterThan,
    // enabled.
    EXPECT_EQ(own.index(1, 0).data().toString(), "TotalBeam");
    EXPECT_EQ(own.index(1, 1).data(Qt::EditRole).toString(), "GreaterThan");
    EXPECT_EQ(own.index(1, 0).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    // Row 5 lies beyond the end of two rows and is refused, whereas inserting at row 2, just
    // behind the last one, appends.
    EXPECT_FALSE(own.insertRows(5, 1));
    ASSERT_TRUE(own.insertRows(2, 2));
    // Marks the outer two of now four rows, so that removing rows 1 and 2 can be told from
    // removing any others.
    own.setData(own.index(0, 0), "first");
    own.setData(own.index(3, 0), "last");
    // Rows 3 and 4 are asked for but only row 3 exists; the request is refused as a whole and row
    // 3 stays.
    EXPECT_FALSE(own.removeRows(3, 2));
    EXPECT_FALSE(own.removeRows(-1, 1));
    ASSERT_TRUE(own.removeRows(1, 2));
    ASSERT_EQ(own.rowCount(), 2);
    EXPECT_EQ(own.index(0, 0).data().toString(), "first");
    EXPECT_EQ(own.index(1, 0).data().toString(), "last");

    list << criterion("Ca43", AutoselectCriterion::EqualTo, 7, std::numeric_limits<double>::quiet_NaN());
    ASCriteriaModel shown(&list);
    // The variant form holds the comparator as its key, not its words, and keeps a NaN second
    // value as NaN.
    const QVariantList variants = shown.criteriaAsVariantList();
    ASSERT_EQ(variants.size(), 1);
    const QVariantMap m = variants[0].toMap();
    EXPECT_EQ(m.value("channel").toString(), "Ca43");
    EXPECT_EQ(m.value("comparator").toString(), "EqualTo");
    EXPECT_EQ(m.value("firstvalue").toDouble(), 7.0);
    EXPECT_TRUE(std::isnan(m.value("secondvalue").toDouble()));
    EXPECT_TRUE(m.value("enabled").toBool());

    // Reached by name, as scripts call it.
    QVariantList byName;
    ASSERT_TRUE(QMetaObject::invokeMethod(&shown, "criteriaAsVariantList", Q_RETURN_ARG(QVariantList, byName)));
    EXPECT_EQ(byName.size(), 1);

    QList<AutoselectCriterion*> other;
    // The model lets go of the old list without deleting its records, which TearDown still has to
    // delete.
    shown.setCriteriaList(&other);
    EXPECT_EQ(shown.rowCount(), 0);
}

TEST_F(CriteriaModels, CriterionPropertiesThroughTheMetaObject)
{
    AutoselectCriterion c;
    // The property has an enum type, so the meta-object turns the key "InRange" into its value, 2.
    EXPECT_TRUE(c.setProperty("comparator", "InRange"));
    EXPECT_EQ(int(c.comparator()), 2);
    EXPECT_TRUE(c.setProperty("channelName", "U238"));
    EXPECT_EQ(c.channel(), "U238");
    const QMetaObject* mo = c.metaObject();
    for (const char* name : {"channelName", "comparator", "firstValue", "secondValue", "enabled"}) {
        // An unknown name gives index -1 and an invalid property, which is not readable, so the
        // check fails and prints the name.
        const QMetaProperty p = mo->property(mo->indexOfProperty(name));
        EXPECT_TRUE(p.isReadable() && p.isWritable() && p.isStored()) << name;
    }
    EXPECT_EQ(QMetaType::type("AutoselectCriterion::Comparator"), qMetaTypeId<AutoselectCriterion::Comparator>());
}

// Start and end read as times to the millisecond with all three decimals, so times in one column line
// up and sort as text: half a second is ".500", a whole second ".000" (fractions that binary numbers
// hold exactly).
TEST_F(CriteriaModels, MatchTimesKeepThreeDecimals)
{
    struct Case
    {
        double start;
        double end;
        const char* startDecimals;
        const char* endDecimals;
    };
    // Near 1.5e9 a double still resolves steps far below a millisecond, and eighths such as 0.375
    // are exact, so no rounding can blur the expected digits.
    const Case cases[] = {{1.5e9 + 0.375, 1.5e9 + 58.625, ".375", ".625"},
                          {1.5e9 + 2, 1.5e9 + 3.25, ".000", ".250"},
                          {1.5e9 + 4.5, 1.5e9 + 5.125, ".500", ".125"}};
    // Owns the samples while matches holds plain pointers. Growing the vector moves only the
    // unique_ptrs, so those pointers stay valid.
    std::vector<std::unique_ptr<OstrelSampleMetaData>> samples;
    QList<OstrelSampleMetaData*> matches;
    for (const Case& c : cases) {
        samples.push_back(std::make_unique<OstrelSampleMetaData>("S", c.start, c.end, QDir("/data/run.csv")));
        matches << samples.back().get();
    }
    ASMatchesModel model(&matches);
    for (int row = 0; row < 3; ++row) {
        const Case& c = cases[row];
        // The whole seconds as local time, the decimals as written above.
        const auto clock = [](double t) {
            return QDateTime::fromSecsSinceEpoch(qint64(std::floor(t))).toString("hh:mm:ss");
        };
        EXPECT_EQ(model.index(row, 1).data().toString(), clock(c.start) + c.startDecimals) << row;
        EXPECT_EQ(model.index(row, 2).data().toString(), clock(c.end) + c.endDecimals) << row;
    }
}

TEST_F(CriteriaModels, MatchesAreTickedInTheirOrder)
{
    std::vector<std::unique_ptr<OstrelSampleMetaData>> samples;
    QList<OstrelSampleMetaData*> matches;
    for (int i = 0; i < 3; ++i) {
        // Sample i runs from 100 + 10i to 105.5 + 10i, so each lasts 5.5 seconds; sample 1 goes
        // from 110 to 115.5.
        samples.push_back(std::make_unique<OstrelSampleMetaData>(QString("S%1").arg(i), 100.0 + 10 * i, 105.5 + 10 * i,
                                                                QDir(QString("/data/run/file%1.csv").arg(i)).absolutePath()));
        matches << samples.back().get();
    }
    ASMatchesModel model(&matches);
    modeltest::CheckedModel checked(&model);
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.columnCount(), 5);
    EXPECT_EQ(model.index(2, 0).data().toInt(), 2);
    EXPECT_DOUBLE_EQ(model.index(1, 3).data().toDouble(), 5.5);
    EXPECT_EQ(model.index(1, 4).data().toString(), "file1.csv");
    EXPECT_EQ(model.headerData(4, Qt::Horizontal).toString(), "File");

    // Nothing is ticked at first, and a check edit toggles whatever value it carries: these two
    // carry Unchecked and still tick. The selection keeps the order of ticking, row 2 before row
    // 0.
    EXPECT_TRUE(model.setData(model.index(2, 0), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_TRUE(model.setData(model.index(0, 3), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_EQ(model.selectedMatches(), (QList<OstrelSampleMetaData*>{matches[2], matches[0]}));
    // The second check edit on row 2 unticks it, although it carries Checked.
    EXPECT_TRUE(model.setData(model.index(2, 0), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(model.selectedMatches(), QList<OstrelSampleMetaData*>{matches[0]});
    EXPECT_FALSE(model.setData(model.index(1, 0), Qt::Checked, Qt::EditRole));
    // Selecting all gives the order of the list, not that of earlier ticks.
    model.selectAll();
    EXPECT_EQ(model.selectedMatches(), matches);
    EXPECT_EQ(model.index(1, 0).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    model.selectNone();
    EXPECT_TRUE(model.selectedMatches().isEmpty());
    // Ticks row 1 again, so that resetModel has a selection to drop.
    model.setData(model.index(1, 0), 0, Qt::CheckStateRole);
    model.resetModel();
    EXPECT_TRUE(model.selectedMatches().isEmpty());
}

} // namespace
