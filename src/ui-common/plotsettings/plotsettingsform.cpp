/*
 * Creates the dialog's whole widget tree in code and keeps raw pointers to the controls that the
 * dialog works with. Small helpers make named, translated widgets and lay them out in captioned
 * rows; build() uses them tab by tab, from General through Axes to Items. It sets texts, sizes and
 * a few ranges but connects no signals and reads nothing from the plot. The order in which tabs
 * and pages are added matters, because the dialog selects them by index.
 */
#include "plotsettings/plotsettingsform.h"
#include "plotsettings/plotsettingstreewidget.h"
#include "plotting/colorgradientcombobox.h"
#include "plotting/penbutton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Free functions have no class context, so the dialog's class name is given here as the
// translation context. A text without a translation comes back unchanged.
QString tr(const char* text) { return QCoreApplication::translate("OstrelPlotSettingsDialog", text); }

// The object name makes a widget reachable through findChild() and style sheets, so renaming one
// can break code that looks it up. The parent may be null, as it is for the tab and stack pages,
// which are adopted when they are added to their container.
template <typename W>
W* named(QWidget* parent, const char* name)
{
    auto* w = new W(parent);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// The text is translated in here, so callers pass the plain source literal. The same goes for
// checkBox(), groupBox() and label().
QToolButton* toolButton(QWidget* parent, const char* name, const char* text)
{
    auto* b = named<QToolButton>(parent, name);
    b->setText(tr(text));
    return b;
}

QCheckBox* checkBox(QWidget* parent, const char* name, const char* text)
{
    auto* c = named<QCheckBox>(parent, name);
    c->setText(tr(text));
    return c;
}

// Qt starts a checkable group box in the checked state and disables its children while it is
// unchecked. A caller that wants the group off at first has to uncheck it after this call.
QGroupBox* groupBox(QWidget* parent, const char* name, const char* title, bool checkable)
{
    auto* g = named<QGroupBox>(parent, name);
    g->setTitle(tr(title));
    g->setCheckable(checkable);
    return g;
}

// A width of zero or less leaves the minimum alone, for a caller that sets the width itself, as
// the error bar page does.
PenButton* penButton(QWidget* parent, const char* name, int minimumWidth = 75)
{
    auto* b = named<PenButton>(parent, name);
    if (minimumWidth > 0) b->setMinimumWidth(minimumWidth);
    return b;
}

QLabel* label(QWidget* parent, const char* text) { return new QLabel(tr(text), parent); }

// Values are rounded to two decimals, so 1.234 becomes 1.23. No range is set, so Qt's default of 0
// to 99.99 holds until other code widens it, and larger values are cut to that limit.
QDoubleSpinBox* doubleSpin(QWidget* parent, const char* name)
{
    auto* s = named<QDoubleSpinBox>(parent, name);
    s->setDecimals(2);
    return s;
}

// One entry of a row of controls: a widget, with a caption before it when one is given.
struct Cell
{
    // Both constructors are implicit on purpose of use: a row can mix bare widgets with
    // {"Caption", widget} pairs in one braced list. The caption is only a pointer and is not
    // copied, so it must outlive the row's construction, as a string literal does.
    Cell(QWidget* w) : widget(w) {}
    Cell(const char* text, QWidget* w) : caption(text), widget(w) {}
    const char* caption = nullptr;
    QWidget* widget;
};

// Stretch puts the spare width after the last control and keeps the row packed to the left. None
// leaves the spare width to the controls, which suits rows with a text field that should grow.
enum class Tail { None, Stretch };

// Adds the cells to the layout in order, each caption as a label made in parent just before its
// widget, and a stretch after the last one when asked. Returns the layout.
template <typename L>
L* addCells(L* layout, QWidget* parent, std::initializer_list<Cell> cells, Tail tail)
{
    for (const Cell& c : cells) {
        // A null caption adds no label. For example, {{"Axis", combo}} with Tail::Stretch gives
        // three layout entries: label, combo box and stretch.
        if (c.caption) layout->addWidget(label(parent, c.caption));
        layout->addWidget(c.widget);
    }
    if (tail == Tail::Stretch) layout->addStretch();
    return layout;
}

// One row of a type list and a value field for a coordinate, named <prefix><axis>TypeComboBox and
// <prefix><axis>ValueLineEdit.
void coordinateRow(QFormLayout* form, QWidget* parent, const char* prefix, const char* axis, QComboBox** type,
                   QLineEdit** value)
{
    // The name is put together at run time, while named() takes a ready char pointer, so the two
    // widgets are created directly. With prefix "lineStart" and axis "X" the names become
    // lineStartXTypeComboBox and lineStartXValueLineEdit.
    const QString stem = QString::fromLatin1(prefix) + QString::fromLatin1(axis);
    *type = new QComboBox(parent);
    (*type)->setObjectName(stem + QStringLiteral("TypeComboBox"));
    *value = new QLineEdit(parent);
    (*value)->setObjectName(stem + QStringLiteral("ValueLineEdit"));
    // The axis letter serves twice, as part of the object names and as the row's label. Both
    // output pointers must be set by now, because the cell list reads them.
    form->addRow(tr(axis), addCells(new QHBoxLayout, parent, {{"Type", *type}, {"Value", *value}}, Tail::None));
}

// The X and Y rows of one anchor in a form.
void anchorRows(QFormLayout* form, QWidget* parent, const char* prefix, QComboBox** xType, QLineEdit** xValue,
                QComboBox** yType, QLineEdit** yValue)
{
    coordinateRow(form, parent, prefix, "X", xType, xValue);
    coordinateRow(form, parent, prefix, "Y", yType, yValue);
}

// A plain group box holding the X and Y rows of one anchor.
QGroupBox* anchorGroup(QWidget* page, const char* boxName, const char* title, const char* prefix, QComboBox** xType,
                       QLineEdit** xValue, QComboBox** yType, QLineEdit** yValue)
{
    // Wraps anchorRows() in a box of its own, for the ends of a line and the corners of a
    // rectangle. The text page calls anchorRows() directly, since its position box starts with an
    // alignment row.
    QGroupBox* box = groupBox(page, boxName, title, false);
    anchorRows(new QFormLayout(box), box, prefix, xType, xValue, yType, yValue);
    return box;
}

// A form in box whose first row is a pen button; returns the form for further rows.
QFormLayout* penForm(QGroupBox* box, const char* rowLabel, PenButton** pen, const char* penName)
{
    // Constructing the form with the box installs it as the box's layout, so the box must not have
    // one yet. Callers with more style rows add them to the returned form, below the pen.
    auto* form = new QFormLayout(box);
    *pen = penButton(box, penName);
    form->addRow(tr(rowLabel), *pen);
    return form;
}

// The row over the graph and curve pages: a name field and the button that picks the data.
QHBoxLayout* nameRow(QWidget* page, QLineEdit** name, const char* nameName, QToolButton** select,
                     const char* selectName)
{
    *name = named<QLineEdit>(page, nameName);
    *select = toolButton(page, selectName, "Select data");
    // Both output pointers are assigned before this line because the cell list copies their
    // values. The row has no parent until the page's layout takes it.
    return addCells(new QHBoxLayout, page, {{"Name", *name}, *select}, Tail::None);
}

} // namespace

// Must run once, on a dialog that has no layout yet. The widgets end up as children of the dialog,
// which deletes them, so the pointers kept in the form are valid only as long as the dialog lives.
// Apart from the axis mode list, no combo box gets its entries here.
void PlotSettingsForm::build(QDialog* dialog)
{
    // A name given by the creator of the dialog is kept.
    if (dialog->objectName().isEmpty()) dialog->setObjectName(QStringLiteral("OstrelPlotSettingsDialog"));
    dialog->resize(714, 568);
    dialog->setWindowTitle(tr("Plot Settings"));
    auto* verticalLayout = new QVBoxLayout(dialog);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    tabWidget = named<QTabWidget>(dialog, "tabWidget");
    verticalLayout->addWidget(tabWidget);

    // General ---------------------------------------------------------------------------------
    auto* generalTab = named<QWidget>(nullptr, "generalTab");
    // The tab page is created without a parent and filled first; addTab() at the end of the
    // section hands it to the tab widget. The Axes and Items tabs follow the same pattern.
    auto* general = new QVBoxLayout(generalTab);
    plotTitleGroupBox = groupBox(generalTab, "plotTitleGroupBox", "Title", true);
    {
        plotTitleLineEdit = named<QLineEdit>(plotTitleGroupBox, "plotTitleLineEdit");
        plotTitleFontButton = toolButton(plotTitleGroupBox, "plotTitleFontButton", "Font");
        plotTitleColorButton = toolButton(plotTitleGroupBox, "plotTitleColorButton", "Colour");
        // A layout constructed with the group box is installed on it at once. Rows made with a
        // plain new QHBoxLayout are instead adopted by the form or box layout they are added to.
        addCells(new QHBoxLayout(plotTitleGroupBox), plotTitleGroupBox,
                 {plotTitleLineEdit, plotTitleFontButton, plotTitleColorButton}, Tail::None);
    }
    general->addWidget(plotTitleGroupBox);
    legendGroupBox = groupBox(generalTab, "legendGroupBox", "Legend", true);
    {
        auto* form = new QFormLayout(legendGroupBox);
        legendComboBox = named<QComboBox>(legendGroupBox, "legendComboBox");
        // The cap keeps the list from filling the row; the trailing stretch takes the space that
        // remains.
        legendComboBox->setMaximumWidth(200);
        legendFontButton = toolButton(legendGroupBox, "legendFontButton", "Font");
        form->addRow(tr("Position"),
                     addCells(new QHBoxLayout, legendGroupBox, {legendComboBox, legendFontButton}, Tail::Stretch));
    }
    general->addWidget(legendGroupBox);
    toolsGroupBox = groupBox(generalTab, "toolsGroupBox", "Tools", true);
    toolsGroupBox->setChecked(true);
    {
        xpanCheckBox = checkBox(toolsGroupBox, "xpanCheckBox", "X Pan");
        ypanCheckBox = checkBox(toolsGroupBox, "ypanCheckBox", "Y Pan");
        xzoomCheckBox = checkBox(toolsGroupBox, "xzoomCheckBox", "X Zoom");
        yzoomCheckBox = checkBox(toolsGroupBox, "yzoomCheckBox", "Y Zoom");
        zoomrectCheckBox = checkBox(toolsGroupBox, "zoomrectCheckBox", "Zoom rect");
        logtoolCheckBox = checkBox(toolsGroupBox, "logtoolCheckBox", "Log");
        addCells(new QHBoxLayout(toolsGroupBox), toolsGroupBox,
                 {xpanCheckBox, ypanCheckBox, xzoomCheckBox, yzoomCheckBox, zoomrectCheckBox, logtoolCheckBox},
                 Tail::Stretch);
    }
    general->addWidget(toolsGroupBox);
    // Kept only in a local variable, unlike the two buttons inside it, so later code can reach the
    // box only by its object name.
    auto* backgroundGroupBox = groupBox(generalTab, "backgroundGroupBox", "Background", false);
    {
        outsideBackgroundButton = toolButton(backgroundGroupBox, "outsideBackgroundButton", "...");
        insideBackgroundButton = toolButton(backgroundGroupBox, "insideBackgroundButton", "...");
        addCells(new QHBoxLayout(backgroundGroupBox), backgroundGroupBox,
                 {{"Outside axes", outsideBackgroundButton}, {"Inside axes", insideBackgroundButton}}, Tail::Stretch);
    }
    general->addWidget(backgroundGroupBox);
    sizeGroupBox = groupBox(generalTab, "sizeGroupBox", "Fixed size", false);
    {
        auto* form = new QFormLayout(sizeGroupBox);
        // Looping over the addresses of the two members lets one body create both boxes, and
        // comparing the address picks the matching object name. The range clamps what is set from
        // code as well: setValue(50) gives 100. The arrows move in steps of 50, from 100 to 150
        // and so on, and the suffix is not part of value().
        for (QSpinBox** box : {&widthSpinBox, &heightSpinBox}) {
            *box = named<QSpinBox>(sizeGroupBox, box == &widthSpinBox ? "widthSpinBox" : "heightSpinBox");
            (*box)->setSuffix(tr(" pixels"));
            (*box)->setRange(100, 10000);
            (*box)->setSingleStep(50);
            (*box)->setMaximumWidth(200);
        }
        form->addRow(tr("Width"), widthSpinBox);
        form->addRow(tr("Height"), heightSpinBox);
    }
    general->addWidget(sizeGroupBox);
    // Takes the spare height, so the groups stay together at the top of the tab.
    general->addStretch();
    // The first tab added has index 0, Axes follows with 1 and Items with 2. The dialog's
    // selectAxis() and selectObject() switch tabs by these numbers, so a new tab placed before
    // them would shift their targets.
    tabWidget->addTab(generalTab, tr("General"));

    // Axes ------------------------------------------------------------------------------------
    auto* axesTab = named<QWidget>(nullptr, "axesTab");
    auto* axes = new QVBoxLayout(axesTab);
    {
        axisComboBox = named<QComboBox>(axesTab, "axisComboBox");
        axisVisibleCheckBox = checkBox(axesTab, "axisVisibleCheckBox", "Visible");
        QHBoxLayout* row = addCells(new QHBoxLayout, axesTab, {{"Axis", axisComboBox}}, Tail::Stretch);
        // Added after the row's stretch, which pushes the check box to the right edge while the
        // axis list stays on the left.
        row->addWidget(axisVisibleCheckBox);
        axes->addLayout(row);
    }
    auto* settingsGroupBox = groupBox(axesTab, "settingsGroupBox", "Settings", false);
    auto* settings = new QFormLayout(settingsGroupBox);
    {
        axisModeComboBox = named<QComboBox>(settingsGroupBox, "axisModeComboBox");
        // The order fixes the indices: 0 for linear, 1 for logarithmic and 2 for date and time.
        // Code that works with the index instead of the text depends on it, so a new mode belongs
        // at the end.
        axisModeComboBox->addItems({tr("Linear"), tr("Log"), tr("Date/Time")});
        axisPenButton = penButton(settingsGroupBox, "axisPenButton");
        settings->addRow(tr("Mode"),
                         addCells(new QHBoxLayout, settingsGroupBox, {axisModeComboBox, axisPenButton}, Tail::Stretch));
    }
    {
        axisLabelLineEdit = named<QLineEdit>(settingsGroupBox, "axisLabelLineEdit");
        axisLabelFontButton = toolButton(settingsGroupBox, "axisLabelFontButton", "Font");
        axisLabelColorButton = toolButton(settingsGroupBox, "axisLabelColorButton", "Colour");
        // No range is set here, so Qt's default of 0 to 99 applies until other code changes it.
        // This also holds for the tick length, tick count, tick label padding and precision boxes
        // below.
        labelPaddingSpinBox = named<QSpinBox>(settingsGroupBox, "labelPaddingSpinBox");
        settings->addRow(tr("Label"), addCells(new QHBoxLayout, settingsGroupBox,
                                               {axisLabelLineEdit, axisLabelFontButton, axisLabelColorButton,
                                                {"Padding", labelPaddingSpinBox}},
                                               Tail::None));
    }
    {
        auto* row = new QHBoxLayout;
        // Each bound gets two editors next to each other, a text field for numbers and a date
        // editor. Neither is hidden here, so switching between them is left to the code that knows
        // the axis mode.
        lowerLineEdit = named<QLineEdit>(settingsGroupBox, "lowerLineEdit");
        lowerDateTime = named<QDateTimeEdit>(settingsGroupBox, "lowerDateTime");
        upperLineEdit = named<QLineEdit>(settingsGroupBox, "upperLineEdit");
        upperDateTime = named<QDateTimeEdit>(settingsGroupBox, "upperDateTime");
        for (QDateTimeEdit* e : {lowerDateTime, upperDateTime}) {
            // Without an AM/PM part, hh counts from 00 to 23. Milliseconds are shown with three
            // digits, so 7 ms reads as .007, which allows bounds less than a second apart.
            e->setDisplayFormat(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
            e->setCalendarPopup(true);
        }
        // The five range buttons get neither text nor icon here and stay blank until other code
        // supplies them.
        autoRangeButton = named<QToolButton>(settingsGroupBox, "autoRangeButton");
        moveRangeDownButton = named<QToolButton>(settingsGroupBox, "moveRangeDownButton");
        moveRangeUpButton = named<QToolButton>(settingsGroupBox, "moveRangeUpButton");
        scaleRangeUpButton = named<QToolButton>(settingsGroupBox, "scaleRangeUpButton");
        scaleRangeDownButton = named<QToolButton>(settingsGroupBox, "scaleRangeDownButton");
        // The date editors have no caption of their own, because each stands right after the text
        // field for the same bound and shares its "Lower" or "Upper" label.
        addCells(row, settingsGroupBox,
                 {{"Lower", lowerLineEdit}, lowerDateTime, {"Upper", upperLineEdit}, upperDateTime}, Tail::None);
        // The buttons get a line of their own under the bounds, so wide date editors still fit.
        auto* range = new QVBoxLayout;
        // The row of bounds has no parent until it is added here. Adding it before the buttons
        // puts it on the upper line.
        range->addLayout(row);
        range->addLayout(addCells(new QHBoxLayout, settingsGroupBox,
                                  {autoRangeButton, moveRangeDownButton, moveRangeUpButton, scaleRangeUpButton,
                                   scaleRangeDownButton},
                                  Tail::Stretch));
        settings->addRow(tr("Range"), range);
    }
    {
        zerolineCheckBox = checkBox(settingsGroupBox, "zerolineCheckBox", "Zero line");
        zerolinePenButton = penButton(settingsGroupBox, "zerolinePenButton");
        majorlineCheckBox = checkBox(settingsGroupBox, "majorlineCheckBox", "Major");
        majorlinePenButton = penButton(settingsGroupBox, "majorlinePenButton");
        minorlineCheckBox = checkBox(settingsGroupBox, "minorlineCheckBox", "Minor");
        minorlinePenButton = penButton(settingsGroupBox, "minorlinePenButton");
        // Each check box is directly followed by the pen button for the same kind of line; the
        // buttons have no captions, so this order is what ties them together for the user.
        settings->addRow(tr("Grid"), addCells(new QHBoxLayout, settingsGroupBox,
                                              {zerolineCheckBox, zerolinePenButton, majorlineCheckBox,
                                               majorlinePenButton, minorlineCheckBox, minorlinePenButton},
                                              Tail::Stretch));
    }
    ticksGroupBox = groupBox(settingsGroupBox, "ticksGroupBox", "Ticks", true);
    {
        tickPenButton = penButton(ticksGroupBox, "tickPenButton");
        lengthInSpinBox = named<QSpinBox>(ticksGroupBox, "lengthInSpinBox");
        lengthOutSpinBox = named<QSpinBox>(ticksGroupBox, "lengthOutSpinBox");
        majorCountSpinBox = named<QSpinBox>(ticksGroupBox, "majorCountSpinBox");
        addCells(new QHBoxLayout(ticksGroupBox), ticksGroupBox,
                 {{"Pen", tickPenButton},
                  {"Length in", lengthInSpinBox},
                  {"Length out", lengthOutSpinBox},
                  {"Count", majorCountSpinBox}},
                 Tail::Stretch);
    }
    // Adding the box without a label makes it span both columns of the form. The sub ticks and
    // tick labels boxes are added in the same way.
    settings->addRow(ticksGroupBox);
    subTicksGroupBox = groupBox(settingsGroupBox, "subTicksGroupBox", "Sub ticks", true);
    {
        subTickPenButton = penButton(subTicksGroupBox, "subTickPenButton");
        subTickLengthInSpinBox = named<QSpinBox>(subTicksGroupBox, "subTickLengthInSpinBox");
        subTickLengthOutSpinBox = named<QSpinBox>(subTicksGroupBox, "subTickLengthOutSpinBox");
        addCells(new QHBoxLayout(subTicksGroupBox), subTicksGroupBox,
                 {{"Pen", subTickPenButton},
                  {"Length in", subTickLengthInSpinBox},
                  {"Length out", subTickLengthOutSpinBox}},
                 Tail::Stretch);
    }
    settings->addRow(subTicksGroupBox);
    tickLabelsGroupBox = groupBox(settingsGroupBox, "tickLabelsGroupBox", "Tick labels", true);
    {
        auto* form = new QFormLayout(tickLabelsGroupBox);
        tickLabelPositionComboBox = named<QComboBox>(tickLabelsGroupBox, "tickLabelPositionComboBox");
        tickLabelFontButton = toolButton(tickLabelsGroupBox, "tickLabelFontButton", "Font");
        tickLabelColorButton = toolButton(tickLabelsGroupBox, "tickLabelColorButton", "Colour");
        tickLabelRotationSpinBox = named<QSpinBox>(tickLabelsGroupBox, "tickLabelRotationSpinBox");
        // Values outside 0 to 360 are clamped to the nearest end. With a step of 15, six clicks of
        // the arrow go from 0 to 90.
        tickLabelRotationSpinBox->setRange(0, 360);
        tickLabelRotationSpinBox->setSingleStep(15);
        tickLabelPaddingSpinBox = named<QSpinBox>(tickLabelsGroupBox, "tickLabelPaddingSpinBox");
        form->addRow(tr("Style"), addCells(new QHBoxLayout, tickLabelsGroupBox,
                                           {{"Position", tickLabelPositionComboBox},
                                            tickLabelFontButton,
                                            tickLabelColorButton,
                                            {"Rotation", tickLabelRotationSpinBox},
                                            {"Padding", tickLabelPaddingSpinBox}},
                                           Tail::Stretch));
        tickLabelFormatLineEdit = named<QLineEdit>(tickLabelsGroupBox, "tickLabelFormatLineEdit");
        tickLabelPrecisionSpinBox = named<QSpinBox>(tickLabelsGroupBox, "tickLabelPrecisionSpinBox");
        // No stretch here, so the format field takes the width that the precision box leaves free.
        form->addRow(tr("Format"), addCells(new QHBoxLayout, tickLabelsGroupBox,
                                            {tickLabelFormatLineEdit, {"Precision", tickLabelPrecisionSpinBox}},
                                            Tail::None));
    }
    settings->addRow(tickLabelsGroupBox);
    axes->addWidget(settingsGroupBox);
    axes->addStretch();
    tabWidget->addTab(axesTab, tr("Axes"));

    // Items -----------------------------------------------------------------------------------
    auto* itemsTab = named<QWidget>(nullptr, "itemsTab");
    auto* items = new QHBoxLayout(itemsTab);
    auto* left = new QVBoxLayout;
    // The promoted tree class supplies the KindRole and ObjectRole under which the dialog stores
    // each node's kind and plot object, so a plain QTreeWidget would not do here.
    graphsTreeWidget = named<PlotSettingsTreeWidget>(itemsTab, "graphsTreeWidget");
    graphsTreeWidget->setHeaderLabels({tr("Name")});
    // The fixed horizontal policy and the cap of 300 pixels keep the tree narrow, and the spare
    // width of the tab goes to the expanding editor stack beside it.
    graphsTreeWidget->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    graphsTreeWidget->setMaximumWidth(300);
    left->addWidget(graphsTreeWidget);
    {
        auto* row = new QHBoxLayout;
        // The label gets no text here; it only holds the place in front of the add buttons.
        addLabel = named<QLabel>(itemsTab, "addLabel");
        addLayerButton = toolButton(itemsTab, "addLayerButton", "Layer");
        addGraphButton = toolButton(itemsTab, "addGraphButton", "Graph");
        addItemButton = toolButton(itemsTab, "addItemButton", "Item");
        // With InstantPopup a press opens the menu straight away, and the button has no action of
        // its own. The work is done by the three actions kept in the form.
        addItemButton->setPopupMode(QToolButton::InstantPopup);
        // setMenu() does not take ownership, so the menu is made a child of the button to be
        // deleted with it.
        addItemMenu = new QMenu(addItemButton);
        addTextAction = addItemMenu->addAction(QStringLiteral("Text"));
        addLineAction = addItemMenu->addAction(QStringLiteral("Line"));
        addRectAction = addItemMenu->addAction(QStringLiteral("Rectangle"));
        addItemButton->setMenu(addItemMenu);
        // A sunken vertical rule that separates the buttons that add from the one that removes.
        auto* line = named<QFrame>(itemsTab, "line");
        line->setFrameShape(QFrame::VLine);
        line->setFrameShadow(QFrame::Sunken);
        removeButton = toolButton(itemsTab, "removeButton", "Remove");
        removeButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        left->addLayout(addCells(row, itemsTab,
                                 {addLabel, addLayerButton, addGraphButton, addItemButton, line, removeButton},
                                 Tail::Stretch));
    }
    items->addLayout(left);
    stackedWidget = named<QStackedWidget>(itemsTab, "stackedWidget");
    stackedWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    items->addWidget(stackedWidget);

    auto* startPage = named<QWidget>(nullptr, "startPage");
    {
        // This page becomes index 0 of the stack, and the dialog shows it at the start, before a
        // node has been chosen.
        auto* l = new QVBoxLayout(startPage);
        auto* text = label(startPage, "Select a layer, graph or item");
        text->setAlignment(Qt::AlignCenter);
        l->addWidget(text);
    }

    auto* layerPage = named<QWidget>(nullptr, "layerPage");
    {
        // Name and visibility share one form row. Without a stretch, the name field grows and the
        // check box stays at its natural width.
        auto* form = new QFormLayout(layerPage);
        layerNameLineEdit = named<QLineEdit>(layerPage, "layerNameLineEdit");
        layerVisibleCheckBox = checkBox(layerPage, "layerVisibleCheckBox", "Visibile");
        form->addRow(tr("Name"),
                     addCells(new QHBoxLayout, layerPage, {layerNameLineEdit, layerVisibleCheckBox}, Tail::None));
    }

    // Marker controls shared in shape by the graph and curve pages.
    const auto markerGroup = [](QWidget* page, const char* boxName, QComboBox** symbol, const char* symbolName,
                                QDoubleSpinBox** size, const char* sizeName, const char* sizeLabelName,
                                QToolButton** brush, const char* brushName, PenButton** pen, const char* penName,
                                int buttonWidth) {
        // The created controls are handed back through the pointer arguments, so the graph and
        // curve pages keep separate members for the same layout. The group is checkable, which
        // lets the marker controls be switched off as a whole.
        QGroupBox* box = groupBox(page, boxName, "Marker", true);
        auto* form = new QFormLayout(box);
        *symbol = named<QComboBox>(box, symbolName);
        form->addRow(tr("Symbol"), *symbol);
        *size = doubleSpin(box, sizeName);
        auto* sizeLabel = label(box, "Size");
        // Captions made by label() normally have no object name. This one gets a name so that
        // later code can find the label, to which the form keeps no pointer.
        sizeLabel->setObjectName(QString::fromLatin1(sizeLabelName));
        form->addRow(sizeLabel, *size);
        *brush = named<QToolButton>(box, brushName);
        *pen = penButton(box, penName, buttonWidth);
        // The pen button already got this minimum from penButton(). Applying the same rule to the
        // brush button keeps the pair equal in width.
        if (buttonWidth > 0) (*brush)->setMinimumWidth(buttonWidth);
        form->addRow(tr("Colour"),
                     addCells(new QHBoxLayout, box, {{"Brush", *brush}, {"Pen", *pen}}, Tail::Stretch));
        return box;
    };
    // Shared by the graph, error bar and curve pages. The caller passes the addresses of its own
    // two members, and the object names differ from page to page, so a lookup by name does not hit
    // the wrong page.
    const auto visibilityGroup = [](QWidget* page, QCheckBox** onPlot, const char* plotName, QCheckBox** onLegend,
                                    const char* legendName) {
        QGroupBox* box = groupBox(page, "", "Visibility", false);
        *onPlot = checkBox(box, plotName, "On plot");
        *onLegend = checkBox(box, legendName, "On legend");
        addCells(new QHBoxLayout(box), box, {*onPlot, *onLegend}, Tail::Stretch);
        return box;
    };

    auto* graphPage = named<QWidget>(nullptr, "graphPage");
    {
        auto* page = new QVBoxLayout(graphPage);
        page->addLayout(nameRow(graphPage, &nameLineEdit, "nameLineEdit", &selectDataButton, "selectDataButton"));
        page->addWidget(visibilityGroup(graphPage, &onPlotCheckBox, "onPlotCheckBox", &onLegendCheckBox, "onLegendCheckBox"));
        // Line and marker groups stand side by side in one row; the gradient and error bar groups
        // below take the full width.
        auto* lineAndMarker = new QHBoxLayout;
        lineGroupBox = groupBox(graphPage, "lineGroupBox", "Line", true);
        penForm(lineGroupBox, "Style", &lineStyleButton, "lineStyleButton");
        lineAndMarker->addWidget(lineGroupBox);
        markerGroupBox = markerGroup(graphPage, "markerGroupBox", &markerSymbolComboBox, "markerSymbolComboBox",
                                     &markerSizeDSpinBox, "markerSizeDSpinBox", "markerSizeLabel", &markerBrushColorButton,
                                     "markerBrushColorButton", &markerPenButton, "markerPenButton", 75);
        lineAndMarker->addWidget(markerGroupBox);
        page->addLayout(lineAndMarker);
        gradientGroupBox = groupBox(graphPage, "gradientGroupBox", "Colour by", true);
        // Needed because a checkable group box starts checked. Colouring by a gradient is thus
        // off, and its controls are disabled, until the box is ticked.
        gradientGroupBox->setChecked(false);
        {
            auto* l = new QVBoxLayout(gradientGroupBox);
            gradientComboBox = named<ColorGradientComboBox>(gradientGroupBox, "gradientComboBox");
            gradientDataButton = toolButton(gradientGroupBox, "gradientDataButton", "Select data");
            colorBarCheckBox = checkBox(gradientGroupBox, "colorBarCheckBox", "Show scale");
            l->addLayout(addCells(new QHBoxLayout, gradientGroupBox,
                                  {{"Gradient", gradientComboBox}, gradientDataButton, colorBarCheckBox},
                                  Tail::Stretch));
            auto* note = label(gradientGroupBox, "Setting a gradient overrides line and marker colours above.");
            // Without wrapping, the sentence would set the minimum width of the page, and with it
            // that of the whole dialog.
            note->setWordWrap(true);
            l->addWidget(note);
        }
        page->addWidget(gradientGroupBox);
        errorBarsGroupBox = groupBox(graphPage, "errorBarsGroupBox", "Error bars", false);
        {
            addYErrorBarsButton = toolButton(errorBarsGroupBox, "addYErrorBarsButton", "Add for Y");
            addXErrorBarsButton = toolButton(errorBarsGroupBox, "addXErrorBarsButton", "Add for X");
            removeErrorBarsButton = toolButton(errorBarsGroupBox, "removeErrorBarsButton", "Remove all");
            // None of these buttons is disabled here, whether or not the graph has error bars.
            addCells(new QHBoxLayout(errorBarsGroupBox), errorBarsGroupBox,
                     {addYErrorBarsButton, addXErrorBarsButton, removeErrorBarsButton}, Tail::Stretch);
        }
        page->addWidget(errorBarsGroupBox);
        page->addStretch();
    }

    auto* errorBarPage = named<QWidget>(nullptr, "errorBarPage");
    {
        auto* form = new QFormLayout(errorBarPage);
        errorBarsNameLineEdit = named<QLineEdit>(errorBarPage, "errorBarsNameLineEdit");
        form->addRow(tr("Name"), errorBarsNameLineEdit);
        // Passed without a label, so the visibility box spans both columns of the form.
        form->addRow(visibilityGroup(errorBarPage, &errorBarOnPlotCheckBox, "errorBarOnPlotCheckBox",
                                     &errorBarOnLegendCheckBox, "errorBarOnLegendCheckBox"));
        errorBarAxisComboBox = named<QComboBox>(errorBarPage, "errorBarAxisComboBox");
        form->addRow(tr("Mode"), errorBarAxisComboBox);
        // Radio buttons with the same parent exclude each other by default, so both must stay
        // children of this page; no button group is needed. Neither is checked here, so the page
        // starts without a choice until it is filled.
        errorBarSymRadioButton = named<QRadioButton>(errorBarPage, "errorBarSymRadioButton");
        errorBarSymRadioButton->setText(tr("Symmetric"));
        errorBarAsymRadioButton = named<QRadioButton>(errorBarPage, "errorBarAsymRadioButton");
        errorBarAsymRadioButton->setText(tr("Asymmetric"));
        errorBarDataButton = toolButton(errorBarPage, "errorBarDataButton", "Select");
        form->addRow(tr("Data"), addCells(new QHBoxLayout, errorBarPage,
                                          {errorBarSymRadioButton, errorBarAsymRadioButton, errorBarDataButton},
                                          Tail::Stretch));
        // Zero skips the minimum width, because setFixedWidth() sets minimum and maximum together
        // and makes this button exactly 75 pixels wide.
        errorBarPenButton = penButton(errorBarPage, "errorBarPenButton", 0);
        errorBarPenButton->setFixedWidth(75);
        errorBarWidthSpinBox = doubleSpin(errorBarPage, "errorBarWidthSpinBox");
        errorBarGapSpinBox = doubleSpin(errorBarPage, "errorBarGapSpinBox");
        form->addRow(tr("Pen"), addCells(new QHBoxLayout, errorBarPage,
                                         {errorBarPenButton,
                                          {"Width", errorBarWidthSpinBox},
                                          {"Gap", errorBarGapSpinBox}},
                                         Tail::Stretch));
    }

    auto* curvePage = named<QWidget>(nullptr, "curvePage");
    {
        auto* page = new QVBoxLayout(curvePage);
        page->addLayout(nameRow(curvePage, &curveNameLineEdit, "curveNameLineEdit", &curveSelectDataButton,
                                "curveSelectDataButton"));
        page->addWidget(visibilityGroup(curvePage, &curveOnPlotCheckBox, "curveOnPlotCheckBox", &curveOnLegendCheckBox,
                                        "curveOnLegendCheckBox"));
        auto* lineAndFill = new QHBoxLayout;
        // The curve page follows the graph page in shape but has a fill group beside the line, and
        // neither gradient nor error bar controls.
        curveLineGroupBox = groupBox(curvePage, "curveLineGroupBox", "Line", true);
        penForm(curveLineGroupBox, "Style", &curveLineStyleButton, "curveLineStyleButton");
        curveFillGroupBox = groupBox(curvePage, "curveFillGroupBox", "Fill", true);
        {
            auto* form = new QFormLayout(curveFillGroupBox);
            curveFillButton = named<QToolButton>(curveFillGroupBox, "curveFillButton");
            // Matches the minimum of 75 that penButton() gives the line style button in the
            // neighbouring group.
            curveFillButton->setMinimumWidth(75);
            form->addRow(tr("Style"), curveFillButton);
        }
        lineAndFill->addWidget(curveLineGroupBox);
        lineAndFill->addWidget(curveFillGroupBox);
        page->addLayout(lineAndFill);
        // The same builder as on the graph page, with every object name prefixed by "curve" so
        // that the two marker groups stay distinct within one dialog.
        curveMarkerGroupBox = markerGroup(curvePage, "curveMarkerGroupBox", &curveMarkerSymbolComboBox,
                                          "curveMarkerSymbolComboBox", &curveMarkerSizeDSpinBox, "curveMarkerSizeDSpinBox",
                                          "curveMarkerSizeLabel", &curveMarkerBrushColorButton,
                                          "curveMarkerBrushColorButton", &curveMarkerPenButton, "curveMarkerPenButton", 75);
        page->addWidget(curveMarkerGroupBox);
        page->addStretch();
    }

    auto* textItemPage = named<QWidget>(nullptr, "textItemPage");
    {
        auto* form = new QFormLayout(textItemPage);
        auto* textRow = new QHBoxLayout;
        textItemTextEdit = named<QPlainTextEdit>(textItemPage, "textItemTextEdit");
        // Limits the editor to a few lines, about the height of the three number rows next to it;
        // longer text scrolls.
        textItemTextEdit->setMaximumHeight(75);
        textItemRotationSpinBox = doubleSpin(textItemPage, "textItemRotationSpinBox");
        textItemPaddingSpinBox = named<QSpinBox>(textItemPage, "textItemPaddingSpinBox");
        textItemAlignComboBox = named<QComboBox>(textItemPage, "textItemAlignComboBox");
        textRow->addWidget(textItemTextEdit);
        // A grid keeps the three captions in one column and their fields in another, which
        // separate rows would not line up.
        auto* numbers = new QGridLayout;
        numbers->addWidget(label(textItemPage, "Rot."), 0, 0);
        numbers->addWidget(textItemRotationSpinBox, 0, 1);
        numbers->addWidget(label(textItemPage, "Pad."), 1, 0);
        numbers->addWidget(textItemPaddingSpinBox, 1, 1);
        numbers->addWidget(label(textItemPage, "Align."), 2, 0);
        numbers->addWidget(textItemAlignComboBox, 2, 1);
        textRow->addLayout(numbers);
        form->addRow(tr("Text"), textRow);
        textItemFontButton = toolButton(textItemPage, "textItemFontButton", "Font");
        textItemTextColorButton = toolButton(textItemPage, "textItemTextColorButton", "Text");
        textItemBackgroundColorButton = toolButton(textItemPage, "textItemBackgroundColorButton", "Background");
        textItemBorderPenButton = penButton(textItemPage, "textItemBorderPenButton");
        form->addRow(tr("Style"), addCells(new QHBoxLayout, textItemPage,
                                           {textItemFontButton, textItemTextColorButton, textItemBackgroundColorButton,
                                            textItemBorderPenButton},
                                           Tail::Stretch));
        auto* position = groupBox(textItemPage, "textItemPositionGroupBox", "Position", false);
        auto* positionForm = new QFormLayout(position);
        // The alignment row goes in before the coordinate rows, so it is shown above X and Y.
        textItemPosAlignComboBox = named<QComboBox>(position, "textItemPosAlignComboBox");
        positionForm->addRow(tr("Alignment"), textItemPosAlignComboBox);
        // The prefix "textItem" yields names such as textItemXTypeComboBox, the same pattern as in
        // the line and rectangle pages.
        anchorRows(positionForm, position, "textItem", &textItemXTypeComboBox, &textItemXValueLineEdit,
                   &textItemYTypeComboBox, &textItemYValueLineEdit);
        form->addRow(position);
    }

    auto* lineItemPage = named<QWidget>(nullptr, "lineItemPage");
    {
        auto* start = anchorGroup(lineItemPage, "lineStartGroupBox", "Start", "lineStart", &lineStartXTypeComboBox,
                                  &lineStartXValueLineEdit, &lineStartYTypeComboBox, &lineStartYValueLineEdit);
        auto* end = anchorGroup(lineItemPage, "lineEndGroupBox", "End", "lineEnd", &lineEndXTypeComboBox,
                                &lineEndXValueLineEdit, &lineEndYTypeComboBox, &lineEndYValueLineEdit);
        auto* style = groupBox(lineItemPage, "lineStyleGroupBox", "Style", false);
        // The form already holds the pen row when it comes back, so the two calls of the lambda
        // below add Head as the second row and Tail as the third.
        QFormLayout* styleForm = penForm(style, "Pen", &lineItemPenButton, "lineItemPenButton");
        // Captures the two pointers by value and reports the new widgets through its arguments.
        // The three controls are children of the style box, so they are disabled or hidden along
        // with it.
        const auto ending = [style, styleForm](const char* rowLabel, QComboBox** type, const char* typeName,
                                               QDoubleSpinBox** width, const char* widthName, QDoubleSpinBox** length,
                                               const char* lengthName) {
            *type = named<QComboBox>(style, typeName);
            *width = doubleSpin(style, widthName);
            *length = doubleSpin(style, lengthName);
            styleForm->addRow(tr(rowLabel), addCells(new QHBoxLayout, style,
                                                     {*type, {"Width", *width}, {"Length", *length}}, Tail::None));
        };
        ending("Head", &lineHeadTypeComboBox, "lineHeadTypeComboBox", &lineHeadWidthSpinBox, "lineHeadWidthSpinBox",
               &lineHeadLengthSpinBox, "lineHeadLengthSpinBox");
        ending("Tail", &lineTailTypeComboBox, "lineTailTypeComboBox", &lineTailWidthSpinBox, "lineTailWidthSpinBox",
               &lineTailLengthSpinBox, "lineTailLengthSpinBox");
        // The bare group boxes convert to cells without captions, so addCells() stacks them
        // vertically here, and the stretch keeps them at the top.
        addCells(new QVBoxLayout(lineItemPage), lineItemPage, {start, end, style}, Tail::Stretch);
    }

    auto* rectItemPage = named<QWidget>(nullptr, "rectItemPage");
    {
        // The prefixes rectTL and rectBR keep the two corners apart: the type list for X is
        // rectTLXTypeComboBox for one and rectBRXTypeComboBox for the other.
        auto* topLeft = anchorGroup(rectItemPage, "topLeftGroupBox", "Top left anchor", "rectTL", &rectTLXTypeComboBox,
                                    &rectTLXValueLineEdit, &rectTLYTypeComboBox, &rectTLYValueLineEdit);
        auto* bottomRight = anchorGroup(rectItemPage, "bottomRightGroupBox", "Bottom right anchor", "rectBR",
                                        &rectBRXTypeComboBox, &rectBRXValueLineEdit, &rectBRYTypeComboBox,
                                        &rectBRYValueLineEdit);
        auto* style = groupBox(rectItemPage, "rectStyleGroupBox", "Style", false);
        QFormLayout* styleForm = penForm(style, "Pen", &rectItemPenButton, "rectItemPenButton");
        rectBrushColorButton = toolButton(style, "rectBrushColorButton", "Colour");
        rectBrushComboBox = named<QComboBox>(style, "rectBrushComboBox");
        // The colour button and the brush list share a row because together they describe one
        // brush, below the pen row added by penForm().
        styleForm->addRow(tr("Brush"),
                          addCells(new QHBoxLayout, style, {rectBrushColorButton, rectBrushComboBox}, Tail::Stretch));
        addCells(new QVBoxLayout(rectItemPage), rectItemPage, {topLeft, bottomRight, style}, Tail::Stretch);
    }

    // This order fixes the page indices and differs from the order of construction above: 0 start,
    // 1 layer, 2 graph, 3 text, 4 line, 5 error bars, 6 rectangle, 7 curve. Code that picks a page
    // by number depends on it, so a new page belongs at the end. The stack takes ownership of the
    // pages, which had no parent until now.
    for (QWidget* page : {startPage, layerPage, graphPage, textItemPage, lineItemPage, errorBarPage, rectItemPage, curvePage})
        stackedWidget->addWidget(page);
    tabWidget->addTab(itemsTab, tr("Items"));
    // Leaves the Items tab and the error bar page in front. The dialog's constructor sets both
    // indices back to 0 after its init steps, so this state is not the one the user first sees.
    tabWidget->setCurrentIndex(2);
    stackedWidget->setCurrentIndex(5);
}
