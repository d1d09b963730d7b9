/*
 * Gathers the widgets of a plot settings dialog behind one struct of raw pointers, so the code
 * that fills, reads and connects them can reach each by member name. All the pointers start null
 * and are meant to be used after build() has run on the dialog. The struct keeps no plot state:
 * values live in the widgets themselves, and it has no destructor that would delete them. A
 * separate inline helper turns a colour into style sheet text for the tool buttons that display
 * one.
 */
#pragma once

#include <QColor>
#include <QString>
#include <QtGlobal>

// Forward declarations are enough because the struct holds only pointers. A source file that calls
// into one of these widgets must include its real header.
class ColorGradientComboBox;
class PenButton;
class PlotSettingsTreeWidget;
class QAction;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QDialog;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTabWidget;
class QToolButton;

// The style that shows a colour on a colour button: the colour as background (#rrggbb, alpha not
// shown), and the button's text in black or white, whichever stays readable on it.
inline QString colourButtonStyle(const QColor& colour)
{
    // lightness() is the HSL value, halfway between the largest and smallest channel on a 0 to 255
    // scale. For example, #202020 gives 32 and so white text, while #c0c0c0 gives 192 and so black
    // text; exactly 128 counts as light.
    const QString text = colour.lightness() < 128 ? QStringLiteral("#ffffff") : QStringLiteral("#000000");
    // Both rules use the same selector and set different properties, so they apply together.
    // name() without a format drops alpha: a half-transparent red still yields #ff0000, so the
    // style can't be used to recover the full colour.
    return QStringLiteral("QToolButton { background: %1; } QToolButton { color: %2; }").arg(colour.name(), text);
}

// The widgets of the plot settings dialog's three tabs, built in code under the object names the
// dialog's handlers and its tests find them by. Connects nothing.
struct PlotSettingsForm
{
    // Call before dereferencing any member. Code that looks widgets up by object name with
    // findChild gets null for a name that doesn't match, not a compile error, so a renamed object
    // fails only at run time.
    void build(QDialog* dialog);

    QTabWidget* tabWidget = nullptr;

    // General.
    QGroupBox* plotTitleGroupBox = nullptr;
    QLineEdit* plotTitleLineEdit = nullptr;
    QToolButton* plotTitleFontButton = nullptr;
    // No QColor is kept here for this or the other colour buttons, so the chosen colour has to be
    // held by the code using the form.
    QToolButton* plotTitleColorButton = nullptr;
    QGroupBox* legendGroupBox = nullptr;
    QComboBox* legendComboBox = nullptr;
    QToolButton* legendFontButton = nullptr;
    QGroupBox* toolsGroupBox = nullptr;
    QCheckBox* xpanCheckBox = nullptr;
    QCheckBox* ypanCheckBox = nullptr;
    QCheckBox* xzoomCheckBox = nullptr;
    QCheckBox* yzoomCheckBox = nullptr;
    QCheckBox* zoomrectCheckBox = nullptr;
    QCheckBox* logtoolCheckBox = nullptr;
    QToolButton* outsideBackgroundButton = nullptr;
    QToolButton* insideBackgroundButton = nullptr;
    QGroupBox* sizeGroupBox = nullptr;
    // QSpinBox clamps setValue to its range, 0 to 99 unless changed. A width of 800 would become
    // 99 if the range weren't raised first.
    QSpinBox* widthSpinBox = nullptr;
    QSpinBox* heightSpinBox = nullptr;

    // Axes.
    QComboBox* axisComboBox = nullptr;
    QCheckBox* axisVisibleCheckBox = nullptr;
    QComboBox* axisModeComboBox = nullptr;
    PenButton* axisPenButton = nullptr;
    QLineEdit* axisLabelLineEdit = nullptr;
    QToolButton* axisLabelFontButton = nullptr;
    QToolButton* axisLabelColorButton = nullptr;
    QSpinBox* labelPaddingSpinBox = nullptr;
    // Each bound has two editors, free text here and a date-time below, so range code has to deal
    // with both. The text needs parsing and may be empty or not a number.
    QLineEdit* lowerLineEdit = nullptr;
    QDateTimeEdit* lowerDateTime = nullptr;
    QLineEdit* upperLineEdit = nullptr;
    QDateTimeEdit* upperDateTime = nullptr;
    QToolButton* autoRangeButton = nullptr;
    QToolButton* moveRangeDownButton = nullptr;
    QToolButton* moveRangeUpButton = nullptr;
    QToolButton* scaleRangeUpButton = nullptr;
    QToolButton* scaleRangeDownButton = nullptr;
    QCheckBox* zerolineCheckBox = nullptr;
    PenButton* zerolinePenButton = nullptr;
    QCheckBox* majorlineCheckBox = nullptr;
    PenButton* majorlinePenButton = nullptr;
    QCheckBox* minorlineCheckBox = nullptr;
    PenButton* minorlinePenButton = nullptr;
    QGroupBox* ticksGroupBox = nullptr;
    PenButton* tickPenButton = nullptr;
    QSpinBox* lengthInSpinBox = nullptr;
    QSpinBox* lengthOutSpinBox = nullptr;
    QSpinBox* majorCountSpinBox = nullptr;
    QGroupBox* subTicksGroupBox = nullptr;
    PenButton* subTickPenButton = nullptr;
    QSpinBox* subTickLengthInSpinBox = nullptr;
    QSpinBox* subTickLengthOutSpinBox = nullptr;
    QGroupBox* tickLabelsGroupBox = nullptr;
    QComboBox* tickLabelPositionComboBox = nullptr;
    QToolButton* tickLabelFontButton = nullptr;
    QToolButton* tickLabelColorButton = nullptr;
    // A negative rotation needs a negative minimum set first; with the default range, -45 would be
    // clamped to 0.
    QSpinBox* tickLabelRotationSpinBox = nullptr;
    QSpinBox* tickLabelPaddingSpinBox = nullptr;
    QLineEdit* tickLabelFormatLineEdit = nullptr;
    QSpinBox* tickLabelPrecisionSpinBox = nullptr;

    // Items: the tree and its head row.
    PlotSettingsTreeWidget* graphsTreeWidget = nullptr;
    QLabel* addLabel = nullptr;
    QToolButton* addLayerButton = nullptr;
    QToolButton* addGraphButton = nullptr;
    QToolButton* addItemButton = nullptr;
    QMenu* addItemMenu = nullptr;
    QAction* addTextAction = nullptr;
    QAction* addLineAction = nullptr;
    QAction* addRectAction = nullptr;
    QToolButton* removeButton = nullptr;
    // Shows one page at a time, yet widgets on hidden pages still exist and keep their last
    // values. Refill a page when the selection changes, or it shows the previous item's settings.
    QStackedWidget* stackedWidget = nullptr;

    // Layer page.
    QLineEdit* layerNameLineEdit = nullptr;
    QCheckBox* layerVisibleCheckBox = nullptr;

    // Graph page.
    QLineEdit* nameLineEdit = nullptr;
    QToolButton* selectDataButton = nullptr;
    QCheckBox* onPlotCheckBox = nullptr;
    QCheckBox* onLegendCheckBox = nullptr;
    QGroupBox* lineGroupBox = nullptr;
    PenButton* lineStyleButton = nullptr;
    QGroupBox* markerGroupBox = nullptr;
    QComboBox* markerSymbolComboBox = nullptr;
    // QDoubleSpinBox rounds to its decimals, two by default, so 1.237 is stored as 1.24.
    QDoubleSpinBox* markerSizeDSpinBox = nullptr;
    QToolButton* markerBrushColorButton = nullptr;
    PenButton* markerPenButton = nullptr;
    QGroupBox* gradientGroupBox = nullptr;
    ColorGradientComboBox* gradientComboBox = nullptr;
    QToolButton* gradientDataButton = nullptr;
    QCheckBox* colorBarCheckBox = nullptr;
    QGroupBox* errorBarsGroupBox = nullptr;
    QToolButton* addYErrorBarsButton = nullptr;
    QToolButton* addXErrorBarsButton = nullptr;
    QToolButton* removeErrorBarsButton = nullptr;

    // Error-bars page.
    QLineEdit* errorBarsNameLineEdit = nullptr;
    QCheckBox* errorBarOnPlotCheckBox = nullptr;
    QCheckBox* errorBarOnLegendCheckBox = nullptr;
    QComboBox* errorBarAxisComboBox = nullptr;
    // Radio buttons sharing a parent are exclusive by default: checking one unchecks the other,
    // and both emit toggled, so a handler on both runs twice per change.
    QRadioButton* errorBarSymRadioButton = nullptr;
    QRadioButton* errorBarAsymRadioButton = nullptr;
    QToolButton* errorBarDataButton = nullptr;
    PenButton* errorBarPenButton = nullptr;
    QDoubleSpinBox* errorBarWidthSpinBox = nullptr;
    QDoubleSpinBox* errorBarGapSpinBox = nullptr;

    // Curve page.
    QLineEdit* curveNameLineEdit = nullptr;
    QToolButton* curveSelectDataButton = nullptr;
    QCheckBox* curveOnPlotCheckBox = nullptr;
    QCheckBox* curveOnLegendCheckBox = nullptr;
    QGroupBox* curveLineGroupBox = nullptr;
    PenButton* curveLineStyleButton = nullptr;
    QGroupBox* curveFillGroupBox = nullptr;
    QToolButton* curveFillButton = nullptr;
    QGroupBox* curveMarkerGroupBox = nullptr;
    QComboBox* curveMarkerSymbolComboBox = nullptr;
    QDoubleSpinBox* curveMarkerSizeDSpinBox = nullptr;
    QToolButton* curveMarkerBrushColorButton = nullptr;
    PenButton* curveMarkerPenButton = nullptr;

    // Text-item page.
    QPlainTextEdit* textItemTextEdit = nullptr;
    QDoubleSpinBox* textItemRotationSpinBox = nullptr;
    QSpinBox* textItemPaddingSpinBox = nullptr;
    QComboBox* textItemAlignComboBox = nullptr;
    QToolButton* textItemFontButton = nullptr;
    QToolButton* textItemTextColorButton = nullptr;
    QToolButton* textItemBackgroundColorButton = nullptr;
    PenButton* textItemBorderPenButton = nullptr;
    QComboBox* textItemPosAlignComboBox = nullptr;
    // Each coordinate is a type combo box and a value line edit, to be read and written as a pair.
    // The line and rectangle pages repeat this pattern, with four pairs each.
    QComboBox* textItemXTypeComboBox = nullptr;
    QLineEdit* textItemXValueLineEdit = nullptr;
    QComboBox* textItemYTypeComboBox = nullptr;
    QLineEdit* textItemYValueLineEdit = nullptr;

    // Line-item page.
    QComboBox* lineStartXTypeComboBox = nullptr;
    QLineEdit* lineStartXValueLineEdit = nullptr;
    QComboBox* lineStartYTypeComboBox = nullptr;
    QLineEdit* lineStartYValueLineEdit = nullptr;
    QComboBox* lineEndXTypeComboBox = nullptr;
    QLineEdit* lineEndXValueLineEdit = nullptr;
    QComboBox* lineEndYTypeComboBox = nullptr;
    QLineEdit* lineEndYValueLineEdit = nullptr;
    PenButton* lineItemPenButton = nullptr;
    QComboBox* lineHeadTypeComboBox = nullptr;
    QDoubleSpinBox* lineHeadWidthSpinBox = nullptr;
    QDoubleSpinBox* lineHeadLengthSpinBox = nullptr;
    QComboBox* lineTailTypeComboBox = nullptr;
    QDoubleSpinBox* lineTailWidthSpinBox = nullptr;
    QDoubleSpinBox* lineTailLengthSpinBox = nullptr;

    // Rectangle page.
    QComboBox* rectTLXTypeComboBox = nullptr;
    QLineEdit* rectTLXValueLineEdit = nullptr;
    QComboBox* rectTLYTypeComboBox = nullptr;
    QLineEdit* rectTLYValueLineEdit = nullptr;
    QComboBox* rectBRXTypeComboBox = nullptr;
    QLineEdit* rectBRXValueLineEdit = nullptr;
    QComboBox* rectBRYTypeComboBox = nullptr;
    QLineEdit* rectBRYValueLineEdit = nullptr;
    PenButton* rectItemPenButton = nullptr;
    QToolButton* rectBrushColorButton = nullptr;
    QComboBox* rectBrushComboBox = nullptr;
};
