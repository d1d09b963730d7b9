/*
 * Drives the data picker through its own widgets and checks what it enables, returns and shows.
 * PickerFixture holds a picker over a FakeProvider; choose selects a tree node, calculate toggles
 * an axis to calculated values and type replaces the text of a field. The tests then read the OK
 * button, or call accept, which evaluates the Y expression and closes the picker only on success,
 * and compare selectedData with the expected points. Choices add up within one picker, so the
 * table-driven tests build a new fixture for each case.
 */
#include "plotsettings_fixture.h"

#include "../uitesthelpers.h"

#include <QCheckBox>
#include <QColumnView>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSettings>
#include <QTableView>
#include <QtTest>

#include <gtest/gtest.h>

using namespace plotsettingstest;

namespace {

// Descends one level for each name, comparing the display text of column 0, so {"Samples", "X"}
// finds Samples under the root and then X under Samples. Among siblings with the same name the
// last one wins, because the row loop does not stop at a match. An empty path gives an invalid
// index, just as a missing name does.
QModelIndex findNode(QAbstractItemModel* model, const QStringList& path)
{
    QModelIndex parent;
    for (const QString& name : path) {
        QModelIndex found;
        for (int r = 0; r < model->rowCount(parent); ++r)
            if (model->index(r, 0, parent).data().toString() == name) found = model->index(r, 0, parent);
        // Without this return an invalid index would become the parent, which means the root, and
        // the next name would be looked up at the top level again.
        if (!found.isValid()) return {};
        parent = found;
    }
    return parent;
}

struct PickerFixture
{
    PickerFixture() : picker(&provider, nullptr)
    {
        // The picker is already constructed here, because members are initialised before the
        // constructor body runs. The value goes to the application's settings and so outlasts the
        // fixture.
        QSettings().setValue(QStringLiteral("PythonEnabled"), true);
        picker.show();
    }
    // The leaf must lie directly under Samples. A failed ASSERT leaves only this function, so the
    // calling test still runs on with nothing selected.
    void choose(bool x, const QString& leaf)
    {
        auto* view = child<QColumnView>(&picker, x ? "xColumnView" : "yColumnView");
        const QModelIndex index = findNode(view->model(), {QStringLiteral("Samples"), leaf});
        ASSERT_TRUE(index.isValid()) << leaf.toStdString();
        view->setCurrentIndex(index);
    }
    void type(const char* field, const QString& text)
    {
        auto* edit = child<QLineEdit>(&picker, field);
        // The keys then replace the field's present text instead of adding to it. Key events also
        // raise the signals of a user's edit, which setText would not. An empty text sends no keys
        // and leaves the field as it was.
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    bool okEnabled() { return child<QDialogButtonBox>(&picker, "buttonBox")->button(QDialogButtonBox::Ok)->isEnabled(); }
    // A click toggles the box, so a second call for the same axis goes back to the tree choice.
    void calculate(bool x) { child<QCheckBox>(&picker, x ? "xCalcCheckBox" : "yCalcCheckBox")->click(); }

    // Must stay above picker: the picker is constructed with this address, and members are
    // destroyed in reverse order.
    FakeProvider provider;
    OstrelPlotDataPicker picker;
};

} // namespace

// OK needs a value source for each visible axis and equal counts when both are visible. A
// calculated axis has ten points by default, so it fits the column Ten, and a typed count of 11
// breaks the match.
TEST(PlotDataPicker, OkFollowsTheChoice)
{
    // Columns of the fixture: X, Y 3 values each; Short 2; Ten 10.
    struct Case
    {
        const char* name;
        bool hideX, hideY;
        QString x, y;
        bool xCalc, yCalc;
        // Empty leaves the picker's default count in place.
        QString number;
        bool ok;
    };
    const Case cases[] = {
        {"nothing chosen", false, false, {}, {}, false, false, {}, false},
        {"equal lengths", false, false, "X", "Y", false, false, {}, true},
        {"different lengths", false, false, "X", "Short", false, false, {}, false},
        {"only y chosen", false, false, {}, "Y", false, false, {}, false},
        {"x hidden, any y", true, false, {}, "Short", false, false, {}, true},
        {"y hidden, any x", false, true, "Short", {}, false, false, {}, true},
        {"calculated x, ten-value y", false, false, {}, "Ten", true, false, {}, true},
        {"calculated x of 11, ten-value y", false, false, {}, "Ten", true, false, "11", false},
        {"both calculated", false, false, {}, {}, true, true, {}, true},
        {"both calculated, no points", false, false, {}, {}, true, true, "0", false},
        {"both calculated, a billion points", false, false, {}, {}, true, true, "1000000000", false},
        {"both calculated, not a number", false, false, {}, {}, true, true, "abc", false},
    };
    for (const Case& c : cases) {
        PickerFixture f;
        EXPECT_FALSE(f.okEnabled()) << c.name << ": OK starts disabled";
        if (c.hideX) f.picker.setXVisible(false);
        if (c.hideY) f.picker.setYVisible(false);
        if (!c.x.isEmpty()) f.choose(true, c.x);
        if (!c.y.isEmpty()) f.choose(false, c.y);
        if (c.xCalc) f.calculate(true);
        if (c.yCalc) f.calculate(false);
        if (!c.number.isEmpty()) f.type("calcNumberLineEdit", c.number);
        EXPECT_EQ(f.okEnabled(), c.ok) << c.name;
        // The button and the method must give the same answer, as callers may ask either.
        EXPECT_EQ(f.picker.validSelection(), c.ok) << c.name;
    }
}

TEST(PlotDataPicker, CalculatedDefaultsAreTenValuesFromZeroToTenWithYEqualToX)
{
    PickerFixture f;
    f.calculate(true);
    f.calculate(false);
    ASSERT_TRUE(f.okEnabled());
    f.picker.accept();
    EXPECT_EQ(f.picker.result(), QDialog::Accepted);
    auto [x, y] = f.picker.selectedData();
    ASSERT_EQ(x->n_elem, 10u);
    ASSERT_EQ(y->n_elem, 10u);
    // numpy.linspace(0, 10, 10): 0, 10/9, ..., 10.
    for (arma::uword i = 0; i < 10; ++i) {
        // The last index gives 90 / 9, exactly 10, so the upper end belongs to the values.
        EXPECT_DOUBLE_EQ((*x)[i], 10.0 * double(i) / 9.0);
        EXPECT_DOUBLE_EQ((*y)[i], (*x)[i]);
    }
    // The step field follows the spacing of the values: (10 - 0) / (10 - 1).
    f.type("calcNumberLineEdit", QStringLiteral("10"));
    // Typing the count recomputes the step, and 10 / 9 is shown with six significant digits.
    EXPECT_EQ(child<QLineEdit>(&f.picker, "calcStepLineEdit")->text(), QStringLiteral("1.11111"));
}

// A step of 3 shows the rounding: 10 / 3 is 3.33, rounded to 3, plus one gives 4 points. A zero,
// negative or unreadable step shows a count of 0.
TEST(PlotDataPicker, StepAndNumberAgreeWithTheValues)
{
    struct Case
    {
        QString step;
        QString number;
    };
    // (max - min) / step rounded, plus one: 0..10 by 2.5 is 0, 2.5, 5, 7.5, 10.
    const Case cases[] = {{"2.5", "5"}, {"1", "11"}, {"3", "4"}, {"0", "0"}, {"abc", "0"}, {"-1", "0"}};
    for (const Case& c : cases) {
        PickerFixture f;
        f.calculate(true);
        f.type("calcStepLineEdit", c.step);
        EXPECT_EQ(child<QLineEdit>(&f.picker, "calcNumberLineEdit")->text(), c.number) << c.step.toStdString();
    }
    PickerFixture f;
    f.calculate(true);
    f.calculate(false);
    f.type("calcStepLineEdit", QStringLiteral("2.5"));
    f.picker.accept();
    auto [x, y] = f.picker.selectedData();
    // Multiples of 2.5 are exact in binary, so plain equality is enough here.
    EXPECT_EQ(std::vector<double>(x->begin(), x->end()), (std::vector<double>{0, 2.5, 5, 7.5, 10}));
    // A step too small for the bound on the number of points leaves OK disabled.
    f.type("calcStepLineEdit", QStringLiteral("1e-12"));
    // 10 / 1e-12 asks for about 1e13 points. The fields still drive the button after the picker
    // was accepted.
    EXPECT_FALSE(f.okEnabled());
}

// Three points from 0 to 10 make x = 0, 5, 10. A single number is spread over all points, while an
// array of another length is refused: x[:2] has 2 values for 3 points.
TEST(PlotDataPicker, YExpressionsAreCheckedBeforeTheDialogCloses)
{
    struct Case
    {
        const char* expression;
        bool accepted;
        std::vector<double> y; // for x = 0, 5, 10
        // A fragment looked for in lastError, not the whole text; unused when the expression is
        // accepted.
        const char* error;
    };
    const Case cases[] = {
        {"2*x + 1", true, {1, 11, 21}, ""},
        {"np.sqrt(x)", true, {0, std::sqrt(5.0), std::sqrt(10.0)}, ""},
        {"7", true, {7, 7, 7}, ""},
        {"x[:2]", false, {}, "The result has 2 values, x has 3 points."},
        {"x +", false, {}, "SyntaxError"},
        {"'abc'", false, {}, "ValueError"},
        {"undefined_name", false, {}, "NameError"},
        {"x.__class__", false, {}, "cannot be used"},
    };
    for (const Case& c : cases) {
        PickerFixture f;
        f.calculate(true);
        f.calculate(false);
        f.type("calcNumberLineEdit", QStringLiteral("3"));
        f.type("expLineEdit", QString::fromLatin1(c.expression));
        f.picker.accept();
        EXPECT_EQ(f.picker.result() == QDialog::Accepted && !f.picker.isVisible(), c.accepted) << c.expression;
        if (!c.accepted) {
            EXPECT_TRUE(f.picker.isVisible()) << c.expression << ": the picker stays open";
            EXPECT_TRUE(f.picker.lastError().contains(QString::fromLatin1(c.error)))
                << c.expression << ": " << f.picker.lastError().toStdString();
            // After a failed accept there is no data to hand out, so asking for it throws.
            EXPECT_THROW(f.picker.selectedData(), std::runtime_error) << c.expression;
            continue;
        }
        auto [x, y] = f.picker.selectedData();
        ASSERT_EQ(y->n_elem, c.y.size()) << c.expression;
        for (size_t i = 0; i < c.y.size(); ++i) EXPECT_DOUBLE_EQ((*y)[i], c.y[i]) << c.expression;
    }
}

// The X column holds 3, 1, 2 in that order, and the result keeps it point by point: nothing is
// sorted on the way.
TEST(PlotDataPicker, TheExpressionSeesACopyOfX)
{
    PickerFixture f;
    f.choose(true, QStringLiteral("X"));
    f.calculate(false);
    f.type("expLineEdit", QStringLiteral("x * 2"));
    f.picker.accept();
    auto [x, y] = f.picker.selectedData();
    EXPECT_EQ(std::vector<double>(x->begin(), x->end()), (std::vector<double>{3, 1, 2}));
    EXPECT_EQ(std::vector<double>(y->begin(), y->end()), (std::vector<double>{6, 2, 4}));
}

TEST(PlotDataPicker, AxesTitlesAndPaths)
{
    PickerFixture f;
    EXPECT_EQ(f.picker.xAxis(), OstrelPlotDataPicker::Bottom);
    EXPECT_EQ(f.picker.yAxis(), OstrelPlotDataPicker::Left);
    child<QRadioButton>(&f.picker, "xTopRadioButton")->click();
    child<QRadioButton>(&f.picker, "yRightRadioButton")->click();
    // The plain numbers are pinned as well as the names, so reordering the enumerators fails here.
    EXPECT_EQ(int(f.picker.xAxis()), 2);
    EXPECT_EQ(int(f.picker.yAxis()), 1);

    EXPECT_EQ(child<QGroupBox>(&f.picker, "xGroupBox")->title(), QStringLiteral("X"));
    f.choose(true, QStringLiteral("X"));
    EXPECT_EQ(child<QGroupBox>(&f.picker, "xGroupBox")->title(), QStringLiteral("X = Samples \u00a4 X"));
    // A node chosen before "Calculated" keeps giving its path.
    f.calculate(true);
    EXPECT_EQ(std::get<0>(f.picker.selectedDataPaths()), (QStringList{"Samples", "X"}));
    EXPECT_TRUE(std::get<1>(f.picker.selectedDataPaths()).isEmpty());
}

TEST(PlotDataPicker, IncompleteChoicesThrowTheirReasons)
{
    {
        PickerFixture f;
        f.choose(false, QStringLiteral("Y"));
        EXPECT_THROW(f.picker.selectedData(), std::runtime_error);
    }
    {
        PickerFixture f;
        f.choose(true, QStringLiteral("X"));
        try {
            f.picker.selectedData();
            // Reached only when the call above did not throw.
            ADD_FAILURE() << "no Y chosen";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Y provider is null");
        }
        // The same picker goes on with X of 3 values and now Y of 2, so the reason changes from a
        // missing Y to unequal lengths.
        f.choose(false, QStringLiteral("Short"));
        try {
            f.picker.selectedData();
            ADD_FAILURE() << "lengths differ";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "X and Y do not provide the same number of points");
        }
    }
}

// The label and table found for the first node are read again after the second selection, so the
// preview must update its widgets in place.
TEST(PlotDataPicker, PreviewShowsDescriptionCountAndValues)
{
    PickerFixture f;
    f.choose(false, QStringLiteral("Ten"));
    auto* view = child<QColumnView>(&f.picker, "yColumnView");
    QWidget* preview = view->previewWidget();
    ASSERT_NE(preview, nullptr);
    auto* label = preview->findChild<QLabel*>();
    EXPECT_EQ(label->text(), QStringLiteral("<b>Description:</b> Column Ten<br><b>Count:</b> 10"));
    auto* table = preview->findChild<QTableView*>();
    EXPECT_EQ(table->model()->rowCount(), 10);
    EXPECT_EQ(table->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Data"));

    // A node without a getter: description and count, an empty table.
    const QModelIndex empty = findNode(view->model(), {QStringLiteral("Empty")});
    view->setCurrentIndex(empty);
    EXPECT_EQ(label->text(), QStringLiteral("<b>Description:</b> Nothing here<br><b>Count:</b> 4"));
    // The count of 4 comes from the node itself, while the rows come from its data, so the two may
    // differ.
    EXPECT_EQ(table->model()->rowCount(), 0);
}

TEST(PlotDataPicker, ScreenshotWithXCalculatedAndAPreviewedY)
{
    PickerFixture f;
    f.choose(false, QStringLiteral("Ten"));
    f.calculate(true);
    f.picker.resize(734, 620);
    auto* view = child<QColumnView>(&f.picker, "yColumnView");
    QTest::qWait(300);
    // The preview is the rightmost column and could lie outside the visible part without
    // scrolling.
    view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum());
    QTest::qWait(50);
    uitest::saveScreenshot(&f.picker, QStringLiteral("plotsettings_picker_xcalculated_ypreview"));
    f.calculate(false);
    f.type("expLineEdit", QStringLiteral("x +"));
    // The incomplete expression keeps the picker open, so the next picture shows it with its
    // error.
    f.picker.accept();
    QTest::qWait(20);
    uitest::saveScreenshot(&f.picker, QStringLiteral("plotsettings_picker_expression_error"));
}

TEST(PlotDataPicker, WithoutProviderSaysSoAndRejects)
{
    // Must exist before the picker, whose constructor already reports the missing provider.
    Prompts prompts;
    OstrelPlotDataPicker picker(nullptr, nullptr);
    EXPECT_EQ(prompts.errors, QStringList{QStringLiteral("This plot does not have a data provider.")});
    EXPECT_EQ(picker.result(), QDialog::Rejected);
}
