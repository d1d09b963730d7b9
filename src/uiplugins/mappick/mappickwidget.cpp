#include "mappickwidget.h"

#include "commonui/commonui.h"
#include "commonui/frontdialogs.h"
#include "datamanager/datamanager.h"
#include "helpers/namematching.h"
#include "models/laserlogsamplesmodel.h"
#include "models/samplemetadatamodel.h"
#include "plotting/colorgradientcombobox.h"
#include "plotting/popupplot.h"
#include "plotting/qcpadditions.h"
#include "records/samplemetadata.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"
#include "sessionmanager.h"
#include "undo/deleteselectioncommand.h"
#include "uitools/uitoolframe.h"
#include "widgets/animatedcontainers.h"
#include "widgets/channelsmenu.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDebug>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QUndoStack>
#include <QVBoxLayout>

#include <cmath>

namespace {
const char* const kIsSelection = "IsSelection";
constexpr double kEdgeSeconds = 2.0;
} // namespace

MappickWidget::MappickWidget(QWidget* parent) : QWidget(parent), m_data(Session().data())
{
    setObjectName(QStringLiteral("MappickWidget"));
    m_gradient = gradientpresets::gradient(m_gradientPreset);
    buildWindow();
    connect(this, &MappickWidget::stateRestored, this, &MappickWidget::loadControls);
    connect(this, &MappickWidget::matchFound, this, [this](bool b) {
        m_groupLabel->setStyleSheet(b ? QString() : QStringLiteral("QLabel { color: red; }"));
    });
    if (m_sampleProxy->rowCount() < m_logProxy->rowCount()) {
        m_source->setCurrentIndex(1);
        setMetadataSource(QStringLiteral("log"));
    } else {
        m_source->setCurrentIndex(0);
        setMetadataSource(QStringLiteral("data"));
    }
    QStringList inputs;
    for (const auto& ch : m_data->timeSeriesList(TimeSeriesData::tsInput, QVariantMap())) {
        m_channels << ch;
        inputs << ch->name();
    }
    m_channelBox->selectChannels(inputs);
    connect(m_channelBox, &ChannelsComboBox::channelsChanged, this,
            [this](const QList<QSharedPointer<TimeSeriesData>>& list) {
                m_channels = list;
                updateHeatmap();
            });
    updateGroups();
    connect(m_data, &DataManager::selectionGroupsChanged, this, &MappickWidget::updateGroups);
    // Selections of the drawn groups that change elsewhere (an undo, another window) are redrawn once
    // the event loop comes back, however many changes arrive together.
    connect(m_data, &DataManager::selectionGroupChanged, this,
            [this](const QSharedPointer<SelectionGroup>& g) {
                if (m_rebuildQueued || !g || (g != m_currentGroup && g != baselineGroup())) return;
                m_rebuildQueued = true;
                QTimer::singleShot(0, this, [this]() {
                    m_rebuildQueued = false;
                    updateHeatmap();
                });
            });
    updateNavigation();
    restoreSettings();
}

MappickWidget::~MappickWidget() = default;

void MappickWidget::buildWindow()
{
    setWindowTitle(tr("Heatmap Selector"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_splitter = new QSplitter(Qt::Horizontal);
    m_splitter->setChildrenCollapsible(false);
    outer->addWidget(m_splitter);

    auto* left = new QWidget();
    auto* leftLayout = new QVBoxLayout(left);
    auto* sourceForm = new QFormLayout();
    m_source = new QComboBox();
    m_source->setObjectName(QStringLiteral("sourceBox"));
    m_source->addItems({tr("Data files"), tr("Laser log files")});
    m_source->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    sourceForm->addRow(tr("<b>Metadata source:</b>"), m_source);
    auto* nav = new QHBoxLayout();
    m_previous = new QPushButton(CUI().icon(0xf060), tr("Previous"));
    m_previous->setEnabled(false);
    m_position = new QLabel(QStringLiteral("-"));
    m_position->setAlignment(Qt::AlignCenter);
    m_next = new QPushButton(CUI().icon(0xf061), tr("Next"));
    nav->addWidget(m_previous);
    nav->addWidget(m_position, 1);
    nav->addWidget(m_next);
    sourceForm->addRow(nav);
    leftLayout->addLayout(sourceForm);
    m_search = new QLineEdit();
    m_search->setPlaceholderText(tr("Search..."));
    m_search->setClearButtonEnabled(true);
    leftLayout->addWidget(m_search);
    m_list = new QListView();
    m_list->setObjectName(QStringLiteral("sampleList"));
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    leftLayout->addWidget(m_list, 1);

    auto* samples = new SampleMetadataModel(m_data, m_list);
    samples->setCheckable(false);
    auto* logs = new LaserLogSamplesModel(m_data, m_list);
    logs->setCheckable(false);
    m_sampleProxy = new QSortFilterProxyModel(left);
    m_sampleProxy->setSourceModel(samples);
    m_sampleProxy->sort(1, Qt::AscendingOrder);
    m_logProxy = new QSortFilterProxyModel(left);
    m_logProxy->setSourceModel(logs);
    m_logProxy->sort(1, Qt::AscendingOrder);

    auto* options = new SectionWidget(left, tr("Options"), 300);
    auto* optionsForm = new QFormLayout();
    m_gradientBox = new ColorGradientComboBox();
    m_gradientBox->setObjectName(QStringLiteral("gradientBox"));
    m_gradientBox->setCurrentIndex(6);
    m_scaling = new QComboBox();
    m_scaling->setObjectName(QStringLiteral("scalingBox"));
    m_scaling->addItems({tr("Linear"), tr("Log")});
    m_before = new QDoubleSpinBox();
    m_before->setObjectName(QStringLiteral("timeBeforeSpinBox"));
    m_before->setRange(-1000, 1000);
    m_after = new QDoubleSpinBox();
    m_after->setObjectName(QStringLiteral("timeAfterSpinBox"));
    m_after->setRange(-1000, 1000);
    m_channelBox = new ChannelsComboBox();
    m_channelBox->setExclusive(false);
    m_ratio = new QDoubleSpinBox();
    m_ratio->setObjectName(QStringLiteral("matchRatioSpinBox"));
    m_ratio->setRange(0, 1);
    m_ratio->setDecimals(2);
    m_ratio->setSingleStep(0.1);
    m_ratio->setValue(0.5);
    optionsForm->addRow(tr("Colour gradient"), m_gradientBox);
    optionsForm->addRow(tr("Scaling"), m_scaling);
    optionsForm->addRow(tr("Time before (s)"), m_before);
    optionsForm->addRow(tr("Time after (s)"), m_after);
    optionsForm->addRow(tr("Channels"), m_channelBox);
    optionsForm->addRow(tr("Match ratio"), m_ratio);
    options->setContentLayout(optionsForm);
    leftLayout->addWidget(options);
    m_splitter->addWidget(left);

    auto* right = new QWidget();
    auto* rightLayout = new QVBoxLayout(right);
    auto* info = new QFormLayout();
    m_name = new QLabel();
    m_name->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    info->addRow(tr("<b>Sample name:</b>"), m_name);
    auto* times = new QHBoxLayout();
    m_start = new QLabel();
    m_end = new QLabel();
    // The date-times are never cut: the window keeps room for them.
    m_start->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    m_end->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Preferred);
    times->addWidget(m_start);
    times->addWidget(new QLabel(QStringLiteral("-")));
    times->addWidget(m_end);
    info->addRow(tr("<b>Sample time:</b>"), times);
    m_groupLabel = new QLabel(tr("<b>Selection group:</b>"));
    auto* groupRow = new QHBoxLayout();
    m_groupBox = new QComboBox();
    m_groupBox->setObjectName(QStringLiteral("groupBox"));
    auto* addGroup = new QToolButton();
    addGroup->setIcon(CUI().icon(0xf055));
    m_followBox = new QCheckBox(tr("Try to follow label?"));
    m_followBox->setObjectName(QStringLiteral("followCheckBox"));
    groupRow->addWidget(m_groupBox, 1);
    groupRow->addWidget(addGroup);
    groupRow->addWidget(m_followBox);
    info->addRow(m_groupLabel, groupRow);
    rightLayout->addLayout(info);

    m_plot = new QCustomPlot();
    m_plot->setObjectName(QStringLiteral("heatmapPlot"));
    m_plot->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_plot->axisRect()->setupFullAxesBox(true);
    m_plot->xAxis->setLabel(tr("Time (s)"));
    m_map = new QCPColorMap(m_plot->xAxis, m_plot->yAxis);
    m_map->setTightBoundary(false);
    // Cells without a value are drawn transparent, apart from the scale.
    QCPColorGradient g = m_gradient;
    m_plot->setBackground(CUI().tabBackgroundColor(right->palette()));
    m_plot->axisRect()->setBackground(Qt::white);
    const QColor text = right->palette().color(QPalette::Current, QPalette::Text);
    for (QCPAxis* axis : {m_plot->xAxis, m_plot->yAxis}) {
        axis->setLabelColor(text);
        axis->setTickLabelColor(text);
    }
    m_plot->setInteraction(QCP::iSelectItems, true);
    m_outline = new QCPItemRect(m_plot);
    m_outline->setLayer(QStringLiteral("overlay"));
    m_outline->setSelectable(false);
    m_outline->setVisible(false);
    for (QCPItemPosition* p : {m_outline->topLeft, m_outline->bottomRight})
        p->setType(QCPItemPosition::ptPlotCoords);
    m_band = new QCPItemRect(m_plot);
    m_band->setLayer(QStringLiteral("overlay"));
    m_band->setSelectable(false);
    m_band->setVisible(false);
    m_band->setPen(Qt::NoPen);
    m_band->setBrush(QColor(255, 0, 0, 100));
    m_plot->setVisible(false);
    rightLayout->addWidget(m_plot, 1);
    m_splitter->addWidget(right);

    connect(m_source, &QComboBox::textActivated, this,
            &MappickWidget::setMetadataSource);
    connect(m_search, &QLineEdit::textChanged, m_sampleProxy, &QSortFilterProxyModel::setFilterFixedString);
    connect(m_search, &QLineEdit::textChanged, m_logProxy, &QSortFilterProxyModel::setFilterFixedString);
    connect(m_previous, &QPushButton::clicked, this, &MappickWidget::gotoPrevious);
    connect(m_next, &QPushButton::clicked, this, &MappickWidget::gotoNext);
    connect(m_splitter, &QSplitter::splitterMoved, this, &MappickWidget::saveSettings);
    connect(m_gradientBox, &QComboBox::currentTextChanged, this, [this]() {
        const int i = m_gradientBox->currentIndex();
        const QVariant preset = m_gradientBox->itemData(i, Qt::UserRole + 1);
        m_gradientPreset = preset.isValid() ? preset.toInt() : 0;
        m_gradient = preset.isValid() ? gradientpresets::gradient(m_gradientPreset)
                                      : m_gradientBox->itemData(i, Qt::UserRole).value<QCPColorGradient>();
        updateHeatmap();
    });
    connect(m_scaling, &QComboBox::currentTextChanged, this, [this]() {
        m_logScale = m_scaling->currentIndex() == 1;
        updateHeatmap();
    });
    connect(m_before, qOverload<double>(&QDoubleSpinBox::valueChanged), this, [this](double v) {
        m_timeBefore = v;
        updateHeatmap();
    });
    connect(m_after, qOverload<double>(&QDoubleSpinBox::valueChanged), this, [this](double v) {
        m_timeAfter = v;
        updateHeatmap();
    });
    connect(m_ratio, qOverload<double>(&QDoubleSpinBox::valueChanged), this, [this](double v) {
        m_matchRatio = v;
        updateHeatmap();
    });
    connect(m_followBox, &QCheckBox::toggled, this, [this](bool on) {
        m_follow = on;
        updateHeatmap();
        if (!on) emit matchFound(true);
    });
    connect(m_groupBox, &QComboBox::textActivated, this, [this](const QString& name) {
        if (m_data && m_data->isSelectionGroup(name)) m_currentGroup = m_data->selectionGroup(name);
        updateHeatmap();
    });
    connect(addGroup, &QToolButton::clicked, this, []() { CommonUI::createSelectionGroup(); });
    connect(m_plot, &QCustomPlot::mousePress, this, &MappickWidget::plotMousePress);
    connect(m_plot, &QCustomPlot::mouseMove, this, &MappickWidget::plotMouseMove);
    connect(m_plot, &QCustomPlot::mouseRelease, this, &MappickWidget::plotMouseRelease);
    connect(m_plot, &QCustomPlot::mouseDoubleClick, this, &MappickWidget::plotDoubleClick);
}

void MappickWidget::setMetadataSource(const QString& source)
{
    m_list->setModel(source.contains(QLatin1String("log")) ? m_logProxy : m_sampleProxy);
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this]() {
        updateHeatmap();
        updateNavigation();
    });
    updateHeatmap();
}

int MappickWidget::currentRow() const
{
    if (!m_list->selectionModel()) return -1;
    const QModelIndexList rows = m_list->selectionModel()->selectedIndexes();
    return rows.isEmpty() ? -1 : rows.first().row();
}

QSharedPointer<SampleMetaData> MappickWidget::currentSample() const
{
    if (!m_list->selectionModel()) return {};
    const QModelIndexList rows = m_list->selectionModel()->selectedIndexes();
    if (rows.isEmpty()) return {};
    const QVariant v = rows.first().data(Qt::UserRole);
    if (v.canConvert<QSharedPointer<SampleMetaData>>()) return v.value<QSharedPointer<SampleMetaData>>();
    if (v.canConvert<QSharedPointer<OstrelSampleMetaData>>())
        return v.value<QSharedPointer<OstrelSampleMetaData>>();
    return {};
}

void MappickWidget::selectRow(int row)
{
    m_list->selectionModel()->select(m_list->model()->index(row, 0), QItemSelectionModel::ClearAndSelect);
}

void MappickWidget::gotoNext()
{
    const int r = currentRow();
    if (!m_list->model() || m_list->model()->rowCount() <= r + 1) return;
    selectRow(r + 1);
}

void MappickWidget::gotoPrevious()
{
    const int r = currentRow();
    if (r <= 0) return;
    selectRow(r - 1);
}

void MappickWidget::updateNavigation()
{
    const int r = currentRow();
    const int n = m_list->model() ? m_list->model()->rowCount() : 0;
    m_previous->setEnabled(r > 0);
    m_next->setEnabled(r < n - 1);
}

void MappickWidget::setChannels(const QList<QSharedPointer<TimeSeriesData>>& channels)
{
    m_channels = channels;
    updateHeatmap();
}

double MappickWidget::toX(double t) const
{
    return t - (m_sampleStart - m_timeBefore);
}

double MappickWidget::toTime(double x) const
{
    return x + m_sampleStart - m_timeBefore;
}

QSharedPointer<SelectionGroup> MappickWidget::baselineGroup() const
{
    // One rule for drawing and for adding: the session's first baseline group.
    if (!m_data) return {};
    const auto baselines = m_data->selectionGroups(SelectionGroup::sgBaseline);
    return baselines.isEmpty() ? QSharedPointer<SelectionGroup>() : baselines.first();
}

void MappickWidget::updateHeatmap()
{
    const QSharedPointer<SampleMetaData> sample = currentSample();
    if (!sample || !m_data) {
        qDebug() << "Invalid sample metadata. Update aborted.";
        return;
    }
    if (m_follow) matchGroupToSample();
    QSharedPointer<OstrelArray> indexTime;
    try {
        indexTime = m_data->indexTime();
    } catch (const std::runtime_error&) {
        return;
    }
    m_sampleStart = sample->startTimestamp();
    m_start->setText(sample->startDateTime().toString(Qt::TextDate));
    m_end->setText(sample->endDateTime().toString(Qt::TextDate));
    m_name->setText(sample->sampleName());
    m_position->setText(QStringLiteral("%1/%2").arg(currentRow() + 1).arg(m_list->model()->rowCount()));

    m_window = heatmap::window(*indexTime, sample->startTimestamp(), sample->endTimestamp(), m_timeBefore,
                               m_timeAfter);
    std::vector<const arma::vec*> values;
    std::vector<QSharedPointer<OstrelArray>> keep;
    for (const auto& ch : m_channels) {
        keep.push_back(ch ? ch->data() : QSharedPointer<OstrelArray>());
        values.push_back(keep.back().data());
    }
    const arma::mat z = heatmap::cells(values, m_window, m_logScale);
    const int rows = int(m_channels.size());
    const int columns = int(m_window.columns);
    QCPColorMapData* data = m_map->data();
    data->clear();
    data->setSize(columns, rows);
    data->setRange(QCPRange(0, columns * m_window.timeStep), QCPRange(0, std::max(0, rows - 1)));
    auto ticker = QSharedPointer<QCPAxisTickerText>::create();
    for (int r = 0; r < rows; ++r) {
        ticker->addTick(r, m_channels.at(r) ? m_channels.at(r)->name() : QString());
        for (int i = 0; i < columns; ++i)
            data->setCell(i, r, z(arma::uword(r), arma::uword(i)));
    }
    m_plot->yAxis->setTicker(ticker);
    m_map->setInterpolate(false);
    QCPColorGradient gradient = m_gradient;
    gradient.setNanHandling(QCPColorGradient::nhTransparent);
    m_map->setGradient(gradient);
    const arma::vec finite = z.elem(arma::find_finite(z));
    m_map->setDataRange(finite.is_empty()
                            ? QCPRange(0, 1)
                            : QCPRange(finite.min(), std::max(finite.max(), finite.min() + 1e-12)));
    drawOverlays();
    m_plot->setVisible(true);
    m_plot->rescaleAxes(false);
    if (columns == 0) m_plot->xAxis->setRange(0, 1);
    m_plot->yAxis->setRange(-0.5, rows - 0.5);
    m_plot->replot(QCustomPlot::rpRefreshHint);
}

void MappickWidget::drawOverlays()
{
    m_items.clear();
    for (int i = m_plot->itemCount() - 1; i >= 0; --i) {
        QCPAbstractItem* item = m_plot->item(i);
        if (item->property(kIsSelection).toBool()) m_plot->removeItem(item);
    }
    const QSharedPointer<SampleMetaData> sample = currentSample();
    if (!sample) return;
    const double w0 = sample->startTimestamp() - m_timeBefore;
    const double w1 = sample->endTimestamp() + m_timeAfter;
    auto drawGroup = [&](const QSharedPointer<SelectionGroup>& g, const QColor& colour) {
        if (!g) return;
        for (const auto& s : g->selections())
            if (s->endTimestamp() > w0 && s->startTimestamp() < w1) drawSelection(s, colour);
    };
    drawGroup(m_currentGroup, Qt::red);
    drawGroup(baselineGroup(), Qt::blue);
}

void MappickWidget::drawSelection(const QSharedPointer<Selection>& s, const QColor& colour)
{
    const int rows = int(m_channels.size());
    auto* band = new QCPItemRect(m_plot);
    band->setProperty(kIsSelection, true);
    band->setLayer(QStringLiteral("overlay"));
    for (QCPItemPosition* p : {band->topLeft, band->bottomRight})
        p->setType(QCPItemPosition::ptPlotCoords);
    band->topLeft->setCoords(toX(s->startTimestamp()), rows + 1);
    band->bottomRight->setCoords(toX(s->endTimestamp()), -1);
    band->setSelectable(true);
    band->setPen(QPen(colour, 3, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    band->setSelectedPen(QPen(colour, 3, Qt::DotLine, Qt::SquareCap, Qt::BevelJoin));
    band->setBrush(QColor(255, 255, 255, 50));
    band->setSelectedBrush(QColor(255, 255, 255, 50));
    if (s == m_selected) band->setSelected(true);
    QWeakPointer<Selection> weak = s;
    connect(band, &QCPItemRect::selectionChanged, this, [this, weak](bool on) {
        const QSharedPointer<Selection> sel = weak.toStrongRef();
        if (on)
            m_selected = sel;
        else if (m_selected == sel)
            m_selected.reset();
    });
    m_items.insert(s.data(), band);
    if (!s->comment().isEmpty()) {
        auto* label = new QCPItemText(m_plot);
        label->setProperty(kIsSelection, true);
        label->setLayer(QStringLiteral("overlay"));
        label->position->setType(QCPItemPosition::ptPlotCoords);
        label->position->setCoords(toX(s->startTimestamp()) + 0.5, rows - 0.5);
        label->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setText(s->comment());
        label->setSelectable(false);
    }
}

void MappickWidget::matchGroupToSample()
{
    const QSharedPointer<SampleMetaData> sample = currentSample();
    if (!sample || !m_data) return;
    const QString best =
        OstrelHelpers::bestMatch(sample->sampleName(), m_data->selectionGroupNames(), m_matchRatio);
    if (best.isEmpty() || !m_data->isSelectionGroup(best)) {
        qDebug() << "Could not find a suitable match for" << sample->sampleName();
        emit matchFound(false);
        return;
    }
    if (m_groupBox->currentText() != best || !m_currentGroup || m_currentGroup->name() != best) {
        m_groupBox->setCurrentText(best);
        m_currentGroup = m_data->selectionGroup(best);
    }
    emit matchFound(true);
}

void MappickWidget::updateGroups()
{
    if (!m_data) return;
    // A group that left the session is no target any more.
    if (m_currentGroup && !m_data->selectionGroups().contains(m_currentGroup)) m_currentGroup.reset();
    if (m_selected && m_selected->group() && !m_data->selectionGroups().contains(m_selected->group()))
        m_selected.reset();
    const QString remembered = m_groupBox->currentText();
    m_groupBox->clear();
    m_groupBox->addItems(m_data->selectionGroupNames());
    const int i = m_groupBox->findText(remembered, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (i >= 0) m_groupBox->setCurrentIndex(i);
    if (m_currentGroup) {
        const int j = m_groupBox->findText(m_currentGroup->name(), Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (j >= 0) m_groupBox->setCurrentIndex(j);
    } else if (m_groupBox->count() > 0) {
        m_currentGroup = m_data->selectionGroup(m_groupBox->currentText());
    }
}

void MappickWidget::plotMousePress(QMouseEvent* event)
{
    if (!currentSample()) return;
    const double t = toTime(m_plot->xAxis->pixelToCoord(event->pos().x()));
    m_pressTime = t;
    m_lastDragTime = t;
    m_pressButton = event->button();
    m_moved = false;
    m_dragMode = DragMode::Band;
    if (event->button() == Qt::LeftButton && m_selected) {
        if (std::abs(m_selected->startTimestamp() - t) < kEdgeSeconds)
            m_dragMode = DragMode::StartEdge;
        else if (std::abs(m_selected->endTimestamp() - t) < kEdgeSeconds)
            m_dragMode = DragMode::EndEdge;
        else if (m_selected->startTimestamp() < t && t < m_selected->endTimestamp())
            m_dragMode = DragMode::Move;
    }
}

void MappickWidget::plotMouseMove(QMouseEvent* event)
{
    const int rows = m_map->data()->valueSize();
    const double row = std::round(m_plot->yAxis->pixelToCoord(event->pos().y()));
    if (row < 0 || row >= rows) {
        m_outline->setVisible(false);
    } else {
        m_outline->topLeft->setCoords(0, row + 0.5);
        m_outline->bottomRight->setCoords(m_window.columns * m_window.timeStep, row - 0.5);
        m_outline->setPen(QPen(Qt::gray, 2));
        m_outline->setVisible(true);
    }
    if (!(event->buttons() & (Qt::LeftButton | Qt::RightButton)) || !currentSample()) {
        m_plot->replot(QCustomPlot::rpQueuedReplot);
        return;
    }
    const double t = toTime(m_plot->xAxis->pixelToCoord(event->pos().x()));
    m_moved = true;
    if (m_dragMode == DragMode::Band) {
        m_band->topLeft->setType(QCPItemPosition::ptPlotCoords);
        m_band->bottomRight->setType(QCPItemPosition::ptPlotCoords);
        m_band->topLeft->setCoords(toX(std::min(m_pressTime, t)), rows - 0.5);
        m_band->bottomRight->setCoords(toX(std::max(m_pressTime, t)), -0.5);
        m_band->setVisible(true);
    } else if (m_selected) {
        if (m_dragMode == DragMode::StartEdge) m_selected->setStartTimestamp(t);
        if (m_dragMode == DragMode::EndEdge) m_selected->setEndTimestamp(t);
        if (m_dragMode == DragMode::Move) {
            m_selected->setStartTimestamp(m_selected->startTimestamp() + t - m_lastDragTime);
            m_selected->setEndTimestamp(m_selected->endTimestamp() + t - m_lastDragTime);
            m_lastDragTime = t;
        }
        if (QCPItemRect* band = m_items.value(m_selected.data())) {
            band->topLeft->setCoords(toX(m_selected->startTimestamp()), band->topLeft->coords().y());
            band->bottomRight->setCoords(toX(m_selected->endTimestamp()), -1);
        }
    }
    m_plot->replot(QCustomPlot::rpQueuedReplot);
}

void MappickWidget::plotMouseRelease(QMouseEvent* event)
{
    const DragMode mode = m_dragMode;
    m_dragMode = DragMode::None;
    m_band->setVisible(false);
    if (!m_moved || !currentSample()) {
        m_plot->replot(QCustomPlot::rpQueuedReplot);
        return;
    }
    m_moved = false;
    const double t = toTime(m_plot->xAxis->pixelToCoord(event->pos().x()));
    if (mode == DragMode::Band) {
        addSelection(m_pressTime, t, m_pressButton);
        return;
    }
    if (mode != DragMode::None && m_selected) {
        // An edge dragged past the other one leaves the selection reversed: put it in order, and let
        // the group sort it back into place.
        const double a = m_selected->startTimestamp();
        const double b = m_selected->endTimestamp();
        if (b < a) {
            m_selected->setStartTimestamp(b);
            m_selected->setEndTimestamp(a);
        }
        if (const auto g = m_selected->group()) {
            const QSharedPointer<Selection> s = m_selected;
            g->removeSelection(s, true);
            g->addSelection(s, false);
        }
        updateHeatmap();
    }
}

void MappickWidget::dragSelection(double t0, double t1, Qt::MouseButton button)
{
    addSelection(t0, t1, button);
}

void MappickWidget::addSelection(double t0, double t1, Qt::MouseButton button)
{
    qDebug() << "addSelection" << t0 << t1;
    QSharedPointer<SelectionGroup> group;
    if (button == Qt::LeftButton)
        group = m_currentGroup;
    else if (button == Qt::RightButton)
        group = baselineGroup();
    else {
        qDebug() << "Not doing anything for other mouse buttons...";
        return;
    }
    if (group && m_data && !m_data->selectionGroups().contains(group)) group.reset();
    if (!group) {
        frontdialogs::warning(this, tr("Heatmap Selector"),
                             tr("You must specify a group before adding selections."), QMessageBox::Ok);
        return;
    }
    const QSharedPointer<SampleMetaData> sample = currentSample();
    if (!sample || !(t0 != t1)) return;
    auto s = QSharedPointer<Selection>::create(group, false);
    s->setStartTimestamp(std::min(t0, t1));
    s->setEndTimestamp(std::max(t0, t1));
    s->setName(sample->sampleName());
    group->addSelection(s, false);
    updateHeatmap();
}

void MappickWidget::deleteSelected()
{
    if (!m_selected) return;
    const auto group = m_selected->group();
    if (group) CUI().undoStack()->push(new DeleteSelectionCommand(group, m_selected));
    m_selected.reset();
    updateHeatmap();
}

void MappickWidget::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_A: {
        if (!m_selected) return;
        bool ok = false;
        const QString text = frontdialogs::getText(this, tr("Selection comment"), tr("Selection comment"),
                                                   QLineEdit::Normal, m_selected->comment(), &ok);
        if (ok && m_selected) {
            m_selected->setComment(text);
            updateHeatmap();
        }
        break;
    }
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        deleteSelected();
        break;
    case Qt::Key_Left:
    case Qt::Key_Up:
        gotoPrevious();
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        gotoNext();
        break;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

void MappickWidget::plotDoubleClick(QMouseEvent* event)
{
    const double row = std::round(m_plot->yAxis->pixelToCoord(event->pos().y()));
    if (row < 0 || row >= m_channels.size()) return;
    const QSharedPointer<SampleMetaData> sample = currentSample();
    if (!sample || !m_data) return;
    auto* popup = new PopupPlot(nullptr);
    popup->setDeleteOnDismissed(true);
    popup->setupPlot(m_data, m_channels.at(int(row)), m_currentGroup,
                     sample->startDateTime().addMSecs(qint64(-m_timeBefore * 1000)),
                     sample->endDateTime().addMSecs(qint64(m_timeAfter * 1000)));
    popup->pointTo(m_plot->mapToGlobal(event->pos()));
}

void MappickWidget::restoreSettings()
{
    QSettings settings;
    const int p = settings.value(QStringLiteral("Mappick/SplitterPos"), 175).toInt();
    const int w = settings.value(QStringLiteral("Mappick/Width"), 800).toInt();
    m_splitter->setSizes({p, std::max(1, w - p)});
    resize(settings.value(QStringLiteral("Mappick/Size"), QSize(600, 800)).toSize());
    // Without a place of the user's the window opens over its main window (uitool::showToolWindow),
    // not in the screen's corner, where the window system would put its title bar out of reach.
    if (settings.contains(QStringLiteral("Mappick/Position"))) {
        move(settings.value(QStringLiteral("Mappick/Position")).toPoint());
        uitool::markGeometryRestored(this);
    }
    m_timeBefore = settings.value(QStringLiteral("Mappick/TimeBefore"), 0.0).toDouble();
    m_timeAfter = settings.value(QStringLiteral("Mappick/TimeAfter"), 0.0).toDouble();
    bool ok = false;
    m_gradientPreset = settings.value(QStringLiteral("Mappick/GradientPreset"), 6).toInt(&ok);
    if (!ok) m_gradientPreset = 0;
    m_gradient = gradientpresets::gradient(m_gradientPreset);
    m_logScale = settings.value(QStringLiteral("Mappick/Log"), false).toBool();
    m_matchRatio = settings.value(QStringLiteral("Mappick/MatchRatio"), 0.5).toDouble();
    m_follow = settings.value(QStringLiteral("Mappick/Follow"), false).toBool();
    emit stateRestored();
}

void MappickWidget::loadControls()
{
    const double before = m_timeBefore, after = m_timeAfter, ratio = m_matchRatio;
    const bool follow = m_follow, log = m_logScale;
    const int preset = m_gradientPreset;
    m_followBox->setChecked(follow);
    m_scaling->setCurrentIndex(log ? 1 : 0);
    m_ratio->setValue(ratio);
    for (int i = 0; i < m_gradientBox->count(); ++i)
        if (m_gradientBox->itemData(i, Qt::UserRole + 1) == QVariant(preset))
            m_gradientBox->setCurrentIndex(i);
    m_before->setValue(before);
    m_after->setValue(after);
    updateHeatmap();
}

void MappickWidget::saveSettings()
{
    QSettings settings;
    settings.setValue(QStringLiteral("Mappick/SplitterPos"), m_splitter->sizes().value(0));
    settings.setValue(QStringLiteral("Mappick/Width"), width());
    settings.setValue(QStringLiteral("Mappick/Size"), size());
    settings.setValue(QStringLiteral("Mappick/Position"), pos());
    settings.setValue(QStringLiteral("Mappick/TimeBefore"), m_timeBefore);
    settings.setValue(QStringLiteral("Mappick/TimeAfter"), m_timeAfter);
    settings.setValue(QStringLiteral("Mappick/GradientPreset"), m_gradientPreset);
    settings.setValue(QStringLiteral("Mappick/Log"), m_logScale);
    settings.setValue(QStringLiteral("Mappick/MatchRatio"), m_matchRatio);
    settings.setValue(QStringLiteral("Mappick/Follow"), m_follow);
}

void MappickWidget::closeEvent(QCloseEvent* event)
{
    // Saved while the window is whole, not from its destruction.
    saveSettings();
    QWidget::closeEvent(event);
}
