// The down-hole fit review of the U-Pb settings page: the fit page (one ratio at a time) and the
// summary page, their plots, and the hand-over between stage 1, the review and stage 2.

#include "upbsettingswidget.h"

#include "upbgeochronology.h"

#include "commonui/commonui.h"
#include "downhole/downholefit.h"
#include "log/log.h"
#include "plotting/ostrelcustomplot.h"
#include "plotting/qcpadditions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>

#include <algorithm>
#include <cmath>

namespace {

// Leads the user through the fits of up to three ratios, then starts stage 2 and shows a summary.
// stage1Complete opens the fit page for ratio 0; Continue and Back change the stack's "ratio"
// property and call showFitPage(), which fills the controls and profiles and leaves the curve,
// trims and residuals to updateFitPlot(). Edits go to the fit record of the ratio in that
// property, so it must be set before the page is filled. Once stage 2 starts, m_stageRunning
// blocks the review until the scheme's finished(). The scheme's fitGraph points into this page's
// plot and is set to null before that plot is emptied.
const QString kNotCompiled = QStringLiteral(
    "The downhole fit for this ratio was not successful.\nPlease check the settings and try again.");

// The last mean time whose mean value is finite: trims at the end count back from there, not from the
// padding after it.
double lastFiniteTime(const OstrelArray& times, const OstrelArray& values)
{
    // With times up to 30 s and finite means up to 28 s the result is 28, so an end trim of 1 s
    // cuts at 27 and not at 29. Without a finite pair it falls back on the largest finite time.
    const arma::uword n = std::min(times.n_elem, values.n_elem);
    for (arma::uword i = n; i-- > 0;)
        if (std::isfinite(values[i]) && std::isfinite(times[i])) return times[i];
    return DownholeSettingsWidget::finiteMax(times);
}

// Residuals of the mean curve about the fit in percent, with their times: the finite ones, or zeros at
// every fit time when none is finite.
void residuals(const FitRecord& record, OstrelArray* values, OstrelArray* times)
{
    const arma::uword n =
        std::min({record.meanValues.n_elem, record.fitValues.n_elem, record.fitTimes.n_elem});
    std::vector<double> r;
    std::vector<double> t;
    for (arma::uword i = 0; i < n; ++i) {
        // Mean and fit are paired by index, so both must lie on the same times. A mean of 0.102
        // over a fit of 0.100 gives 2 percent; padding and a fit value of 0 give no finite result
        // and are left out.
        const double x = (record.meanValues[i] - record.fitValues[i]) * 100.0 / record.fitValues[i];
        if (std::isfinite(x)) {
            r.push_back(x);
            t.push_back(record.fitTimes[i]);
        }
    }
    if (r.empty()) {
        *values = OstrelArray(record.meanValues.n_elem, arma::fill::zeros);
        *times = record.fitTimes;
        // Times and values must be equally long to be plotted as pairs.
        if (times->n_elem != values->n_elem) *times = OstrelArray(values->n_elem, arma::fill::zeros);
        return;
    }
    *values = OstrelArray(r);
    *times = OstrelArray(t);
}

// The residuals of every point of the mean curve, not-a-number where there is none.
OstrelArray allResiduals(const FitRecord& record)
{
    // Unlike residuals(), this puts no zeros in place of missing results, so a ratio without any
    // finite residual adds no false peak at zero to the summary histogram.
    const arma::uword n = std::min({record.meanValues.n_elem, record.fitValues.n_elem});
    OstrelArray r(n);
    for (arma::uword i = 0; i < n; ++i)
        r[i] = (record.meanValues[i] - record.fitValues[i]) * 100.0 / record.fitValues[i];
    return r;
}

// The two figures that sum up a fit, both in percent because the residuals are.
struct Quality
{
    double standardError = 0.0;
    double bias = 0.0;
};

Quality qualityOf(const OstrelArray& r)
{
    Quality q;
    const double n = double(r.n_elem);
    // No residuals read as 0 for both figures instead of a division by zero.
    if (r.n_elem == 0) return q;
    // The squares are taken about zero, not about the mean residual, so a constant offset raises
    // this figure as well. Residuals of 1, 2 and 3 give sqrt(14 / 2), about 2.65, with a bias of
    // 2.
    q.standardError = std::sqrt(arma::accu(arma::square(r)) / (n - 1.0));
    q.bias = arma::accu(r) / n;
    return q;
}

} // namespace

UPbSettingsWidget::~UPbSettingsWidget()
{
    // The scheme's fit graph belongs to this page's plot, which goes with the page.
    if (m_scheme && m_scheme->fitGraph && m_ratioPlot && m_ratioPlot->hasPlottable(m_scheme->fitGraph))
        m_scheme->fitGraph = nullptr;
}

int UPbSettingsWidget::currentRatio() const
{
    // An unset property reads as 0, and the clamp keeps the cast to FitRatio within its three
    // values.
    return std::clamp(m_stack->property("ratio").toInt(), 0, 2);
}

// Needs the fit page's widgets to exist, as it connects to the equation list and the ratio plot.
// Without a scheme the buttons get their icons but no connections.
void UPbSettingsWidget::bindReview()
{
    m_startButton->setIcon(CUI().icon(0xf044));
    m_backButton->setIcon(CUI().icon(0xf060));
    m_continueButton->setIcon(CUI().icon(0xf061));
    if (!m_scheme) return;

    // Queued, so the page is changed from its own thread's event loop even when a worker thread
    // emits the signal. The "ratio" property is set before showFitPage(), whose box changes are
    // stored under it.
    connect(
        m_scheme, &UPbGeochronology::stage1Complete, this,
        [this] {
            m_waitingForReview = true;
            m_stageRunning = false;
            setStageControlsEnabled(true);
            m_stack->setProperty("ratio", 0);
            m_stack->setCurrentIndex(1);
            showFitPage(0);
            m_startButton->show();
            m_backButton->show();
            m_continueButton->show();
            m_ratioLabel->show();
        },
        Qt::QueuedConnection);
    // startStage2() has already shown the summary while the stage was starting; this draws it
    // again once the stage is complete.
    connect(m_scheme, &UPbGeochronology::stage2Complete, this, [this] {
        showSummaryPage();
        m_startButton->show();
    });
    // A stage started from the review ends with the scheme's finished(), from whichever thread ran it.
    connect(
        m_scheme, &DataReductionScheme::finished, this,
        [this] {
            // finished() also follows runs that the review did not start; those leave the controls
            // as they are.
            if (!m_stageRunning) return;
            m_stageRunning = false;
            setStageControlsEnabled(true);
        },
        Qt::QueuedConnection);

    connect(m_continueButton, &QPushButton::clicked, this, &UPbSettingsWidget::continueReview);
    connect(m_backButton, &QPushButton::clicked, this, &UPbSettingsWidget::goBack);
    // textActivated comes only from a choice by the user, so setting the list from code does not
    // lead back into applyFitTypeChoice().
    connect(m_equationComboBox, &QComboBox::textActivated, this, &UPbSettingsWidget::applyFitTypeChoice);
    // The controls edit the record of the ratio shown; a scheme deleted meanwhile is not touched.
    bindFitControls(
        [this]() -> DownholeFitChoices* {
            // The record is looked up at each change, not captured once, so the same boxes serve
            // whichever ratio is shown.
            return m_scheme ? &m_scheme->fitRecords[UPbGeochronology::FitRatio(currentRatio())] : nullptr;
        },
        [this] { updateFitPlot(currentRatio()); }, QCustomPlot::rpRefreshHint);
    connect(m_ratioPlot, &OstrelCustomPlot::closestGraph, this, &UPbSettingsWidget::highlightClosestGraph);
    connect(m_stack, &QStackedWidget::currentChanged, this, [this](int i) {
        qDebug() << "QStackedWidget index = " << i << "and the requested ratio is"
                 << m_stack->property("ratio");
    });
}

void UPbSettingsWidget::setStageControlsEnabled(bool enabled)
{
    // While a stage runs on another thread it reads the fit records: nothing here may change them.
    m_fitPage->setEnabled(enabled);
    m_backButton->setEnabled(enabled);
    m_continueButton->setEnabled(enabled);
}

// Fills the page for one ratio: fit type first, then the parameter boxes and their limits, the
// profiles, and last the curve. The caller must already have set the "ratio" property to r,
// because box handlers triggered here store into the record of currentRatio().
void UPbSettingsWidget::showFitPage(int r)
{
    if (!m_scheme) return;
    const auto ratio = UPbGeochronology::FitRatio(std::clamp(r, 0, 2));
    FitRecord& record = m_scheme->fitRecords[ratio];
    m_stack->setCurrentIndex(1);

    if (record.defaultFitFunction) {
        qDebug() << "Using default fit function...";
        // A type the declaration refuses (given while the review waits) shows as Exponential, said so.
        QString refusal;
        // The default type is written into the record, not just shown, so whatever reads the
        // record later finds the type the user saw.
        record.fitFunction = m_scheme->defaultFitType(&refusal);
        if (!refusal.isEmpty()) OvLog().warning(tr("%1 The review fits Exponential.").arg(refusal));
    }

    const int type = DownholeFit::effectiveType(record.fitFunction);
    const int shown = showFitTypeTexts(type, record);
    // The boxes' limits follow their values, so a value the new limits clamp is stored as changed.
    if (type == DownholeFit::SmoothedCubicSpline) {
        // Lowering the maximum clamps the box: a value of 5 becomes 1, and in manual mode the
        // change handler stores that 1 in the record.
        m_paramValues[0]->setMinimum(0.0);
        m_paramValues[0]->setMaximum(1.0);
        m_paramValues[0]->setSingleStep(0.01);
        m_paramValues[0]->setDecimals(6);
    } else if (type == DownholeFit::RunningMedian) {
        m_paramValues[0]->setMinimum(1.0);
        m_paramValues[0]->setMaximum(100.0);
        m_paramValues[0]->setSingleStep(1.0);
        // With no decimals the box rounds to whole numbers.
        m_paramValues[0]->setDecimals(0);
    } else {
        // The other types get the wide range back, since a spline or running median shown earlier
        // may have narrowed the first box.
        for (QDoubleSpinBox* box : m_paramValues) {
            box->setMinimum(-9.0e9);
            box->setMaximum(9.0e9);
            box->setSingleStep(0.01);
            box->setDecimals(6);
        }
    }
    showFitChoices(record, shown);

    m_ratioPlot->yAxis->setLabel(UPbGeochronology::ratioDisplayName(ratio));
    // Plotting the profiles empties the plot and deletes the old graph, so the pointer is dropped
    // beforehand.
    m_scheme->fitGraph = nullptr;
    QList<Profile> profiles;
    // The profiles hold pointers into the record, so the loop must use references; a copy would be
    // gone before plotProfiles() reads it. selectionData must not change until that call returns.
    for (const SelectionDownhole& signal : record.selectionData)
        profiles.append({&signal.time, &signal.data, signal.selection});
    m_scheme->fitGraph = plotProfiles(profiles, record.meanTimes, record.meanValues);

    // Runs after plotProfiles(), which supplies the empty graph that this fills.
    updateFitPlot(ratio);

    m_continueButton->show();
    m_ratioLabel->show();
    m_ratioLabel->setText(ratioTitle(ratio));
    m_continueButton->setText(ratio == UPbGeochronology::Pb208_Th232 ? tr("Finish running DRS")
                                                                     : tr("Continue"));
}

void UPbSettingsWidget::showFitFailure(const QString& text)
{
    // Cleared before the plots are emptied, so no dangling graph is left with the scheme.
    if (m_scheme) m_scheme->fitGraph = nullptr;
    showFitFailureText(text, QCustomPlot::rpRefreshHint);
}

// Selects the mean's points between the trims, gets a curve from the automatic fit or from the
// record's parameters, and redraws the curve, shades, residuals and quality figures from the
// record. It runs for each new page and again after each edit in the fit controls.
void UPbSettingsWidget::updateFitPlot(int r)
{
    if (!m_scheme) return;
    const auto ratio = UPbGeochronology::FitRatio(std::clamp(r, 0, 2));
    FitRecord& record = m_scheme->fitRecords[ratio];
    // A ratio with no entry counts as not compiled.
    if (!m_scheme->downholeCompiled.value(ratio, false)) {
        showFitFailure(kNotCompiled);
        return;
    }
    // The fit graph belongs to the plot: a pointer left from before a clearing is not used.
    if (m_scheme->fitGraph && !m_ratioPlot->hasPlottable(m_scheme->fitGraph)) m_scheme->fitGraph = nullptr;

    const OstrelArray& T = record.meanTimes;
    const OstrelArray& Y = record.meanValues;
    const double tEnd = lastFiniteTime(T, Y);
    std::vector<arma::uword> keep;
    // Both limits are exclusive: with trims of 1 s and tEnd 28, points at exactly 1 and 27 s are
    // left out. The finite test removes the NaN padding.
    for (arma::uword i = 0; i < std::min(T.n_elem, Y.n_elem); ++i)
        if (T[i] > record.startTrim && T[i] < tEnd - record.endTrim && std::isfinite(Y[i])) keep.push_back(i);
    const arma::uvec kept(keep);
    const OstrelArray t = T.elem(kept);
    const OstrelArray y = Y.elem(kept);

    if (record.autoFit) {
        // The boxes are set from the record after the fit. In automatic mode their handlers store
        // no parameters, so rounding in a box does not flow back.
        m_scheme->autoDownholeFit(ratio);
        for (int i = 0; i < 5; ++i)
            m_paramValues[i]->setValue(record.param(i + 1));
    } else {
        OstrelArray F;
        try {
            // The curve is evaluated at all mean times T, not just the kept t, so it also covers
            // the trimmed and padded parts. When the trims leave no point, NaN is passed in place
            // of a mean.
            F = DownholeFit::evaluateCurve(DownholeFit::effectiveType(record.fitFunction), record.params(), T, t,
                                           y, y.is_empty() ? std::nan("") : arma::mean(y));
        } catch (const std::exception& e) {
            // The record keeps its earlier curve; the page says why there is none now.
            showFitFailure(tr("The fit could not be evaluated with these parameters:\n%1")
                               .arg(QString::fromUtf8(e.what())));
            return;
        }
        // Values and times are stored together and on T, which is what lets residuals() pair mean
        // and fit by index.
        record.fitValues = F;
        record.fitTimes = T;
    }

    plotFitCurve(m_scheme->fitGraph, record.fitTimes, record.fitValues, Y);
    // Must follow plotFitCurve(), which removes the shades. With tEnd 28, an end trim of 1 and fit
    // times up to 30, the end shade runs from 27 to 30 s.
    shadeTrims(record.startTrim, tEnd - record.endTrim, finiteMax(record.fitTimes));

    OstrelArray R;
    OstrelArray Rt;
    residuals(record, &R, &Rt);
    plotResiduals(Rt, R);
    plotQualityOfFit(R, QCustomPlot::rpRefreshHint);
}

void UPbSettingsWidget::applyFitTypeChoice(const QString& text)
{
    if (!m_scheme) return;
    const int r = currentRatio();
    // The choice becomes the record's own, so showFitPage() does not put the default type back.
    // The whole page is refilled because equation, parameter names and limits depend on the type.
    chooseFitType(text, m_scheme->fitRecords[UPbGeochronology::FitRatio(r)]);
    showFitPage(r);
    updateFitPlot(r);
}

void UPbSettingsWidget::startStage2()
{
    if (!m_scheme) return;
    m_waitingForReview = false;
    // The stage captures a guarded pointer to the scheme and not this page, so it does not depend
    // on the page staying open.
    QPointer<UPbGeochronology> scheme = m_scheme;
    startFollowingStage(m_scheme, [scheme] {
        if (scheme) scheme->continueAfterDownholeFit();
    });
    // Shown at once from the fits in hand, without waiting for the stage.
    showSummaryPage();
}

void UPbSettingsWidget::continueReview()
{
    if (m_stageRunning) return;
    // The order is 0, 1, 2 and then stage 2, or 0, 1 and stage 2 when 208Pb/232Th is not
    // calculated. The property keeps the last ratio while the summary is shown, which is how
    // goBack() knows where to return.
    const int r = m_stack->property("ratio").toInt();
    if (r == 0) {
        m_stack->setProperty("ratio", 1);
        showFitPage(1);
    } else if (r == 1) {
        if (m_scheme && m_scheme->calculatePb208Th232) {
            m_stack->setProperty("ratio", 2);
            showFitPage(2);
        } else {
            startStage2();
        }
    } else if (r == 2) {
        startStage2();
    }
}

void UPbSettingsWidget::goBack()
{
    if (m_stageRunning) return;
    const int r = m_stack->property("ratio").toInt();
    const bool onSummary = m_stack->currentIndex() == 2;
    if (r == 0) {
        m_stack->setProperty("ratio", 0);
        showFitPage(0);
        // Comes after showFitPage(), which switches the stack to the fit page itself.
        m_stack->setCurrentIndex(0);
    } else if (r == 1 || r == 2) {
        // From the summary, Back reopens the ratio reviewed last; from a fit page it goes one
        // ratio down, for example from 2 to 1.
        if (onSummary) {
            showFitPage(r);
        } else {
            m_stack->setProperty("ratio", r - 1);
            showFitPage(r - 1);
        }
    }
}

// Rebuilds the summary from the fit records: profiles, mean and fit for each ratio, a shared
// histogram of residuals, and the error and bias as text. It reads the records without changing
// them, so it can be called repeatedly.
void UPbSettingsWidget::showSummaryPage()
{
    if (!m_scheme) return;
    m_stack->setCurrentIndex(2);
    m_continueButton->hide();
    m_ratioLabel->setText(tr("Summary"));

    QCustomPlot* plot = m_summaryPlot;
    const bool third = m_scheme->calculatePb208Th232;
    const int count = third ? 3 : 2;
    const SummaryFrame frame = layOutSummary(count);
    const QList<QCPAxisRect*>& panels = frame.panels;
    QCPAxisRect* histogram = frame.histogram;

    const auto rowsOf = [](const FitRecord& record) {
        OstrelArray R;
        OstrelArray Rt;
        residuals(record, &R, &Rt);
        return R;
    };

    for (int r = 0; r < count; ++r) {
        const auto ratio = UPbGeochronology::FitRatio(r);
        // The panel of a ratio that did not compile stays without curves; the others keep their
        // places because panels are indexed by ratio.
        if (!m_scheme->downholeCompiled.value(ratio, false)) continue;
        const FitRecord& record = m_scheme->fitRecords[ratio];
        QCPAxisRect* rect = panels[r];
        QCPAxis* x = rect->axis(QCPAxis::atBottom);
        QCPAxis* yAxis = rect->axis(QCPAxis::atLeft);
        const int n = record.selectionData.size();
        for (int i = 0; i < n; ++i) {
            QCPGraph* graph = m_summaryPlot->addGraph(x, yAxis);
            setGraphData(graph, record.selectionData.at(i).time, record.selectionData.at(i).data);
            QPen pen = graph->pen();
            pen.setWidth(1);
            pen.setColor(jetColour(i, n, 75));
            graph->setPen(pen);
        }
        QCPGraph* mean = m_summaryPlot->addGraph(x, yAxis);
        setGraphData(mean, record.meanTimes, record.meanValues);
        mean->setPen(QPen(QBrush(Qt::red), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        QCPGraph* fit = m_summaryPlot->addGraph(x, yAxis);
        setGraphData(fit, record.fitTimes, record.fitValues);
        fit->setPen(QPen(QBrush(Qt::black), 4, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        yAxis->setLabel(UPbGeochronology::ratioDisplayName(ratio));
        x->setLabel(QStringLiteral("Beam Seconds"));
        const double yMax = finiteMax(record.meanValues);
        const double yMin = finiteMin(record.meanValues);
        // The axis spans three times the range of the mean: 0.10 to 0.12 gives 0.08 to 0.14.
        // Outliers in single profiles therefore do not flatten the curves.
        if (std::isfinite(yMax) && std::isfinite(yMin))
            yAxis->setRange(yMin - (yMax - yMin), yMax + (yMax - yMin));
        x->rescale();
    }

    // Fifty centres from -50 to 50 percent lie 100 / 49, about 2.04, apart, so bars 2.0 wide
    // nearly touch.
    const OstrelArray centres = arma::linspace<OstrelArray>(-50.0, 50.0, 50);
    QCPLegend* legend = addSummaryLegend(histogram);

    QList<QCPBars*> bars;
    for (int r = 0; r < count; ++r) {
        const auto ratio = UPbGeochronology::FitRatio(r);
        if (!m_scheme->downholeCompiled.value(ratio, false)) continue;
        OstrelArray R = allResiduals(m_scheme->fitRecords[ratio]);
        // Infinite residuals, from a fit value of 0, have to go as well as NaN, since hist() would
        // count them in the end bins.
        R = R.elem(arma::find_finite(R));
        const OstrelArray counts = arma::conv_to<OstrelArray>::from(arma::hist(R, centres));
        // The plot that holds the axes takes ownership of the bars.
        auto* bar = new QCPBars(histogram->axis(QCPAxis::atBottom), histogram->axis(QCPAxis::atLeft));
        // The colour scale runs to 2 whatever the count, so a ratio has the same colour with or
        // without the third one.
        bar->setBrush(QBrush(jetColour(r, 2, 80)));
        bar->setPen(Qt::NoPen);
        setBarsData(bar, centres, counts);
        bar->setWidth(2.0);
        bar->setName(UPbGeochronology::ratioDisplayName(ratio));
        bar->addToLegend(legend);
        bars.append(bar);
    }
    finishSummaryHistogram(histogram, legend, bars, QCustomPlot::rpRefreshHint);

    for (int r = 0; r < count; ++r) {
        const OstrelArray R = rowsOf(m_scheme->fitRecords[UPbGeochronology::FitRatio(r)]);
        const Quality q = qualityOf(R);
        auto* text = new QCPItemText(plot);
        text->setClipAxisRect(panels[r]);
        text->position->setAxisRect(panels[r]);
        // Coordinates are fractions of the panel, so the text stays 2 percent in from the top left
        // corner when the axes are zoomed or dragged.
        text->position->setType(QCPItemPosition::ptAxisRectRatio);
        text->position->setCoords(0.02, 0.02);
        text->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
        text->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
        text->setText(QStringLiteral("Error %: %1\nBias %: %2").arg(q.standardError).arg(q.bias));
    }
    plot->replot(QCustomPlot::rpRefreshHint);
}
