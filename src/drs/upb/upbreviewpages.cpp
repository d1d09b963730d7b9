// The down-hole fit review of the U-Pb settings page: the fit page (one ratio at a time) and the
// summary page, their plots, and the hand-over between stage 1, the review and stage 2.

#include "upbsettingswidget.h"

#include "upbgeochronology.h"

#include "commonui/commonui.h"
#include "datamanager/datamanager.h"
#include "downhole/fitfunctions.h"
#include "interpolators/newsplineinterpolator.h"
#include "interpolators/nlfit.h"
#include "interpolators/runningmedianinterpolator.h"
#include "log/log.h"
#include "plotting/ostrelcustomplot.h"
#include "plotting/qcpadditions.h"
#include "sessionmanager.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

struct FitTypeText
{
    const char* equation;
    QStringList parameters;
};

// The equation and the parameter names of each fit type, in value order.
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

const QString kNotCompiled = QStringLiteral(
    "The downhole fit for this ratio was not successful.\nPlease check the settings and try again.");

QColor jetColour(double position, double upper, int alpha)
{
    QCPColorGradient gradient(QCPColorGradient::gpJet);
    QColor colour = QColor::fromRgb(gradient.color(position, QCPRange(0.0, upper)));
    colour.setAlpha(alpha);
    return colour;
}

bool differs(double a, double b)
{
    return std::isnan(a) || std::isnan(b) || a != b;
}

double finiteMax(const OstrelArray& v)
{
    const arma::uvec f = arma::find_finite(v);
    return f.is_empty() ? std::nan("") : OstrelArray(v.elem(f)).max();
}

double finiteMin(const OstrelArray& v)
{
    const arma::uvec f = arma::find_finite(v);
    return f.is_empty() ? std::nan("") : OstrelArray(v.elem(f)).min();
}

// The last mean time whose mean value is finite: trims at the end count back from there, not from the
// padding after it.
double lastFiniteTime(const OstrelArray& times, const OstrelArray& values)
{
    const arma::uword n = std::min(times.n_elem, values.n_elem);
    for (arma::uword i = n; i-- > 0;)
        if (std::isfinite(values[i]) && std::isfinite(times[i])) return times[i];
    return finiteMax(times);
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
        const double x = (record.meanValues[i] - record.fitValues[i]) * 100.0 / record.fitValues[i];
        if (std::isfinite(x)) {
            r.push_back(x);
            t.push_back(record.fitTimes[i]);
        }
    }
    if (r.empty()) {
        *values = OstrelArray(record.meanValues.n_elem, arma::fill::zeros);
        *times = record.fitTimes;
        if (times->n_elem != values->n_elem) *times = OstrelArray(values->n_elem, arma::fill::zeros);
        return;
    }
    *values = OstrelArray(r);
    *times = OstrelArray(t);
}

// The residuals of every point of the mean curve, not-a-number where there is none.
OstrelArray allResiduals(const FitRecord& record)
{
    const arma::uword n = std::min({record.meanValues.n_elem, record.fitValues.n_elem});
    OstrelArray r(n);
    for (arma::uword i = 0; i < n; ++i)
        r[i] = (record.meanValues[i] - record.fitValues[i]) * 100.0 / record.fitValues[i];
    return r;
}

struct Quality
{
    double standardError = 0.0;
    double bias = 0.0;
};

Quality qualityOf(const OstrelArray& r)
{
    Quality q;
    const double n = double(r.n_elem);
    if (r.n_elem == 0) return q;
    q.standardError = std::sqrt(arma::accu(arma::square(r)) / (n - 1.0));
    q.bias = arma::accu(r) / n;
    return q;
}

void styleAxes(QCPAxisRect* rect)
{
    const QColor text = CUI().palette().color(QPalette::Active, QPalette::WindowText);
    for (QCPAxis* axis : rect->axes()) {
        axis->setLabelColor(text);
        axis->setTickLabelColor(text);
    }
    rect->setBackground(QBrush(Qt::white));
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
    return std::clamp(m_stack->property("ratio").toInt(), 0, 2);
}

void UPbSettingsWidget::buildFitPage(QWidget* page)
{
    m_fitPage = page;
    auto* columns = new QHBoxLayout(page);
    columns->setObjectName(QStringLiteral("horizontalLayout_2"));
    auto* left = new QVBoxLayout;
    left->setObjectName(QStringLiteral("verticalLayout_5"));
    m_ratioPlot = new OstrelCustomPlot;
    m_ratioPlot->setObjectName(QStringLiteral("ratioPlot"));
    m_ratioPlot->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_residualPlot = new OstrelCustomPlot;
    m_residualPlot->setObjectName(QStringLiteral("residualPlot"));
    m_residualPlot->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_residualPlot->setMinimumHeight(150);
    left->addWidget(m_ratioPlot, 3);
    left->addWidget(m_residualPlot, 1);
    columns->addLayout(left, 1);

    auto* right = new QVBoxLayout;
    right->setObjectName(QStringLiteral("verticalLayout_4"));
    auto* equationRow = new QHBoxLayout;
    equationRow->setObjectName(QStringLiteral("horizontalLayout_3"));
    auto* equationTitle = new QLabel(tr("Equation"));
    equationTitle->setObjectName(QStringLiteral("label_1"));
    m_equationComboBox = new QComboBox;
    m_equationComboBox->setObjectName(QStringLiteral("equationComboBox"));
    m_equationComboBox->addItems(DownholeFit::typeNames());
    equationRow->addWidget(equationTitle);
    equationRow->addWidget(m_equationComboBox, 1);
    right->addLayout(equationRow);

    m_equationLabel = new QLabel;
    m_equationLabel->setObjectName(QStringLiteral("equationLabel"));
    m_equationLabel->setStyleSheet(
        QStringLiteral("QLabel { \nborder: 1px solid;\nborder-radius: 2px;\npadding: 2px;\nfont: 18pt;\n}"));
    right->addWidget(m_equationLabel);

    m_automaticCheckBox = new QCheckBox(tr("Automatic fit"));
    m_automaticCheckBox->setObjectName(QStringLiteral("automaticCheckBox"));
    m_automaticCheckBox->setChecked(true);
    right->addWidget(m_automaticCheckBox);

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
    quality->setObjectName(QStringLiteral("groupBox"));
    auto* qualityLayout = new QVBoxLayout(quality);
    qualityLayout->setObjectName(QStringLiteral("verticalLayout_7"));
    qualityLayout->setSpacing(3);
    qualityLayout->setContentsMargins(3, 3, 3, 3);
    auto* numbers = new QFormLayout;
    numbers->setObjectName(QStringLiteral("formLayout"));
    numbers->setHorizontalSpacing(3);
    numbers->setVerticalSpacing(3);
    const auto readOnlyField = [](const QString& name) {
        auto* edit = new QLineEdit;
        edit->setObjectName(name);
        edit->setFrame(false);
        edit->setReadOnly(true);
        edit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        return edit;
    };
    auto* seLabel = new QLabel(tr("Standard error %"));
    seLabel->setObjectName(QStringLiteral("standardErrorLabel"));
    m_standardErrorLineEdit = readOnlyField(QStringLiteral("standardErrorLineEdit"));
    auto* biasLabel = new QLabel(tr("Bias of fit %"));
    biasLabel->setObjectName(QStringLiteral("biasOfFitLabel"));
    m_biasOfFitLineEdit = readOnlyField(QStringLiteral("biasOfFitLineEdit"));
    numbers->addRow(seLabel, m_standardErrorLineEdit);
    numbers->addRow(biasLabel, m_biasOfFitLineEdit);
    qualityLayout->addLayout(numbers);
    m_qualityPlot = new OstrelCustomPlot;
    m_qualityPlot->setObjectName(QStringLiteral("qualityPlot"));
    m_qualityPlot->setFixedHeight(200);
    qualityLayout->addWidget(m_qualityPlot);
    right->addWidget(quality);
    right->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    columns->addLayout(right);

    const QColor text = CUI().palette().color(QPalette::Active, QPalette::WindowText);
    for (OstrelCustomPlot* plot : {m_ratioPlot, m_residualPlot, m_qualityPlot}) {
        plot->setBackground(QBrush(page->palette().color(QPalette::Window)));
        for (QCPAxis* axis : {plot->xAxis, plot->yAxis}) {
            axis->setLabelColor(text);
            axis->setTickLabelColor(text);
        }
        plot->axisRect()->setBackground(QBrush(Qt::white));
    }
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
    // The histogram is narrow: few ticks keep its labels apart.
    m_qualityPlot->xAxis->ticker()->setTickCount(3);
}

void UPbSettingsWidget::buildSummaryPage(QWidget* page)
{
    auto* layout = new QVBoxLayout(page);
    layout->setObjectName(QStringLiteral("verticalLayout_6"));
    m_summaryPlot = new OstrelCustomPlot;
    m_summaryPlot->setObjectName(QStringLiteral("summaryPlot"));
    layout->addWidget(m_summaryPlot);
    m_summaryPlot->setBackground(QBrush(page->palette().color(QPalette::Window)));
    const QColor text = CUI().palette().color(QPalette::Active, QPalette::WindowText);
    for (QCPAxis* axis : {m_summaryPlot->xAxis, m_summaryPlot->yAxis}) {
        axis->setLabelColor(text);
        axis->setTickLabelColor(text);
    }
    m_summaryPlot->axisRect()->setBackground(QBrush(Qt::white));
    QFont big = font();
    big.setPointSize(18);
    m_summaryPlot->yAxis->setLabelFont(big);
}

void UPbSettingsWidget::bindReview()
{
    m_startButton->setIcon(CUI().icon(0xf044));
    m_backButton->setIcon(CUI().icon(0xf060));
    m_continueButton->setIcon(CUI().icon(0xf061));
    if (!m_scheme) return;

    connect(
        m_scheme, &UPbGeochronology::stage1Complete, this,
        [this] {
            m_waitingForReview = true;
            m_stageRunning = false;
            setReviewEnabled(true);
            m_stack->setProperty("ratio", 0);
            m_stack->setCurrentIndex(1);
            showFitPage(0);
            m_startButton->show();
            m_backButton->show();
            m_continueButton->show();
            m_ratioLabel->show();
        },
        Qt::QueuedConnection);
    connect(m_scheme, &UPbGeochronology::stage2Complete, this, [this] {
        showSummaryPage();
        m_startButton->show();
    });
    // A stage started from the review ends with the scheme's finished(), from whichever thread ran it.
    connect(
        m_scheme, &DataReductionScheme::finished, this,
        [this] {
            if (!m_stageRunning) return;
            m_stageRunning = false;
            setReviewEnabled(true);
        },
        Qt::QueuedConnection);

    connect(m_continueButton, &QPushButton::clicked, this, &UPbSettingsWidget::continueReview);
    connect(m_backButton, &QPushButton::clicked, this, &UPbSettingsWidget::goBack);
    connect(m_equationComboBox, &QComboBox::textActivated, this, &UPbSettingsWidget::applyFitTypeChoice);
    connect(m_automaticCheckBox, &QCheckBox::clicked, this, [this](bool checked) {
        const int r = currentRatio();
        for (QDoubleSpinBox* box : m_paramValues)
            box->setReadOnly(checked);
        m_scheme->fitRecords[UPbGeochronology::FitRatio(r)].autoFit = checked;
        updateFitPlot(r);
    });
    for (int i = 0; i < 5; ++i)
        connect(m_paramValues[i], QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
                [this, i](double v) {
                    const int r = currentRatio();
                    FitRecord& record = m_scheme->fitRecords[UPbGeochronology::FitRatio(r)];
                    if (record.autoFit || !differs(v, record.param(i + 1))) return;
                    record.setParam(i + 1, v);
                    updateFitPlot(r);
                });
    connect(m_startTrimSpinBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, [this](double v) {
        const int r = currentRatio();
        FitRecord& record = m_scheme->fitRecords[UPbGeochronology::FitRatio(r)];
        if (!differs(v, record.startTrim)) return;
        record.startTrim = v;
        updateFitPlot(r);
    });
    connect(m_endTrimSpinBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, [this](double v) {
        const int r = currentRatio();
        FitRecord& record = m_scheme->fitRecords[UPbGeochronology::FitRatio(r)];
        if (!differs(v, record.endTrim)) return;
        record.endTrim = v;
        updateFitPlot(r);
    });
    connect(m_ratioPlot->xAxis, QOverload<const QCPRange&>::of(&QCPAxis::rangeChanged), this,
            [this](const QCPRange& range) {
                m_residualPlot->xAxis->setRange(range);
                m_residualPlot->replot(QCustomPlot::rpRefreshHint);
            });
    connect(m_ratioPlot, &OstrelCustomPlot::closestGraph, this, &UPbSettingsWidget::highlightClosestGraph);
    connect(m_stack, &QStackedWidget::currentChanged, this, [this](int i) {
        qDebug() << "QStackedWidget index = " << i << "and the requested ratio is"
                 << m_stack->property("ratio");
    });
}

void UPbSettingsWidget::setReviewEnabled(bool enabled)
{
    // While a stage runs on another thread it reads the fit records: nothing here may change them.
    m_fitPage->setEnabled(enabled);
    m_backButton->setEnabled(enabled);
    m_continueButton->setEnabled(enabled);
}

void UPbSettingsWidget::showFitPage(int r)
{
    if (!m_scheme) return;
    const auto ratio = UPbGeochronology::FitRatio(std::clamp(r, 0, 2));
    FitRecord& record = m_scheme->fitRecords[ratio];
    m_stack->setCurrentIndex(1);

    if (record.defaultFitFunction) {
        qDebug() << "Using default fit function...";
        const QString text = setting(QStringLiteral("DefaultFitType")).toString();
        bool known = false;
        record.fitFunction = UPbGeochronology::fitFunctionFromText(text, &known);
        if (!known) OvLog().warning(UPbGeochronology::unknownFitTypeWarning(text));
    }

    const int type = DownholeFit::effectiveType(record.fitFunction);
    const FitTypeText& texts = fitTypeText(type);
    m_equationComboBox->setCurrentIndex(type);
    m_equationLabel->setText(QString::fromLatin1(texts.equation));
    const int shown = texts.parameters.size();
    for (int i = 0; i < shown; ++i) {
        m_paramLabels[i]->setText(texts.parameters.at(i));
        m_paramValues[i]->setValue(record.param(i + 1));
    }
    if (type == DownholeFit::SmoothedCubicSpline) {
        m_paramValues[0]->setMinimum(0.0);
        m_paramValues[0]->setMaximum(1.0);
        m_paramValues[0]->setSingleStep(0.01);
        m_paramValues[0]->setDecimals(6);
    } else if (type == DownholeFit::RunningMedian) {
        m_paramValues[0]->setMinimum(1.0);
        m_paramValues[0]->setMaximum(100.0);
        m_paramValues[0]->setSingleStep(1.0);
        m_paramValues[0]->setDecimals(0);
    } else {
        for (QDoubleSpinBox* box : m_paramValues) {
            box->setMinimum(-9.0e9);
            box->setMaximum(9.0e9);
            box->setSingleStep(0.01);
            box->setDecimals(6);
        }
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

    m_ratioPlot->yAxis->setLabel(UPbGeochronology::ratioDisplayName(ratio));
    m_ratioPlot->clearGraphs();
    m_scheme->fitGraph = nullptr;
    const int n = record.selectionData.size();
    for (int i = 0; i < n; ++i) {
        const SelectionDownhole& signal = record.selectionData.at(i);
        QCPGraph* graph = m_ratioPlot->addGraph();
        setGraphData(graph, signal.time, signal.data);
        graph->setProperty("Selection", QVariant::fromValue(signal.selection));
        QPen pen = graph->pen();
        pen.setWidth(1);
        pen.setColor(jetColour(i, n, 75));
        graph->setPen(pen);
    }
    QCPGraph* mean = m_ratioPlot->addGraph();
    setGraphData(mean, record.meanTimes, record.meanValues);
    mean->setPen(QPen(QBrush(Qt::red), 5));
    m_ratioPlot->rescaleAxes();
    m_ratioPlot->replot(QCustomPlot::rpQueuedReplot);
    QCPGraph* fit = m_ratioPlot->addGraph();
    fit->setPen(QPen(QBrush(Qt::black), 2));
    m_scheme->fitGraph = fit;

    updateFitPlot(ratio);

    m_continueButton->show();
    m_ratioLabel->show();
    static const char* const titles[3] = {"<sup>206</sup>Pb/<sup>238</sup>U",
                                          "<sup>207</sup>Pb/<sup>235</sup>U",
                                          "<sup>208</sup>Pb/<sup>232</sup>Th"};
    m_ratioLabel->setText(QString::fromLatin1(titles[ratio]));
    m_continueButton->setText(ratio == UPbGeochronology::Pb208_Th232 ? tr("Finish running DRS")
                                                                     : tr("Continue"));
}

void UPbSettingsWidget::showFitFailure(const QString& text)
{
    m_ratioPlot->clearPlottables();
    m_ratioPlot->clearItems();
    if (m_scheme) m_scheme->fitGraph = nullptr;
    m_residualPlot->clearGraphs();
    m_qualityPlot->clearPlottables();
    m_standardErrorLineEdit->clear();
    m_biasOfFitLineEdit->clear();
    auto* message = new QCPItemText(m_ratioPlot);
    message->setObjectName(QStringLiteral("fitFailureText"));
    message->position->setType(QCPItemPosition::ptAxisRectRatio);
    message->position->setCoords(0.5, 0.5);
    message->setPositionAlignment(Qt::AlignCenter);
    message->setTextAlignment(Qt::AlignCenter);
    message->setBrush(QBrush(Qt::white));
    QFont f = message->font();
    f.setPointSize(16);
    message->setFont(f);
    message->setText(text);
    m_ratioPlot->replot(QCustomPlot::rpRefreshHint);
    m_residualPlot->replot(QCustomPlot::rpRefreshHint);
    m_qualityPlot->replot(QCustomPlot::rpRefreshHint);
}

void UPbSettingsWidget::updateFitPlot(int r)
{
    if (!m_scheme) return;
    const auto ratio = UPbGeochronology::FitRatio(std::clamp(r, 0, 2));
    FitRecord& record = m_scheme->fitRecords[ratio];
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
    for (arma::uword i = 0; i < std::min(T.n_elem, Y.n_elem); ++i)
        if (T[i] > record.startTrim && T[i] < tEnd - record.endTrim && std::isfinite(Y[i])) keep.push_back(i);
    const arma::uvec kept(keep);
    const OstrelArray t = T.elem(kept);
    const OstrelArray y = Y.elem(kept);

    if (record.autoFit) {
        m_scheme->autoDownholeFit(ratio);
        for (int i = 0; i < 5; ++i)
            m_paramValues[i]->setValue(record.param(i + 1));
    } else {
        OstrelArray F;
        const double p1 = record.param1, p2 = record.param2, p3 = record.param3, p4 = record.param4,
                     p5 = record.param5;
        try {
            switch (DownholeFit::effectiveType(record.fitFunction)) {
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
                F = NewSplineInterpolator(t, y, OstrelArray(t.n_elem, arma::fill::ones), p1).eval(T);
                break;
            case DownholeFit::RunningMedian:
                F = RunningMedianInterpolator(t, y, int(p1)).eval(T);
                break;
            default:
                F = OstrelArray(T.n_elem, arma::fill::value(y.is_empty() ? std::nan("") : arma::mean(y)));
                break;
            }
        } catch (const std::exception& e) {
            // The record keeps its earlier curve; the page says why there is none now.
            showFitFailure(tr("The fit could not be evaluated with these parameters:\n%1")
                               .arg(QString::fromUtf8(e.what())));
            return;
        }
        record.fitValues = F;
        record.fitTimes = T;
    }

    if (m_scheme->fitGraph) setGraphData(m_scheme->fitGraph, record.fitTimes, record.fitValues);
    m_ratioPlot->rescaleAxes();
    const double yMax = finiteMax(Y);
    const double yMin = finiteMin(Y);
    if (std::isfinite(yMax) && std::isfinite(yMin)) {
        const double span = yMax - yMin;
        m_ratioPlot->yAxis->setRange(yMin - span, yMax + span);
    }
    m_ratioPlot->replot(QCustomPlot::rpQueuedReplot);
    m_ratioPlot->clearItems();

    const double U = m_ratioPlot->yAxis->range().upper;
    const QColor shade(200, 180, 120, 70);
    const auto addShade = [&](double x0, double x1) {
        auto* rect = new QCPItemRect(m_ratioPlot);
        rect->topLeft->setType(QCPItemPosition::ptPlotCoords);
        rect->bottomRight->setType(QCPItemPosition::ptPlotCoords);
        rect->topLeft->setCoords(x0, U);
        rect->bottomRight->setCoords(x1, 0.0);
        rect->setPen(QPen(shade));
        rect->setBrush(QBrush(shade));
    };
    addShade(0.0, record.startTrim);
    addShade(tEnd - record.endTrim, finiteMax(record.fitTimes));

    OstrelArray R;
    OstrelArray Rt;
    residuals(record, &R, &Rt);
    m_residualPlot->clearGraphs();
    QCPGraph* residualGraph = m_residualPlot->addGraph();
    setGraphData(residualGraph, Rt, R);
    m_residualPlot->rescaleAxes();
    m_residualPlot->replot(QCustomPlot::rpQueuedReplot);

    const double s = R.n_elem < 2 ? 0.0 : arma::stddev(R);
    double w = 2.0 * s;
    if (!std::isnormal(w)) w = 1.0;
    const double c = R.is_empty() ? 0.0 : arma::mean(R);
    OstrelArray centres = arma::linspace<OstrelArray>(c - w, c + w, 20);
    OstrelArray counts = arma::conv_to<OstrelArray>::from(arma::hist(R, centres));

    m_qualityPlot->clearGraphs();
    m_qualityPlot->clearPlottables();
    QCPGraph* gaussian = m_qualityPlot->addGraph();
    NLFit fitter(centres, counts, new GaussianFitFunction(0.0, 1.0, 0.0, 1.0));
    fitter.fit();
    setGraphData(gaussian, centres, fitter.function()->eval(centres));

    const Quality q = qualityOf(R);
    m_standardErrorLineEdit->setText(QString::number(q.standardError, 'g', 6));
    m_biasOfFitLineEdit->setText(QString::number(q.bias, 'g', 6));

    auto* bars = new QCPBars(m_qualityPlot->xAxis, m_qualityPlot->yAxis);
    setBarsData(bars, centres, counts);
    bars->setWidth(s * 4.0 / 20.0);
    m_qualityPlot->rescaleAxes();
    m_qualityPlot->replot(QCustomPlot::rpRefreshHint);
}

void UPbSettingsWidget::applyFitTypeChoice(const QString& text)
{
    if (!m_scheme) return;
    const int r = currentRatio();
    FitRecord& record = m_scheme->fitRecords[UPbGeochronology::FitRatio(r)];
    const qint32 type = DownholeFit::typeFromName(text);
    if (type >= 0) {
        record.fitFunction = type;
        record.defaultFitFunction = false;
        if (type == DownholeFit::RunningMedian) record.param1 = 5;
    }
    showFitPage(r);
    updateFitPlot(r);
}

void UPbSettingsWidget::startStage2()
{
    if (!m_scheme) return;
    m_waitingForReview = false;
    m_stageRunning = true;
    setReviewEnabled(false);
    QPointer<UPbGeochronology> scheme = m_scheme;
    try {
        m_scheme->runDRSAsync([scheme] {
            if (scheme) scheme->continueAfterDownholeFit();
        });
    } catch (const std::exception& e) {
        // Refused before it started (the engine then emits no finished()): the review stays usable.
        OvLog().error(
            tr("The %1 DRS could not continue: %2").arg(m_scheme->drsName(), QString::fromUtf8(e.what())));
        m_stageRunning = false;
        setReviewEnabled(true);
    }
    showSummaryPage();
}

void UPbSettingsWidget::continueReview()
{
    if (m_stageRunning) return;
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
        m_stack->setCurrentIndex(0);
    } else if (r == 1 || r == 2) {
        if (onSummary) {
            showFitPage(r);
        } else {
            m_stack->setProperty("ratio", r - 1);
            showFitPage(r - 1);
        }
    }
}

void UPbSettingsWidget::highlightClosestGraph(int index)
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

void UPbSettingsWidget::showSummaryPage()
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

    const bool third = m_scheme->calculatePb208Th232;
    QList<QCPAxisRect*> panels;
    const int count = third ? 3 : 2;
    for (int i = 0; i < count; ++i)
        panels.append(new QCPAxisRect(plot, true));
    auto* histogram = new QCPAxisRect(plot, true);
    for (QCPAxisRect* rect : panels)
        styleAxes(rect);
    styleAxes(histogram);
    plot->plotLayout()->addElement(0, 0, panels[0]);
    plot->plotLayout()->addElement(0, 1, panels[1]);
    if (third) plot->plotLayout()->addElement(1, 0, panels[2]);
    plot->plotLayout()->addElement(1, 1, histogram);
    auto* margins = new QCPMarginGroup(plot);
    for (QCPAxisRect* rect : panels)
        rect->setMarginGroup(QCP::msAll, margins);
    histogram->setMarginGroup(QCP::msAll, margins);

    const auto rowsOf = [](const FitRecord& record) {
        OstrelArray R;
        OstrelArray Rt;
        residuals(record, &R, &Rt);
        return R;
    };

    for (int r = 0; r < count; ++r) {
        const auto ratio = UPbGeochronology::FitRatio(r);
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
        if (std::isfinite(yMax) && std::isfinite(yMin))
            yAxis->setRange(yMin - (yMax - yMin), yMax + (yMax - yMin));
        x->rescale();
    }

    const OstrelArray centres = arma::linspace<OstrelArray>(-50.0, 50.0, 50);
    auto* legend = new QCPLegend;
    histogram->insetLayout()->addElement(legend, Qt::AlignRight | Qt::AlignTop);
    legend->setLayer(QStringLiteral("legend"));
    legend->setSelectableParts(QCPLegend::spItems);
    plot->setAutoAddPlottableToLegend(false);
    plot->setInteractions(QCP::iRangeDrag | QCP::iSelectLegend);
    histogram->axis(QCPAxis::atBottom)->setLabel(QStringLiteral("Residual %"));

    QList<QCPBars*> bars;
    for (int r = 0; r < count; ++r) {
        const auto ratio = UPbGeochronology::FitRatio(r);
        if (!m_scheme->downholeCompiled.value(ratio, false)) continue;
        OstrelArray R = allResiduals(m_scheme->fitRecords[ratio]);
        R = R.elem(arma::find_finite(R));
        const OstrelArray counts = arma::conv_to<OstrelArray>::from(arma::hist(R, centres));
        auto* bar = new QCPBars(histogram->axis(QCPAxis::atBottom), histogram->axis(QCPAxis::atLeft));
        bar->setBrush(QBrush(jetColour(r, 2, 80)));
        bar->setPen(Qt::NoPen);
        setBarsData(bar, centres, counts);
        bar->setWidth(2.0);
        bar->setName(UPbGeochronology::ratioDisplayName(ratio));
        bar->addToLegend(legend);
        bars.append(bar);
    }
    histogram->axis(QCPAxis::atLeft)->rescale();
    histogram->axis(QCPAxis::atBottom)->rescale();

    connect(plot, &QCustomPlot::selectionChangedByUser, histogram, [plot, histogram, legend, bars] {
        bool any = false;
        for (QCPBars* bar : bars)
            if (QCPPlottableLegendItem* item = legend->itemWithPlottable(bar)) any = any || item->selected();
        for (QCPBars* bar : bars) {
            QCPPlottableLegendItem* item = legend->itemWithPlottable(bar);
            bar->setVisible(!any || (item && item->selected()));
        }
        histogram->axis(QCPAxis::atLeft)->rescale(true);
        plot->replot(QCustomPlot::rpRefreshHint);
    });

    auto* zero = new QCPItemStraightLine(plot);
    zero->setClipAxisRect(histogram);
    for (QCPItemPosition* p : {zero->point1, zero->point2}) {
        p->setAxisRect(histogram);
        p->setAxes(histogram->axis(QCPAxis::atBottom), histogram->axis(QCPAxis::atLeft));
        p->setType(QCPItemPosition::ptPlotCoords);
    }
    zero->point1->setCoords(0.0, 0.0);
    zero->point2->setCoords(0.0, 10.0);
    zero->setPen(QPen(QBrush(Qt::black), 10, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    zero->setVisible(true);

    for (int r = 0; r < count; ++r) {
        const OstrelArray R = rowsOf(m_scheme->fitRecords[UPbGeochronology::FitRatio(r)]);
        const Quality q = qualityOf(R);
        auto* text = new QCPItemText(plot);
        text->setClipAxisRect(panels[r]);
        text->position->setAxisRect(panels[r]);
        text->position->setType(QCPItemPosition::ptAxisRectRatio);
        text->position->setCoords(0.02, 0.02);
        text->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
        text->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
        text->setText(QStringLiteral("Error %: %1\nBias %: %2").arg(q.standardError).arg(q.bias));
    }
    plot->replot(QCustomPlot::rpRefreshHint);
}
