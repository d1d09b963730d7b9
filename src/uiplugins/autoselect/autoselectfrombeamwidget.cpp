#include "autoselectfrombeamwidget.h"

#include "addmatchescommand.h"
#include "autoselectevaluation.h"

#include "commonui/commonui.h"
#include "datamanager/datamanager.h"
#include "delegates/comparatordelegate.h"
#include "delegates/itemdelegates.h"
#include "log/log.h"
#include "models/ascriteriamodel.h"
#include "plotting/ostrelcustomplot.h"
#include "plotting/qcpadditions.h"
#include "records/samplemetadata.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"
#include "referencematerialmanager/referencematerial.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "resultsmanager/resultsmanager.h"
#include "sessionmanager.h"
#include "uitools/uitoolframe.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QToolButton>
#include <QUndoStack>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace {

const QString kOrigin = QStringLiteral("void AutoselectFromBeamWidget::processCriteria()");

QDoubleSpinBox* limitBox(const char* name, int decimals, double min, double max, double step, double value)
{
    auto* box = new QDoubleSpinBox();
    box->setObjectName(QLatin1String(name));
    box->setDecimals(decimals);
    box->setRange(min, max);
    box->setSingleStep(step);
    box->setValue(value);
    // As wide as its largest value needs: "1000.00" must show whole.
    box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return box;
}

QToolButton* toolButton(const char* name, const QString& text, int codePoint)
{
    auto* b = new QToolButton();
    b->setObjectName(QLatin1String(name));
    b->setText(text);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setIcon(CUI().icon(codePoint, QVariantMap()));
    return b;
}

void prepareView(QTableView* view)
{
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    view->horizontalHeader()->setStretchLastSection(true);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setAlternatingRowColors(true);
}

QSpacerItem* expanding()
{
    return new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

} // namespace

AutoselectFromBeamWidget::AutoselectFromBeamWidget(DataManager* data,
                                                   ReferenceMaterialManager* referenceMaterials,
                                                   QWidget* parent)
    : QWidget(parent), m_data(data), m_referenceMaterials(referenceMaterials)
{
    setObjectName(QStringLiteral("AutoselectFromBeamWidget"));
    registerAutoselectCriterionTypes();
    buildForm();
    m_plot->setTools(OstrelCustomPlot::XDrag | OstrelCustomPlot::YDrag | OstrelCustomPlot::XZoom |
                     OstrelCustomPlot::YZoom | OstrelCustomPlot::Log);

    populateGroups();

    const QStringList channels = m_data->channelList(TimeSeriesData::AllTimeSeriesTypes, QString());
    if (!channels.isEmpty())
        m_displayChannel = m_data->timeSeries(channels.first(), TimeSeriesData::AllTimeSeriesTypes);

    m_criteriaModel = new ASCriteriaModel(&m_criteria, this);
    m_criteriaView->setModel(m_criteriaModel);
    m_matchesModel = new ASMatchesModel(&m_matches, this);
    m_matchesProxy = new QSortFilterProxyModel(this);
    m_matchesProxy->setSourceModel(m_matchesModel);
    m_matchesView->setModel(m_matchesProxy);
    m_matchesView->setSortingEnabled(true);
    m_matchesView->sortByColumn(0, Qt::AscendingOrder);

    m_channelBox->addItems(channels);

    connect(m_channelBox, &QComboBox::currentTextChanged, this,
            &AutoselectFromBeamWidget::changeDisplayChannel);
    connect(m_addCriteriaButton, &QToolButton::clicked, this, &AutoselectFromBeamWidget::addCriterion);
    connect(m_removeCriteriaButton, &QToolButton::clicked, this, &AutoselectFromBeamWidget::removeCriterion);
    connect(m_selectAll, &QToolButton::clicked, m_matchesModel, &ASMatchesModel::selectAll);
    connect(m_selectNone, &QToolButton::clicked, m_matchesModel, &ASMatchesModel::selectNone);
    connect(m_addSelectionsButton, &QPushButton::clicked, this, &AutoselectFromBeamWidget::addSelections);
    connect(m_fileLabel, &QCheckBox::toggled, this, &AutoselectFromBeamWidget::labelsCheckBoxClicked);

    m_criteriaView->setItemDelegateForColumn(0, new ComboBoxDelegate(channels, m_criteriaView));
    m_criteriaView->setItemDelegateForColumn(1, new ComparatorDelegate(m_criteriaView));
    prepareView(m_criteriaView);
    prepareView(m_matchesView);

    auto ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
    ticker->setDateTimeFormat(QStringLiteral("HH:mm:ss\nyyyy-MM-dd"));
    m_plot->xAxis->setTicker(ticker);
    m_plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);

    m_displayGraph = m_plot->addGraph();
    m_tickedGraph = m_plot->addGraph();
    for (QCPGraph* g : {m_displayGraph, m_tickedGraph}) {
        g->setPen(QPen(QColor(QStringLiteral("grey")), 1));
        if (m_displayChannel) setGraphData(g, *m_displayChannel, false, true);
    }
    rescale();

    // The shortest duration worth asking for is one sampling step.
    QSharedPointer<OstrelArray> indexTime;
    try {
        indexTime = m_data->indexTime();
    } catch (const std::runtime_error&) {
    }
    double step = 1;
    if (indexTime && indexTime->n_elem > 2) step = arma::median(arma::diff(*indexTime));
    if (!std::isfinite(step) || step < 0) step = 1;
    m_minDuration->setMinimum(step);

    for (QDoubleSpinBox* box : {m_cropStart, m_cropEnd, m_minDuration, m_maxDuration})
        connect(box, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
                &AutoselectFromBeamWidget::processCriteria);
    connect(m_criteriaModel, &ASCriteriaModel::dataChanged, this, &AutoselectFromBeamWidget::processCriteria);
    connect(m_plot, &QCustomPlot::mouseDoubleClick, this, &AutoselectFromBeamWidget::rescale);
    connect(m_matchesModel, &ASMatchesModel::dataChanged, this, &AutoselectFromBeamWidget::processMatches);
    // Matches made on a channel that is then removed no longer hold: the criteria are evaluated again,
    // and the window says which channel is missing.
    if (m_data)
        connect(m_data, &DataManager::channelDeleted, this, [this](const QString& name) {
            for (const AutoselectCriterion* c : qAsConst(m_criteria))
                if (c && c->isEnabled() && c->channel() == name) {
                    processCriteria();
                    return;
                }
        });

    m_plot->setBackground(palette().color(QPalette::Current, QPalette::Window));
    m_plot->axisRect()->setBackground(Qt::white);
    const QColor text = palette().color(QPalette::Current, QPalette::Text);
    for (QCPAxis* axis : {m_plot->xAxis, m_plot->yAxis}) {
        axis->setLabelColor(text);
        axis->setTickLabelColor(text);
    }
}

AutoselectFromBeamWidget::~AutoselectFromBeamWidget()
{
    // The views and models go with the window; the records they show go here, after them.
    delete m_matchesView;
    delete m_criteriaView;
    qDeleteAll(m_criteria);
    m_criteria.clear();
    qDeleteAll(m_matches);
    m_matches.clear();
}

void AutoselectFromBeamWidget::buildForm()
{
    setWindowTitle(tr("Automatic Selections"));
    resize(1112, 639);
    auto* outer = new QVBoxLayout(this);
    outer->setObjectName(QStringLiteral("verticalLayout_3"));
    outer->setSpacing(6);
    outer->setContentsMargins(6, 6, 6, 6);

    auto* top = new QHBoxLayout();
    top->setObjectName(QStringLiteral("horizontalLayout_5"));
    outer->addLayout(top);

    auto* criteriaGroup = new QGroupBox(tr("Criteria"));
    criteriaGroup->setObjectName(QStringLiteral("groupBox"));
    auto* criteriaLayout = new QVBoxLayout(criteriaGroup);
    criteriaLayout->setObjectName(QStringLiteral("verticalLayout"));
    criteriaLayout->setSpacing(6);
    criteriaLayout->setContentsMargins(6, 6, 6, 6);
    auto* criteriaTools = new QHBoxLayout();
    criteriaTools->setObjectName(QStringLiteral("horizontalLayout_3"));
    m_addCriteriaButton = toolButton("addCriteriaButton", tr("Add"), 0xf067);
    m_removeCriteriaButton = toolButton("removeCriteriaButton", tr("Remove"), 0xf068);
    criteriaTools->addWidget(m_addCriteriaButton);
    criteriaTools->addWidget(m_removeCriteriaButton);
    criteriaTools->addItem(expanding());
    criteriaLayout->addLayout(criteriaTools);
    m_criteriaView = new QTableView();
    m_criteriaView->setObjectName(QStringLiteral("criteriaView"));
    criteriaLayout->addWidget(m_criteriaView);
    auto* limits = new QHBoxLayout();
    limits->setObjectName(QStringLiteral("horizontalLayout"));
    auto* cropLabel = new QLabel(tr("Crop"));
    cropLabel->setObjectName(QStringLiteral("label_3"));
    // Which box crops which end of a match.
    auto* cropStartLabel = new QLabel(tr("start (s)"));
    cropStartLabel->setObjectName(QStringLiteral("cropStartLabel"));
    auto* cropEndLabel = new QLabel(tr("end (s)"));
    cropEndLabel->setObjectName(QStringLiteral("cropEndLabel"));
    m_cropStart = limitBox("cropStartSpinBox", 1, -1000, 1000, 0.1, 0);
    m_cropStart->setToolTip(tr("Seconds taken off the start of every match"));
    m_cropEnd = limitBox("cropEndSpinBox", 1, -1000, 1000, 0.1, 0);
    m_cropEnd->setToolTip(tr("Seconds taken off the end of every match"));
    cropStartLabel->setBuddy(m_cropStart);
    cropEndLabel->setBuddy(m_cropEnd);
    m_minDuration = limitBox("minDurationSpinBox", 3, 0, 100000, 1, 10);
    m_maxDuration = limitBox("maxDurationSpinBox", 2, 0, 100000, 1, 1000);
    auto* minLabel = new QLabel(tr("Min duration (s)"));
    minLabel->setObjectName(QStringLiteral("label"));
    auto* maxLabel = new QLabel(tr("Max duration (s)"));
    maxLabel->setObjectName(QStringLiteral("label_6"));
    limits->addWidget(cropLabel);
    limits->addWidget(cropStartLabel);
    limits->addWidget(m_cropStart);
    limits->addWidget(cropEndLabel);
    limits->addWidget(m_cropEnd);
    limits->addItem(expanding());
    limits->addWidget(minLabel);
    limits->addWidget(m_minDuration);
    limits->addItem(expanding());
    limits->addWidget(maxLabel);
    limits->addWidget(m_maxDuration);
    criteriaLayout->addLayout(limits);
    m_notice = new QLabel();
    m_notice->setObjectName(QStringLiteral("criteriaNoticeLabel"));
    m_notice->setWordWrap(true);
    m_notice->setTextFormat(Qt::PlainText);
    m_notice->hide();
    criteriaLayout->addWidget(m_notice);
    top->addWidget(criteriaGroup);

    auto* matchesGroup = new QGroupBox(tr("Matches"));
    matchesGroup->setObjectName(QStringLiteral("groupBox_2"));
    auto* matchesLayout = new QVBoxLayout(matchesGroup);
    matchesLayout->setObjectName(QStringLiteral("verticalLayout_2"));
    matchesLayout->setSpacing(6);
    matchesLayout->setContentsMargins(6, 6, 6, 6);
    auto* matchTools = new QHBoxLayout();
    matchTools->setObjectName(QStringLiteral("horizontalLayout_4"));
    m_selectAll = toolButton("selectAllMatches", tr("Select all"), 0xf05d);
    m_selectNone = toolButton("selectNoMatches", tr("Select none"), 0xf10c);
    matchTools->addWidget(m_selectAll);
    matchTools->addWidget(m_selectNone);
    matchTools->addItem(expanding());
    matchesLayout->addLayout(matchTools);
    m_matchesView = new QTableView();
    m_matchesView->setObjectName(QStringLiteral("matchesView"));
    matchesLayout->addWidget(m_matchesView);
    auto* countRow = new QHBoxLayout();
    countRow->setObjectName(QStringLiteral("horizontalLayout_6"));
    countRow->setContentsMargins(0, 0, 0, 0);
    m_selectedLabel = new QLabel(tr("0 of 0 matches selected"));
    m_selectedLabel->setObjectName(QStringLiteral("selectedMatchesLabel"));
    countRow->addWidget(m_selectedLabel);
    countRow->addItem(expanding());
    matchesLayout->addLayout(countRow);
    top->addWidget(matchesGroup);

    m_plot = new OstrelCustomPlot();
    m_plot->setObjectName(QStringLiteral("m_timeSeriesPlot"));
    m_plot->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::MinimumExpanding);
    m_plot->setMinimumHeight(150);
    outer->addWidget(m_plot);

    auto* bottom = new QHBoxLayout();
    bottom->setObjectName(QStringLiteral("horizontalLayout_2"));
    bottom->setSpacing(3);
    auto* channelLabel = new QLabel(tr("Channel"));
    channelLabel->setObjectName(QStringLiteral("label_5"));
    m_channelBox = new QComboBox();
    m_channelBox->setObjectName(QStringLiteral("channelSelectBox"));
    auto* groupLabel = new QLabel(tr("Group"));
    groupLabel->setObjectName(QStringLiteral("label_2"));
    QFont normal = groupLabel->font();
    normal.setWeight(QFont::Normal);
    groupLabel->setFont(normal);
    m_groupBox = new QComboBox();
    m_groupBox->setObjectName(QStringLiteral("groupComboBox"));
    m_groupBox->setEditable(true);
    auto* labelLabel = new QLabel(tr("Label"));
    labelLabel->setObjectName(QStringLiteral("label_4"));
    m_labelEdit = new QLineEdit();
    m_labelEdit->setObjectName(QStringLiteral("labelLineEdit"));
    m_labelEdit->setMaximumWidth(100);
    m_fileLabel = new QCheckBox(tr("Use filename for label?"));
    m_fileLabel->setObjectName(QStringLiteral("fileLabelCheckBox"));
    m_replace = new QCheckBox(tr("Replace existing?"));
    m_replace->setObjectName(QStringLiteral("replaceCheckBox"));
    m_baseline = new QCheckBox(tr("Baseline group?"));
    m_baseline->setObjectName(QStringLiteral("blCheckBox"));
    // The program's resource icon when it is built in, else the icon font's plus-circle.
    const QString addIcon = QStringLiteral(":/icons/add.png");
    m_addSelectionsButton = new QPushButton(
        QFile::exists(addIcon) ? QIcon(addIcon) : CUI().icon(0xf055, QVariantMap()), tr("Add selections"));
    m_addSelectionsButton->setObjectName(QStringLiteral("addSelectionsButton"));
    bottom->addWidget(channelLabel);
    bottom->addWidget(m_channelBox);
    bottom->addItem(expanding());
    bottom->addWidget(groupLabel);
    bottom->addWidget(m_groupBox);
    bottom->addItem(expanding());
    bottom->addWidget(labelLabel);
    bottom->addWidget(m_labelEdit);
    bottom->addItem(expanding());
    bottom->addWidget(m_fileLabel);
    bottom->addItem(expanding());
    bottom->addWidget(m_replace);
    bottom->addItem(expanding());
    bottom->addWidget(m_baseline);
    bottom->addItem(expanding());
    bottom->addWidget(m_addSelectionsButton);
    outer->addLayout(bottom);
    m_addReport = new QLabel();
    m_addReport->setObjectName(QStringLiteral("addReportLabel"));
    m_addReport->setWordWrap(true);
    m_addReport->setTextFormat(Qt::PlainText);
    m_addReport->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_addReport->hide();
    outer->addWidget(m_addReport);
}

void AutoselectFromBeamWidget::rescale()
{
    m_plot->rescaleAxes();
    // A little room above and below, so that overlays along the extremes stay visible.
    m_plot->yAxis->scaleRange(1.06, m_plot->yAxis->range().center());
    m_plot->replot(QCustomPlot::rpRefreshHint);
}

void AutoselectFromBeamWidget::addCriterion()
{
    m_criteriaModel->insertRows(m_criteriaModel->rowCount(), 1);
    processCriteria();
}

void AutoselectFromBeamWidget::removeCriterion()
{
    QList<int> rows;
    for (const QModelIndex& index : m_criteriaView->selectionModel()->selectedRows(0))
        rows << index.row();
    if (rows.isEmpty()) return;
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (int row : rows)
        m_criteriaModel->removeRows(row, 1);
    processCriteria();
}

void AutoselectFromBeamWidget::deleteMatches()
{
    m_matchesModel->resetModel();
    QList<OstrelSampleMetaData*> old;
    old.swap(m_matches);
    m_matchRuns.clear();
    m_matchesModel->resetModel();
    qDeleteAll(old);
}

void AutoselectFromBeamWidget::rememberTicks()
{
    // Runs ticked now, in tick order, after the remembered ones that are still ticked or that the
    // last evaluation did not find (typing a limit passes through values that drop matches for a
    // moment).
    using RunKey = QPair<quint64, quint64>;
    const auto key = [](const std::pair<arma::uword, arma::uword>& run) { return RunKey(run.first, run.second); };
    QHash<RunKey, bool> found;  // run of every current match: ticked or not
    QHash<const OstrelSampleMetaData*, int> place;
    for (int i = 0; i < m_matches.size() && size_t(i) < m_matchRuns.size(); ++i) {
        place.insert(m_matches.at(i), i);
        found.insert(key(m_matchRuns[size_t(i)]), false);
    }
    std::vector<std::pair<arma::uword, arma::uword>> tickedNow;
    for (const OstrelSampleMetaData* match : m_matchesModel->selectedMatches()) {
        const int at = place.value(match, -1);
        if (at < 0) continue;
        found[key(m_matchRuns[size_t(at)])] = true;
        tickedNow.push_back(m_matchRuns[size_t(at)]);
    }
    std::vector<std::pair<arma::uword, arma::uword>> kept;
    QHash<RunKey, bool> inKept;
    for (const auto& run : m_tickedRuns) {
        const auto it = found.constFind(key(run));
        if (it != found.constEnd() && !it.value()) continue;  // shown and unticked
        kept.push_back(run);
        inKept.insert(key(run), true);
    }
    for (const auto& run : tickedNow)
        if (!inKept.contains(key(run))) kept.push_back(run);
    m_tickedRuns.swap(kept);
}

void AutoselectFromBeamWidget::processCriteria()
{
    rememberTicks();
    deleteMatches();
    if (!m_data) return;
    const autoselect::RunLimits limits{m_cropStart->value(), m_cropEnd->value(), m_minDuration->value(),
                                       m_maxDuration->value()};
    const autoselecteval::Evaluation evaluation = autoselecteval::evaluate(*m_data, m_criteria, limits);
    // The reason an evaluation stopped is shown beside the criteria, not only in the log.
    m_notice->setText(evaluation.complete ? QString() : evaluation.message);
    m_notice->setVisible(!evaluation.complete);
    if (!evaluation.complete) {
        OvLog().informationWithOrigin(evaluation.message, kOrigin);
        processMatches();
        return;
    }
    m_matches = autoselecteval::makeMatches(*m_data, evaluation.runs);
    for (const autoselect::Run& run : evaluation.runs) m_matchRuns.emplace_back(run.first, run.last);

    // The display channel's values at the accepted points; a display channel off the index time shows
    // only the points it shares with the mask.
    if (m_matchedGraph) m_plot->removeGraph(m_matchedGraph);
    m_matchedGraph = nullptr;
    if (m_displayChannel && m_displayChannel->data() && m_displayChannel->time()) {
        const OstrelArray& values = *m_displayChannel->data();
        arma::vec overlay(values.n_elem);
        overlay.fill(std::numeric_limits<double>::quiet_NaN());
        const arma::uword shared = std::min<arma::uword>(values.n_elem, evaluation.mask.n_elem);
        for (arma::uword i = 0; i < shared; ++i)
            if (evaluation.mask[i] != 0) overlay[i] = values[i];
        m_matchedGraph = m_plot->addGraph();
        m_matchedGraph->setPen(QPen(QColor(QStringLiteral("blue")), 1));
        setGraphData(m_matchedGraph, *m_displayChannel->time(), overlay, true);
    }
    m_plot->replot(QCustomPlot::rpRefreshHint);
    m_matchesModel->resetModel();
    // Matches made from the same runs as ticked ones stay ticked, in the order they were ticked.
    QList<OstrelSampleMetaData*> kept;
    if (!m_tickedRuns.empty()) {
        QHash<QPair<quint64, quint64>, int> runs;
        for (size_t i = 0; i < m_matchRuns.size(); ++i)
            runs.insert(qMakePair(quint64(m_matchRuns[i].first), quint64(m_matchRuns[i].second)), int(i));
        for (const auto& run : m_tickedRuns) {
            const int at = runs.value(qMakePair(quint64(run.first), quint64(run.second)), -1);
            if (at >= 0 && at < m_matches.size()) kept << m_matches.at(at);
        }
    }
    if (!kept.isEmpty()) m_matchesModel->setSelectedMatches(kept);
    processMatches();
}

void AutoselectFromBeamWidget::processMatches()
{
    const QList<OstrelSampleMetaData*> ticked = m_matchesModel->selectedMatches();
    m_selectedLabel->setText(tr("%1 of %2 matches selected").arg(ticked.size()).arg(m_matches.size()));
    if (!m_displayChannel || !m_displayChannel->data() || !m_displayChannel->time()) return;
    const OstrelArray& time = *m_displayChannel->time();
    const OstrelArray& values = *m_displayChannel->data();
    const arma::uword n = std::min(time.n_elem, values.n_elem);
    arma::vec overlay(values.n_elem);
    overlay.fill(std::numeric_limits<double>::quiet_NaN());
    for (const OstrelSampleMetaData* match : ticked) {
        const arma::uword a = arma::uword(
            std::lower_bound(time.begin(), time.begin() + n, match->startTimestamp()) - time.begin());
        const arma::uword b = arma::uword(
            std::lower_bound(time.begin(), time.begin() + n, match->endTimestamp()) - time.begin());
        for (arma::uword i = a; i <= b && i < n; ++i)
            overlay[i] = values[i];
    }
    if (m_tickedGraph) m_plot->removeGraph(m_tickedGraph);
    m_tickedGraph = m_plot->addGraph();
    m_tickedGraph->setPen(QPen(QColor(QStringLiteral("lightgreen")), 1));
    setGraphData(m_tickedGraph, time, overlay, true);
    m_plot->replot(QCustomPlot::rpRefreshHint);
}

void AutoselectFromBeamWidget::report(const QString& text, bool done)
{
    // In the window, beside the button, until the next press: no box to close after each step.
    m_addReport->setText(text);
    // A refusal in red, readable on the light and the dark themes.
    m_addReport->setStyleSheet(done ? QString() : QStringLiteral("color: rgb(220, 70, 70);"));
    m_addReport->show();
}

void AutoselectFromBeamWidget::addSelections()
{
    if (!m_data) return;
    const QString groupName = m_groupBox->currentText();
    if (groupName.isEmpty()) {
        report(tr("The selection group name cannot be blank."), false);
        return;
    }
    const QList<OstrelSampleMetaData*> ticked = m_matchesModel->selectedMatches();
    // Nothing ticked would only empty or retype the group: refuse rather than change it for nothing.
    if (ticked.isEmpty()) {
        report(tr("Tick the matches to add first; nothing was changed."), false);
        return;
    }
    QStringList rmNames;
    if (m_referenceMaterials)
        for (const ReferenceMaterial* rm : m_referenceMaterials->referenceMaterials())
            rmNames << rm->property(QStringLiteral("Name")).toString();

    QSharedPointer<SelectionGroup> group;
    bool create = false;
    try {
        group = m_data->selectionGroup(groupName);
    } catch (const std::runtime_error&) {
        group = QSharedPointer<SelectionGroup>::create(
            m_data.data(), groupName,
            rmNames.contains(groupName) ? SelectionGroup::sgReferenceMaterial : SelectionGroup::sgSample);
        create = true;
    }

    QList<QSharedPointer<Selection>> selections;
    selections.reserve(ticked.size());
    const bool useFile = m_fileLabel->checkState() == Qt::Checked;
    int k = 0;
    for (const OstrelSampleMetaData* match : ticked) {
        ++k;
        auto s =
            QSharedPointer<Selection>::create(group, match->startTimestamp(), match->endTimestamp(), false);
        QString name;
        if (useFile) {
            const QString path = match->sourceFileName();
            name = QFileInfo(path).fileName();
            // A match outside every imported file has no file name: number it instead.
            if (name.isEmpty() || name == QLatin1String(".")) name.clear();
        }
        if (name.isEmpty())
            name = QStringLiteral("%1%2").arg(useFile ? QString() : m_labelEdit->text()).arg(k);
        s->setName(name);
        selections << s;
    }

    AddMatchesCommand::Options options;
    options.replace = m_replace->isChecked();
    options.baseline = m_baseline->isChecked();
    auto* command = new AddMatchesCommand(m_data.data(), group, create, selections, options);
    if (create) OvLog().debug(QStringLiteral("Group %1 doesn't exist -- creating it now...").arg(groupName));
    CUI().undoStack()->push(command);

    report(tr("Added %1 selections to group '%2'").arg(selections.size()).arg(group->name()), true);
    OvLog().information(
        tr("Added %1 selections to selection group %2 using start and end crop values of %3 and %4 s, "
           "respectively, and a "
           "minimum duration of %5, with the following criteria: %6. This group now has %7 selections.")
            .arg(selections.size())
            .arg(group->name())
            .arg(QString::number(m_cropStart->value(), 'g', 6), QString::number(m_cropEnd->value(), 'g', 6),
                 QString::number(m_minDuration->value(), 'g', 6), autoselecteval::criteriaSummary(m_criteria))
            .arg(group->count()));
    Session().results()->update(QList<QSharedPointer<SelectionGroup>>{group},
                                m_data->timeSeriesList(TimeSeriesData::AllTimeSeriesTypes, QVariantMap()));
}

void AutoselectFromBeamWidget::populateGroups()
{
    m_groupBox->clear();
    if (!m_data) return;
    QStringList names;
    for (const auto& g : m_data->selectionGroups())
        names << g->name();
    if (m_referenceMaterials)
        for (const ReferenceMaterial* rm : m_referenceMaterials->referenceMaterials()) {
            const QString name = rm->property(QStringLiteral("Name")).toString();
            if (!names.contains(name)) names << name;
        }
    std::sort(names.begin(), names.end());
    m_groupBox->addItems(names);
}

void AutoselectFromBeamWidget::labelsCheckBoxClicked(bool checked)
{
    if (checked) m_labelEdit->clear();
    m_labelEdit->setEnabled(!checked);
}

void AutoselectFromBeamWidget::changeDisplayChannel(QString newChannelName)
{
    if (!m_data) return;
    m_displayChannel = m_data->timeSeries(newChannelName, TimeSeriesData::AllTimeSeriesTypes);
    if (m_displayGraph) m_plot->removeGraph(m_displayGraph);
    m_displayGraph = m_plot->addGraph();
    m_displayGraph->setPen(QPen(QColor(QStringLiteral("grey")), 0.75));
    setGraphData(m_displayGraph, *m_displayChannel, false, true);
    rescale();
    processCriteria();
}
