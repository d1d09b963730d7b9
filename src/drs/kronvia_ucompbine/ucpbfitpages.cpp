// The down-hole fit pages and the summary page of the common-Pb U-Pb scheme's settings widget.

#include "ucpbsettingswidget.h"

#include "kronviaucompbine.h"

#include "commonui/commonui.h"
#include "datamanager/datamanager.h"
#include "downhole/fitfunctions.h"
#include "interpolators/newsplineinterpolator.h"
#include "interpolators/nlfit.h"
#include "interpolators/runningmedianinterpolator.h"
#include "kronvialogging.h"
#include "plotting/ostrelcustomplot.h"
#include "plotting/qcpadditions.h"
#include "sessionmanager.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct FitTypeText
{
    const char* equation;
    QStringList parameters;
};

const FitTypeText& fitTypeText(int type)
{
    static const FitTypeText texts[7] = {
        {"y = mt + b", {"m", "b"}},
        {"y = a + b * exp(-c * t)", {"a", "b", "c"}},
        {"y = a + b * t + c * exp(-d * t)", {"a", "b", "c", "d"}},
        {"y = a + b * exp(-c * t) + d * exp(-e * t)", {"a", "b", "c", "d", "e"}},
        {"spline with smoothing factor a", {"a"}},
        {"Running median of 'a' elements", {"a"}},
        {"None", {}},
    };
    return texts[std::clamp(type, 0, 6)];
}

QColor jetColour(double position, double upper, int alpha)
{
    QColor colour = QCPColorGradient(QCPColorGradient::gpJet).color(position, QCPRange(0.0, upper));
    colour.setAlpha(alpha);
    return colour;
}

bool differs(double a, double b)
{
    return std::isnan(a) || std::isnan(b) || a != b;
}

double finiteMin(const OstrelArray& v)
{
    const arma::uvec f = arma::find_finite(v);
    return f.is_empty() ? kNaN : OstrelArray(v.elem(f)).min();
}

double finiteMax(const OstrelArray& v)
{
    const arma::uvec f = arma::find_finite(v);
    return f.is_empty() ? kNaN : OstrelArray(v.elem(f)).max();
}

void stylePlot(QCustomPlot* plot, const QColor& window)
{
    const QColor text = CUI().palette().color(QPalette::Active, QPalette::WindowText);
    plot->setBackground(QBrush(window));
    for (QCPAxis* axis : {plot->xAxis, plot->yAxis}) {
        axis->setLabelColor(text);
        axis->setTickLabelColor(text);
    }
    plot->axisRect()->setBackground(QBrush(Qt::white));
}

void styleRect(QCPAxisRect* rect)
{
    const QColor text = CUI().palette().color(QPalette::Active, QPalette::WindowText);
    for (QCPAxis* axis : rect->axes()) {
        axis->setLabelColor(text);
        axis->setTickLabelColor(text);
    }
    rect->setBackground(QBrush(Qt::white));
}

} // namespace

void UCPbSettingsWidget::buildFitPage(QWidget* page)
{
    auto* columns = new QHBoxLayout(page);
    columns->setObjectName(QStringLiteral("horizontalLayout_2"));
    auto* left = new QVBoxLayout;
    left->setObjectName(QStringLiteral("verticalLayout_5"));
    m_ratioPlot = new OstrelCustomPlot(nullptr, {});
    m_ratioPlot->setObjectName(QStringLiteral("ratioPlot"));
    m_ratioPlot->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_residualPlot = new OstrelCustomPlot(nullptr, {});
    m_residualPlot->setObjectName(QStringLiteral("residualPlot"));
    m_residualPlot->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_residualPlot->setMinimumHeight(150);
    left->addWidget(m_ratioPlot, 3);
    left->addWidget(m_residualPlot, 1);
    columns->addLayout(left, 1);

    auto* right = new QVBoxLayout;
    right->setObjectName(QStringLiteral("verticalLayout_4"));
    auto* top = new QVBoxLayout;
    top->setObjectName(QStringLiteral("verticalLayout_3"));
    auto* equationRow = new QHBoxLayout;
    equationRow->setObjectName(QStringLiteral("horizontalLayout_3"));
    auto* equationTitle = new QLabel(tr("Equation"));
    equationTitle->setObjectName(QStringLiteral("label_1"));
    m_equationComboBox = new QComboBox;
    m_equationComboBox->setObjectName(QStringLiteral("equationComboBox"));
    m_equationComboBox->addItems(DownholeFit::typeNames());
    equationRow->addWidget(equationTitle);
    equationRow->addWidget(m_equationComboBox, 1);
    top->addLayout(equationRow);
    m_equationLabel = new QLabel;
    m_equationLabel->setObjectName(QStringLiteral("equationLabel"));
    m_equationLabel->setStyleSheet(
        QStringLiteral("QLabel { \nborder: 1px solid;\nborder-radius: 2px;\npadding: 2px;\nfont: 18pt;\n}"));
    top->addWidget(m_equationLabel);
    m_automaticCheckBox = new QCheckBox(tr("Automatic fit"));
    m_automaticCheckBox->setObjectName(QStringLiteral("automaticCheckBox"));
    m_automaticCheckBox->setChecked(true);
    top->addWidget(m_automaticCheckBox);
    right->addLayout(top);

    auto* params = new QFormLayout;
    params->setObjectName(QStringLiteral("formLayout_2"));
    for (int i = 0; i < 5; ++i) {
        m_paramLabels[i] = new QLabel;
        m_paramLabels[i]->setObjectName(QStringLiteral("param%1Label").arg(i + 1));
        m_paramValues[i] = new QDoubleSpinBox;
        m_paramValues[i]->setObjectName(QStringLiteral("param%1Value").arg(i + 1));
        m_paramValues[i]->setDecimals(5);
        m_paramValues[i]->setRange(-10000, 10000);
        m_paramValues[i]->setSingleStep(0.01);
        params->addRow(m_paramLabels[i], m_paramValues[i]);
    }
    right->addLayout(params);

    auto* trims = new QFormLayout;
    trims->setObjectName(QStringLiteral("formLayout_3"));
    auto* startLabel = new QLabel(tr("Start trim"));
    startLabel->setObjectName(QStringLiteral("label"));
    m_startTrimSpinBox = new QDoubleSpinBox;
    m_startTrimSpinBox->setObjectName(QStringLiteral("startTrimSpinBox"));
    m_startTrimSpinBox->setSingleStep(0.1);
    auto* endLabel = new QLabel(tr("End trim"));
    endLabel->setObjectName(QStringLiteral("label_2"));
    m_endTrimSpinBox = new QDoubleSpinBox;
    m_endTrimSpinBox->setObjectName(QStringLiteral("endTrimSpinBox"));
    m_endTrimSpinBox->setSingleStep(0.1);
    trims->addRow(startLabel, m_startTrimSpinBox);
    trims->addRow(endLabel, m_endTrimSpinBox);
    right->addLayout(trims);

    auto* quality = new QGroupBox(tr("Quality of fit"));
    quality->setObjectName(QStringLiteral("groupBox_5"));
    auto* qualityLayout = new QVBoxLayout(quality);
    qualityLayout->setObjectName(QStringLiteral("verticalLayout_7"));
    qualityLayout->setSpacing(3);
    qualityLayout->setContentsMargins(3, 3, 3, 3);
    auto* numbers = new QFormLayout;
    numbers->setObjectName(QStringLiteral("formLayout_8"));
    numbers->setHorizontalSpacing(3);
    numbers->setVerticalSpacing(3);
    auto readOnly = [](const QString& name) {
        auto* edit = new QLineEdit;
        edit->setObjectName(name);
        edit->setFrame(false);
        edit->setReadOnly(true);
        edit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        return edit;
    };
    auto* seLabel = new QLabel(tr("Standard error %"));
    seLabel->setObjectName(QStringLiteral("standardErrorLabel"));
    m_standardErrorLineEdit = readOnly(QStringLiteral("standardErrorLineEdit"));
    auto* biasLabel = new QLabel(tr("Bias of fit %"));
    biasLabel->setObjectName(QStringLiteral("biasOfFitLabel"));
    m_biasOfFitLineEdit = readOnly(QStringLiteral("biasOfFitLineEdit"));
    numbers->addRow(seLabel, m_standardErrorLineEdit);
    numbers->addRow(biasLabel, m_biasOfFitLineEdit);
    qualityLayout->addLayout(numbers);
    m_qualityPlot = new OstrelCustomPlot(nullptr, {});
    m_qualityPlot->setObjectName(QStringLiteral("qualityPlot"));
    m_qualityPlot->setFixedHeight(200);
    qualityLayout->addWidget(m_qualityPlot);
    right->addWidget(quality);
    right->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    columns->addLayout(right);

    const QColor window = palette().color(QPalette::Window);
    for (OstrelCustomPlot* plot : {m_ratioPlot, m_residualPlot, m_qualityPlot})
        stylePlot(plot, window);
    QFont big = font();
    big.setPointSize(18);
    m_ratioPlot->setSelectionRectMode(QCP::srmZoom);
    m_ratioPlot->axisRect()->setRangeZoomAxes(m_ratioPlot->xAxis, m_ratioPlot->yAxis);
    m_ratioPlot->xAxis->setLabel(QStringLiteral("Beam seconds (s)"));
    m_ratioPlot->xAxis->setLabelFont(big);
    m_ratioPlot->yAxis->setLabelFont(big);
    m_residualPlot->yAxis->setLabel(QStringLiteral("Residual %"));
    m_residualPlot->yAxis->setLabelFont(big);
    m_qualityPlot->xAxis->setLabel(QStringLiteral("Residual %"));
    m_qualityPlot->xAxis->ticker()->setTickCount(3);
}

void UCPbSettingsWidget::buildSummaryPage(QWidget* page)
{
    auto* layout = new QVBoxLayout(page);
    layout->setObjectName(QStringLiteral("verticalLayout_6"));
    m_summaryPlot = new OstrelCustomPlot(nullptr, {});
    m_summaryPlot->setObjectName(QStringLiteral("summaryPlot"));
    layout->addWidget(m_summaryPlot);
    stylePlot(m_summaryPlot, palette().color(QPalette::Window));
    QFont big = font();
    big.setPointSize(18);
    m_summaryPlot->yAxis->setLabelFont(big);
}

void UCPbSettingsWidget::bindFitPage()
{
    connect(m_ratioPlot, &OstrelCustomPlot::closestGraph, this, &UCPbSettingsWidget::highlightClosestGraph);
    connect(m_equationComboBox, &QComboBox::textActivated, this, &UCPbSettingsWidget::applyEquationChoice);
    connect(m_automaticCheckBox, &QCheckBox::clicked, this, [this](bool checked) {
        if (!m_scheme) return;
        const int r = currentRatio();
        for (QDoubleSpinBox* box : m_paramValues)
            box->setReadOnly(checked);
        m_scheme->fitRecords[KronviaUComPbine::UPbRatio(r)].autoFit = checked;
        updateAndPlotFit(r);
    });
    for (int i = 0; i < 5; ++i)
        connect(m_paramValues[i], QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
                [this, i](double v) {
                    if (!m_scheme) return;
                    const int r = currentRatio();
                    KronviaFitRecord& record = m_scheme->fitRecords[KronviaUComPbine::UPbRatio(r)];
                    if (record.autoFit || !differs(v, record.param(i + 1))) return;
                    record.setParam(i + 1, v);
                    updateAndPlotFit(r);
                });
    connect(m_startTrimSpinBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, [this](double v) {
        if (!m_scheme) return;
        const int r = currentRatio();
        KronviaFitRecord& record = m_scheme->fitRecords[KronviaUComPbine::UPbRatio(r)];
        if (!differs(v, record.startTrim)) return;
        record.startTrim = v;
        updateAndPlotFit(r);
    });
    connect(m_endTrimSpinBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, [this](double v) {
        if (!m_scheme) return;
        const int r = currentRatio();
        KronviaFitRecord& record = m_scheme->fitRecords[KronviaUComPbine::UPbRatio(r)];
        if (!differs(v, record.endTrim)) return;
        record.endTrim = v;
        updateAndPlotFit(r);
    });
    connect(m_ratioPlot->xAxis, QOverload<const QCPRange&>::of(&QCPAxis::rangeChanged), this,
            [this](const QCPRange& range) {
                m_residualPlot->xAxis->setRange(range);
                m_residualPlot->replot(QCustomPlot::rpQueuedReplot);
            });
}

void UCPbSettingsWidget::applyEquationChoice(const QString& text)
{
    if (!m_scheme) return;
    const int r = currentRatio();
    KronviaFitRecord& record = m_scheme->fitRecords[KronviaUComPbine::UPbRatio(r)];
    const qint32 type = DownholeFit::typeFromName(text);
    if (type >= 0) {
        record.fitFunction = type;
        record.defaultFitFunction = false;
        if (type == DownholeFit::RunningMedian) record.param1 = 5;
    }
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
    if (record.defaultFitFunction) {
        qCDebug(lcKronvia) << "Using default fit function...";
        record.fitFunction =
            KronviaUComPbine::fitFunctionFromText(setting(QStringLiteral("DefaultFitType")).toString());
    }

    const int type = std::clamp(int(record.fitFunction), 0, 6);
    if (type == DownholeFit::SmoothedCubicSpline) {
        m_paramValues[0]->setDecimals(6);
        m_paramValues[0]->setRange(0.0, 1.0);
        m_paramValues[0]->setSingleStep(0.01);
    } else if (type == DownholeFit::RunningMedian) {
        m_paramValues[0]->setDecimals(0);
        m_paramValues[0]->setRange(1.0, 100.0);
        m_paramValues[0]->setSingleStep(1.0);
    } else {
        for (QDoubleSpinBox* box : m_paramValues) {
            box->setDecimals(6);
            box->setRange(-9.0e9, 9.0e9);
            box->setSingleStep(0.01);
        }
    }
    const FitTypeText& texts = fitTypeText(type);
    m_equationComboBox->setCurrentIndex(type);
    m_equationLabel->setText(QString::fromLatin1(texts.equation));
    const int shown = texts.parameters.size();
    for (int i = 0; i < shown; ++i) {
        m_paramLabels[i]->setText(texts.parameters.at(i));
        m_paramValues[i]->setValue(record.param(i + 1));
    }
    m_automaticCheckBox->setChecked(record.autoFit);
    for (QDoubleSpinBox* box : m_paramValues)
        box->setReadOnly(record.autoFit);
    m_startTrimSpinBox->setValue(record.startTrim);
    m_endTrimSpinBox->setValue(record.endTrim);
    for (int i = 0; i < 5; ++i) {
        m_paramLabels[i]->setVisible(i < shown);
        m_paramValues[i]->setVisible(i < shown);
    }

    m_ratioPlot->yAxis->setLabel(KronviaUComPbine::ratioDisplayName(ratio));
    m_ratioPlot->clearGraphs();
    m_ratioPlot->setProperty("closestGraph", QVariant());
    m_fitGraph = nullptr;
    m_scheme->fitGraph = nullptr;
    // The profiles are those of the group's unlinked selections, in the group's order.
    QList<QSharedPointer<Selection>> unlinked;
    try {
        const QSharedPointer<SelectionGroup> group =
            Session().data()->selectionGroup(setting(QStringLiteral("ReferenceMaterial")).toString());
        for (const QSharedPointer<Selection>& s : group->selections())
            if (!s->isLinked()) unlinked.append(s);
    } catch (const std::exception& e) {
        qCDebug(lcKronvia) << "No reference-material group for the fit page:" << e.what();
    }
    const int n = record.selectionProfiles.size();
    for (int i = 0; i < n; ++i) {
        QCPGraph* graph = m_ratioPlot->addGraph();
        setGraphData(graph, record.selectionProfiles.at(i).first, record.selectionProfiles.at(i).second);
        if (i < unlinked.size()) graph->setProperty("Selection", QVariant::fromValue(unlinked.at(i)));
        graph->setPen(QPen(jetColour(i, n, 75)));
    }
    QCPGraph* mean = m_ratioPlot->addGraph();
    setGraphData(mean, record.profileTime, record.profileValues);
    mean->setPen(QPen(QBrush(Qt::red), 5));
    m_ratioPlot->rescaleAxes();
    m_ratioPlot->replot(QCustomPlot::rpQueuedReplot);
    QCPGraph* fit = m_ratioPlot->addGraph();
    fit->setPen(QPen(QBrush(Qt::black), 2));
    m_fitGraph = fit;
    m_scheme->fitGraph = fit;

    updateAndPlotFit(ratio);

    m_continueButton->show();
    m_ratioLabel->show();
    static const char* const titles[3] = {"<sup>206</sup>Pb/<sup>238</sup>U",
                                          "<sup>207</sup>Pb/<sup>235</sup>U",
                                          "<sup>208</sup>Pb/<sup>232</sup>Th"};
    m_ratioLabel->setText(QString::fromLatin1(titles[ratio]));
    m_continueButton->setText(ratio == KronviaUComPbine::Pb208_Th232 ? tr("Finish running DRS")
                                                                     : tr("Continue"));
}

void UCPbSettingsWidget::showFitFailure()
{
    m_ratioPlot->clearPlottables();
    m_ratioPlot->clearItems();
    if (m_scheme && m_scheme->fitGraph == m_fitGraph) m_scheme->fitGraph = nullptr;
    m_fitGraph = nullptr;
    m_residualPlot->clearGraphs();
    m_qualityPlot->clearPlottables();
    m_standardErrorLineEdit->clear();
    m_biasOfFitLineEdit->clear();
    auto* text = new QCPItemText(m_ratioPlot);
    text->setObjectName(QStringLiteral("fitFailureText"));
    text->position->setType(QCPItemPosition::ptAxisRectRatio);
    text->position->setCoords(0.5, 0.5);
    text->setPositionAlignment(Qt::AlignCenter);
    text->setTextAlignment(Qt::AlignCenter);
    text->setBrush(QBrush(Qt::white));
    QFont f = text->font();
    f.setPointSize(16);
    text->setFont(f);
    text->setText(
        tr("The downhole fit for this ratio was not successful.\nPlease check the settings and try again."));
    m_ratioPlot->replot(QCustomPlot::rpQueuedReplot);
    m_residualPlot->replot(QCustomPlot::rpQueuedReplot);
    m_qualityPlot->replot(QCustomPlot::rpQueuedReplot);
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

    if (record.autoFit) {
        m_scheme->autoDownholeFit(ratio);
        for (int i = 0; i < 5; ++i)
            m_paramValues[i]->setValue(record.param(i + 1));
    } else {
        const double upper = T.max() - record.endTrim;
        std::vector<arma::uword> keep;
        for (arma::uword i = 0; i < T.n_elem; ++i)
            if (T[i] > record.startTrim && T[i] < upper && std::isfinite(Y[i])) keep.push_back(i);
        const arma::uvec kept(keep);
        const OstrelArray wx = T.elem(kept);
        const OstrelArray wy = Y.elem(kept);
        const double p1 = record.param1, p2 = record.param2, p3 = record.param3, p4 = record.param4,
                     p5 = record.param5;
        OstrelArray F;
        try {
            switch (std::clamp(int(record.fitFunction), 0, 6)) {
            case DownholeFit::Linear:
                F = p1 * T + p2;
                break;
            case DownholeFit::Exponential:
                F = p1 + p2 * arma::exp(-p3 * T);
                break;
            case DownholeFit::ExponentialWithLinear:
                F = p1 + p2 * T + p3 * arma::exp(-p4 * T);
                break;
            case DownholeFit::DoubleExponential:
                F = p1 + p2 * arma::exp(-p3 * T) + p4 * arma::exp(-p5 * T);
                break;
            case DownholeFit::SmoothedCubicSpline:
                F = NewSplineInterpolator(wx, wy, OstrelArray(wx.n_elem, arma::fill::ones), p1).eval(T);
                break;
            case DownholeFit::RunningMedian:
                F = RunningMedianInterpolator(wx, wy, int(p1)).eval(T);
                break;
            default:
                F = OstrelArray(T.n_elem, arma::fill::value(arma::mean(Y)));
                break;
            }
        } catch (const std::exception& e) {
            // The record keeps its earlier curve.
            qCDebug(lcKronvia) << "The fit could not be evaluated:" << e.what();
            return;
        }
        record.fitTime = T;
        record.fitValues = F;
    }
    if (record.fitTime.is_empty()) return;

    if (m_fitGraph) setGraphData(m_fitGraph, record.fitTime, record.fitValues);
    m_ratioPlot->rescaleAxes();
    const double lo = finiteMin(Y);
    const double hi = finiteMax(Y);
    if (std::isfinite(lo) && std::isfinite(hi)) m_ratioPlot->yAxis->setRange(lo - (hi - lo), hi + (hi - lo));
    m_ratioPlot->replot(QCustomPlot::rpQueuedReplot);
    m_ratioPlot->clearItems();
    const double top = m_ratioPlot->yAxis->range().upper;
    const QColor shade(200, 180, 120, 70);
    auto addShade = [&](double x0, double x1) {
        auto* rect = new QCPItemRect(m_ratioPlot);
        rect->topLeft->setType(QCPItemPosition::ptPlotCoords);
        rect->bottomRight->setType(QCPItemPosition::ptPlotCoords);
        rect->topLeft->setCoords(x0, top);
        rect->bottomRight->setCoords(x1, 0.0);
        rect->setPen(QPen(shade));
        rect->setBrush(QBrush(shade));
    };
    const double fitEnd = finiteMax(record.fitTime);
    addShade(0.0, record.startTrim);
    addShade(fitEnd - record.endTrim, fitEnd);

    // Residuals of the finite points, or zeros when none is finite.
    OstrelArray res = (Y - record.fitValues) * 100.0 / record.fitValues;
    OstrelArray x = record.fitTime;
    const arma::uvec finite = arma::find_finite(res);
    if (finite.is_empty()) {
        res = OstrelArray(Y.n_elem, arma::fill::zeros);
    } else {
        res = OstrelArray(res.elem(finite));
        x = OstrelArray(x.elem(finite));
    }
    m_residualPlot->clearGraphs();
    setGraphData(m_residualPlot->addGraph(), x, res);
    m_residualPlot->rescaleAxes();
    m_residualPlot->replot(QCustomPlot::rpQueuedReplot);

    const double sd = res.n_elem < 2 ? 0.0 : arma::stddev(res);
    double h = 2.0 * sd;
    if (!std::isnormal(h)) h = 1.0;
    const double centre = arma::mean(res);
    OstrelArray centres = arma::linspace<OstrelArray>(centre - h, centre + h, 20);
    OstrelArray counts = arma::conv_to<OstrelArray>::from(arma::hist(res, centres));

    m_qualityPlot->clearGraphs();
    m_qualityPlot->clearPlottables();
    QCPGraph* gaussian = m_qualityPlot->addGraph();
    NLFit fitter(centres, counts, new GaussianFitFunction(0.0, 1.0, 0.0, 1.0));
    fitter.fit();
    setGraphData(gaussian, centres, fitter.function()->eval(centres));
    const double n = double(res.n_elem);
    m_standardErrorLineEdit->setText(
        QString::number(std::sqrt(arma::accu(arma::square(res)) / (n - 1.0)), 'g', 6));
    m_biasOfFitLineEdit->setText(QString::number(arma::accu(res) / n, 'g', 6));
    auto* bars = new QCPBars(m_qualityPlot->xAxis, m_qualityPlot->yAxis);
    setBarsData(bars, centres, counts);
    bars->setWidth(4.0 * sd / 20.0);
    m_qualityPlot->rescaleAxes();
    m_qualityPlot->replot(QCustomPlot::rpQueuedReplot);
}

void UCPbSettingsWidget::highlightClosestGraph(int index)
{
    bool ok = false;
    const int previous = m_ratioPlot->property("closestGraph").toInt(&ok);
    if (ok && previous >= 0 && previous < m_ratioPlot->graphCount()) {
        QCPGraph* graph = m_ratioPlot->graph(previous);
        QPen pen = graph->pen();
        pen.setWidth(1);
        graph->setPen(pen);
        m_ratioPlot->replot(QCustomPlot::rpQueuedReplot);
    }
    if (index < 0 || index >= m_ratioPlot->graphCount()) return;
    QCPGraph* graph = m_ratioPlot->graph(index);
    const QSharedPointer<Selection> selection =
        graph->property("Selection").value<QSharedPointer<Selection>>();
    if (!selection) return;
    QMenu* menu = m_ratioPlot->contextMenu();
    if (auto* old = m_ratioPlot->property("gotoAction").value<QAction*>()) {
        if (menu) menu->removeAction(old);
        old->deleteLater();
    }
    auto* action = new QAction(tr("Goto selection"), m_ratioPlot);
    action->setShortcut(QKeySequence());
    const QWeakPointer<Selection> weak = selection;
    connect(action, &QAction::triggered, this, [weak] {
        if (const QSharedPointer<Selection> s = weak.toStrongRef())
            Session().data()->requestTimeRange(s->startDateTime(), s->endDateTime(), s);
    });
    if (menu) menu->addAction(action);
    m_ratioPlot->setProperty("gotoAction", QVariant::fromValue(action));
    m_ratioPlot->setProperty("closestGraph", index);
    QPen pen = graph->pen();
    pen.setWidth(3);
    graph->setPen(pen);
    m_ratioPlot->replot(QCustomPlot::rpQueuedReplot);
}

void UCPbSettingsWidget::setupSummaryPage()
{
    if (!m_scheme) return;
    m_stack->setCurrentIndex(2);
    m_continueButton->hide();
    m_ratioLabel->setText(tr("Summary"));

    QCustomPlot* plot = m_summaryPlot;
    plot->plotLayout()->clear();
    plot->clearGraphs();
    plot->clearItems();
    plot->clearPlottables();

    const bool third = m_scheme->calculate208232;
    auto* R0 = new QCPAxisRect(plot, true);
    auto* R1 = new QCPAxisRect(plot, true);
    QCPAxisRect* R2 = third ? new QCPAxisRect(plot, true) : nullptr;
    auto* H = new QCPAxisRect(plot, true);
    QList<QCPAxisRect*> rects{R0, R1};
    if (R2) rects << R2;
    rects << H;
    for (QCPAxisRect* rect : rects)
        styleRect(rect);
    plot->plotLayout()->addElement(0, 0, R0);
    plot->plotLayout()->addElement(0, 1, R1);
    if (R2) plot->plotLayout()->addElement(1, 0, R2);
    plot->plotLayout()->addElement(1, 1, H);
    auto* margins = new QCPMarginGroup(plot);
    for (QCPAxisRect* rect : rects)
        rect->setMarginGroup(QCP::msAll, margins);

    m_scheme->drawSummaryPanel(plot, 0, R0);
    m_scheme->drawSummaryPanel(plot, 1, R1);
    if (R2) m_scheme->drawSummaryPanel(plot, 2, R2);

    const OstrelArray centres = arma::linspace<OstrelArray>(-50.0, 50.0, 50);
    auto* legend = new QCPLegend;
    H->insetLayout()->addElement(legend, Qt::AlignRight | Qt::AlignTop);
    legend->setLayer(QStringLiteral("legend"));
    legend->setSelectableParts(QCPLegend::spItems);
    plot->setAutoAddPlottableToLegend(false);
    plot->setInteractions(QCP::iRangeDrag | QCP::iSelectLegend);
    H->axis(QCPAxis::atBottom)->setLabel(QStringLiteral("Residual %"));

    QList<QCPBars*> bars;
    bars << m_scheme->addResidualHistogram(plot, 0, H, legend, centres);
    bars << m_scheme->addResidualHistogram(plot, 1, H, legend, centres);
    if (third) bars << m_scheme->addResidualHistogram(plot, 2, H, legend, centres);
    H->axis(QCPAxis::atLeft)->rescale();
    H->axis(QCPAxis::atBottom)->rescale();

    connect(plot, &QCustomPlot::selectionChangedByUser, H, [plot, H, legend, bars] {
        bool any = false;
        for (QCPBars* bar : bars)
            if (QCPPlottableLegendItem* item = legend->itemWithPlottable(bar)) any = any || item->selected();
        for (QCPBars* bar : bars) {
            QCPPlottableLegendItem* item = legend->itemWithPlottable(bar);
            bar->setVisible(!any || (item && item->selected()));
        }
        H->axis(QCPAxis::atLeft)->rescale(true);
        plot->replot(QCustomPlot::rpQueuedReplot);
    });

    auto* zero = new QCPItemStraightLine(plot);
    zero->setClipAxisRect(H);
    for (QCPItemPosition* p : {zero->point1, zero->point2}) {
        p->setAxisRect(H);
        p->setAxes(H->axis(QCPAxis::atBottom), H->axis(QCPAxis::atLeft));
        p->setType(QCPItemPosition::ptPlotCoords);
    }
    zero->point1->setCoords(0.0, 0.0);
    zero->point2->setCoords(0.0, 10.0);
    zero->setPen(QPen(QBrush(Qt::black), 10));

    m_scheme->addResidualLabel(plot, 0, R0);
    m_scheme->addResidualLabel(plot, 1, R1);
    if (R2 && m_scheme->downholeReady.value(KronviaUComPbine::Pb208_Th232, false))
        m_scheme->addResidualLabel(plot, 2, R2);
    plot->replot(QCustomPlot::rpQueuedReplot);
}
