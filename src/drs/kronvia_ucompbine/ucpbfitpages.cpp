// The down-hole fit pages and the summary page of the common-Pb U-Pb scheme's settings widget.

#include "ucpbsettingswidget.h"

#include "kronviaucompbine.h"

#include "datamanager/datamanager.h"
#include "downhole/downholefit.h"
#include "kronvialogging.h"
#include "plotting/ostrelcustomplot.h"
#include "sessionmanager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QStackedWidget>

#include <algorithm>
#include <cmath>

// Drives the one fit page that the fitted ratios 0 to 2 share, and draws the summary page.
// setupDHFCPage loads a ratio's record into the controls and the plot, then hands over to
// updateAndPlotFit, which fits or evaluates the curve and redraws curve, trims and residuals.
// Edits reach the record through the callbacks given to bindFitControls, and the ratio they apply
// to comes from currentRatio(). The fit curve's graph is held both here and in the scheme, so the
// two pointers are set and cleared together. Nothing is fitted until downholeReady is true for the
// ratio.
void UCPbSettingsWidget::bindFitPage()
{
    connect(m_ratioPlot, &OstrelCustomPlot::closestGraph, this, &UCPbSettingsWidget::highlightClosestGraph);
    // textActivated comes only from a choice made by the user, so code that sets the combo box's
    // text does not enter applyEquationChoice.
    connect(m_equationComboBox, &QComboBox::textActivated, this, &UCPbSettingsWidget::applyEquationChoice);
    bindFitControls(
        [this]() -> DownholeFitChoices* {
            // The record is looked up at the time of the call, because the same controls serve a
            // different ratio after Continue or Back. It is null once the scheme is gone.
            return m_scheme ? &m_scheme->fitRecords[KronviaUComPbine::UPbRatio(currentRatio())] : nullptr;
        },
        [this] { updateAndPlotFit(currentRatio()); }, QCustomPlot::rpQueuedReplot);
}

void UCPbSettingsWidget::applyEquationChoice(const QString& text)
{
    if (!m_scheme) return;
    const int r = currentRatio();
    chooseFitType(text, m_scheme->fitRecords[KronviaUComPbine::UPbRatio(r)]);
    // The page is set up again after the choice because the ranges and decimals of the parameter
    // boxes depend on the fit type.
    setupDHFCPage(r);
    updateAndPlotFit(r);
}

void UCPbSettingsWidget::setupDHFCPage(int r)
{
    if (!m_scheme) return;
    const auto ratio = KronviaUComPbine::UPbRatio(std::clamp(r, 0, 2));
    qCDebug(lcKronvia) << "setupDHFCPage" << KronviaUComPbine::ratioKey(ratio);
    m_stack->setCurrentIndex(1);
    KronviaFitRecord& record = m_scheme->fitRecords[ratio];
    // While this flag is set, the setting overwrites the record's type each time the page opens,
    // so a changed "DefaultFitType" takes effect here. A record with the flag off keeps its own
    // type.
    if (record.defaultFitFunction) {
        qCDebug(lcKronvia) << "Using default fit function...";
        record.fitFunction =
            KronviaUComPbine::fitFunctionFromText(shownSetting(QStringLiteral("DefaultFitType")).toString());
    }

    // A type outside the seven values 0 to 6 is pulled to the nearest end, so 9 is handled as 6.
    const int type = std::clamp(int(record.fitFunction), 0, 6);
    if (type == DownholeFit::SmoothedCubicSpline) {
        // Decimals and range are set before the values are shown, because a spin box rounds and
        // clamps what it is given: 25 put into a box that ends at 1 would become 1.
        m_paramValues[0]->setDecimals(6);
        m_paramValues[0]->setRange(0.0, 1.0);
        m_paramValues[0]->setSingleStep(0.01);
    } else if (type == DownholeFit::RunningMedian) {
        m_paramValues[0]->setDecimals(0);
        m_paramValues[0]->setRange(1.0, 100.0);
        m_paramValues[0]->setSingleStep(1.0);
    } else {
        // Every box is reset, the first one included, since a running median before this would
        // have left it with no decimals and a range of 1 to 100.
        for (QDoubleSpinBox* box : m_paramValues) {
            box->setDecimals(6);
            box->setRange(-9.0e9, 9.0e9);
            box->setSingleStep(0.01);
        }
    }
    const int shown = showFitTypeTexts(type, record);
    showFitChoices(record, shown);

    m_ratioPlot->yAxis->setLabel(KronviaUComPbine::ratioDisplayName(ratio));
    m_ratioPlot->setProperty("closestGraph", QVariant());
    m_fitGraph = nullptr;
    m_scheme->fitGraph = nullptr;
    // The profiles are those of the group's unlinked selections, in the group's order.
    QList<QSharedPointer<Selection>> unlinked;
    // A group that cannot be found is no error here. The list stays empty and the profiles are
    // drawn without their selections.
    try {
        const QSharedPointer<SelectionGroup> group =
            Session().data()->selectionGroup(shownSetting(QStringLiteral("ReferenceMaterial")).toString());
        for (const QSharedPointer<Selection>& s : group->selections())
            if (!s->isLinked()) unlinked.append(s);
    } catch (const std::exception& e) {
        qCDebug(lcKronvia) << "No reference-material group for the fit page:" << e.what();
    }
    // Each entry holds the addresses of arrays inside the record, so the record's profiles must
    // stay unchanged while the list is in use. Profiles and selections are paired by position:
    // with five profiles and four unlinked selections, the fifth gets a null selection.
    QList<Profile> profiles;
    for (int i = 0; i < record.selectionProfiles.size(); ++i) {
        const auto& profile = record.selectionProfiles.at(i);
        profiles.append({&profile.first, &profile.second,
                         i < unlinked.size() ? unlinked.at(i) : QSharedPointer<Selection>()});
    }
    QCPGraph* fit = plotProfiles(profiles, record.profileTime, record.profileValues);
    m_fitGraph = fit;
    m_scheme->fitGraph = fit;

    updateAndPlotFit(ratio);

    m_continueButton->show();
    m_ratioLabel->show();
    m_ratioLabel->setText(ratioTitle(ratio));
    m_continueButton->setText(ratio == KronviaUComPbine::Pb208_Th232 ? tr("Finish running DRS")
                                                                     : tr("Continue"));
}

// Clears the scheme's pointer only when it is this widget's graph, so the curve of another widget
// of the same scheme is left alone.
void UCPbSettingsWidget::showFitFailure()
{
    if (m_scheme && m_scheme->fitGraph == m_fitGraph) m_scheme->fitGraph = nullptr;
    m_fitGraph = nullptr;
    showFitFailureText(
        tr("The downhole fit for this ratio was not successful.\nPlease check the settings and try again."),
        QCustomPlot::rpQueuedReplot);
}

void UCPbSettingsWidget::updateAndPlotFit(int r)
{
    if (!m_scheme) return;
    const auto ratio = KronviaUComPbine::UPbRatio(std::clamp(r, 0, 2));
    if (!m_scheme->downholeReady.value(ratio, false)) {
        showFitFailure();
        return;
    }
    qCDebug(lcKronvia) << "updateAndPlotFit" << KronviaUComPbine::ratioKey(ratio);
    KronviaFitRecord& record = m_scheme->fitRecords[ratio];
    // This widget draws into its own fit graph (another widget of the scheme has its own).
    if (m_fitGraph && !m_ratioPlot->hasPlottable(m_fitGraph)) m_fitGraph = nullptr;
    const OstrelArray& T = record.profileTime;
    const OstrelArray& Y = record.profileValues;
    if (T.is_empty() || T.n_elem != Y.n_elem) return;

    // An automatic fit is made by the scheme and its parameters are read back into the boxes.
    // param() counts from 1, so box 0 shows parameter 1.
    if (record.autoFit) {
        m_scheme->autoDownholeFit(ratio);
        for (int i = 0; i < 5; ++i)
            m_paramValues[i]->setValue(record.param(i + 1));
    } else {
        // The end trim counts back from the last time, and both limits are exclusive. With times
        // from 0 to 30, a start trim of 1 and an end trim of 2, the points with 1 < T < 28 are
        // kept.
        const double upper = T.max() - record.endTrim;
        std::vector<arma::uword> keep;
        for (arma::uword i = 0; i < T.n_elem; ++i)
            if (T[i] > record.startTrim && T[i] < upper && std::isfinite(Y[i])) keep.push_back(i);
        const arma::uvec kept(keep);
        const OstrelArray wx = T.elem(kept);
        const OstrelArray wy = Y.elem(kept);
        OstrelArray F;
        try {
            // The window's points go in as wx and wy, while the curve is asked for at all of T, so
            // that it can be compared with the whole profile below.
            F = DownholeFit::evaluateCurve(std::clamp(int(record.fitFunction), 0, 6), record.params(), T, wx, wy,
                                           arma::mean(Y));
        } catch (const std::exception& e) {
            // The record keeps its earlier curve.
            qCDebug(lcKronvia) << "The fit could not be evaluated:" << e.what();
            return;
        }
        record.fitTime = T;
        record.fitValues = F;
    }
    if (record.fitTime.is_empty()) return;

    plotFitCurve(m_fitGraph, record.fitTime, record.fitValues, Y);
    const double fitEnd = finiteMax(record.fitTime);
    shadeTrims(record.startTrim, fitEnd - record.endTrim, fitEnd);

    // Residuals of the finite points, or zeros when none is finite.
    OstrelArray res = (Y - record.fitValues) * 100.0 / record.fitValues;
    // Times and residuals are filtered by the same indices, so each residual keeps its time. A
    // profile value of 0.102 over a fit of 0.100 gives 2 %, and a fit value of 0 gives no finite
    // residual and drops out.
    OstrelArray x = record.fitTime;
    const arma::uvec finite = arma::find_finite(res);
    if (finite.is_empty()) {
        res = OstrelArray(Y.n_elem, arma::fill::zeros);
    } else {
        res = OstrelArray(res.elem(finite));
        x = OstrelArray(x.elem(finite));
    }
    plotResiduals(x, res);
    plotQualityOfFit(res, QCustomPlot::rpQueuedReplot);
}

void UCPbSettingsWidget::setupSummaryPage()
{
    if (!m_scheme) return;
    m_stack->setCurrentIndex(2);
    m_continueButton->hide();
    m_ratioLabel->setText(tr("Summary"));

    QCustomPlot* plot = m_summaryPlot;
    // Without 208Pb/232Th the frame has two panels and R2 stays null, so each use of the third
    // panel is guarded.
    const bool third = m_scheme->calculate208232;
    const SummaryFrame frame = layOutSummary(third ? 3 : 2);
    QCPAxisRect* R0 = frame.panels.at(0);
    QCPAxisRect* R1 = frame.panels.at(1);
    QCPAxisRect* R2 = third ? frame.panels.at(2) : nullptr;
    QCPAxisRect* H = frame.histogram;

    m_scheme->drawSummaryPanel(plot, 0, R0);
    m_scheme->drawSummaryPanel(plot, 1, R1);
    if (R2) m_scheme->drawSummaryPanel(plot, 2, R2);

    // Fifty centres from −50 to 50 % lie 100 ÷ 49, about 2.04 %, apart. The ratios share them so
    // that their bars can be compared.
    const OstrelArray centres = arma::linspace<OstrelArray>(-50.0, 50.0, 50);
    QCPLegend* legend = addSummaryLegend(H);

    QList<QCPBars*> bars;
    bars << m_scheme->addResidualHistogram(plot, 0, H, legend, centres);
    bars << m_scheme->addResidualHistogram(plot, 1, H, legend, centres);
    if (third) bars << m_scheme->addResidualHistogram(plot, 2, H, legend, centres);
    finishSummaryHistogram(H, legend, bars, QCustomPlot::rpQueuedReplot);

    m_scheme->addResidualLabel(plot, 0, R0);
    m_scheme->addResidualLabel(plot, 1, R1);
    if (R2 && m_scheme->downholeReady.value(KronviaUComPbine::Pb208_Th232, false))
        m_scheme->addResidualLabel(plot, 2, R2);
    // A queued replot waits for the event loop, so several requests made while the page is built
    // end in one drawing.
    plot->replot(QCustomPlot::rpQueuedReplot);
}
