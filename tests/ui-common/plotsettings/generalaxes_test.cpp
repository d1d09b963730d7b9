/*
 * Drives the title, legend, tool, size, background and axis controls of the plot settings dialog
 * and checks their effect on the plot. A case builds a plot, opens a dialog on it, finds controls
 * by object name, operates them as a user would, and reads the plot or the widgets back. Answers
 * for the colour, font and pen choosers go into the fixture's prompts before the button that asks
 * for them is clicked. State that the dialog has to pick up when it opens must be set on the plot
 * before the dialog is constructed.
 */
#include "plotsettings_fixture.h"

#include "../uitesthelpers.h"
#include "commonui/commonui.h"
#include "plotting/penbutton.h"
#include "widgets/overlaybutton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include <gtest/gtest.h>

using namespace plotsettingstest;

namespace {

// Holds what a dialog is given pointers to. Tests declare the fixture before the dialog, so the
// dialog is destroyed first and does not outlive the plot or the provider.
struct Fixture
{
    explicit Fixture(OstrelCustomPlot::Tools tools = OstrelCustomPlot::Tools())
        : plot(nullptr, tools)
    {
        CUI();
        plot.resize(600, 400);
        // The keys 0, 5, 10 and the two 0..10 ranges below are the starting point for the numbers
        // expected in the axis tests; changing them shifts those expectations.
        plot.addGraph()->setData({0, 5, 10}, {1, 2, 3});
        plot.xAxis->setRange(0, 10);
        plot.yAxis->setRange(0, 10);
    }
    // Picks an entry by its text as a user would. QComboBox emits activated() for user choices but
    // not for setCurrentIndex(), so the signal is emitted by hand. An unknown text gives index -1
    // and fails the assertion, which returns from this helper but not from the calling test.
    void chooseIn(QComboBox* box, const QString& text)
    {
        const int index = box->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        box->setCurrentIndex(index);
        emit box->activated(index);
    }
    // Sends real key events, so textEdited() fires after each character and the dialog handles
    // every prefix of the text. clear() on its own emits textChanged() but not textEdited().
    void type(QLineEdit* edit, const QString& text)
    {
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    FakeProvider provider;
    OstrelCustomPlot plot;
    Prompts prompts;
};

} // namespace

TEST(GeneralPlotSettings, LegendPositionsAreAlignments)
{
    // The numbers are Qt alignment flags added together: left 0x1, right 0x2, horizontal centre
    // 0x4, top 0x20, bottom 0x40, vertical centre 0x80. "Bottom centre" is therefore 0x40 + 0x4 =
    // 0x44.
    const std::pair<const char*, int> cases[] = {{"Top left", 0x21},    {"Top centre", 0x24},   {"Top right", 0x22},
                                                 {"Centre left", 0x81}, {"Centre", 0x84},        {"Centre right", 0x82},
                                                 {"Bottom left", 0x41}, {"Bottom centre", 0x44}, {"Bottom right", 0x42}};
    for (const auto& c : cases) {
        Fixture f;
        Dialog dialog(&f.plot, &f.provider);
        auto* box = child<QComboBox>(&dialog, "legendComboBox");
        // QCustomPlot puts its legend at the top right by default, yet the box opens on its first
        // entry. Nothing is written to the legend until an entry is activated.
        EXPECT_EQ(box->currentText(), QStringLiteral("Top left")) << "whatever the legend's alignment";
        f.chooseIn(box, QString::fromLatin1(c.first));
        // Inset 0 is the legend, which QCustomPlot places in the inset layout of its default axis
        // rectangle.
        EXPECT_EQ(int(f.plot.axisRect()->insetLayout()->insetAlignment(0)), c.second) << c.first;
    }
}

TEST(GeneralPlotSettings, ToolBoxesSetAndClearTheirFlags)
{
    // The flags are given to the plot's constructor, so the check boxes must take their first
    // state from the plot: drag is ticked, log is not.
    Fixture f(OstrelCustomPlot::XDrag | OstrelCustomPlot::XZoom);
    Dialog dialog(&f.plot, &f.provider);
    EXPECT_TRUE(child<QCheckBox>(&dialog, "xpanCheckBox")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(&dialog, "logtoolCheckBox")->isChecked());
    child<QCheckBox>(&dialog, "logtoolCheckBox")->click();
    // XDrag 1 + XZoom 4 + Log 16.
    EXPECT_EQ(int(f.plot.tools()), 21);
    child<QCheckBox>(&dialog, "xpanCheckBox")->click();
    // Taking XDrag away leaves 21 - 1 = 20; the zoom and log flags are untouched.
    EXPECT_EQ(int(f.plot.tools()), 20);
    // Hiding the tools keeps the flags; showing them again brings back the buttons of set flags.
    clickBox(child<QGroupBox>(&dialog, "toolsGroupBox"));
    EXPECT_EQ(int(f.plot.tools()), 20);
    // isHidden() reports whether the button itself was hidden. isVisible() would be false in any
    // case, because the plot is never shown in this test.
    EXPECT_TRUE(f.plot.buttonForTool(OstrelCustomPlot::Log)->isHidden());
    clickBox(child<QGroupBox>(&dialog, "toolsGroupBox"));
    EXPECT_FALSE(f.plot.buttonForTool(OstrelCustomPlot::Log)->isHidden());
    // XDrag was cleared before the tools were hidden, so showing them again must not bring its
    // button back.
    EXPECT_TRUE(f.plot.buttonForTool(OstrelCustomPlot::XDrag)->isHidden());
}

TEST(GeneralPlotSettings, TitleOnThenOffLeavesTheLayoutAsItWas)
{
    Fixture f;
    Dialog dialog(&f.plot, &f.provider);
    QCPLayoutGrid* grid = f.plot.plotLayout();
    const int rows = grid->rowCount();
    QCPLayoutElement* first = grid->elementAt(0);
    // A default plot has one layout row holding the axis rectangle. The later checks count from
    // this, so the test stops here if it does not hold.
    ASSERT_EQ(rows, 1);
    auto* box = child<QGroupBox>(&dialog, "plotTitleGroupBox");
    // setText() does not emit textEdited() and no title exists yet, so the title created by the
    // next click has to read its text from the line edit.
    child<QLineEdit>(&dialog, "plotTitleLineEdit")->setText(QStringLiteral("First"));
    clickBox(box);
    ASSERT_EQ(grid->rowCount(), rows + 1);
    auto* title = qobject_cast<QCPTextElement*>(grid->elementAt(0));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->objectName(), QStringLiteral("PlotTitle"));
    EXPECT_EQ(title->text(), QStringLiteral("First"));
    EXPECT_EQ(title->font().pointSize(), 12);
    EXPECT_TRUE(title->font().bold());
    f.type(child<QLineEdit>(&dialog, "plotTitleLineEdit"), QStringLiteral("Mg24"));
    EXPECT_EQ(title->text(), QStringLiteral("Mg24"));
    clickBox(box);
    // Taking an element out of a QCPLayoutGrid leaves its cell empty. The row count and the
    // element at index 0 together show that the empty row went as well and the axis rectangle
    // moved back up.
    EXPECT_EQ(grid->rowCount(), rows);
    EXPECT_EQ(grid->elementAt(0), first);
}

TEST(GeneralPlotSettings, TitleOffRemovesOnlyTheRememberedTitle)
{
    // Element 0 named "PlotTitle" but no text element: it is not remembered, and unchecking must
    // not delete it (it is the axis rectangle the dialog works on).
    Fixture f;
    QCPLayoutElement* rect = f.plot.plotLayout()->elementAt(0);
    rect->setObjectName(QStringLiteral("PlotTitle"));
    Dialog dialog(&f.plot, &f.provider);
    auto* box = child<QGroupBox>(&dialog, "plotTitleGroupBox");
    // The name at index 0 is enough to tick the box, while plotTitle() stays null because the
    // element is not a text element.
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(dialog.plotTitle(), nullptr);
    clickBox(box); // off
    EXPECT_EQ(f.plot.axisRect(), rect);
    EXPECT_EQ(f.plot.plotLayout()->elementAt(0), rect);

    // A title present at opening, then another element put at index 0: only the title goes.
    Fixture g;
    g.plot.plotLayout()->insertRow(0);
    auto* title = new QCPTextElement(&g.plot, QStringLiteral("Existing"));
    title->setObjectName(QStringLiteral("PlotTitle"));
    g.plot.plotLayout()->addElement(0, 0, title);
    Dialog other(&g.plot, &g.provider);
    EXPECT_EQ(child<QLineEdit>(&other, "plotTitleLineEdit")->text(), QStringLiteral("Existing"));
    // The new row pushes the remembered title from index 0 to index 1. Removal by index would
    // delete the newcomer, so the dialog has to go by the element it remembered.
    g.plot.plotLayout()->insertRow(0);
    auto* newcomer = new QCPTextElement(&g.plot, QStringLiteral("Newcomer"));
    g.plot.plotLayout()->addElement(0, 0, newcomer);
    clickBox(child<QGroupBox>(&other, "plotTitleGroupBox")); // off
    EXPECT_EQ(g.plot.plotLayout()->elementAt(0), newcomer);
    EXPECT_NE(g.plot.axisRect(), nullptr);
}

TEST(GeneralPlotSettings, WidthResizesOnceAndStaysResizable)
{
    Fixture f;
    QWidget container;
    auto* layout = new QVBoxLayout(&container);
    f.plot.setParent(&container);
    layout->addWidget(&f.plot);
    container.show();
    Dialog dialog(&f.plot, &f.provider);
    child<QSpinBox>(&dialog, "widthSpinBox")->setValue(300);
    EXPECT_EQ(f.plot.width(), 300);
    // A fixed width would also give 300 but would leave the minimum and maximum at 300. Open
    // limits show that the size was set once without being pinned.
    EXPECT_EQ(f.plot.minimumSize(), QSize(0, 0));
    EXPECT_EQ(f.plot.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    // With a width still pinned at 300 this resize would be clamped and the next check would read
    // 300 instead of 450.
    f.plot.resize(450, 200);
    EXPECT_EQ(f.plot.width(), 450);
    // The plot is a member of the fixture, while a QWidget deletes its children. The container is
    // destroyed before the fixture, so the plot has to be detached here or it would be destroyed
    // twice.
    f.plot.setParent(nullptr);
}

TEST(GeneralPlotSettings, BackgroundsTakeTheChosenColour)
{
    Fixture f;
    Dialog dialog(&f.plot, &f.provider);
    f.prompts.colour = QColor(10, 120, 200, 128);
    child<QToolButton>(&dialog, "insideBackgroundButton")->click();
    EXPECT_TRUE(f.prompts.colourAlpha);
    // The brush keeps the alpha of 128. The button's style sheet below shows the colour without
    // it: 10, 120, 200 is 0a, 78, c8 in hexadecimal.
    EXPECT_EQ(f.plot.axisRect()->backgroundBrush().color(), QColor(10, 120, 200, 128));
    // The opaque colour is shown; the alpha is not.
    EXPECT_TRUE(child<QToolButton>(&dialog, "insideBackgroundButton")
                    ->styleSheet()
                    .startsWith(QStringLiteral("QToolButton { background: #0a78c8; }")));
    // An invalid colour stands for a cancelled chooser; the button must then keep its empty style
    // sheet.
    f.prompts.colour = QColor();
    child<QToolButton>(&dialog, "outsideBackgroundButton")->click(); // cancelled
    EXPECT_TRUE(child<QToolButton>(&dialog, "outsideBackgroundButton")->styleSheet().isEmpty());
}

TEST(AxisPlotSettings, RangeButtonsMoveAndScale)
{
    // On 0..10: half the size is 5; 1.5 times about 5 is 15 wide; two thirds is 20/3 wide.
    struct Case
    {
        const char* button;
        double lower, upper;
    };
    // Moving shifts both ends by 5. Scaling keeps the centre 5: up gives a half width of 7.5, so
    // -2.5..12.5; down gives 10/3, so 5 - 10/3 = 5/3 and 5 + 10/3 = 25/3.
    const Case cases[] = {{"moveRangeDownButton", -5, 5},
                          {"moveRangeUpButton", 5, 15},
                          {"scaleRangeUpButton", -2.5, 12.5},
                          {"scaleRangeDownButton", 5.0 / 3.0, 25.0 / 3.0}};
    for (const Case& c : cases) {
        Fixture f;
        Dialog dialog(&f.plot, &f.provider);
        dialog.selectAxis(f.plot.xAxis);
        child<QToolButton>(&dialog, c.button)->click();
        // Thirds have no exact binary form, so the ends are compared with a tolerance.
        EXPECT_NEAR(f.plot.xAxis->range().lower, c.lower, 1e-12) << c.button;
        EXPECT_NEAR(f.plot.xAxis->range().upper, c.upper, 1e-12) << c.button;
        // Fifteen significant digits hide a difference in the last bit, so the text can be
        // compared exactly even for 5/3.
        EXPECT_EQ(child<QLineEdit>(&dialog, "lowerLineEdit")->text(), QString::number(c.lower, 'g', 15)) << c.button;
    }
    Fixture f;
    Dialog dialog(&f.plot, &f.provider);
    dialog.selectAxis(f.plot.xAxis);
    child<QToolButton>(&dialog, "autoRangeButton")->click();
    // The graph's keys run from 0 to 10, so fitting the axis to the data gives exactly that range;
    // any added margin would show here.
    EXPECT_DOUBLE_EQ(f.plot.xAxis->range().lower, 0);
    EXPECT_DOUBLE_EQ(f.plot.xAxis->range().upper, 10);
}

TEST(AxisPlotSettings, TypedBoundsAreCheckedBeforeTheyApply)
{
    const QString notANumber = QStringLiteral("The value provided does not convert to a number");
    const QString aboveUpper = QStringLiteral("The value provided is greater than the upper end of the range");
    const QString belowLower = QStringLiteral("The value provided is less than the lower end of the range");
    struct Case
    {
        const char* field;
        QString text;
        QString tip; // empty: accepted
        double lower, upper;
    };
    const Case cases[] = {
        {"upperLineEdit", "1e3", {}, 0, 1000},
        {"lowerLineEdit", "-2.5", {}, -2.5, 10},
        {"lowerLineEdit", "10", {}, 10, 10},
        {"lowerLineEdit", "11", aboveUpper, 0, 10},
        {"upperLineEdit", "-1", belowLower, 0, 10},
        {"lowerLineEdit", "", notANumber, 0, 10},
        {"lowerLineEdit", "abc", notANumber, 0, 10},
        {"lowerLineEdit", "nan", notANumber, 0, 10},
        {"upperLineEdit", "inf", notANumber, 0, 10},
        {"upperLineEdit", "1e400", notANumber, 0, 10},
        {"lowerLineEdit", "-", notANumber, 0, 10},
    };
    for (const Case& c : cases) {
        Fixture f;
        Dialog dialog(&f.plot, &f.provider);
        dialog.selectAxis(f.plot.yAxis);
        auto* edit = child<QLineEdit>(&dialog, c.field);
        // The whole text at once, as a paste gives it (typing applies every prefix on the way).
        edit->setText(c.text);
        // setText() emits no textEdited(), so it is sent by hand. Typing "11" key by key would
        // first apply "1" and leave the lower end at 1 instead of 0.
        emit edit->textEdited(c.text);
        EXPECT_EQ(edit->toolTip(), c.tip) << c.field << " " << c.text.toStdString();
        EXPECT_EQ(edit->styleSheet(), c.tip.isEmpty() ? QString() : QStringLiteral("QLineEdit { background: red; }"));
        EXPECT_DOUBLE_EQ(f.plot.yAxis->range().lower, c.lower) << c.text.toStdString();
        EXPECT_DOUBLE_EQ(f.plot.yAxis->range().upper, c.upper) << c.text.toStdString();
    }
}

TEST(AxisPlotSettings, TypingAnExponentEndsAtItsValue)
{
    Fixture f;
    Dialog dialog(&f.plot, &f.provider);
    auto* upper = child<QLineEdit>(&dialog, "upperLineEdit");
    // The prefixes are handled in turn: "1" sets the upper end to 1, "1e" is refused and marked,
    // "1e3" sets 1000. The last step must also clear the tool tip and the red background that "1e"
    // left. No axis is selected first because the dialog opens on the left one.
    f.type(upper, QStringLiteral("1e3"));
    EXPECT_DOUBLE_EQ(f.plot.yAxis->range().upper, 1000);
    EXPECT_TRUE(upper->toolTip().isEmpty());
    EXPECT_TRUE(upper->styleSheet().isEmpty());
}

TEST(AxisPlotSettings, ModesInstallTheirTickers)
{
    Fixture f;
    // QCPAxisTickerDateTime reads axis coordinates as seconds since the epoch, so this range is
    // one hour long. It is also wholly positive, as the logarithmic scale chosen later requires.
    f.plot.xAxis->setRange(1700000000, 1700003600);
    Dialog dialog(&f.plot, &f.provider);
    dialog.show();
    dialog.selectAxis(f.plot.xAxis);
    auto* mode = child<QComboBox>(&dialog, "axisModeComboBox");
    f.chooseIn(mode, QStringLiteral("Date/Time"));
    auto dates = f.plot.xAxis->ticker().dynamicCast<QCPAxisTickerDateTime>();
    ASSERT_TRUE(dates);
    EXPECT_TRUE(child<QLineEdit>(&dialog, "lowerLineEdit")->isHidden());
    EXPECT_FALSE(child<QDateTimeEdit>(&dialog, "lowerDateTime")->isHidden());
    EXPECT_EQ(child<QDateTimeEdit>(&dialog, "lowerDateTime")->dateTime(), QDateTime::fromSecsSinceEpoch(1700000000));
    auto* format = child<QLineEdit>(&dialog, "tickLabelFormatLineEdit");
    EXPECT_EQ(format->text(), dates->dateTimeFormat());
    // The format goes into the ticker already installed on the axis, so the pointer fetched above
    // sees the change.
    f.type(format, QStringLiteral("hh:mm"));
    EXPECT_EQ(dates->dateTimeFormat(), QStringLiteral("hh:mm"));
    uitest::saveScreenshot(&dialog, QStringLiteral("plotsettings_axes_datetime"));

    // A later lower date is refused by comparing the two editors.
    auto* lower = child<QDateTimeEdit>(&dialog, "lowerDateTime");
    // This is one hour past the upper end. setDateTime() emits dateTimeChanged() by itself, so no
    // signal has to be sent by hand here.
    lower->setDateTime(QDateTime::fromSecsSinceEpoch(1700007200));
    EXPECT_EQ(lower->toolTip(), QStringLiteral("The value provided is greater than the upper end of the range"));
    EXPECT_DOUBLE_EQ(f.plot.xAxis->range().lower, 1700000000);
    // The extra 250 ms must survive the conversion to seconds: 1700000500250 ms becomes
    // 1700000500.25.
    lower->setDateTime(QDateTime::fromMSecsSinceEpoch(1700000500250));
    EXPECT_TRUE(lower->toolTip().isEmpty());
    EXPECT_DOUBLE_EQ(f.plot.xAxis->range().lower, 1700000500.25);

    f.chooseIn(mode, QStringLiteral("Log"));
    EXPECT_TRUE(f.plot.xAxis->ticker().dynamicCast<QCPAxisTickerLog>());
    // Log mode has two parts, the ticker and the scale type of the axis; the ticker alone would
    // put logarithmic ticks on a linear scale.
    EXPECT_EQ(f.plot.xAxis->scaleType(), QCPAxis::stLogarithmic);
    EXPECT_EQ(mode->currentText(), QStringLiteral("Log"));
    f.chooseIn(mode, QStringLiteral("Linear"));
    EXPECT_FALSE(f.plot.xAxis->ticker().dynamicCast<QCPAxisTickerDateTime>());
    EXPECT_FALSE(f.plot.xAxis->ticker().dynamicCast<QCPAxisTickerLog>());
    // The same line edit held the date format before; back in linear mode it has to show the
    // axis's number format.
    EXPECT_EQ(format->text(), f.plot.xAxis->numberFormat());
}

TEST(AxisPlotSettings, GridSwitchesAndPens)
{
    Fixture f;
    // Set before the dialog opens, with a pen unlike the default, so that any write made while the
    // controls are being filled would show.
    f.plot.yAxis->grid()->setPen(QPen(Qt::blue, 1, Qt::DotLine));
    Dialog dialog(&f.plot, &f.provider);
    EXPECT_TRUE(child<QCheckBox>(&dialog, "majorlineCheckBox")->isChecked());
    EXPECT_EQ(f.plot.yAxis->grid()->pen(), QPen(Qt::blue, 1, Qt::DotLine)) << "filling changes nothing";
    auto* minor = child<QCheckBox>(&dialog, "minorlineCheckBox");
    minor->click();
    EXPECT_TRUE(f.plot.yAxis->grid()->subGridVisible());
    // QPen's comparison covers width, style, cap and join as well as colour, so the expected pen
    // spells out each of them.
    EXPECT_EQ(f.plot.yAxis->grid()->subGridPen(),
              QPen(QBrush(QColor(220, 220, 220)), 0, Qt::DotLine, Qt::SquareCap, Qt::BevelJoin));
    minor->click();
    EXPECT_FALSE(f.plot.yAxis->grid()->subGridVisible());
    // Switching off clears the visible flag and also sets a pen that draws nothing, so switching
    // on has to supply a drawable pen again.
    EXPECT_EQ(f.plot.yAxis->grid()->subGridPen().style(), Qt::NoPen);

    f.prompts.pen = QPen(Qt::darkGreen, 3, Qt::DashLine);
    child<PenButton>(&dialog, "tickPenButton")->click();
    EXPECT_EQ(f.plot.yAxis->tickPen(), QPen(Qt::darkGreen, 3, Qt::DashLine));
    EXPECT_EQ(child<PenButton>(&dialog, "tickPenButton")->pen(), QPen(Qt::darkGreen, 3, Qt::DashLine));
}

TEST(AxisPlotSettings, AnAxisNotOfThePlotChoosesNothing)
{
    Fixture f;
    Dialog dialog(&f.plot, &f.provider);
    // The axis is added after the dialog has opened. It sits in the plot's own axis rectangle, but
    // the axis box has no entry for it.
    QCPAxis* extra = f.plot.axisRect()->addAxis(QCPAxis::atLeft);
    const QString shown = child<QLineEdit>(&dialog, "upperLineEdit")->text();
    dialog.selectAxis(extra);
    EXPECT_EQ(child<QTabWidget>(&dialog, "tabWidget")->currentIndex(), 1);
    EXPECT_EQ(child<QComboBox>(&dialog, "axisComboBox")->currentIndex(), -1);
    EXPECT_EQ(child<QLineEdit>(&dialog, "upperLineEdit")->text(), shown);
    // With no axis chosen the editors still show the old text, but typing into them must not reach
    // the left axis shown before.
    f.type(child<QLineEdit>(&dialog, "upperLineEdit"), QStringLiteral("3"));
    EXPECT_DOUBLE_EQ(f.plot.yAxis->range().upper, 10);
}

TEST(AxisPlotSettings, AHiddenTopAxisIsShownByVisible)
{
    Fixture f;
    ASSERT_FALSE(f.plot.xAxis2->visible());
    Dialog dialog(&f.plot, &f.provider);
    EXPECT_EQ(child<QComboBox>(&dialog, "axisComboBox")->currentText(), QStringLiteral("Left"));
    // Entry 3 is the top axis. No activated() is sent, so the page has to follow the change of the
    // current index itself.
    child<QComboBox>(&dialog, "axisComboBox")->setCurrentIndex(3);
    auto* visible = child<QCheckBox>(&dialog, "axisVisibleCheckBox");
    EXPECT_FALSE(visible->isChecked());
    visible->click();
    EXPECT_TRUE(f.plot.xAxis2->visible());
}

TEST(GeneralPlotSettings, TitleAndLegendChoosers)
{
    Fixture f;
    Dialog dialog(&f.plot, &f.provider);
    // Without a title the title choosers do nothing.
    f.prompts.font = QFont(QStringLiteral("Serif"), 17);
    f.prompts.colour = QColor(Qt::darkRed);
    child<QToolButton>(&dialog, "plotTitleFontButton")->click();
    EXPECT_EQ(dialog.plotTitle(), nullptr);
    clickBox(child<QGroupBox>(&dialog, "plotTitleGroupBox"));
    ASSERT_NE(dialog.plotTitle(), nullptr);
    child<QToolButton>(&dialog, "plotTitleFontButton")->click();
    child<QToolButton>(&dialog, "plotTitleColorButton")->click();
    EXPECT_EQ(dialog.plotTitle()->font().pointSize(), 17);
    EXPECT_EQ(dialog.plotTitle()->textColor(), QColor(Qt::darkRed));
    // The legend's controls work while it is shown (a hidden legend's group is unchecked, its
    // buttons disabled).
    EXPECT_FALSE(child<QGroupBox>(&dialog, "legendGroupBox")->isChecked());
    clickBox(child<QGroupBox>(&dialog, "legendGroupBox"));
    EXPECT_TRUE(f.plot.legend->visible());
    child<QToolButton>(&dialog, "legendFontButton")->click();
    // The same prompt font is used for title and legend, so 17 is expected in both places.
    EXPECT_EQ(f.plot.legend->font().pointSize(), 17);
    // A cancelled chooser changes nothing.
    f.prompts.font = QFont(QString());
    child<QToolButton>(&dialog, "legendFontButton")->click();
    EXPECT_EQ(f.plot.legend->font().pointSize(), 17);
    clickBox(child<QGroupBox>(&dialog, "legendGroupBox"));
    EXPECT_FALSE(f.plot.legend->visible());
}

TEST(AxisPlotSettings, FillingShowsClampedValuesAndChangesNothing)
{
    Fixture f;
    f.plot.yAxis->setTickLabelRotation(-90);
    f.plot.yAxis->setLabel(QStringLiteral("Counts"));
    f.plot.yAxis->setLabelColor(QColor(1, 2, 3));
    Dialog dialog(&f.plot, &f.provider);
    // The spin box cannot show -90 and clamps it to 0. If filling wrote that back, the axis would
    // turn to 0, which the next check rules out.
    EXPECT_EQ(child<QSpinBox>(&dialog, "tickLabelRotationSpinBox")->value(), 0);
    EXPECT_DOUBLE_EQ(f.plot.yAxis->tickLabelRotation(), -90);
    EXPECT_EQ(child<QLineEdit>(&dialog, "axisLabelLineEdit")->text(), QStringLiteral("Counts"));
    EXPECT_TRUE(child<QToolButton>(&dialog, "axisLabelColorButton")->styleSheet().startsWith(
        QStringLiteral("QToolButton { background: #010203; }")));
    child<QSpinBox>(&dialog, "tickLabelRotationSpinBox")->setValue(45);
    EXPECT_DOUBLE_EQ(f.plot.yAxis->tickLabelRotation(), 45);
    auto* side = child<QComboBox>(&dialog, "tickLabelPositionComboBox");
    side->setCurrentIndex(0);
    // Entry 0 places the labels inside. The signal is sent by hand because setCurrentIndex() does
    // not emit activated().
    emit side->activated(0);
    EXPECT_EQ(f.plot.yAxis->tickLabelSide(), QCPAxis::lsInside);
    f.prompts.colour = QColor(Qt::blue);
    child<QToolButton>(&dialog, "tickLabelColorButton")->click();
    EXPECT_EQ(f.plot.yAxis->tickLabelColor(), QColor(Qt::blue));
}

TEST(GeneralPlotSettings, ATextElementOfAnotherNameIsNoTitle)
{
    Fixture f;
    QCPLayoutGrid* grid = f.plot.plotLayout();
    grid->insertRow(0);
    auto* caption = new QCPTextElement(&f.plot, QStringLiteral("Caption"));
    caption->setObjectName(QStringLiteral("Caption"));
    grid->addElement(0, 0, caption);
    Dialog dialog(&f.plot, &f.provider);
    auto* box = child<QGroupBox>(&dialog, "plotTitleGroupBox");
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(dialog.plotTitle(), nullptr);
    clickBox(box);
    // The inserted row made two; the new title adds a third at the top and pushes the caption from
    // row 0 to row 1. The caption must not be adopted as the title or replaced by it.
    EXPECT_EQ(grid->rowCount(), 3);
    EXPECT_EQ(grid->element(0, 0), dialog.plotTitle());
    EXPECT_EQ(grid->element(1, 0), caption);
}
