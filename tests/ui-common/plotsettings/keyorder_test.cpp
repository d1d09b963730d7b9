/*
 * Checks that values follow their keys into ascending key order. A table of small vectors
 * exercises valuesInKeyOrder directly, including the inputs it must reject. The second test goes
 * through a whole plot: its state is stored as a map, then restored onto another plot that reads
 * the errors from the same provider.
 */
#include "plotsettings_fixture.h"

#include "commonui/commonui.h"
#include "plotting/gradientgraph.h"
#include "plotting/qcpadditions.h"

#include <QToolButton>
#include <QUuid>

#include <gtest/gtest.h>

#include <cmath>

using namespace plotsettingstest;

TEST(ValuesInKeyOrder, FollowTheSortedKeys)
{
    struct Case
    {
        const char* name;
        std::vector<double> keys, values, ordered;
    };
    // In the equal keys row, key 1 sits at positions 1 and 3 and gives 2, 4; key 2 at positions 0
    // and 2 then gives 1, 3. With more values than keys, the 9 has no key and is dropped.
    const Case cases[] = {
        {"unsorted", {3, 1, 2}, {30, 10, 20}, {10, 20, 30}},
        {"already sorted", {1, 2, 3}, {5, 6, 7}, {5, 6, 7}},
        // Equal keys keep the order they were given in, as a stable sort leaves them.
        {"equal keys", {2, 1, 2, 1}, {1, 2, 3, 4}, {2, 4, 1, 3}},
        {"more values than keys", {2, 1}, {7, 8, 9}, {8, 7}},
        {"empty", {}, {}, {}},
    };
    for (const Case& c : cases) {
        const arma::vec ordered = valuesInKeyOrder(arma::vec(c.keys), arma::vec(c.values));
        // Copied into a std::vector because == on two arma vectors compares element by element
        // instead of giving one bool.
        EXPECT_EQ(std::vector<double>(ordered.begin(), ordered.end()), c.ordered) << c.name;
    }
    // A NaN key or too few values must raise an error, whereas surplus values are accepted in the
    // table above.
    EXPECT_THROW(valuesInKeyOrder(arma::vec{1, std::nan(""), 2}, arma::vec{1, 2, 3}), std::runtime_error);
    EXPECT_THROW(valuesInKeyOrder(arma::vec{1, 2, 3}, arma::vec{1, 2}), std::runtime_error);
}

// A plot whose graph and error bars come from the data tree, stored and restored onto a fresh plot:
// the errors read again from the tree land on the points they were picked beside.
TEST(ValuesInKeyOrder, RestoredErrorBarsFromTheTreeSitOnTheirPoints)
{
    CUI();
    FakeProvider provider;
    // The constructor only stores the columns; this call builds the leaves that the paths below
    // name.
    provider.populate(nullptr);
    OstrelCustomPlot source;
    source.setDataProvider(&provider);
    auto* graph = new GradientGraph(source.xAxis, source.yAxis);
    graph->setName(QStringLiteral("Mg24"));
    setGraphData(graph, arma::vec{3, 1, 2}, arma::vec{30, 10, 20});
    graph->setProperty("XDataProviderPath", QStringList{"Samples", "X"});
    graph->setProperty("YDataProviderPath", QStringList{"Samples", "Y"});
    const QUuid id = QUuid::createUuid();
    graph->setProperty("GraphID", id);
    auto* bars = new QCPErrorBars(source.xAxis, source.yAxis);
    // QCPErrorBars has no keys of its own: entry i belongs to point i of this plottable, so a
    // wrong order puts errors on the wrong points.
    bars->setDataPlottable(graph);
    bars->setProperty("GraphID", id);
    bars->setProperty("Symmetric", true);
    bars->setProperty("PlusDataProviderPath", QStringList{"Samples", "Error"});
    // Error 0.3, 0.1, 0.2 were picked beside X 3, 1, 2.
    bars->setData(QVector<double>{0.1, 0.2, 0.3});
    const QVariantMap state = source.toVariantMap(OstrelCustomPlot::IOFeatures(255));

    OstrelCustomPlot fresh;
    // Set before the restore, which needs the tree to read the errors from.
    fresh.setDataProvider(&provider);
    fresh.restoreFromMap(state);
    QCPErrorBars* restored = nullptr;
    for (int i = 0; i < fresh.plottableCount(); ++i)
        if (auto* b = qobject_cast<QCPErrorBars*>(fresh.plottable(i))) restored = b;
    // ASSERT rather than EXPECT, so that the test ends here instead of dereferencing a null
    // pointer below.
    ASSERT_NE(restored, nullptr);
    ASSERT_NE(restored->dataPlottable(), nullptr);
    std::vector<double> plus, minus;
    for (const QCPErrorBarsData& d : *restored->data()) {
        plus.push_back(d.errorPlus);
        minus.push_back(d.errorMinus);
    }
    // The tree's Error column is 0.3, 0.1, 0.2 beside X 3, 1, 2, so an unsorted read would fail
    // here.
    EXPECT_EQ(plus, (std::vector<double>{0.1, 0.2, 0.3}));
    // Only a plus path was set; the bars are symmetric, so the minus side must match it.
    EXPECT_EQ(minus, (std::vector<double>{0.1, 0.2, 0.3}));
}
