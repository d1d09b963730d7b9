#include "elements/periodictabledb.h"
#include "widgets/periodictablewidget.h"

#include "../uitesthelpers.h"
#include "testenv.h"

#include <QGridLayout>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

#include <gtest/gtest.h>

TEST(PeriodicTableWidgetTest, CheckedSymbolsKeepTheirOrder)
{
    PeriodicTableWidget table;
    QSignalSpy changed(&table, &PeriodicTableWidget::changed);
    auto* fe = table.findChild<QToolButton*>(QStringLiteral("Fe"));
    auto* cu = table.findChild<QToolButton*>(QStringLiteral("Cu"));
    ASSERT_TRUE(fe && cu);
    QTest::mouseClick(fe, Qt::LeftButton);
    QTest::mouseClick(cu, Qt::LeftButton);
    EXPECT_EQ(table.elements(), (QStringList{"Fe", "Cu"}));
    QTest::mouseClick(fe, Qt::LeftButton);
    EXPECT_EQ(table.elements(), QStringList{"Cu"});
    QTest::mouseClick(fe, Qt::LeftButton);
    EXPECT_EQ(table.elements(), (QStringList{"Cu", "Fe"}));
    EXPECT_EQ(changed.count(), 4);
}

TEST(PeriodicTableWidgetTest, LayoutFollowsPeriodGroupAndSeries)
{
    uitest::applyTheme(QStringLiteral("dark"));
    PeriodicTableWidget table;
    auto* grid = qobject_cast<QGridLayout*>(table.layout());
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(table.findChildren<QToolButton*>().size(), PeriodicTable().elements.size());
    int maxPeriodRow = 0, seriesRows = 0;
    for (const Element& e : PeriodicTable().elements) {
        auto* b = table.findChild<QToolButton*>(e.symbol);
        ASSERT_NE(b, nullptr) << e.symbol.toStdString();
        int row = 0, column = 0, rs = 0, cs = 0;
        grid->getItemPosition(grid->indexOf(b), &row, &column, &rs, &cs);
        if (e.group == 0 && e.block == "f") {
            // No group in the element table: lanthanides (57-71) in row 9, actinides (89-103) in
            // row 10, from column 3 by atomic number.
            const bool actinide = e.atomicNumber >= 89;
            EXPECT_EQ(row, actinide ? 10 : 9) << e.symbol.toStdString();
            EXPECT_EQ(column, 3 + int(e.atomicNumber) - (actinide ? 89 : 57)) << e.symbol.toStdString();
            ++seriesRows;
            continue;
        }
        EXPECT_EQ(column, int(e.group)) << e.symbol.toStdString();
        if (e.series > 8) {
            EXPECT_EQ(row, int(e.series)) << e.symbol.toStdString();
            ++seriesRows;
        } else {
            EXPECT_EQ(row, int(e.period)) << e.symbol.toStdString();
            maxPeriodRow = std::max(maxPeriodRow, row);
        }
    }
    EXPECT_GT(seriesRows, 0);
    // The lanthanides sit below period 7, each in a cell of its own.
    int ceRow = 0, ceColumn = 0, ndRow = 0, ndColumn = 0, rs = 0, cs = 0;
    grid->getItemPosition(grid->indexOf(table.findChild<QToolButton*>(QStringLiteral("Ce"))), &ceRow, &ceColumn, &rs, &cs);
    grid->getItemPosition(grid->indexOf(table.findChild<QToolButton*>(QStringLiteral("Nd"))), &ndRow, &ndColumn, &rs, &cs);
    EXPECT_GT(ceRow, maxPeriodRow);
    EXPECT_EQ(ndRow, ceRow);
    EXPECT_EQ(ndColumn, ceColumn + 2);
    EXPECT_TRUE(table.findChild<QToolButton*>(QStringLiteral("Fe"))->styleSheet().contains(QStringLiteral("#aedfe5")));
    table.findChild<QToolButton*>(QStringLiteral("U"))->click();
    table.findChild<QToolButton*>(QStringLiteral("Pb"))->click();
    table.resize(900, 420);
    table.show();
    ostreltest::processEvents();
    uitest::saveScreenshot(&table, QStringLiteral("periodic_table_dark"));
}
