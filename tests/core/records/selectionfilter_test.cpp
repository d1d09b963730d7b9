#include "recordstestutil.h"

#include "log/log.h"
#include "testenv.h"

#include <QFile>

class SelectionFilter : public GroupFixture
{
protected:
    void SetUp() override
    {
        g = makeGroup();
        // name, start, end (durations 10, 30, 50), a property "Zone"
        add(g, 0, 10, "Spot 1")->setProperty("Zone", 1);
        add(g, 20, 50, "Spot 2")->setProperty("Zone", "rim");
        add(g, 60, 110, "Spot 1")->setProperty("Zone", 3);
        // Means of "FilterCa" over the three spots: 5, 2000, 1100.
        ca = channel("FilterCa", {5, 30, 40, 70, 80}, {5, 1000, 3000, 1100, 1100});
        Session().data()->registerTimeSeries(TimeSeriesData::tsInput, ca, true);
    }

    QStringList names(const QString& expression)
    {
        QStringList n;
        for (const auto& s : g->selections(expression))
            n << QString("%1@%2").arg(s->name()).arg(s->startTimestamp());
        return n;
    }

    QSharedPointer<SelectionGroup> g;
    QSharedPointer<TimeSeriesData> ca;
};

TEST_F(SelectionFilter, ClausesCombineByAnd)
{
    const std::pair<const char*, QStringList> cases[] = {
        {"", {"Spot 1@0", "Spot 2@20", "Spot 1@60"}},
        {"Name == Spot 1", {"Spot 1@0", "Spot 1@60"}},
        {"Name = Spot 1", {"Spot 1@0", "Spot 1@60"}},
        {"Name != Spot 1", {"Spot 2@20"}},
        {"name=spot 1", {}},
        {"  Name  ==   Spot   1 ", {"Spot 1@0", "Spot 1@60"}},
        {"Duration > 20; Duration < 40", {"Spot 2@20"}},
        {"Duration >= 30", {"Spot 2@20", "Spot 1@60"}},
        {"Duration <= 30", {"Spot 1@0", "Spot 2@20"}},
        {"Duration == 50", {"Spot 1@60"}},
        {"Duration != 50", {"Spot 1@0", "Spot 2@20"}},
        {"Start > 15; End < 100", {"Spot 2@20"}},
        {"Input(FilterCa) > 1000", {"Spot 2@20", "Spot 1@60"}},
        {"Input(FilterCa) < 1000; Name == Spot 1", {"Spot 1@0"}},
        {"Zone > 2", {"Spot 1@60"}},
        {"Zone == rim", {"Spot 2@20"}},
        {";", {"Spot 1@0", "Spot 2@20", "Spot 1@60"}},
    };
    for (const auto& [expression, expected] : cases)
        EXPECT_EQ(names(expression), expected) << expression;
}

TEST_F(SelectionFilter, BlankClausesAreLogged)
{
    const auto before = OvLog().messageCount();
    EXPECT_EQ(g->selections(";").size(), 3);
    EXPECT_EQ(OvLog().messageCount(), before + 2);
    EXPECT_EQ(OvLog().entryAt(before)->message(), "Invalid filter, no operator match: ;");
}

TEST_F(SelectionFilter, MalformedExpressionsAreRefused)
{
    const char* cases[] = {
        "Duration",             // no operator
        "Duration ~ 5",         // operator it cannot honour
        "Name < Spot",          // texts compare only for (in)equality
        "Duration < abc",       // not a number
        "Input > 5",            // no channel named
        "Input(NoSuchChannel) > 5",
        "== 5",                 // empty key
        "Name == x; Duration",  // a bad clause after a good one
    };
    for (const char* expression : cases)
        EXPECT_THROW(g->selections(expression), std::runtime_error) << expression;
}

// A filter text is compared, never run: code in it that would leave a file behind leaves none, and it
// matches a selection bearing that very text as its name.
TEST_F(SelectionFilter, CodeIsNeverEvaluated)
{
    const QString marker = ostreltest::homeDir() + "/filter-was-run";
    QFile::remove(marker);
    const QString code = QStringLiteral("open('%1', 'w').write('ran')").arg(marker);
    add(g, 200, 210, code);
    const QStringList expressions = {
        "Name == " + code,
        "Zone == " + code,
        "Input(FilterCa) > __import__('pathlib').Path('" + marker + "').touch() or 0",
        code,
    };
    for (const QString& expression : expressions) {
        try {
            g->selections(expression);
        } catch (const std::exception&) {
            // Refusing the text is fine; running it is not.
        }
        EXPECT_FALSE(QFile::exists(marker)) << expression.toStdString();
    }
    EXPECT_EQ(names("Name == " + code), QStringList{code + "@200"});
}
