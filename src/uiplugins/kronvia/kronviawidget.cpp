#include "kronviawidget.h"

#include "commonui/commonui.h"
#include "datamanager/datamanager.h"
#include "helpers/numerichelpers.h"
#include "ostrellogging.h"
#include "plotting/errorellipse.h"
#include "plotting/gradientgraph.h"
#include "plotting/ostrelcustomplot.h"
#include "python/ages.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"
#include "records/timeseriesstatistics.h"
#include "referencematerialmanager/referencematerial.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "results/result.h"
#include "resultsmanager/resultsmanager.h"
#include "sessionmanager.h"
#include "uitools/uitoolframe.h"
#include "widgets/animatedcontainers.h"
#include "widgets/overlaymessage.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QDebug>
#include <QFormLayout>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QVBoxLayout>

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>

namespace {

const QString kGeometryKey = QStringLiteral("Kronvia/geometry");
const char* const kSelectionProperty = "OstrelSelection";
constexpr double kLambda238 = 1.55125e-10;
constexpr double kLambda235 = 9.8485e-10;
constexpr double kU238U235 = 137.818;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Style
{
    QString x, y, xLabel, yLabel;
};

Style styleOf(bool tw)
{
    if (tw)
        return {QStringLiteral("Final U238/Pb206"), QStringLiteral("Final Pb207/Pb206"), QStringLiteral("²³⁸U/²⁰⁶Pb"),
                QStringLiteral("²⁰⁷Pb/²⁰⁶Pb")};
    return {QStringLiteral("Final Pb207/U235"), QStringLiteral("Final Pb206/U238"), QStringLiteral("²⁰⁷Pb/²³⁵U"),
            QStringLiteral("²⁰⁶Pb/²³⁸U")};
}

QPointF concordiaPoint(double t, bool tw)
{
    const double e238 = std::exp(kLambda238 * t) - 1.0;
    const double e235 = std::exp(kLambda235 * t) - 1.0;
    if (tw) return {1.0 / e238, (1.0 / kU238U235) * e235 / e238};
    return {e235, e238};
}

QPen styledPen(const QColor& colour, double width, Qt::PenStyle style)
{
    QPen pen(QBrush(colour), width, style, Qt::SquareCap, Qt::BevelJoin);
    return pen;
}

// Pearson's correlation of the pairs where both values are finite; 0 with fewer than three.
double correlation(const arma::vec& x, const arma::vec& y)
{
    const arma::uword n = std::min(x.n_elem, y.n_elem);
    std::vector<double> xs, ys;
    xs.reserve(n);
    ys.reserve(n);
    for (arma::uword i = 0; i < n; ++i)
        if (std::isfinite(x(i)) && std::isfinite(y(i))) {
            xs.push_back(x(i));
            ys.push_back(y(i));
        }
    if (xs.size() < 3) return 0.0;
    double mx = 0, my = 0;
    for (size_t i = 0; i < xs.size(); ++i) {
        mx += xs[i];
        my += ys[i];
    }
    mx /= double(xs.size());
    my /= double(ys.size());
    double sxy = 0, sxx = 0, syy = 0;
    for (size_t i = 0; i < xs.size(); ++i) {
        sxy += (xs[i] - mx) * (ys[i] - my);
        sxx += (xs[i] - mx) * (xs[i] - mx);
        syy += (ys[i] - my) * (ys[i] - my);
    }
    const double denominator = std::sqrt(sxx * syy);
    return denominator > 0 ? sxy / denominator : 0.0;
}

} // namespace

KronviaWidget::KronviaWidget() : QWidget(nullptr)
{
    setObjectName(QStringLiteral("KronviaWidget"));
    const QColor grey(Qt::gray);
    correctionPens = {{QStringLiteral(" (204Pb-corr)"), styledPen(grey, 1, Qt::DashLine)},
                      {QStringLiteral(" (207Pb-corr)"), styledPen(grey, 1, Qt::DashDotLine)},
                      {QStringLiteral(" (208Pb-corr)"), styledPen(grey, 1, Qt::DotLine)},
                      {QStringLiteral(" (Andersen)"), styledPen(grey, 1, Qt::DashDotDotLine)}};
    for (auto it = correctionPens.cbegin(); it != correctionPens.cend(); ++it)
        correctionBrushes.insert(it.key(), QBrush(Qt::white, Qt::SolidPattern));

    uitool::makeToolWindow(this, tr("Kronvia"), true);
    auto* layout = new QVBoxLayout(this);

    m_plot = new OstrelCustomPlot(this, OstrelCustomPlot::XDrag | OstrelCustomPlot::YDrag | OstrelCustomPlot::XZoom |
                                            OstrelCustomPlot::YZoom | OstrelCustomPlot::ZoomRect);
    m_plot->setObjectName(QStringLiteral("kronviaPlot"));
    m_plot->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Room for the concordia and for the whole of the message shown over the plot without data.
    m_plot->setMinimumSize(320, 260);
    m_plot->xAxis->grid()->setVisible(false);
    for (QCPAxis* axis : {m_plot->xAxis2, m_plot->yAxis2}) {
        axis->setVisible(true);
        axis->setTicks(false);
        axis->setTickLabels(false);
    }
    m_plot->xAxis->setLabel(QStringLiteral("²⁰⁷Pb/²³⁵U"));
    m_plot->yAxis->setLabel(QStringLiteral("²⁰⁶Pb/²³⁸U"));
    const QColor text = CUI().palette().color(QPalette::Text);
    for (QCPAxis* axis : {m_plot->xAxis, m_plot->yAxis}) {
        axis->setLabelColor(text);
        axis->setTickLabelColor(text);
    }
    m_plot->setBackground(QBrush(CUI().tabBackgroundColor(CUI().palette())));
    m_plot->axisRect()->setBackground(QBrush(Qt::white));
    layout->addWidget(m_plot);

    auto* section = new SectionWidget(this, tr("Parameters"), 300);
    auto* form = new QFormLayout();
    m_groupLabel = new QLabel();
    m_nameEdit = new QLineEdit();
    m_nameEdit->setObjectName(QStringLiteral("selectionName"));
    m_commentEdit = new QLineEdit();
    m_commentEdit->setObjectName(QStringLiteral("selectionComment"));
    form->addRow(tr("Group:"), m_groupLabel);
    form->addRow(tr("Selection name:"), m_nameEdit);
    form->addRow(tr("Selection comment"), m_commentEdit);
    auto* grid = new QGridLayout();
    const char* titles[4] = {"<b>²⁰⁶Pb/²³⁸U</b>:", "<b>²⁰⁷Pb/²⁰⁶Pb</b>:", "<b>²⁰⁷Pb/²³⁵U</b>:", "<b>²⁰⁸Pb/²³²Th</b>:"};
    // Label order: 206/238, 207/235, 207/206, 208/232.
    const int labelOf[4] = {0, 2, 1, 3};
    for (int cell = 0; cell < 4; ++cell) {
        const int row = cell / 2, column = (cell % 2) * 2;
        grid->addWidget(new QLabel(QString::fromUtf8(titles[cell])), row, column);
        auto* value = new QLabel();
        value->setObjectName(QStringLiteral("age%1").arg(labelOf[cell]));
        m_ageLabels[labelOf[cell]] = value;
        grid->addWidget(value, row, column + 1);
    }
    grid->setColumnStretch(1, 2);
    grid->setColumnStretch(3, 2);
    form->addRow(grid);
    section->setContentLayout(form);
    layout->addWidget(section);

    // Only the user's own edits rename: a field refilled for a newly active selection changes nothing.
    connect(m_nameEdit, &QLineEdit::textEdited, this, &KronviaWidget::renameActive);
    connect(m_commentEdit, &QLineEdit::textEdited, this, &KronviaWidget::recommentActive);

    m_overlay = new OverlayMessage(m_plot, OverlayMessage::Info,
                                   tr("Please select a non-baseline selection group with at least 1 selection."), 0,
                                   0.8f, 40, 10);
    m_overlay->setCloseButtonVisible(false);
    m_overlay->hide();

    DataManager* data = Session().data();
    // The parameters first, so that the fields show the newly active selection before anything else.
    connect(data, &DataManager::activeSelectionChanged, this, &KronviaWidget::updateParameters);
    connect(data, &DataManager::selectionChanged, this, [this](QSharedPointer<Selection>) { updateParameters(); });
    connect(data, &DataManager::activeSelectionChanged, this, [this]() { updatePlot(false); });
    connect(data, &DataManager::activeSelectionGroupChanged, this, [this]() { updatePlot(false); });
    connect(data, &DataManager::selectionChanged, this, [this](QSharedPointer<Selection>) { updatePlot(false); });
    connect(data, &DataManager::selectionGroupsChanged, this, [this]() { updatePlot(true); });

    for (const char* name : {"concordia", "group", "active", "rm", "corrections", "calculations"})
        m_plot->addLayer(QString::fromLatin1(name), m_plot->currentLayer(), QCustomPlot::limAbove);

    m_plot->setContextMenuPolicy(Qt::CustomContextMenu);
    setContextMenuPolicy(Qt::CustomContextMenu);
    disconnect(m_plot, &QWidget::customContextMenuRequested, nullptr, nullptr);
    connect(m_plot, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { showContextMenu(m_plot->mapTo(this, p)); });
    connect(this, &QWidget::customContextMenuRequested, this, &KronviaWidget::showContextMenu);
    connect(m_plot, &OstrelCustomPlot::closestPlottable, this, &KronviaWidget::onClosestPlottable);

    updateParameters();
    updatePlot(false);
    uitool::restoreGeometry(this, kGeometryKey);
}

void KronviaWidget::closeEvent(QCloseEvent* event)
{
    uitool::storeGeometry(this, kGeometryKey);
    event->accept();
}

QCPLayer* KronviaWidget::layer(const char* name) const
{
    return m_plot->layer(QString::fromLatin1(name));
}

QBrush KronviaWidget::translucentBrush(const QColor& color, int alpha)
{
    QColor c(color);
    c.setAlpha(alpha);
    return QBrush(c, Qt::SolidPattern);
}

void KronviaWidget::clearLayer(QCPLayer* layer)
{
    if (!layer) return;
    while (!layer->children().isEmpty()) {
        const QList<QCPLayerable*> children = layer->children();
        bool removed = false;
        for (QCPLayerable* child : children)
            if (auto* plottable = qobject_cast<QCPAbstractPlottable*>(child)) {
                m_plot->removePlottable(plottable);
                removed = true;
                break;
            }
        if (removed) continue;
        for (QCPLayerable* child : children)
            if (auto* item = qobject_cast<QCPAbstractItem*>(child)) {
                m_plot->removeItem(item);
                removed = true;
                break;
            }
        // Anything else (an axis, a grid) is not the window's to remove.
        if (!removed) break;
    }
}

void KronviaWidget::renameActive(const QString& text)
{
    const QSharedPointer<Selection> active = Session().data()->activeSelection();
    if (active) active->setName(text);
}

void KronviaWidget::recommentActive(const QString& text)
{
    const QSharedPointer<Selection> active = Session().data()->activeSelection();
    if (active) active->setComment(text);
}

void KronviaWidget::updateParameters()
{
    DataManager* data = Session().data();
    QSharedPointer<TimeSeriesData> channels[3];
    try {
        channels[0] = data->timeSeries(QStringLiteral("Final Pb206/U238 age"));
        channels[1] = data->timeSeries(QStringLiteral("Final Pb207/U235 age"));
        channels[2] = data->timeSeries(QStringLiteral("Final Pb207/Pb206 age"));
    } catch (const std::exception&) {
        qCDebug(lcPlugins) << "Kronvia: couldn't update parameters";
        return;
    }
    const QSharedPointer<Selection> active = data->activeSelection();
    if (!active) return;
    ResultsManager* results = Session().results();
    for (int i = 0; i < 3; ++i)
        m_ageLabels[i]->setText(results->result(active, channels[i]).tidyResultString(Result::Basic) +
                                QStringLiteral(" Ma"));
    const QSharedPointer<SelectionGroup> group = active->group();
    m_groupLabel->setText(group ? group->name() : QString());
    m_nameEdit->setText(active->name());
    m_commentEdit->setText(active->comment());
    try {
        const auto th = data->timeSeries(QStringLiteral("Final Pb208/Th232 age"));
        m_ageLabels[3]->setText(results->result(active, th).tidyResultString(Result::Basic) + QStringLiteral(" Ma"));
    } catch (const std::exception&) {
    }
}

QVector<double> KronviaWidget::markerAges() const
{
    const int step = std::max(1, markerStep);
    const int lo = std::min(markerMinimum, markerMaximum);
    const int hi = std::max(markerMinimum, markerMaximum);
    const int n = (hi - lo) / step + 1;
    QVector<double> ages(n);
    if (n == 1) {
        ages[0] = hi;
        return ages;
    }
    for (int i = 0; i < n; ++i)
        ages[i] = lo + (double(hi) - lo) * i / (n - 1);
    return ages;
}

void KronviaWidget::drawConcordia()
{
    QCPLayer* concordia = layer("concordia");
    const double t0 = teraWasserburg ? 1e6 : 0.0;
    QVector<double> xs(1000), ys(1000);
    for (int i = 0; i < 1000; ++i) {
        const double t = i == 999 ? 4.5e9 : t0 + (4.5e9 - t0) * i / 999.0;
        const QPointF p = concordiaPoint(t, teraWasserburg);
        xs[i] = p.x();
        ys[i] = p.y();
    }
    QCPGraph* curve = m_plot->addGraph(m_plot->xAxis, m_plot->yAxis);
    curve->setLayer(concordia);
    curve->setData(xs, ys);
    curve->setPen(styledPen(Qt::black, 2, Qt::SolidLine));

    QVector<double> mx, my;
    for (double age : markerAges()) {
        // Tera-Wasserburg has no point at 0 Ma (its x is infinite): that marker is left out.
        if (teraWasserburg && age <= 0) continue;
        const QPointF p = concordiaPoint(age * 1e6, teraWasserburg);
        mx << p.x();
        my << p.y();
        auto* label = new QCPItemText(m_plot);
        label->setLayer(concordia);
        label->setText(QStringLiteral("%1 Ma").arg(age));
        label->position->setType(QCPItemPosition::ptPlotCoords);
        label->position->setCoords(p.x(), p.y());
        label->setPositionAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setPadding(QMargins(0, 0, 6, 0));
    }
    QCPGraph* markers = m_plot->addGraph(m_plot->xAxis, m_plot->yAxis);
    markers->setLayer(concordia);
    markers->setData(mx, my);
    markers->setLineStyle(QCPGraph::lsNone);
    markers->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, 9));
    markers->setPen(QPen(Qt::blue));

    const Style style = styleOf(teraWasserburg);
    m_plot->xAxis->setLabel(style.xLabel);
    m_plot->yAxis->setLabel(style.yLabel);
}

void KronviaWidget::drawReferenceValues()
{
    try {
        ReferenceMaterial* rm = Session().RMs()->referenceMaterial(currentGroup->name());
        const Result* r68 = rm->result(QStringLiteral("206Pb/238U"));
        const Result* r75 = rm->result(QStringLiteral("207Pb/235U"));
        const Result* r76 = rm->result(QStringLiteral("207Pb/206Pb"));
        double x, sx, y, sy;
        if (teraWasserburg) {
            x = 1.0 / r68->value();
            sx = (r68->uncertainty() / r68->value()) * x;
            y = r76->value();
            sy = r76->uncertainty();
        } else {
            x = r75->value();
            sx = r75->uncertainty();
            y = r68->value();
            sy = r68->uncertainty();
        }
        QCPLayer* rmLayer = layer("rm");
        const QColor green(20, 220, 20, 255);
        QCPGraph* point = m_plot->addGraph(m_plot->xAxis, m_plot->yAxis);
        point->setLayer(rmLayer);
        point->setData(QVector<double>{x}, QVector<double>{y});
        point->setLineStyle(QCPGraph::lsNone);
        point->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, green, 8));
        point->setPen(QPen(green));
        for (auto type : {QCPErrorBars::etKeyError, QCPErrorBars::etValueError}) {
            auto* bars = new QCPErrorBars(m_plot->xAxis, m_plot->yAxis);
            bars->setLayer(rmLayer);
            bars->setDataPlottable(point);
            bars->setErrorType(type);
            bars->setData(QVector<double>{type == QCPErrorBars::etKeyError ? sx : sy});
            bars->setPen(QPen(green));
        }
    } catch (const std::exception&) {
        qCDebug(lcPlugins) << "Couldn't show RM data on Kronvia plot";
    }
}

void KronviaWidget::updatePlot(bool force)
{
    DataManager* data = Session().data();
    const QSharedPointer<SelectionGroup> group = data->activeSelectionGroup();
    const QSharedPointer<Selection> selection = data->activeSelection();
    if (!group || group->count() == 0 || group->type() == SelectionGroup::sgBaseline) {
        m_overlay->show();
        m_overlay->raise();
        return;
    }
    m_overlay->hide();
    bool groupChanged = group != currentGroup;
    const bool selectionChanged = selection != currentSelection;
    const QSharedPointer<Selection> previous = currentSelection;
    currentGroup = group;
    currentSelection = selection;

    const Style style = styleOf(teraWasserburg);
    QSharedPointer<TimeSeriesData> x, y;
    try {
        x = data->timeSeries(style.x);
        y = data->timeSeries(style.y);
    } catch (const std::exception& e) {
        qCDebug(lcPlugins) << "Kronvia: channels unavailable." << e.what();
        return;
    }

    if (layer("concordia")->children().isEmpty() || force) {
        clearLayer(layer("group"));
        groupChanged = true;
        clearLayer(layer("concordia"));
        drawConcordia();
    }

    if ((selectionChanged || groupChanged) && previous && ellipseWhole && showGroupData) {
        QCPAbstractPlottable* old = selectionPlottables.value(previous).data();
        if (old) {
            old->setPen(QPen(Qt::red));
            old->setBrush(QBrush(QColor(255, 0, 0, 30), Qt::SolidPattern));
            old->setLayer(layer("group"));
        }
    }

    if (groupChanged || force) {
        clearLayer(layer("group"));
        selectionPlottables.clear();
        if (showGroupData)
            for (const QSharedPointer<Selection>& s : currentGroup->selections()) {
                if (s == currentSelection) continue;
                QCPCurve* curve =
                    drawSelection(s, x, y, translucentBrush(groupColour, 20), QPen(groupColour), layer("group"));
                selectionPlottables.insert(s, curve);
                if (curve) curve->setProperty(kSelectionProperty, QVariant::fromValue(s));
            }
    }

    clearLayer(layer("rm"));
    if (currentGroup && showReferenceData && Session().RMs()->referenceMaterialNames().contains(currentGroup->name()))
        drawReferenceValues();

    clearLayer(layer("active"));
    clearLayer(layer("corrections"));

    if (currentSelection) {
        if (selectionChanged && showGroupData) {
            QCPAbstractPlottable* old = selectionPlottables.value(currentSelection).data();
            if (old) m_plot->removePlottable(old);
        }
        QCPCurve* curve = drawSelection(currentSelection, x, y, translucentBrush(Qt::blue, 20), QPen(Qt::blue),
                                        layer("active"));
        selectionPlottables.insert(currentSelection, curve);
        if (curve) curve->setProperty(kSelectionProperty, QVariant::fromValue(currentSelection));
        for (const QString& suffix : enabledCorrections) {
            if (suffix.isEmpty()) continue;
            try {
                const auto cx = data->timeSeries(style.x + suffix);
                const auto cy = data->timeSeries(style.y + suffix);
                QCPCurve* corrected =
                    drawSelection(currentSelection, cx, cy, translucentBrush(correctionBrushes.value(suffix).color(), 20),
                                  correctionPens.value(suffix), layer("corrections"));
                if (corrected) corrected->setProperty(kSelectionProperty, QVariant::fromValue(currentSelection));
            } catch (const std::exception&) {
                // Not calculated yet: nothing to draw for this correction.
            }
        }
    }

    clearLayer(layer("calculations"));
    updateCalculations();
    setRanges(x, y);
    m_plot->replot(QCustomPlot::rpRefreshHint);
}

void KronviaWidget::setRanges(const QSharedPointer<TimeSeriesData>& x, const QSharedPointer<TimeSeriesData>& y)
{
    ResultsManager* results = Session().results();
    if (resizeMode == 1) {
        if (!currentSelection) return;
        const Result rx = results->result(currentSelection, x);
        const Result ry = results->result(currentSelection, y);
        const double dx = 4 * rx.uncertaintyAs2SE(), dy = 4 * ry.uncertaintyAs2SE();
        if (std::isfinite(rx.value()) && std::isfinite(dx) && dx > 0)
            m_plot->xAxis->setRange(rx.value() - dx, rx.value() + dx);
        if (std::isfinite(ry.value()) && std::isfinite(dy) && dy > 0)
            m_plot->yAxis->setRange(ry.value() - dy, ry.value() + dy);
    } else if (resizeMode == 0) {
        const auto group = Session().data()->activeSelectionGroup();
        if (!group) return;
        const GroupStatsStruct sx = results->groupStats(group, x, ResultsManager::None, ResultsManager::Mean,
                                                        ResultsManager::TwoSDabsolute, true);
        const GroupStatsStruct sy = results->groupStats(group, y, ResultsManager::None, ResultsManager::Mean,
                                                        ResultsManager::TwoSDabsolute, true);
        // A group of one selection has no spread: its range is then taken around the value.
        auto spread = [](const GroupStatsStruct& s) {
            const double d = 2 * (s.max - s.min);
            return d > 0 ? d : std::max(std::abs(s.mean) * 0.05, 1e-6);
        };
        if (std::isfinite(sx.mean)) m_plot->xAxis->setRange(sx.mean - spread(sx), sx.mean + spread(sx));
        if (std::isfinite(sy.mean)) m_plot->yAxis->setRange(sy.mean - spread(sy), sy.mean + spread(sy));
    }
}

double KronviaWidget::selectionCorrelation(const QSharedPointer<Selection>& selection,
                                           const QSharedPointer<TimeSeriesData>& xChannel,
                                           const QSharedPointer<TimeSeriesData>& yChannel)
{
    const auto xs = xChannel->extractData(selection);
    const auto ys = yChannel->extractData(selection);
    if (!xs || !ys) return 0.0;
    return correlation(*xs, *ys);
}

double KronviaWidget::rangeCorrelation(quint64 first, quint64 last, const QSharedPointer<TimeSeriesData>& xChannel,
                                       const QSharedPointer<TimeSeriesData>& yChannel)
{
    const auto xd = xChannel->data();
    const auto yd = yChannel->data();
    if (!xd || !yd || xd->n_elem == 0 || yd->n_elem == 0 || first > last) return 0.0;
    const quint64 end = std::min<quint64>(last, std::min(xd->n_elem, yd->n_elem) - 1);
    if (first > end) return 0.0;
    return correlation(xd->subvec(first, end), yd->subvec(first, end));
}

QCPCurve* KronviaWidget::drawSelection(const QSharedPointer<Selection>& selection,
                                       const QSharedPointer<TimeSeriesData>& xChannel,
                                       const QSharedPointer<TimeSeriesData>& yChannel, const QBrush& brush,
                                       const QPen& pen, QCPLayer* layer)
{
    ResultsManager* results = Session().results();
    const Result rx = results->result(selection, xChannel);
    const Result ry = results->result(selection, yChannel);
    const bool onActive = layer && layer->name() == QLatin1String("active");

    if (ellipseIndividualPoints && onActive) {
        const auto xs = xChannel->extractData(selection);
        const auto ys = yChannel->extractData(selection);
        const auto ts = xChannel->extractTime(selection);
        if (xs && ys && ts) {
            const arma::uword n = std::min({xs->n_elem, ys->n_elem, ts->n_elem});
            std::vector<arma::uword> kept;
            for (arma::uword i = 0; i < n; ++i)
                if (std::isfinite((*xs)(i)) && std::isfinite((*ys)(i)) && std::isfinite((*ts)(i))) kept.push_back(i);
            std::sort(kept.begin(), kept.end(), [&](arma::uword a, arma::uword b) { return (*xs)(a) < (*xs)(b); });
            if (!kept.empty()) {
                QVector<double> px, py;
                auto times = QSharedPointer<arma::vec>::create(kept.size());
                for (size_t i = 0; i < kept.size(); ++i) {
                    px << (*xs)(kept[i]);
                    py << (*ys)(kept[i]);
                    (*times)(i) = (*ts)(kept[i]);
                }
                auto* graph = new GradientGraph(m_plot->xAxis, m_plot->yAxis);
                graph->setGradient(QCPColorGradient::gpThermal);
                graph->setGradientData(times, QCPRange(times->min(), times->max()));
                graph->setLayer(layer);
                graph->setData(px, py, true);
                graph->setLineStyle(QCPGraph::lsNone);
                graph->setPen(pen);
                graph->setBrush(brush);
                graph->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, 6));
            }
        }
    }

    QCPCurve* whole = nullptr;
    if (ellipseWhole || !onActive) {
        const double rho = selectionCorrelation(selection, xChannel, yChannel);
        const bool propagated = errorMode >= 2;
        const double sx = 0.5 * (propagated ? rx.propagatedUncertainty() : rx.uncertaintyAs2SE());
        const double sy = 0.5 * (propagated ? ry.propagatedUncertainty() : ry.uncertaintyAs2SE());
        const double confidence = (errorMode == 1 || errorMode == 3) ? 0.95 : 0.6827;
        // A marker of a least size under the ellipse keeps the selection in sight however far the
        // plot is zoomed out; hovering it names the selection as the ellipse does.
        QCPGraph* marker = markAnalyses(m_plot, {rx.value()}, {ry.value()}, pen.color(), layer);
        marker->setProperty(kSelectionProperty, QVariant::fromValue(selection));
        whole = drawErrorEllipse(m_plot, rx.value(), sx, ry.value(), sy, rho, brush, pen, layer, nullptr, nullptr,
                                 confidence);
    }

    if (ellipsePartitioned && onActive) {
        int n = rx.numFinitePoints() / 15;
        if (n < 1) n = 1;
        const quint64 first = xChannel->startIndex(selection);
        const quint64 last = xChannel->endIndex(selection);
        const quint64 span = last >= first ? last - first : 0;
        const quint64 len = span / quint64(n);
        const auto time = xChannel->time();
        QCPColorGradient gradient(QCPColorGradient::gpThermal);
        auto excess = [](const QSharedPointer<TimeSeriesData>& c) {
            bool ok = false;
            const double e = c->property("Excess error %1s").toDouble(&ok);
            return ok ? e : 0.0;
        };
        const double ex = excess(xChannel), ey = excess(yChannel);
        for (int i = 0; i < n; ++i) {
            const quint64 off = quint64(float(i) / float(n) * float(span));
            const quint64 a = first + off, b = a + len;
            if (!time || b >= time->n_elem) break;
            auto part = QSharedPointer<Selection>::create(currentGroup, (*time)(a), (*time)(b));
            const TimeSeriesStats mxs = xChannel->stats(part);
            const TimeSeriesStats mys = yChannel->stats(part);
            const double rho = rangeCorrelation(a, b, xChannel, yChannel);
            auto sigma = [this](const TimeSeriesStats& s, double e) {
                const double k = std::sqrt(double(s.numberOfFinitePoints));
                switch (errorMode) {
                case 0: return s.uncertainty / (2 * k);
                case 1: return s.uncertainty / k;
                case 2: return std::sqrt(std::pow(s.uncertainty / 2 / k, 2) + std::pow(e * s.mean, 2));
                default: return 2 * std::sqrt(std::pow(s.uncertainty / 2 / k, 2) + std::pow(e * s.mean, 2));
                }
            };
            QColor colour = gradient.color(i, QCPRange(0, n));
            colour.setAlpha(20);
            drawErrorEllipse(m_plot, mxs.mean, sigma(mxs, ex), mys.mean, sigma(mys, ey), rho,
                             QBrush(colour, Qt::SolidPattern), QPen(colour), layer, nullptr, nullptr, 0.95);
        }
    }
    return whole;
}

void KronviaWidget::updateCalculations()
{
    m_discordiaText.clear();
    m_concordiaText.clear();
    if (!currentGroup || (!showDiscordiaAge && !showConcordiaAge)) return;
    const Style style = styleOf(teraWasserburg);
    DataManager* data = Session().data();
    const auto xc = data->timeSeries(style.x);
    const auto yc = data->timeSeries(style.y);
    ResultsManager* results = Session().results();
    const QList<QSharedPointer<Selection>> selections = currentGroup->selections();
    const arma::uword n = arma::uword(selections.size());
    arma::vec x(n), y(n), sx(n), sy(n), rho(n);
    for (arma::uword i = 0; i < n; ++i) {
        const Result rx = results->result(selections[int(i)], xc);
        const Result ry = results->result(selections[int(i)], yc);
        x(i) = rx.value();
        y(i) = ry.value();
        // One-sigma uncertainties for both fits: half the internal 2SE.
        sx(i) = 0.5 * rx.uncertaintyAs2SE();
        sy(i) = 0.5 * ry.uncertaintyAs2SE();
        rho(i) = std::clamp(selectionCorrelation(selections[int(i)], xc, yc), -1.0, 1.0);
    }
    QCPLayer* calculations = layer("calculations");
    const QString na = tr("n/a");

    if (showDiscordiaAge) {
        const OstrelHelpers::DiscordiaAgeData d = OstrelHelpers::calculateDiscordia(x, y, sx, sy, rho, teraWasserburg, 0.95);
        auto age = [&](double v, double minus, double plus) {
            return d.valid && std::isfinite(v) ? OstrelHelpers::tidyValueAsString(v, (plus - minus) / 2) : na;
        };
        if (d.valid && std::isfinite(d.m) && std::isfinite(d.b)) {
            auto* line = new QCPItemStraightLine(m_plot);
            line->setLayer(calculations);
            line->point1->setType(QCPItemPosition::ptPlotCoords);
            line->point2->setType(QCPItemPosition::ptPlotCoords);
            line->point1->setCoords(0, d.b);
            line->point2->setCoords(1, d.m + d.b);
            line->setPen(QPen(QBrush(Qt::green, Qt::SolidPattern), 3, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin));
        }
        // A lower intercept below 0 Ma is a number of the fit, not an age: said as the Discordia Age
        // QA/QC module says it.
        const bool lowerIsNoAge = d.valid && std::isfinite(d.lower) && (d.lowerNegative || d.lower < 0);
        const QString lower = lowerIsNoAge ? tr("below 0 Ma (%1 Ma), no age").arg(age(d.lower, d.lower_minus, d.lower_plus))
                                           : age(d.lower, d.lower_minus, d.lower_plus) + QStringLiteral(" Ma");
        m_discordiaText = QStringLiteral("Upper = %1 Ma\nLower = %2").arg(age(d.upper, d.upper_minus, d.upper_plus), lower);
        auto* text = new QCPItemText(m_plot);
        text->setLayer(calculations);
        text->position->setType(QCPItemPosition::ptAxisRectRatio);
        text->position->setCoords(0.02, 0.02);
        text->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
        text->setTextAlignment(Qt::AlignLeft);
        text->setText(m_discordiaText);
    }

    if (showConcordiaAge) {
        const OstrelHelpers::ConcordiaAgeData c = OstrelHelpers::calculateConcAge(x, y, sx, sy, rho, teraWasserburg, 0.95);
        if (c.valid) {
            markAnalyses(m_plot, {c.x_bar}, {c.y_bar}, Qt::green, calculations);
            drawErrorEllipse(m_plot, c.x_bar, c.sigma_x_bar, c.y_bar, c.sigma_y_bar, c.rho_xy_bar,
                             QBrush(QColor(0, 255, 0, 20), Qt::SolidPattern), QPen(Qt::green), calculations, nullptr,
                             nullptr, 0.95);
        }
        const bool ok = c.valid && std::isfinite(c.t);
        m_concordiaText = QStringLiteral("Concordia age = %1 Ma\nProbability of fit %2")
                              .arg(ok ? OstrelHelpers::tidyValueAsString(c.t, c.sigma_t) : na,
                                   ok ? QString::number(c.prob_comb, 'g', 2) : na);
        auto* text = new QCPItemText(m_plot);
        text->setLayer(calculations);
        text->position->setType(QCPItemPosition::ptAxisRectRatio);
        text->position->setCoords(0.98, 0.98);
        text->setPositionAlignment(Qt::AlignRight | Qt::AlignBottom);
        text->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        text->setText(m_concordiaText);
    }
}

void KronviaWidget::onClosestPlottable(int index)
{
    if (index < 0 || index >= m_plot->plottableCount()) return;
    hoveredSelection = m_plot->plottable(index)->property(kSelectionProperty).value<QSharedPointer<Selection>>();
}

QMenu* KronviaWidget::buildContextMenu()
{
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose, false);
    if (hoveredSelection) {
        const QSharedPointer<Selection> chosen = hoveredSelection;
        menu->addAction(tr("Select %1").arg(chosen->name()), this, [chosen]() {
            DataManager* data = Session().data();
            emit data->requestTimeRange(chosen->startDateTime().addSecs(-10), chosen->endDateTime().addSecs(10));
            data->setActiveSelection(chosen);
        });
    }
    auto exclusive = [this, menu](const QString& title, const QStringList& entries, int current,
                                  std::function<void(int)> set) {
        QMenu* sub = menu->addMenu(title);
        auto* group = new QActionGroup(sub);
        group->setExclusive(true);
        for (int i = 0; i < entries.size(); ++i) {
            QAction* a = sub->addAction(entries[i]);
            a->setCheckable(true);
            a->setChecked(i == current);
            group->addAction(a);
            connect(a, &QAction::triggered, this, [set, i]() { set(i); });
        }
    };
    auto flag = [this](QMenu* sub, const QString& text, bool* member, bool force) {
        QAction* a = sub->addAction(text);
        a->setCheckable(true);
        a->setChecked(*member);
        connect(a, &QAction::toggled, this, [this, member, force](bool on) {
            *member = on;
            updatePlot(force);
        });
    };

    exclusive(tr("Style"), {tr("Wetherill"), tr("Tera-Wasserburg")}, teraWasserburg ? 1 : 0, [this](int i) {
        teraWasserburg = i == 1;
        updatePlot(true);
    });
    QMenu* corrections = menu->addMenu(tr("Corrections"));
    const QStringList entries = {QStringLiteral("204Pb"), QStringLiteral("207Pb"), QStringLiteral("208Pb"),
                                 QStringLiteral("Andersen")};
    const QStringList suffixes = {QStringLiteral(" (204Pb-corr)"), QStringLiteral(" (207Pb-corr)"),
                                  QStringLiteral(" (208Pb-corr)"), QStringLiteral(" (Andersen)")};
    for (int i = 0; i < entries.size(); ++i) {
        QAction* a = corrections->addAction(entries[i]);
        a->setCheckable(true);
        a->setChecked(enabledCorrections.contains(suffixes[i]));
        const QString suffix = suffixes[i];
        connect(a, &QAction::toggled, this, [this, suffix](bool on) {
            enabledCorrections.removeAll(suffix);
            if (on) enabledCorrections << suffix;
            updatePlot(false);
        });
    }
    QMenu* calculations = menu->addMenu(tr("Calculations"));
    flag(calculations, tr("Concordia age"), &showConcordiaAge, false);
    flag(calculations, tr("Discordia age"), &showDiscordiaAge, false);
    QMenu* ellipse = menu->addMenu(tr("Ellipse"));
    flag(ellipse, tr("Whole"), &ellipseWhole, true);
    flag(ellipse, tr("Partitioned"), &ellipsePartitioned, true);
    flag(ellipse, tr("Individual points"), &ellipseIndividualPoints, true);
    // Menu order Selection, Group, None; the values 1, 0, 2.
    const int resizeValues[3] = {1, 0, 2};
    const int resizeEntry = resizeMode == 1 ? 0 : resizeMode == 0 ? 1 : 2;
    exclusive(tr("Resize"), {tr("Selection"), tr("Group"), tr("None")}, resizeEntry, [this, resizeValues](int i) {
        resizeMode = resizeValues[i];
        updatePlot(true);
    });
    exclusive(tr("Error"), {tr("Internal 1SE"), tr("Internal 2SE"), tr("Propagated 1SE"), tr("Propagated 2SE")},
              errorMode, [this](int i) {
                  errorMode = i;
                  updatePlot(true);
              });
    QMenu* markers = menu->addMenu(tr("Markers"));
    struct MarkerEntry
    {
        QString entry, title, label;
        int* member;
        int minimum, maximum, step;
    };
    // A step of at least 1 Ma: the marker rule divides by it.
    const QList<MarkerEntry> markerEntries = {
        {tr("Minimum"), tr("Marker minimum"), tr("Marker minimum (Ma)"), &markerMinimum, 0, 4600, 50},
        {tr("Maximum"), tr("Marker maximum"), tr("Marker maximum (Ma)"), &markerMaximum, 0, 4600, 50},
        {tr("Step size"), tr("Marker step"), tr("Marker step (Ma)"), &markerStep, 1, 1000, 1}};
    for (const MarkerEntry& m : markerEntries)
        markers->addAction(m.entry, this, [this, m]() {
            bool ok = false;
            const int value = QInputDialog::getInt(this, m.title, m.label, std::max(*m.member, m.minimum), m.minimum,
                                                   m.maximum, m.step, &ok);
            if (!ok) return;
            *m.member = value;
            // A minimum above the maximum is swapped with it.
            if (markerMinimum > markerMaximum) std::swap(markerMinimum, markerMaximum);
            updatePlot(true);
        });
    flag(menu, tr("Show group data"), &showGroupData, true);
    flag(menu, tr("Show reference data"), &showReferenceData, false);
    menu->addSeparator();
    QAction* tools = menu->addAction(tr("Tools"));
    tools->setCheckable(true);
    tools->setChecked(toolsVisible);
    connect(tools, &QAction::toggled, this, [this](bool on) {
        toolsVisible = on;
        m_plot->setToolsVisible(on);
    });
    if (QMenu* own = m_plot->contextMenu()) menu->addActions(own->actions());
    return menu;
}

void KronviaWidget::showContextMenu(const QPoint& position)
{
    QMenu* menu = buildContextMenu();
    menu->exec(mapToGlobal(position));
    delete menu;
}
