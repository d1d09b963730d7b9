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

QString tr(const char* text) { return QCoreApplication::translate("OstrelPlotSettingsDialog", text); }

template <typename W>
W* named(QWidget* parent, const char* name)
{
    auto* w = new W(parent);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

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

QGroupBox* groupBox(QWidget* parent, const char* name, const char* title, bool checkable)
{
    auto* g = named<QGroupBox>(parent, name);
    g->setTitle(tr(title));
    g->setCheckable(checkable);
    return g;
}

PenButton* penButton(QWidget* parent, const char* name, int minimumWidth = 75)
{
    auto* b = named<PenButton>(parent, name);
    if (minimumWidth > 0) b->setMinimumWidth(minimumWidth);
    return b;
}

QLabel* label(QWidget* parent, const char* text) { return new QLabel(tr(text), parent); }

QDoubleSpinBox* doubleSpin(QWidget* parent, const char* name)
{
    auto* s = named<QDoubleSpinBox>(parent, name);
    s->setDecimals(2);
    return s;
}

// One row of a type list and a value field for a coordinate.
void coordinateRow(QFormLayout* form, QWidget* parent, const char* rowLabel, QComboBox** type, const char* typeName,
                   QLineEdit** value, const char* valueName)
{
    auto* row = new QHBoxLayout;
    *type = named<QComboBox>(parent, typeName);
    *value = named<QLineEdit>(parent, valueName);
    row->addWidget(label(parent, "Type"));
    row->addWidget(*type);
    row->addWidget(label(parent, "Value"));
    row->addWidget(*value);
    form->addRow(tr(rowLabel), row);
}

} // namespace

void PlotSettingsForm::build(QDialog* dialog)
{
    if (dialog->objectName().isEmpty()) dialog->setObjectName(QStringLiteral("OstrelPlotSettingsDialog"));
    dialog->resize(714, 568);
    dialog->setWindowTitle(tr("Plot Settings"));
    auto* verticalLayout = new QVBoxLayout(dialog);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    tabWidget = named<QTabWidget>(dialog, "tabWidget");
    verticalLayout->addWidget(tabWidget);

    // General ---------------------------------------------------------------------------------
    auto* generalTab = named<QWidget>(nullptr, "generalTab");
    auto* general = new QVBoxLayout(generalTab);
    plotTitleGroupBox = groupBox(generalTab, "plotTitleGroupBox", "Title", true);
    {
        auto* row = new QHBoxLayout(plotTitleGroupBox);
        plotTitleLineEdit = named<QLineEdit>(plotTitleGroupBox, "plotTitleLineEdit");
        plotTitleFontButton = toolButton(plotTitleGroupBox, "plotTitleFontButton", "Font");
        plotTitleColorButton = toolButton(plotTitleGroupBox, "plotTitleColorButton", "Color");
        row->addWidget(plotTitleLineEdit);
        row->addWidget(plotTitleFontButton);
        row->addWidget(plotTitleColorButton);
    }
    general->addWidget(plotTitleGroupBox);
    legendGroupBox = groupBox(generalTab, "legendGroupBox", "Legend", true);
    {
        auto* form = new QFormLayout(legendGroupBox);
        auto* row = new QHBoxLayout;
        legendComboBox = named<QComboBox>(legendGroupBox, "legendComboBox");
        legendComboBox->setMaximumWidth(200);
        legendFontButton = toolButton(legendGroupBox, "legendFontButton", "Font");
        row->addWidget(legendComboBox);
        row->addWidget(legendFontButton);
        row->addStretch();
        form->addRow(tr("Position"), row);
    }
    general->addWidget(legendGroupBox);
    toolsGroupBox = groupBox(generalTab, "toolsGroupBox", "Tools", true);
    toolsGroupBox->setChecked(true);
    {
        auto* row = new QHBoxLayout(toolsGroupBox);
        xpanCheckBox = checkBox(toolsGroupBox, "xpanCheckBox", "X Pan");
        ypanCheckBox = checkBox(toolsGroupBox, "ypanCheckBox", "Y Pan");
        xzoomCheckBox = checkBox(toolsGroupBox, "xzoomCheckBox", "X Zoom");
        yzoomCheckBox = checkBox(toolsGroupBox, "yzoomCheckBox", "Y Zoom");
        zoomrectCheckBox = checkBox(toolsGroupBox, "zoomrectCheckBox", "Zoom rect");
        logtoolCheckBox = checkBox(toolsGroupBox, "logtoolCheckBox", "Log");
        for (QCheckBox* c : {xpanCheckBox, ypanCheckBox, xzoomCheckBox, yzoomCheckBox, zoomrectCheckBox, logtoolCheckBox})
            row->addWidget(c);
        row->addStretch();
    }
    general->addWidget(toolsGroupBox);
    auto* backgroundGroupBox = groupBox(generalTab, "backgroundGroupBox", "Background", false);
    {
        auto* row = new QHBoxLayout(backgroundGroupBox);
        outsideBackgroundButton = toolButton(backgroundGroupBox, "outsideBackgroundButton", "...");
        insideBackgroundButton = toolButton(backgroundGroupBox, "insideBackgroundButton", "...");
        row->addWidget(label(backgroundGroupBox, "Outside axes"));
        row->addWidget(outsideBackgroundButton);
        row->addWidget(label(backgroundGroupBox, "Inside axes"));
        row->addWidget(insideBackgroundButton);
        row->addStretch();
    }
    general->addWidget(backgroundGroupBox);
    sizeGroupBox = groupBox(generalTab, "sizeGroupBox", "Fixed size", false);
    {
        auto* form = new QFormLayout(sizeGroupBox);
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
    general->addStretch();
    tabWidget->addTab(generalTab, tr("General"));

    // Axes ------------------------------------------------------------------------------------
    auto* axesTab = named<QWidget>(nullptr, "axesTab");
    auto* axes = new QVBoxLayout(axesTab);
    {
        auto* row = new QHBoxLayout;
        axisComboBox = named<QComboBox>(axesTab, "axisComboBox");
        axisVisibleCheckBox = checkBox(axesTab, "axisVisibleCheckBox", "Visible");
        row->addWidget(label(axesTab, "Axis"));
        row->addWidget(axisComboBox);
        row->addStretch();
        row->addWidget(axisVisibleCheckBox);
        axes->addLayout(row);
    }
    auto* settingsGroupBox = groupBox(axesTab, "settingsGroupBox", "Settings", false);
    auto* settings = new QFormLayout(settingsGroupBox);
    {
        auto* row = new QHBoxLayout;
        axisModeComboBox = named<QComboBox>(settingsGroupBox, "axisModeComboBox");
        axisModeComboBox->addItems({tr("Linear"), tr("Log"), tr("Date/Time")});
        axisPenButton = penButton(settingsGroupBox, "axisPenButton");
        row->addWidget(axisModeComboBox);
        row->addWidget(axisPenButton);
        row->addStretch();
        settings->addRow(tr("Mode"), row);
    }
    {
        auto* row = new QHBoxLayout;
        axisLabelLineEdit = named<QLineEdit>(settingsGroupBox, "axisLabelLineEdit");
        axisLabelFontButton = toolButton(settingsGroupBox, "axisLabelFontButton", "Font");
        axisLabelColorButton = toolButton(settingsGroupBox, "axisLabelColorButton", "Color");
        labelPaddingSpinBox = named<QSpinBox>(settingsGroupBox, "labelPaddingSpinBox");
        row->addWidget(axisLabelLineEdit);
        row->addWidget(axisLabelFontButton);
        row->addWidget(axisLabelColorButton);
        row->addWidget(label(settingsGroupBox, "Padding"));
        row->addWidget(labelPaddingSpinBox);
        settings->addRow(tr("Label"), row);
    }
    {
        auto* row = new QHBoxLayout;
        lowerLineEdit = named<QLineEdit>(settingsGroupBox, "lowerLineEdit");
        lowerDateTime = named<QDateTimeEdit>(settingsGroupBox, "lowerDateTime");
        upperLineEdit = named<QLineEdit>(settingsGroupBox, "upperLineEdit");
        upperDateTime = named<QDateTimeEdit>(settingsGroupBox, "upperDateTime");
        for (QDateTimeEdit* e : {lowerDateTime, upperDateTime}) {
            e->setDisplayFormat(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
            e->setCalendarPopup(true);
        }
        autoRangeButton = named<QToolButton>(settingsGroupBox, "autoRangeButton");
        moveRangeDownButton = named<QToolButton>(settingsGroupBox, "moveRangeDownButton");
        moveRangeUpButton = named<QToolButton>(settingsGroupBox, "moveRangeUpButton");
        scaleRangeUpButton = named<QToolButton>(settingsGroupBox, "scaleRangeUpButton");
        scaleRangeDownButton = named<QToolButton>(settingsGroupBox, "scaleRangeDownButton");
        row->addWidget(label(settingsGroupBox, "Lower"));
        row->addWidget(lowerLineEdit);
        row->addWidget(lowerDateTime);
        row->addWidget(label(settingsGroupBox, "Upper"));
        row->addWidget(upperLineEdit);
        row->addWidget(upperDateTime);
        // The buttons get a line of their own under the bounds, so wide date editors still fit.
        auto* buttons = new QHBoxLayout;
        for (QToolButton* b : {autoRangeButton, moveRangeDownButton, moveRangeUpButton, scaleRangeUpButton,
                               scaleRangeDownButton})
            buttons->addWidget(b);
        buttons->addStretch();
        auto* range = new QVBoxLayout;
        range->addLayout(row);
        range->addLayout(buttons);
        settings->addRow(tr("Range"), range);
    }
    {
        auto* row = new QHBoxLayout;
        zerolineCheckBox = checkBox(settingsGroupBox, "zerolineCheckBox", "Zero line");
        zerolinePenButton = penButton(settingsGroupBox, "zerolinePenButton");
        majorlineCheckBox = checkBox(settingsGroupBox, "majorlineCheckBox", "Major");
        majorlinePenButton = penButton(settingsGroupBox, "majorlinePenButton");
        minorlineCheckBox = checkBox(settingsGroupBox, "minorlineCheckBox", "Minor");
        minorlinePenButton = penButton(settingsGroupBox, "minorlinePenButton");
        for (QWidget* w : std::initializer_list<QWidget*>{zerolineCheckBox, zerolinePenButton, majorlineCheckBox,
                                                          majorlinePenButton, minorlineCheckBox, minorlinePenButton})
            row->addWidget(w);
        row->addStretch();
        settings->addRow(tr("Grid"), row);
    }
    ticksGroupBox = groupBox(settingsGroupBox, "ticksGroupBox", "Ticks", true);
    {
        auto* row = new QHBoxLayout(ticksGroupBox);
        tickPenButton = penButton(ticksGroupBox, "tickPenButton");
        lengthInSpinBox = named<QSpinBox>(ticksGroupBox, "lengthInSpinBox");
        lengthOutSpinBox = named<QSpinBox>(ticksGroupBox, "lengthOutSpinBox");
        majorCountSpinBox = named<QSpinBox>(ticksGroupBox, "majorCountSpinBox");
        row->addWidget(label(ticksGroupBox, "Pen"));
        row->addWidget(tickPenButton);
        row->addWidget(label(ticksGroupBox, "Length in"));
        row->addWidget(lengthInSpinBox);
        row->addWidget(label(ticksGroupBox, "Length out"));
        row->addWidget(lengthOutSpinBox);
        row->addWidget(label(ticksGroupBox, "Count"));
        row->addWidget(majorCountSpinBox);
        row->addStretch();
    }
    settings->addRow(ticksGroupBox);
    subTicksGroupBox = groupBox(settingsGroupBox, "subTicksGroupBox", "Sub ticks", true);
    {
        auto* row = new QHBoxLayout(subTicksGroupBox);
        subTickPenButton = penButton(subTicksGroupBox, "subTickPenButton");
        subTickLengthInSpinBox = named<QSpinBox>(subTicksGroupBox, "subTickLengthInSpinBox");
        subTickLengthOutSpinBox = named<QSpinBox>(subTicksGroupBox, "subTickLengthOutSpinBox");
        row->addWidget(label(subTicksGroupBox, "Pen"));
        row->addWidget(subTickPenButton);
        row->addWidget(label(subTicksGroupBox, "Length in"));
        row->addWidget(subTickLengthInSpinBox);
        row->addWidget(label(subTicksGroupBox, "Length out"));
        row->addWidget(subTickLengthOutSpinBox);
        row->addStretch();
    }
    settings->addRow(subTicksGroupBox);
    tickLabelsGroupBox = groupBox(settingsGroupBox, "tickLabelsGroupBox", "Tick labels", true);
    {
        auto* form = new QFormLayout(tickLabelsGroupBox);
        auto* style = new QHBoxLayout;
        tickLabelPositionComboBox = named<QComboBox>(tickLabelsGroupBox, "tickLabelPositionComboBox");
        tickLabelFontButton = toolButton(tickLabelsGroupBox, "tickLabelFontButton", "Font");
        tickLabelColorButton = toolButton(tickLabelsGroupBox, "tickLabelColorButton", "Color");
        tickLabelRotationSpinBox = named<QSpinBox>(tickLabelsGroupBox, "tickLabelRotationSpinBox");
        tickLabelRotationSpinBox->setRange(0, 360);
        tickLabelRotationSpinBox->setSingleStep(15);
        tickLabelPaddingSpinBox = named<QSpinBox>(tickLabelsGroupBox, "tickLabelPaddingSpinBox");
        style->addWidget(label(tickLabelsGroupBox, "Position"));
        style->addWidget(tickLabelPositionComboBox);
        style->addWidget(tickLabelFontButton);
        style->addWidget(tickLabelColorButton);
        style->addWidget(label(tickLabelsGroupBox, "Rotation"));
        style->addWidget(tickLabelRotationSpinBox);
        style->addWidget(label(tickLabelsGroupBox, "Padding"));
        style->addWidget(tickLabelPaddingSpinBox);
        style->addStretch();
        form->addRow(tr("Style"), style);
        auto* format = new QHBoxLayout;
        tickLabelFormatLineEdit = named<QLineEdit>(tickLabelsGroupBox, "tickLabelFormatLineEdit");
        tickLabelPrecisionSpinBox = named<QSpinBox>(tickLabelsGroupBox, "tickLabelPrecisionSpinBox");
        format->addWidget(tickLabelFormatLineEdit);
        format->addWidget(label(tickLabelsGroupBox, "Precision"));
        format->addWidget(tickLabelPrecisionSpinBox);
        form->addRow(tr("Format"), format);
    }
    settings->addRow(tickLabelsGroupBox);
    axes->addWidget(settingsGroupBox);
    axes->addStretch();
    tabWidget->addTab(axesTab, tr("Axes"));

    // Items -----------------------------------------------------------------------------------
    auto* itemsTab = named<QWidget>(nullptr, "itemsTab");
    auto* items = new QHBoxLayout(itemsTab);
    auto* left = new QVBoxLayout;
    graphsTreeWidget = named<PlotSettingsTreeWidget>(itemsTab, "graphsTreeWidget");
    graphsTreeWidget->setHeaderLabels({tr("Name")});
    graphsTreeWidget->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    graphsTreeWidget->setMaximumWidth(300);
    left->addWidget(graphsTreeWidget);
    {
        auto* row = new QHBoxLayout;
        addLabel = named<QLabel>(itemsTab, "addLabel");
        addLayerButton = toolButton(itemsTab, "addLayerButton", "Layer");
        addGraphButton = toolButton(itemsTab, "addGraphButton", "Graph");
        addItemButton = toolButton(itemsTab, "addItemButton", "Item");
        addItemButton->setPopupMode(QToolButton::InstantPopup);
        addItemMenu = new QMenu(addItemButton);
        addTextAction = addItemMenu->addAction(QStringLiteral("Text"));
        addLineAction = addItemMenu->addAction(QStringLiteral("Line"));
        addRectAction = addItemMenu->addAction(QStringLiteral("Rectangle"));
        addItemButton->setMenu(addItemMenu);
        auto* line = named<QFrame>(itemsTab, "line");
        line->setFrameShape(QFrame::VLine);
        line->setFrameShadow(QFrame::Sunken);
        removeButton = toolButton(itemsTab, "removeButton", "Remove");
        removeButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        for (QWidget* w : std::initializer_list<QWidget*>{addLabel, addLayerButton, addGraphButton, addItemButton, line,
                                                          removeButton})
            row->addWidget(w);
        row->addStretch();
        left->addLayout(row);
    }
    items->addLayout(left);
    stackedWidget = named<QStackedWidget>(itemsTab, "stackedWidget");
    stackedWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    items->addWidget(stackedWidget);

    auto* startPage = named<QWidget>(nullptr, "startPage");
    {
        auto* l = new QVBoxLayout(startPage);
        auto* text = label(startPage, "Select a layer, graph or item");
        text->setAlignment(Qt::AlignCenter);
        l->addWidget(text);
    }

    auto* layerPage = named<QWidget>(nullptr, "layerPage");
    {
        auto* form = new QFormLayout(layerPage);
        auto* row = new QHBoxLayout;
        layerNameLineEdit = named<QLineEdit>(layerPage, "layerNameLineEdit");
        layerVisibleCheckBox = checkBox(layerPage, "layerVisibleCheckBox", "Visibile");
        row->addWidget(layerNameLineEdit);
        row->addWidget(layerVisibleCheckBox);
        form->addRow(tr("Name"), row);
    }

    // Marker controls shared in shape by the graph and curve pages.
    const auto markerGroup = [](QWidget* page, const char* boxName, QComboBox** symbol, const char* symbolName,
                                QDoubleSpinBox** size, const char* sizeName, const char* sizeLabelName,
                                QToolButton** brush, const char* brushName, PenButton** pen, const char* penName,
                                int buttonWidth) {
        QGroupBox* box = groupBox(page, boxName, "Marker", true);
        auto* form = new QFormLayout(box);
        *symbol = named<QComboBox>(box, symbolName);
        form->addRow(tr("Symbol"), *symbol);
        *size = doubleSpin(box, sizeName);
        auto* sizeLabel = label(box, "Size");
        sizeLabel->setObjectName(QString::fromLatin1(sizeLabelName));
        form->addRow(sizeLabel, *size);
        auto* colours = new QHBoxLayout;
        *brush = named<QToolButton>(box, brushName);
        *pen = penButton(box, penName, buttonWidth);
        if (buttonWidth > 0) (*brush)->setMinimumWidth(buttonWidth);
        colours->addWidget(label(box, "Brush"));
        colours->addWidget(*brush);
        colours->addWidget(label(box, "Pen"));
        colours->addWidget(*pen);
        colours->addStretch();
        form->addRow(tr("Color"), colours);
        return box;
    };
    const auto visibilityGroup = [](QWidget* page, QCheckBox** onPlot, const char* plotName, QCheckBox** onLegend,
                                    const char* legendName) {
        QGroupBox* box = groupBox(page, "", "Visibility", false);
        auto* row = new QHBoxLayout(box);
        *onPlot = checkBox(box, plotName, "On plot");
        *onLegend = checkBox(box, legendName, "On legend");
        row->addWidget(*onPlot);
        row->addWidget(*onLegend);
        row->addStretch();
        return box;
    };

    auto* graphPage = named<QWidget>(nullptr, "graphPage");
    {
        auto* page = new QVBoxLayout(graphPage);
        auto* nameRow = new QHBoxLayout;
        nameLineEdit = named<QLineEdit>(graphPage, "nameLineEdit");
        selectDataButton = toolButton(graphPage, "selectDataButton", "Select data");
        nameRow->addWidget(label(graphPage, "Name"));
        nameRow->addWidget(nameLineEdit);
        nameRow->addWidget(selectDataButton);
        page->addLayout(nameRow);
        page->addWidget(visibilityGroup(graphPage, &onPlotCheckBox, "onPlotCheckBox", &onLegendCheckBox, "onLegendCheckBox"));
        auto* lineAndMarker = new QHBoxLayout;
        lineGroupBox = groupBox(graphPage, "lineGroupBox", "Line", true);
        {
            auto* form = new QFormLayout(lineGroupBox);
            lineStyleButton = penButton(lineGroupBox, "lineStyleButton");
            form->addRow(tr("Style"), lineStyleButton);
        }
        lineAndMarker->addWidget(lineGroupBox);
        markerGroupBox = markerGroup(graphPage, "markerGroupBox", &markerSymbolComboBox, "markerSymbolComboBox",
                                     &markerSizeDSpinBox, "markerSizeDSpinBox", "markerSizeLabel", &markerBrushColorButton,
                                     "markerBrushColorButton", &markerPenButton, "markerPenButton", 75);
        lineAndMarker->addWidget(markerGroupBox);
        page->addLayout(lineAndMarker);
        gradientGroupBox = groupBox(graphPage, "gradientGroupBox", "Color by", true);
        gradientGroupBox->setChecked(false);
        {
            auto* l = new QVBoxLayout(gradientGroupBox);
            auto* row = new QHBoxLayout;
            gradientComboBox = named<ColorGradientComboBox>(gradientGroupBox, "gradientComboBox");
            gradientDataButton = toolButton(gradientGroupBox, "gradientDataButton", "Select data");
            colorBarCheckBox = checkBox(gradientGroupBox, "colorBarCheckBox", "Show scale");
            row->addWidget(label(gradientGroupBox, "Gradient"));
            row->addWidget(gradientComboBox);
            row->addWidget(gradientDataButton);
            row->addWidget(colorBarCheckBox);
            row->addStretch();
            l->addLayout(row);
            auto* note = label(gradientGroupBox, "Setting a gradient overrides line and marker colors above.");
            note->setWordWrap(true);
            l->addWidget(note);
        }
        page->addWidget(gradientGroupBox);
        errorBarsGroupBox = groupBox(graphPage, "errorBarsGroupBox", "Error bars", false);
        {
            auto* row = new QHBoxLayout(errorBarsGroupBox);
            addYErrorBarsButton = toolButton(errorBarsGroupBox, "addYErrorBarsButton", "Add for Y");
            addXErrorBarsButton = toolButton(errorBarsGroupBox, "addXErrorBarsButton", "Add for X");
            removeErrorBarsButton = toolButton(errorBarsGroupBox, "removeErrorBarsButton", "Remove all");
            row->addWidget(addYErrorBarsButton);
            row->addWidget(addXErrorBarsButton);
            row->addWidget(removeErrorBarsButton);
            row->addStretch();
        }
        page->addWidget(errorBarsGroupBox);
        page->addStretch();
    }

    auto* errorBarPage = named<QWidget>(nullptr, "errorBarPage");
    {
        auto* form = new QFormLayout(errorBarPage);
        errorBarsNameLineEdit = named<QLineEdit>(errorBarPage, "errorBarsNameLineEdit");
        form->addRow(tr("Name"), errorBarsNameLineEdit);
        form->addRow(visibilityGroup(errorBarPage, &errorBarOnPlotCheckBox, "errorBarOnPlotCheckBox",
                                     &errorBarOnLegendCheckBox, "errorBarOnLegendCheckBox"));
        errorBarAxisComboBox = named<QComboBox>(errorBarPage, "errorBarAxisComboBox");
        form->addRow(tr("Mode"), errorBarAxisComboBox);
        auto* data = new QHBoxLayout;
        errorBarSymRadioButton = named<QRadioButton>(errorBarPage, "errorBarSymRadioButton");
        errorBarSymRadioButton->setText(tr("Symmetric"));
        errorBarAsymRadioButton = named<QRadioButton>(errorBarPage, "errorBarAsymRadioButton");
        errorBarAsymRadioButton->setText(tr("Asymmetric"));
        errorBarDataButton = toolButton(errorBarPage, "errorBarDataButton", "Select");
        data->addWidget(errorBarSymRadioButton);
        data->addWidget(errorBarAsymRadioButton);
        data->addWidget(errorBarDataButton);
        data->addStretch();
        form->addRow(tr("Data"), data);
        auto* pen = new QHBoxLayout;
        errorBarPenButton = penButton(errorBarPage, "errorBarPenButton", 0);
        errorBarPenButton->setFixedWidth(75);
        errorBarWidthSpinBox = doubleSpin(errorBarPage, "errorBarWidthSpinBox");
        errorBarGapSpinBox = doubleSpin(errorBarPage, "errorBarGapSpinBox");
        pen->addWidget(errorBarPenButton);
        pen->addWidget(label(errorBarPage, "Width"));
        pen->addWidget(errorBarWidthSpinBox);
        pen->addWidget(label(errorBarPage, "Gap"));
        pen->addWidget(errorBarGapSpinBox);
        pen->addStretch();
        form->addRow(tr("Pen"), pen);
    }

    auto* curvePage = named<QWidget>(nullptr, "curvePage");
    {
        auto* page = new QVBoxLayout(curvePage);
        auto* nameRow = new QHBoxLayout;
        curveNameLineEdit = named<QLineEdit>(curvePage, "curveNameLineEdit");
        curveSelectDataButton = toolButton(curvePage, "curveSelectDataButton", "Select data");
        nameRow->addWidget(label(curvePage, "Name"));
        nameRow->addWidget(curveNameLineEdit);
        nameRow->addWidget(curveSelectDataButton);
        page->addLayout(nameRow);
        page->addWidget(visibilityGroup(curvePage, &curveOnPlotCheckBox, "curveOnPlotCheckBox", &curveOnLegendCheckBox,
                                        "curveOnLegendCheckBox"));
        auto* lineAndFill = new QHBoxLayout;
        curveLineGroupBox = groupBox(curvePage, "curveLineGroupBox", "Line", true);
        {
            auto* form = new QFormLayout(curveLineGroupBox);
            curveLineStyleButton = penButton(curveLineGroupBox, "curveLineStyleButton");
            form->addRow(tr("Style"), curveLineStyleButton);
        }
        curveFillGroupBox = groupBox(curvePage, "curveFillGroupBox", "Fill", true);
        {
            auto* form = new QFormLayout(curveFillGroupBox);
            curveFillButton = named<QToolButton>(curveFillGroupBox, "curveFillButton");
            curveFillButton->setMinimumWidth(75);
            form->addRow(tr("Style"), curveFillButton);
        }
        lineAndFill->addWidget(curveLineGroupBox);
        lineAndFill->addWidget(curveFillGroupBox);
        page->addLayout(lineAndFill);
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
        textItemTextEdit->setMaximumHeight(75);
        textItemRotationSpinBox = doubleSpin(textItemPage, "textItemRotationSpinBox");
        textItemPaddingSpinBox = named<QSpinBox>(textItemPage, "textItemPaddingSpinBox");
        textItemAlignComboBox = named<QComboBox>(textItemPage, "textItemAlignComboBox");
        textRow->addWidget(textItemTextEdit);
        auto* numbers = new QGridLayout;
        numbers->addWidget(label(textItemPage, "Rot."), 0, 0);
        numbers->addWidget(textItemRotationSpinBox, 0, 1);
        numbers->addWidget(label(textItemPage, "Pad."), 1, 0);
        numbers->addWidget(textItemPaddingSpinBox, 1, 1);
        numbers->addWidget(label(textItemPage, "Align."), 2, 0);
        numbers->addWidget(textItemAlignComboBox, 2, 1);
        textRow->addLayout(numbers);
        form->addRow(tr("Text"), textRow);
        auto* style = new QHBoxLayout;
        textItemFontButton = toolButton(textItemPage, "textItemFontButton", "Font");
        textItemTextColorButton = toolButton(textItemPage, "textItemTextColorButton", "Text");
        textItemBackgroundColorButton = toolButton(textItemPage, "textItemBackgroundColorButton", "Background");
        textItemBorderPenButton = penButton(textItemPage, "textItemBorderPenButton");
        for (QWidget* w : std::initializer_list<QWidget*>{textItemFontButton, textItemTextColorButton,
                                                          textItemBackgroundColorButton, textItemBorderPenButton})
            style->addWidget(w);
        style->addStretch();
        form->addRow(tr("Style"), style);
        auto* position = groupBox(textItemPage, "textItemPositionGroupBox", "Position", false);
        auto* positionForm = new QFormLayout(position);
        textItemPosAlignComboBox = named<QComboBox>(position, "textItemPosAlignComboBox");
        positionForm->addRow(tr("Alignment"), textItemPosAlignComboBox);
        coordinateRow(positionForm, position, "X", &textItemXTypeComboBox, "textItemXTypeComboBox",
                      &textItemXValueLineEdit, "textItemXValueLineEdit");
        coordinateRow(positionForm, position, "Y", &textItemYTypeComboBox, "textItemYTypeComboBox",
                      &textItemYValueLineEdit, "textItemYValueLineEdit");
        form->addRow(position);
    }

    auto* lineItemPage = named<QWidget>(nullptr, "lineItemPage");
    {
        auto* page = new QVBoxLayout(lineItemPage);
        auto* start = groupBox(lineItemPage, "lineStartGroupBox", "Start", false);
        auto* startForm = new QFormLayout(start);
        coordinateRow(startForm, start, "X", &lineStartXTypeComboBox, "lineStartXTypeComboBox", &lineStartXValueLineEdit,
                      "lineStartXValueLineEdit");
        coordinateRow(startForm, start, "Y", &lineStartYTypeComboBox, "lineStartYTypeComboBox", &lineStartYValueLineEdit,
                      "lineStartYValueLineEdit");
        auto* end = groupBox(lineItemPage, "lineEndGroupBox", "End", false);
        auto* endForm = new QFormLayout(end);
        coordinateRow(endForm, end, "X", &lineEndXTypeComboBox, "lineEndXTypeComboBox", &lineEndXValueLineEdit,
                      "lineEndXValueLineEdit");
        coordinateRow(endForm, end, "Y", &lineEndYTypeComboBox, "lineEndYTypeComboBox", &lineEndYValueLineEdit,
                      "lineEndYValueLineEdit");
        auto* style = groupBox(lineItemPage, "lineStyleGroupBox", "Style", false);
        auto* styleForm = new QFormLayout(style);
        lineItemPenButton = penButton(style, "lineItemPenButton");
        styleForm->addRow(tr("Pen"), lineItemPenButton);
        const auto ending = [style, styleForm](const char* rowLabel, QComboBox** type, const char* typeName,
                                               QDoubleSpinBox** width, const char* widthName, QDoubleSpinBox** length,
                                               const char* lengthName) {
            auto* row = new QHBoxLayout;
            *type = named<QComboBox>(style, typeName);
            *width = doubleSpin(style, widthName);
            *length = doubleSpin(style, lengthName);
            row->addWidget(*type);
            row->addWidget(label(style, "Width"));
            row->addWidget(*width);
            row->addWidget(label(style, "Length"));
            row->addWidget(*length);
            styleForm->addRow(tr(rowLabel), row);
        };
        ending("Head", &lineHeadTypeComboBox, "lineHeadTypeComboBox", &lineHeadWidthSpinBox, "lineHeadWidthSpinBox",
               &lineHeadLengthSpinBox, "lineHeadLengthSpinBox");
        ending("Tail", &lineTailTypeComboBox, "lineTailTypeComboBox", &lineTailWidthSpinBox, "lineTailWidthSpinBox",
               &lineTailLengthSpinBox, "lineTailLengthSpinBox");
        page->addWidget(start);
        page->addWidget(end);
        page->addWidget(style);
        page->addStretch();
    }

    auto* rectItemPage = named<QWidget>(nullptr, "rectItemPage");
    {
        auto* page = new QVBoxLayout(rectItemPage);
        auto* topLeft = groupBox(rectItemPage, "topLeftGroupBox", "Top left anchor", false);
        auto* tlForm = new QFormLayout(topLeft);
        coordinateRow(tlForm, topLeft, "X", &rectTLXTypeComboBox, "rectTLXTypeComboBox", &rectTLXValueLineEdit,
                      "rectTLXValueLineEdit");
        coordinateRow(tlForm, topLeft, "Y", &rectTLYTypeComboBox, "rectTLYTypeComboBox", &rectTLYValueLineEdit,
                      "rectTLYValueLineEdit");
        auto* bottomRight = groupBox(rectItemPage, "bottomRightGroupBox", "Bottom right anchor", false);
        auto* brForm = new QFormLayout(bottomRight);
        coordinateRow(brForm, bottomRight, "X", &rectBRXTypeComboBox, "rectBRXTypeComboBox", &rectBRXValueLineEdit,
                      "rectBRXValueLineEdit");
        coordinateRow(brForm, bottomRight, "Y", &rectBRYTypeComboBox, "rectBRYTypeComboBox", &rectBRYValueLineEdit,
                      "rectBRYValueLineEdit");
        auto* style = groupBox(rectItemPage, "rectStyleGroupBox", "Style", false);
        auto* styleForm = new QFormLayout(style);
        rectItemPenButton = penButton(style, "rectItemPenButton");
        styleForm->addRow(tr("Pen"), rectItemPenButton);
        auto* brush = new QHBoxLayout;
        rectBrushColorButton = toolButton(style, "rectBrushColorButton", "Color");
        rectBrushComboBox = named<QComboBox>(style, "rectBrushComboBox");
        brush->addWidget(rectBrushColorButton);
        brush->addWidget(rectBrushComboBox);
        brush->addStretch();
        styleForm->addRow(tr("Brush"), brush);
        page->addWidget(topLeft);
        page->addWidget(bottomRight);
        page->addWidget(style);
        page->addStretch();
    }

    for (QWidget* page : {startPage, layerPage, graphPage, textItemPage, lineItemPage, errorBarPage, rectItemPage, curvePage})
        stackedWidget->addWidget(page);
    tabWidget->addTab(itemsTab, tr("Items"));
    tabWidget->setCurrentIndex(2);
    stackedWidget->setCurrentIndex(5);
}
