/*
 * Builds a page for fitting downhole curves, keeps its controls in step with a scheme's settings
 * and a DownholeFitChoices record, and draws the profiles, fit, residuals and summary.
 * buildFitPage has to run first, because the binding, showing and plotting methods use the widgets
 * it creates. Edits reach the current record through bindFitControls, which then calls the redraw
 * it was given. For a redraw, plotProfiles returns the empty fit graph that plotFitCurve fills,
 * and shadeTrims follows because plotFitCurve clears the plot's items. The summary is made in the
 * order layOutSummary, addSummaryLegend, finishSummaryHistogram. Settings take a separate path,
 * through store and shownSetting, to whatever editedScheme returns at that moment.
 */
#include "settings/downholesettingswidget.h"

#include "commonui/commonui.h"
#include "datamanager/datamanager.h"
#include "datareductionscheme/datareductionscheme.h"
#include "downhole/downholefit.h"
#include "downhole/fitfunctions.h"
#include "helpers/settingreader.h"
#include "interpolators/nlfit.h"
#include "log/log.h"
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
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Stands for "no finite value" in finiteMin and finiteMax; plotFitCurve tests for it with
// std::isfinite, since a comparison with NaN would not reveal it.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Does for a single axis rect what stylePlot does for a whole plot. The summary needs it because
// layOutSummary makes its own rects, which the plot's xAxis and yAxis do not belong to.
void styleAxisRect(QCPAxisRect* rect)
{
    const QColor text = CUI().palette().color(QPalette::Active, QPalette::WindowText);
    for (QCPAxis* axis : rect->axes()) {
        axis->setLabelColor(text);
        axis->setTickLabelColor(text);
    }
    rect->setBackground(QBrush(Qt::white));
}

// The window colour fills only the surround with its labels; the data area stays white whatever
// the palette.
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

} // namespace

DownholeSettingsWidget::DownholeSettingsWidget(QWidget* parent) : QWidget(parent) {}

DownholeSettingsWidget::~DownholeSettingsWidget() = default;

// Replaces the choices but announces at most one change. With "B" shown and new choices A and C,
// the blocked refill ends on "A" and a single currentTextChanged("A") follows; if "B" is still
// offered, nothing is emitted. Without the blocker, clearing and refilling would send passing
// texts to slots such as the one storeText connects.
void DownholeSettingsWidget::followChoices(QComboBox* combo, const QStringList& choices)
{
    const QString text = combo->currentText();
    {
        const QSignalBlocker quiet(combo);
        refillComboBox(combo, choices, QString());
    }
    if (combo->currentText() != text) emit combo->currentTextChanged(combo->currentText());
}

// Selects preferred, or the text already shown when preferred is empty. It does not block signals
// itself, so a caller whose combo is already connected has to do that, as followChoices does.
void DownholeSettingsWidget::refillComboBox(QComboBox* combo, const QStringList& choices, const QString& preferred)
{
    // The current text has to be read before clear() wipes it.
    const QString target = preferred.isEmpty() ? combo->currentText() : preferred;
    combo->clear();
    combo->addItems(choices);
    const int at = combo->findText(target, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (at >= 0) {
        combo->setCurrentIndex(at);
        return;
    }
    // Reached when the target is not among the choices. A list with entries keeps the item Qt made
    // current while adding; an empty list gets preferred as its one entry, so the combo still has
    // a current item.
    if (combo->count() == 0) {
        combo->addItem(preferred);
        combo->setCurrentIndex(0);
    }
}

// Marks the stage as running and disables its controls before handing the work over, so both
// already hold if the stage starts at once. Only a std::exception thrown by the call itself is
// undone here; after a normal return the flag stays set and the controls stay disabled. The
// callable is moved from and must not be used afterwards.
void DownholeSettingsWidget::startFollowingStage(DataReductionScheme* scheme, std::function<void()> stage)
{
    m_stageRunning = true;
    setStageControlsEnabled(false);
    try {
        scheme->runDRSAsync(std::move(stage));
    } catch (const std::exception& e) {
        OvLog().error(
            tr("The %1 DRS could not continue: %2").arg(scheme->drsName(), QString::fromUtf8(e.what())));
        m_stageRunning = false;
        setStageControlsEnabled(true);
    }
}

// Searches all descendants by object name and gives null when there is none. The object names set
// while building the page therefore act as lookup keys, and renaming one breaks its lookups
// without a compile error.
QWidget* DownholeSettingsWidget::find(const char* name) const
{
    return findChild<QWidget*>(QString::fromLatin1(name));
}

// The type has to match as well as the name: a widget of another class under this name gives null.
QComboBox* DownholeSettingsWidget::combo(const char* name) const
{
    return findChild<QComboBox*>(QString::fromLatin1(name));
}

QDoubleSpinBox* DownholeSettingsWidget::spin(const char* name) const
{
    return findChild<QDoubleSpinBox*>(QString::fromLatin1(name));
}

void DownholeSettingsWidget::storeText(QComboBox* box, const QString& key)
{
    connect(box, &QComboBox::currentTextChanged, this,
            [this, key](const QString& text) { store(key, text); });
}

// The box shows the setting multiplied by scale, so an edit is divided back. With a scale of 100,
// a shown 2.5 is stored as 0.025. limitToDeclaredRange has to be given the same scale for the same
// box.
void DownholeSettingsWidget::storeValue(QDoubleSpinBox* box, const QString& key, double scale)
{
    connect(box, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            [this, key, scale](double v) { store(key, v / scale); });
}

// The scheme is looked up on each edit rather than captured when connecting, so edits go to the
// one being edited now. With no scheme the edit is dropped.
void DownholeSettingsWidget::store(const QString& key, const QVariant& value)
{
    if (DataReductionScheme* scheme = editedScheme()) scheme->setSetting(key, value);
}

// Reading can also write: a value the scheme refuses is replaced, in the scheme too, by its
// declared default, with a warning logged. The optional refusal text is cleared first, so an empty
// text afterwards means the value was accepted or there was no scheme. Without a scheme the result
// is an invalid QVariant.
QVariant DownholeSettingsWidget::shownSetting(const QString& key, QString* refusal)
{
    if (refusal) refusal->clear();
    DataReductionScheme* scheme = editedScheme();
    if (!scheme) return QVariant();
    try {
        return scheme->declaredSetting(key);
    } catch (const SettingRefused& e) {
        const SettingDeclarations declarations = scheme->settingDeclarations();
        const SettingDeclaration* d = declarations.find(key);
        const QVariant byDefault = d ? d->defaultValue() : QVariant();
        if (refusal) *refusal = QString::fromUtf8(e.what());
        OvLog().warning(tr("%1 The settings page shows its default, \"%2\", and the scheme keeps it.")
                            .arg(QString::fromUtf8(e.what()), SettingReader::shown(byDefault)));
        // Writing the default back keeps the scheme equal to what the page shows, even if the user
        // never touches the control.
        scheme->setSetting(key, byDefault);
        return byDefault;
    }
}

// Gives an empty list both without a scheme and for an undeclared key; refillComboBox copes with
// either.
QStringList DownholeSettingsWidget::choicesOf(const QString& key) const
{
    DataReductionScheme* scheme = editedScheme();
    const SettingDeclarations declarations = scheme ? scheme->settingDeclarations() : SettingDeclarations();
    const SettingDeclaration* d = declarations.find(key);
    return d ? d->choices() : QStringList();
}

// Only ever narrows the range the box already has, and leaves it alone if the key is not declared.
// The box's decimals must be set beforehand, because they fix the step used for excluded bounds.
// Changing the range can also clamp the value and emit valueChanged, which matters if storeValue
// is already connected.
void DownholeSettingsWidget::limitToDeclaredRange(QDoubleSpinBox* box, const QString& key, double scale) const
{
    DataReductionScheme* scheme = editedScheme();
    const SettingDeclarations declarations = scheme ? scheme->settingDeclarations() : SettingDeclarations();
    const SettingDeclaration* d = declarations.find(key);
    if (!d) return;
    // An excluded bound is stepped past by the box's smallest step.
    const double tiny = std::pow(10.0, -box->decimals());
    // The step is added after scaling because it is in shown units. With two decimals, an excluded
    // minimum of 0 becomes 0.01 in the box, whatever the scale.
    const double low = d->minimum() * scale + (d->minimumExcluded() ? tiny : 0.0);
    const double high = d->maximum() * scale - (d->maximumExcluded() ? tiny : 0.0);
    box->setRange(std::max(box->minimum(), low), std::min(box->maximum(), high));
}

void DownholeSettingsWidget::showRow(QWidget* label, QWidget* field, bool visible)
{
    label->setVisible(visible);
    field->setVisible(visible);
}

// The label has no parent yet; the caller has to put it into a widget's layout, which then takes
// ownership. The same holds for spinBox.
QLabel* DownholeSettingsWidget::label(const QString& name, const QString& text)
{
    auto* l = new QLabel(text);
    l->setObjectName(name);
    return l;
}

QDoubleSpinBox* DownholeSettingsWidget::spinBox(const QString& name, double minimum, double maximum, int decimals,
                                                double step)
{
    auto* box = new QDoubleSpinBox;
    box->setObjectName(name);
    box->setRange(minimum, maximum);
    box->setDecimals(decimals);
    box->setSingleStep(step);
    return box;
}

QStringList DownholeSettingsWidget::inputChannels()
{
    return Session().data()->channelList(TimeSeriesData::tsInput, QString());
}

// The parameter names also fix how many value boxes a type uses, through showFitTypeTexts. No row
// may have more than five, the number of boxes buildFitPage creates.
const DownholeSettingsWidget::FitTypeText& DownholeSettingsWidget::fitTypeText(int type)
{
    // In the order of the fit types' values.
    static const FitTypeText texts[7] = {
        {"y = mt + b", {"m", "b"}},
        {"y = a + b * exp(-c * t)", {"a", "b", "c"}},
        {"y = a + b * t + c * exp(-d * t)", {"a", "b", "c", "d"}},
        {"y = a + b * exp(-c * t) + d * exp(-e * t)", {"a", "b", "c", "d", "e"}},
        {"spline with smoothing factor a", {"a"}},
        {"Running median of 'a' elements", {"a"}},
        {"None", {}},
    };
    // Clamping keeps a stray value inside the table: -1 gives the first text and 9 gives "None".
    return texts[std::clamp(type, 0, 6)];
}

QString DownholeSettingsWidget::ratioTitle(int ratio)
{
    static const char* const titles[3] = {"<sup>206</sup>Pb/<sup>238</sup>U", "<sup>207</sup>Pb/<sup>235</sup>U",
                                          "<sup>208</sup>Pb/<sup>232</sup>Th"};
    return QString::fromLatin1(titles[std::clamp(ratio, 0, 2)]);
}

// Maps a position within 0 to upper onto the gradient. plotProfiles passes the index and the
// count, so four profiles sit at 0, 0.25, 0.5 and 0.75 of it, and the alpha lets overlapping
// curves show through.
QColor DownholeSettingsWidget::jetColour(double position, double upper, int alpha)
{
    QColor colour = QCPColorGradient(QCPColorGradient::gpJet).color(position, QCPRange(0.0, upper));
    colour.setAlpha(alpha);
    return colour;
}

// NaN counts as different from everything, itself included, so an edit that replaces an unset NaN
// is always taken. Equal numbers are what stop a value set from the record from being written back
// and redrawn.
bool DownholeSettingsWidget::differs(double a, double b)
{
    return std::isnan(a) || std::isnan(b) || a != b;
}

// Ignores NaN and infinities. The empty case is handled apart because Armadillo has no minimum for
// an empty array.
double DownholeSettingsWidget::finiteMin(const OstrelArray& v)
{
    const arma::uvec f = arma::find_finite(v);
    return f.is_empty() ? kNaN : OstrelArray(v.elem(f)).min();
}

double DownholeSettingsWidget::finiteMax(const OstrelArray& v)
{
    const arma::uvec f = arma::find_finite(v);
    return f.is_empty() ? kNaN : OstrelArray(v.elem(f)).max();
}

// Both callables are copied into the slots and currentRecord is asked on every signal, so the
// controls follow the record in view; null means there is nothing to edit. Call it once per page
// after buildFitPage, since a second call would connect everything twice and redraw twice per
// edit.
void DownholeSettingsWidget::bindFitControls(std::function<DownholeFitChoices*()> currentRecord,
                                             std::function<void()> redraw,
                                             QCustomPlot::RefreshPriority residualReplot)
{
    // clicked fires for the user only, not for setChecked, so showFitChoices can set the box
    // without starting a redraw.
    connect(m_automaticCheckBox, &QCheckBox::clicked, this, [this, currentRecord, redraw](bool checked) {
        DownholeFitChoices* record = currentRecord();
        if (!record) return;
        for (QDoubleSpinBox* box : m_paramValues)
            box->setReadOnly(checked);
        record->autoFit = checked;
        redraw();
    });
    for (int i = 0; i < 5; ++i)
        connect(m_paramValues[i], QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
                [currentRecord, redraw, i](double v) {
                    DownholeFitChoices* record = currentRecord();
                    // During an automatic fit the boxes merely display results, so their changes
                    // must not flow back into the record and trigger another redraw. The boxes
                    // count from 0 and the record's parameters from 1.
                    if (!record || record->autoFit || !differs(v, record->param(i + 1))) return;
                    record->setParam(i + 1, v);
                    redraw();
                });
    // One binder serves both trims through a pointer to member. Unlike the parameters, trims are
    // taken during an automatic fit as well.
    const auto bindTrim = [this, currentRecord, redraw](QDoubleSpinBox* box, double DownholeFitChoices::*trim) {
        connect(box, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, [currentRecord, redraw, trim](double v) {
            DownholeFitChoices* record = currentRecord();
            if (!record || !differs(v, record->*trim)) return;
            record->*trim = v;
            redraw();
        });
    };
    bindTrim(m_startTrimSpinBox, &DownholeFitChoices::startTrim);
    bindTrim(m_endTrimSpinBox, &DownholeFitChoices::endTrim);
    // The link runs one way: zooming the ratio plot moves the residual plot's x axis, but not the
    // reverse.
    connect(m_ratioPlot->xAxis, QOverload<const QCPRange&>::of(&QCPAxis::rangeChanged), this,
            [this, residualReplot](const QCPRange& range) {
                m_residualPlot->xAxis->setRange(range);
                m_residualPlot->replot(residualReplot);
            });
}

// An unknown name gives a negative type and leaves the record untouched. A known one also clears
// defaultFitFunction, so the record no longer counts as using the default.
void DownholeSettingsWidget::chooseFitType(const QString& name, DownholeFitChoices& record)
{
    const qint32 type = DownholeFit::typeFromName(name);
    if (type < 0) return;
    record.fitFunction = type;
    record.defaultFitFunction = false;
    // For this type the first parameter is a number of elements, so a coefficient left by another
    // equation, such as 0.03, would make no sense there.
    if (type == DownholeFit::RunningMedian) record.param1 = 5;
}

void DownholeSettingsWidget::buildFitPage(QWidget* page, const FitPageNames& names, const QColor& window)
{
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
    // Without a separate head layout the equation widgets go straight into the right column. The
    // check further down then keeps that column from being added to itself.
    QVBoxLayout* head = right;
    if (names.headLayout) {
        head = new QVBoxLayout;
        head->setObjectName(QString::fromLatin1(names.headLayout));
    }
    auto* equationRow = new QHBoxLayout;
    equationRow->setObjectName(QStringLiteral("horizontalLayout_3"));
    auto* equationTitle = new QLabel(tr("Equation"));
    equationTitle->setObjectName(QStringLiteral("label_1"));
    m_equationComboBox = new QComboBox;
    m_equationComboBox->setObjectName(QStringLiteral("equationComboBox"));
    m_equationComboBox->addItems(DownholeFit::typeNames());
    equationRow->addWidget(equationTitle);
    equationRow->addWidget(m_equationComboBox, 1);
    head->addLayout(equationRow);

    m_equationLabel = new QLabel;
    m_equationLabel->setObjectName(QStringLiteral("equationLabel"));
    m_equationLabel->setStyleSheet(
        QStringLiteral("QLabel { \nborder: 1px solid;\nborder-radius: 2px;\npadding: 2px;\nfont: 18pt;\n}"));
    head->addWidget(m_equationLabel);

    m_automaticCheckBox = new QCheckBox(tr("Automatic fit"));
    m_automaticCheckBox->setObjectName(QStringLiteral("automaticCheckBox"));
    m_automaticCheckBox->setChecked(true);
    head->addWidget(m_automaticCheckBox);
    if (head != right) right->addLayout(head);

    auto* params = new QFormLayout;
    params->setObjectName(QStringLiteral("formLayout_2"));
    // All five rows are created once and showFitChoices hides the spare ones, so changing the
    // equation never rebuilds the form or its connections.
    for (int i = 0; i < 5; ++i) {
        m_paramLabels[i] = new QLabel;
        m_paramLabels[i]->setObjectName(QStringLiteral("param%1Label").arg(i + 1));
        m_paramValues[i] = new QDoubleSpinBox;
        m_paramValues[i]->setObjectName(QStringLiteral("param%1Value").arg(i + 1));
        m_paramValues[i]->setDecimals(5);
        // A parameter beyond these bounds is shown clamped, and one finer than five decimals is
        // shown rounded.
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
    quality->setObjectName(QString::fromLatin1(names.qualityGroup));
    auto* qualityLayout = new QVBoxLayout(quality);
    qualityLayout->setObjectName(QStringLiteral("verticalLayout_7"));
    qualityLayout->setSpacing(3);
    qualityLayout->setContentsMargins(3, 3, 3, 3);
    auto* numbers = new QFormLayout;
    numbers->setObjectName(QString::fromLatin1(names.qualityForm));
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
    // Takes up the spare height, keeping the controls together at the top of the column.
    right->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    columns->addLayout(right);

    for (OstrelCustomPlot* plot : {m_ratioPlot, m_residualPlot, m_qualityPlot})
        stylePlot(plot, window);
    QFont big = font();
    big.setPointSize(18);
    // Dragging a rectangle zooms the axes named by setRangeZoomAxes on the next line, here both x
    // and y.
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

void DownholeSettingsWidget::buildSummaryPage(QWidget* page, const QColor& window)
{
    auto* layout = new QVBoxLayout(page);
    layout->setObjectName(QStringLiteral("verticalLayout_6"));
    m_summaryPlot = new OstrelCustomPlot;
    m_summaryPlot->setObjectName(QStringLiteral("summaryPlot"));
    layout->addWidget(m_summaryPlot);
    stylePlot(m_summaryPlot, window);
    QFont big = font();
    big.setPointSize(18);
    m_summaryPlot->yAxis->setLabelFont(big);
}

// Returns how many parameters the type has, the number showFitChoices expects as shown. Each
// setValue may emit valueChanged; the slot from bindFitControls ignores it during an automatic fit
// or when the number equals the record's.
int DownholeSettingsWidget::showFitTypeTexts(int type, const DownholeFitChoices& record)
{
    const FitTypeText& texts = fitTypeText(type);
    m_equationComboBox->setCurrentIndex(type);
    m_equationLabel->setText(QString::fromLatin1(texts.equation));
    const int shown = texts.parameters.size();
    for (int i = 0; i < shown; ++i) {
        m_paramLabels[i]->setText(texts.parameters.at(i));
        m_paramValues[i]->setValue(record.param(i + 1));
    }
    return shown;
}

void DownholeSettingsWidget::showFitChoices(const DownholeFitChoices& record, int shown)
{
    m_automaticCheckBox->setChecked(record.autoFit);
    for (QDoubleSpinBox* box : m_paramValues)
        box->setReadOnly(record.autoFit);
    m_startTrimSpinBox->setValue(record.startTrim);
    m_endTrimSpinBox->setValue(record.endTrim);
    // Rows at or past shown are hidden: for y = a + b * exp(-c * t) shown is 3, so the fourth and
    // fifth disappear while keeping their old values.
    for (int i = 0; i < 5; ++i) {
        m_paramLabels[i]->setVisible(i < shown);
        m_paramValues[i]->setVisible(i < shown);
    }
}

// Graph i belongs to profile i, which lets highlightClosestGraph work from an index; the mean
// comes next and the fit last. The returned fit graph is empty, belongs to the plot and is valid
// only until the plot is next cleared. Each profile's time and data must be non-null.
QCPGraph* DownholeSettingsWidget::plotProfiles(const QList<Profile>& profiles, const OstrelArray& meanTimes,
                                            const OstrelArray& meanValues)
{
    m_ratioPlot->clearGraphs();
    const int n = profiles.size();
    for (int i = 0; i < n; ++i) {
        const Profile& profile = profiles.at(i);
        QCPGraph* graph = m_ratioPlot->addGraph();
        setGraphData(graph, *profile.time, *profile.data);
        // highlightClosestGraph reads this property back; a graph without it, such as the mean or
        // the fit, cannot be highlighted.
        if (profile.selection) graph->setProperty("Selection", QVariant::fromValue(profile.selection));
        graph->setPen(QPen(jetColour(i, n, 75)));
    }
    QCPGraph* mean = m_ratioPlot->addGraph();
    setGraphData(mean, meanTimes, meanValues);
    mean->setPen(QPen(QBrush(Qt::red), 5));
    m_ratioPlot->rescaleAxes();
    // The queued replot waits for the event loop, so fit data set later in the same event is drawn
    // with it.
    m_ratioPlot->replot(QCustomPlot::rpQueuedReplot);
    QCPGraph* fit = m_ratioPlot->addGraph();
    fit->setPen(QPen(QBrush(Qt::black), 2));
    return fit;
}

// Fills the fit graph, or skips that for a null one, and frames the view on the profile so that a
// runaway curve cannot flatten the data.
void DownholeSettingsWidget::plotFitCurve(QCPGraph* fit, const OstrelArray& times, const OstrelArray& values,
                                       const OstrelArray& profile)
{
    if (fit) setGraphData(fit, times, values);
    m_ratioPlot->rescaleAxes();
    const double lo = finiteMin(profile);
    const double hi = finiteMax(profile);
    // Leaves one data height free on each side: a profile from 0.2 to 0.3 gives a y range of 0.1
    // to 0.4. A constant profile gives a range of zero width, which QCustomPlot refuses, and one
    // with no finite value skips this; both keep the rescaled range.
    if (std::isfinite(lo) && std::isfinite(hi)) m_ratioPlot->yAxis->setRange(lo - (hi - lo), hi + (hi - lo));
    m_ratioPlot->replot(QCustomPlot::rpQueuedReplot);
    // Removes earlier trim shading and any failure message. New shading therefore has to be added
    // after this call, and still makes it into the queued replot.
    m_ratioPlot->clearItems();
}

void DownholeSettingsWidget::shadeTrims(double startTrim, double endFrom, double endTo)
{
    // The shading reaches from y = 0 up to the range's top as it is now, so the y range has to be
    // settled before this is called.
    const double top = m_ratioPlot->yAxis->range().upper;
    const QColor shade(200, 180, 120, 70);
    const auto addShade = [&](double x0, double x1) {
        auto* rect = new QCPItemRect(m_ratioPlot);
        rect->topLeft->setType(QCPItemPosition::ptPlotCoords);
        rect->bottomRight->setType(QCPItemPosition::ptPlotCoords);
        rect->topLeft->setCoords(x0, top);
        rect->bottomRight->setCoords(x1, 0.0);
        rect->setPen(QPen(shade));
        rect->setBrush(QBrush(shade));
    };
    addShade(0.0, startTrim);
    addShade(endFrom, endTo);
}

void DownholeSettingsWidget::plotResiduals(const OstrelArray& times, const OstrelArray& residuals)
{
    m_residualPlot->clearGraphs();
    setGraphData(m_residualPlot->addGraph(), times, residuals);
    // This also resets the x axis to the residuals' own times, until the ratio plot's x range next
    // changes and is copied over.
    m_residualPlot->rescaleAxes();
    m_residualPlot->replot(QCustomPlot::rpQueuedReplot);
}

// Draws a histogram of the residuals with a fitted Gaussian over it, and writes the two quality
// numbers.
void DownholeSettingsWidget::plotQualityOfFit(const OstrelArray& residuals, QCustomPlot::RefreshPriority priority)
{
    const OstrelArray& R = residuals;
    const double s = R.n_elem < 2 ? 0.0 : arma::stddev(R);
    double w = 2.0 * s;
    // A single residual, or several equal ones, has no spread, and twenty centres on one spot
    // would make no histogram. With one residual of 3 the width becomes 1 and the centres run from
    // 2 to 4.
    if (!std::isnormal(w)) w = 1.0;
    const double c = R.is_empty() ? 0.0 : arma::mean(R);
    // Twenty centres span the mean plus and minus two standard deviations: a mean of 1 and a
    // deviation of 0.5 give 0 to 2. Each residual counts at its nearest centre, so outliers pile
    // up in the end bars.
    OstrelArray centres = arma::linspace<OstrelArray>(c - w, c + w, 20);
    OstrelArray counts = arma::conv_to<OstrelArray>::from(arma::hist(R, centres));

    m_qualityPlot->clearGraphs();
    m_qualityPlot->clearPlottables();
    QCPGraph* gaussian = m_qualityPlot->addGraph();
    NLFit fitter(centres, counts, new GaussianFitFunction(0.0, 1.0, 0.0, 1.0));
    fitter.fit();
    setGraphData(gaussian, centres, fitter.function()->eval(centres));

    // No residual at all shows zeros rather than the quotients of nothing.
    double standardError = 0.0;
    double bias = 0.0;
    if (!R.is_empty()) {
        const double n = double(R.n_elem);
        // Measures spread about zero, not about the mean, so a steady offset raises it as well as
        // the bias. Residuals 1, -1 and 2 give sqrt(6 / 2), shown as 1.73205, and a bias of
        // 0.666667.
        standardError = std::sqrt(arma::accu(arma::square(R)) / (n - 1.0));
        bias = arma::accu(R) / n;
    }
    m_standardErrorLineEdit->setText(QString::number(standardError, 'g', 6));
    m_biasOfFitLineEdit->setText(QString::number(bias, 'g', 6));

    auto* bars = new QCPBars(m_qualityPlot->xAxis, m_qualityPlot->yAxis);
    setBarsData(bars, centres, counts);
    // A twentieth of the four deviations the centres span, slightly less than their spacing, so
    // the bars do not overlap.
    bars->setWidth(s * 4.0 / 20.0);
    m_qualityPlot->rescaleAxes();
    m_qualityPlot->replot(priority);
}

// Empties all three plots and both numbers, so that no result of an earlier fit stays beside the
// message. The graph returned by plotProfiles is deleted here too and must not be passed to
// plotFitCurve afterwards.
void DownholeSettingsWidget::showFitFailureText(const QString& text, QCustomPlot::RefreshPriority priority)
{
    m_ratioPlot->clearPlottables();
    m_ratioPlot->clearItems();
    m_residualPlot->clearGraphs();
    m_qualityPlot->clearPlottables();
    m_standardErrorLineEdit->clear();
    m_biasOfFitLineEdit->clear();
    auto* message = new QCPItemText(m_ratioPlot);
    message->setObjectName(QStringLiteral("fitFailureText"));
    // Placed as a fraction of the axis rect, the text stays centred whatever the axis ranges are.
    message->position->setType(QCPItemPosition::ptAxisRectRatio);
    message->position->setCoords(0.5, 0.5);
    message->setPositionAlignment(Qt::AlignCenter);
    message->setTextAlignment(Qt::AlignCenter);
    message->setBrush(QBrush(Qt::white));
    QFont f = message->font();
    f.setPointSize(16);
    message->setFont(f);
    message->setText(text);
    m_ratioPlot->replot(priority);
    m_residualPlot->replot(priority);
    m_qualityPlot->replot(priority);
}

// Thickens one profile's curve and points the context menu's "Goto selection" at it. The plot's
// dynamic properties remember the last index and action between calls.
void DownholeSettingsWidget::highlightClosestGraph(int index)
{
    bool ok = false;
    const int previous = m_ratioPlot->property("closestGraph").toInt(&ok);
    // The range check matters because plotProfiles may have left fewer graphs since the index was
    // stored.
    if (ok && previous >= 0 && previous < m_ratioPlot->graphCount()) {
        QCPGraph* graph = m_ratioPlot->graph(previous);
        QPen pen = graph->pen();
        pen.setWidth(1);
        graph->setPen(pen);
        m_ratioPlot->replot(QCustomPlot::rpQueuedReplot);
    }
    // An index such as -1 only takes the old highlight away; the menu keeps its last action.
    if (index < 0 || index >= m_ratioPlot->graphCount()) return;
    QCPGraph* graph = m_ratioPlot->graph(index);
    const QSharedPointer<Selection> selection =
        graph->property("Selection").value<QSharedPointer<Selection>>();
    if (!selection) return;
    QMenu* menu = m_ratioPlot->contextMenu();
    // The old action is replaced so that the menu holds only one. deleteLater leaves its deletion
    // to the event loop, and the property is overwritten below before anything can read the stale
    // pointer.
    if (auto* old = m_ratioPlot->property("gotoAction").value<QAction*>()) {
        if (menu) menu->removeAction(old);
        old->deleteLater();
    }
    auto* action = new QAction(tr("Goto selection"), m_ratioPlot);
    action->setShortcut(QKeySequence());
    // A weak pointer keeps the menu from holding a removed selection alive; triggering the action
    // after its removal does nothing.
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

// Lays out a two by two grid with the histogram at the bottom right. count must be 2 or 3: the
// first two panels are used unconditionally, a third goes bottom left, and a fourth would get no
// cell.
DownholeSettingsWidget::SummaryFrame DownholeSettingsWidget::layOutSummary(int count)
{
    QCustomPlot* plot = m_summaryPlot;
    // This deletes the previous axis rects, the default one included, so pointers from an earlier
    // SummaryFrame and the plot's own xAxis and yAxis are no longer usable.
    plot->plotLayout()->clear();
    plot->clearGraphs();
    plot->clearItems();
    plot->clearPlottables();

    SummaryFrame frame;
    for (int i = 0; i < count; ++i)
        frame.panels.append(new QCPAxisRect(plot, true));
    frame.histogram = new QCPAxisRect(plot, true);
    for (QCPAxisRect* rect : frame.panels)
        styleAxisRect(rect);
    styleAxisRect(frame.histogram);
    plot->plotLayout()->addElement(0, 0, frame.panels[0]);
    plot->plotLayout()->addElement(0, 1, frame.panels[1]);
    if (count > 2) plot->plotLayout()->addElement(1, 0, frame.panels[2]);
    plot->plotLayout()->addElement(1, 1, frame.histogram);
    // The shared margin group keeps the axes of neighbouring rects aligned even when their tick
    // labels differ in width.
    auto* margins = new QCPMarginGroup(plot);
    for (QCPAxisRect* rect : frame.panels)
        rect->setMarginGroup(QCP::msAll, margins);
    frame.histogram->setMarginGroup(QCP::msAll, margins);
    return frame;
}

QCPLegend* DownholeSettingsWidget::addSummaryLegend(QCPAxisRect* histogram)
{
    auto* legend = new QCPLegend;
    // The inset layout takes ownership and ties the legend to the plot. This has to come before
    // setLayer, which finds a layer by name through that plot.
    histogram->insetLayout()->addElement(legend, Qt::AlignRight | Qt::AlignTop);
    legend->setLayer(QStringLiteral("legend"));
    legend->setSelectableParts(QCPLegend::spItems);
    // From here on plottables are not listed by themselves; those wanted in the legend have to be
    // added to it explicitly.
    m_summaryPlot->setAutoAddPlottableToLegend(false);
    m_summaryPlot->setInteractions(QCP::iRangeDrag | QCP::iSelectLegend);
    histogram->axis(QCPAxis::atBottom)->setLabel(QStringLiteral("Residual %"));
    return legend;
}

void DownholeSettingsWidget::finishSummaryHistogram(QCPAxisRect* histogram, QCPLegend* legend,
                                                 const QList<QCPBars*>& bars,
                                                 QCustomPlot::RefreshPriority priority)
{
    QCustomPlot* plot = m_summaryPlot;
    histogram->axis(QCPAxis::atLeft)->rescale();
    histogram->axis(QCPAxis::atBottom)->rescale();

    // Using histogram as the context drops this connection when layOutSummary deletes the rect, so
    // the slot never runs with the captured legend and bars of an old summary.
    connect(plot, &QCustomPlot::selectionChangedByUser, histogram, [plot, histogram, legend, bars, priority] {
        bool any = false;
        for (QCPBars* bar : bars)
            if (QCPPlottableLegendItem* item = legend->itemWithPlottable(bar)) any = any || item->selected();
        for (QCPBars* bar : bars) {
            QCPPlottableLegendItem* item = legend->itemWithPlottable(bar);
            // With nothing selected every bar set shows; otherwise only the selected ones do. A
            // bar set without a legend entry is hidden as long as another is selected.
            bar->setVisible(!any || (item && item->selected()));
        }
        // Passing true counts only visible plottables, so the height fits the bars still shown.
        histogram->axis(QCPAxis::atLeft)->rescale(true);
        plot->replot(priority);
    });

    auto* zero = new QCPItemStraightLine(plot);
    zero->setClipAxisRect(histogram);
    // The positions are tied to the histogram's own axes before the coordinates are set, so that x
    // = 0 means zero residual there.
    for (QCPItemPosition* p : {zero->point1, zero->point2}) {
        p->setAxisRect(histogram);
        p->setAxes(histogram->axis(QCPAxis::atBottom), histogram->axis(QCPAxis::atLeft));
        p->setType(QCPItemPosition::ptPlotCoords);
    }
    zero->point1->setCoords(0.0, 0.0);
    // A straight line runs on without end through its two points, so 10 is no height; it only has
    // to differ from the first point's y.
    zero->point2->setCoords(0.0, 10.0);
    zero->setPen(QPen(QBrush(Qt::black), 10, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
}
