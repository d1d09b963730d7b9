#pragma once

// The base of the U-Pb schemes' settings widgets. For the start page: the fields' look-up by object
// name, their binding to the scheme's settings map and the fills of the choice lists. For the
// down-hole fit review: the fit page (the ratio plot with each selection's profile, the mean and the
// fitted curve, the residuals, the equation and parameter boxes, the trims and the quality of fit),
// the summary page's frame, and the drawing both schemes do alike. What a scheme decides itself
// (which fields and in which order they are filled, which records, which fit window, the order in
// which the parameter boxes are prepared, the page flow) stays in its widget.

#include "ostreltypes.h"
#include "records/selection.h"

#include <qcustomplot.h>

#include <QList>
#include <QSharedPointer>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

#include <functional>

class DataReductionScheme;
class DownholeFitChoices;
class OstrelCustomPlot;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;

class DownholeSettingsWidget : public QWidget
{
    Q_OBJECT
public:
    explicit DownholeSettingsWidget(QWidget* parent = nullptr);
    ~DownholeSettingsWidget() override;

    // Fills a choice list: the preferred text (or, when empty, the current one) is selected when it is
    // offered; an empty choice list shows the preferred text alone. Signals are not blocked, so a bound
    // handler sees every text the list passes through.
    static void refillComboBox(QComboBox* combo, const QStringList& choices, const QString& preferred);
    // The list offered anew when the session's channels or materials change: the current text stays
    // selected where it is offered, and a bound handler hears only of a text shown in place of one
    // gone, not of every text the list passes through (a run that makes channels changes no setting).
    static void followChoices(QComboBox* combo, const QStringList& choices);

    // Whether a stage started from the review is still running; the review's controls are disabled.
    bool stageRunning() const { return m_stageRunning; }

    // Thickens the ratio plot's graph of that index (the one nearest the cursor), thins the one before
    // and offers "Goto selection" for the graph's selection in the plot's context menu.
    void highlightClosestGraph(int index);

    // The equation and the parameter names of a fit type (0 to 6; others are clamped).
    struct FitTypeText
    {
        const char* equation;
        QStringList parameters;
    };
    static const FitTypeText& fitTypeText(int type);

    // The object names that differ between the schemes' forms.
    struct FitPageNames
    {
        const char* qualityGroup;
        const char* qualityForm;
        // A vertical layout around the equation row, the equation and the automatic box; none when null.
        const char* headLayout;
    };

    // One selection's profile on the ratio plot; the selection is offered by "Goto selection".
    struct Profile
    {
        const OstrelArray* time;
        const OstrelArray* data;
        QSharedPointer<Selection> selection;
    };

    // The summary page's axis rects: one panel per ratio and the residual histogram.
    struct SummaryFrame
    {
        QList<QCPAxisRect*> panels;
        QCPAxisRect* histogram = nullptr;
    };

    // The page title of a fitted ratio (0 to 2), in rich text.
    static QString ratioTitle(int ratio);
    static QColor jetColour(double position, double upper, int alpha);
    // Whether a box's value is a change of the stored one (NaN always is).
    static bool differs(double a, double b);
    static double finiteMin(const OstrelArray& v);
    static double finiteMax(const OstrelArray& v);

protected:
    // The scheme whose settings the fields edit; null once the scheme is gone.
    virtual DataReductionScheme* editedScheme() const = 0;
    // Enables or disables the controls that edit what a running stage reads.
    virtual void setStageControlsEnabled(bool enabled) = 0;

    // Starts the stage that follows the review through the scheme's asynchronous run, its controls
    // disabled until the scheme's finished(); a run refused before it starts (no finished() follows)
    // is logged and gives the controls back at once.
    void startFollowingStage(DataReductionScheme* scheme, std::function<void()> stage);

    // The start page's children by object name.
    QWidget* find(const char* name) const;
    QComboBox* combo(const char* name) const;
    QDoubleSpinBox* spin(const char* name) const;
    // Write the text of a list, or a box's value divided by scale, under the key on every change.
    void storeText(QComboBox* box, const QString& key);
    void storeValue(QDoubleSpinBox* box, const QString& key, double scale = 1.0);
    // Writes a value under the key (nothing once the scheme is gone).
    void store(const QString& key, const QVariant& value);
    // A setting as its declaration reads it, for a field to show. A held value the declaration
    // refuses (which no run takes) is replaced by the declared default, stored, and named in the log
    // and in *refusal.
    QVariant shownSetting(const QString& key, QString* refusal = nullptr);
    // The declared choices of a choice setting, as its list offers them.
    QStringList choicesOf(const QString& key) const;
    // Narrows the box's range to the declared range of the number setting (shown times scale).
    void limitToDeclaredRange(QDoubleSpinBox* box, const QString& key, double scale = 1.0) const;
    static void showRow(QWidget* label, QWidget* field, bool visible);
    static QLabel* label(const QString& name, const QString& text);
    static QDoubleSpinBox* spinBox(const QString& name, double minimum, double maximum, int decimals,
                                   double step = 1.0);
    // The session's input channels.
    static QStringList inputChannels();

    // Binds the automatic box and the parameter and trim boxes to the current ratio's record (null
    // once the scheme is gone): a change the record does not hold yet is stored and the fit redrawn;
    // parameters are stored only in manual mode. The residual plot follows the ratio plot's time axis.
    void bindFitControls(std::function<DownholeFitChoices*()> currentRecord, std::function<void()> redraw,
                         QCustomPlot::RefreshPriority residualReplot);
    // Stores the fit type of a display name chosen in the equation list as the record's own choice
    // (a running median starts from a window of 5); any other text changes nothing.
    static void chooseFitType(const QString& name, DownholeFitChoices& record);

    // Builds the fit page's widgets into page; the plots get the window colour as their background.
    void buildFitPage(QWidget* page, const FitPageNames& names, const QColor& window);
    void buildSummaryPage(QWidget* page, const QColor& window);

    // Shows a fit type's equation and parameter names with the record's parameters; returns how many
    // parameters the type has. Each value is read from the record as its box is set: a box's change
    // handler may store into the record.
    int showFitTypeTexts(int type, const DownholeFitChoices& record);
    // The record's automatic choice (parameters read-only in automatic mode) and trims, and the rows
    // of the type's shown parameters.
    void showFitChoices(const DownholeFitChoices& record, int shown);

    // Draws each profile, the mean (red) and an empty fit curve (black) on the ratio plot, which is
    // emptied first; returns the fit curve's graph.
    QCPGraph* plotProfiles(const QList<Profile>& profiles, const OstrelArray& meanTimes,
                           const OstrelArray& meanValues);
    // Draws the fit curve (when there is a graph), scales the value axis to three times the span of
    // the profile's finite values and removes the trim shades.
    void plotFitCurve(QCPGraph* fit, const OstrelArray& times, const OstrelArray& values, const OstrelArray& profile);
    // The shades over the start trim (from 0) and over the end trim (endFrom to endTo).
    void shadeTrims(double startTrim, double endFrom, double endTo);
    void plotResiduals(const OstrelArray& times, const OstrelArray& residuals);
    // The residuals' histogram with its bell curve, the standard error and the bias of the fit.
    void plotQualityOfFit(const OstrelArray& residuals, QCustomPlot::RefreshPriority priority);
    // Empties the fit page's plots and numbers and writes text over the ratio plot.
    void showFitFailureText(const QString& text, QCustomPlot::RefreshPriority priority);

    // Empties the summary plot and lays out count panels (two in the first row, a third below) and
    // the histogram, their margins aligned.
    SummaryFrame layOutSummary(int count);
    // The legend of the histogram, whose items choose the bars shown.
    QCPLegend* addSummaryLegend(QCPAxisRect* histogram);
    // Scales the histogram, shows only the bars chosen in the legend (all when none is) and draws the
    // zero line.
    void finishSummaryHistogram(QCPAxisRect* histogram, QCPLegend* legend, const QList<QCPBars*>& bars,
                                QCustomPlot::RefreshPriority priority);

    OstrelCustomPlot* m_ratioPlot = nullptr;
    OstrelCustomPlot* m_residualPlot = nullptr;
    OstrelCustomPlot* m_qualityPlot = nullptr;
    OstrelCustomPlot* m_summaryPlot = nullptr;
    QComboBox* m_equationComboBox = nullptr;
    QLabel* m_equationLabel = nullptr;
    QCheckBox* m_automaticCheckBox = nullptr;
    QLabel* m_paramLabels[5] = {};
    QDoubleSpinBox* m_paramValues[5] = {};
    QDoubleSpinBox* m_startTrimSpinBox = nullptr;
    QDoubleSpinBox* m_endTrimSpinBox = nullptr;
    QLineEdit* m_standardErrorLineEdit = nullptr;
    QLineEdit* m_biasOfFitLineEdit = nullptr;
    bool m_stageRunning = false;
};
