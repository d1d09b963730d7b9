/*
 * Builds the results table with its row of buttons and keeps it current while it is visible. Data
 * flows from ResultsTableModel through ResultsProxyModel, which filters by m_filters and orders
 * the rows, to the view. The pop-ups receive pointers to the filter list and option hash held
 * here, so their edits outlast them. showEvent rebuilds the model and subscribes to finished
 * updates; hideEvent ends the subscription. A row number from the view is a proxy row and must be
 * mapped to the source before the model is asked about it.
 */
#include "widgets/results/resultsdatatablewidget.h"

#include "commonui/commonui.h"
#include "datamanager/datamanager.h"
#include "models/resultsproxymodel.h"
#include "models/resultstablemodel.h"
#include "records/selection.h"
#include "resultsmanager/resultsmanager.h"
#include "sessionmanager.h"
#include "widgets/ostreltableview.h"
#include "widgets/results/resultfiltersdialog.h"
#include "widgets/results/resultoptionsdialog.h"
#include "widgets/results/resultsplotting.h"

#include <QActionGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>

ResultsDataTableWidget::ResultsDataTableWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ResultsDataTableWidget"));
    resize(837, 604);
    m_data = Session().data();

    // The starting choices, under the keys the options pop-up looks up. The channel and group
    // types start as false to agree with the empty filter list: a type is ticked when its record
    // is in the list, and nothing here adds one.
    m_options = {{QStringLiteral("Input"), false},
                 {QStringLiteral("Intermediate"), false},
                 {QStringLiteral("Output"), false},
                 {QStringLiteral("Metadata"), false},
                 {QStringLiteral("Baselines"), false},
                 {QStringLiteral("Reference Materials"), false},
                 {QStringLiteral("Samples"), false},
                 {QStringLiteral("Show Errors"), true},
                 {QStringLiteral("Basic Errors"), true},
                 {QStringLiteral("Propagated Errors"), false},
                 {QStringLiteral("RMinc Errors"), false},
                 {QStringLiteral("Show LODs"), false},
                 {QStringLiteral("Longerich LOD"), false},
                 {QStringLiteral("Howell LOD"), false},
                 {QStringLiteral("Pettke LOD"), false},
                 {QStringLiteral("Hide results below LOD"), false},
                 {QStringLiteral("Trim Sig. Figs"), true},
                 {QStringLiteral("Error in own column"), false},
                 {QStringLiteral("LOD in own column"), false}};

    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout_8"));
    layout->setSpacing(0);
    const QMargins m = layout->contentsMargins();
    layout->setContentsMargins(9, m.top(), m.right(), m.bottom());
    auto* tools = new QHBoxLayout();
    tools->setObjectName(QStringLiteral("horizontalLayout_5"));
    tools->setSpacing(3);
    tools->setContentsMargins(3, 3, 3, 3);
    // Adds the button to the row at once, so the order of the calls is the order on screen.
    const auto button = [this, tools](const char* name, int icon) {
        auto* b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setIcon(CUI().icon(icon));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        tools->addWidget(b);
        return b;
    };
    m_filtersButton = button("filtersButton", 0xF0B0);
    m_optionsButton = button("optionsButton", 0xF013);
    m_sortingButton = button("sortingButton", 0xF0DC);
    m_zoomButton = button("zoomToButton", 0xF002);
    // Takes up the spare width and so pushes the save button to the far end of the row.
    tools->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_saveButton = button("saveButton", 0xF0C7);
    layout->addLayout(tools);
    m_table = new OstrelTableView(this);
    m_table->setObjectName(QStringLiteral("dataTableView"));
    layout->addWidget(m_table);

    // Gets the address of m_model because the model does not exist yet; the pointer is read when
    // the data manager is destroyed. Qt runs slots in the order of their connection, so this has
    // to stay ahead of the model's construction.
    resultsplotting::silenceWhileDataGoes(this, m_data, &m_model, &ResultsTableModel::resetModel);
    m_model = new ResultsTableModel(m_data, this);
    // The proxy keeps working on this widget's own list, which is why the destructor has to detach
    // it.
    m_proxy = new ResultsProxyModel(&m_filters, this);
    m_proxy->setSourceModel(m_model);
    m_table->setModel(m_proxy);
    m_table->verticalHeader()->setFixedWidth(90);
    // Clicks on the header do not sort until By column is picked.
    m_table->setSortingEnabled(false);
    // Columns as wide as their texts, judged on the first rows so that large sessions stay quick.
    m_table->horizontalHeader()->setResizeContentsPrecision(50);
    // Connected after setSourceModel and setModel, so the proxy and the view have already taken in
    // the reset when the widths are measured.
    connect(m_model, &QAbstractItemModel::modelReset, m_table, [this] { m_table->resizeColumnsToContents(); });
    // The proxy orders rows only once it sorts on some column; group and time order ignore which.
    m_proxy->sort(0, Qt::AscendingOrder);

    m_sortingMenu = new QMenu(this);
    // The actions are created without text; retranslate names them.
    m_byGroup = m_sortingMenu->addAction(QString());
    m_byGroup->setCheckable(true);
    m_byGroup->setChecked(true);
    m_sortingMenu->addSeparator();
    // By time and By column exclude each other. By group stays outside the group and combines with
    // either.
    auto* exclusive = new QActionGroup(this);
    m_byTime = m_sortingMenu->addAction(QString());
    m_byTime->setCheckable(true);
    m_byTime->setChecked(true);
    m_byColumn = m_sortingMenu->addAction(QString());
    m_byColumn->setCheckable(true);
    exclusive->addAction(m_byTime);
    exclusive->addAction(m_byColumn);
    m_sortingButton->setMenu(m_sortingMenu);
    m_sortingButton->setPopupMode(QToolButton::InstantPopup);
    m_sortingButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));

    m_saveMenu = new QMenu(this);
    m_saveCsv = m_saveMenu->addAction(QString());
    m_saveXlsx = m_saveMenu->addAction(QString());
    m_saveButton->setMenu(m_saveMenu);
    m_saveButton->setPopupMode(QToolButton::InstantPopup);
    // Has to follow the creation of the buttons and menu actions, which it uses without a null
    // check.
    retranslate();

    connect(m_filtersButton, &QToolButton::clicked, this, &ResultsDataTableWidget::showFilters);
    connect(m_optionsButton, &QToolButton::clicked, this, &ResultsDataTableWidget::showOptions);
    connect(m_zoomButton, &QToolButton::clicked, this, &ResultsDataTableWidget::zoomToSample);
    // Connected after the initial ticks, so setting those did not call the proxy.
    connect(m_byGroup, &QAction::toggled, this, [this](bool b) { m_proxy->setSortByGroup(b); });
    // By column needs no handler of its own: picking it unticks By time, and this runs with b
    // false.
    connect(m_byTime, &QAction::toggled, this, [this](bool b) {
        // Comes before setSortingEnabled, which on being enabled sorts at once by the header's
        // current column; by then the proxy must have left time order.
        m_proxy->setSortByTime(b);
        m_table->setSortingEnabled(!b);
        // The header's sort column no longer matters: rows go back to group and time order.
        if (b) m_proxy->sort(0, Qt::AscendingOrder);
    });
    connect(m_saveCsv, &QAction::triggered, m_table, [this] { m_table->saveCsvTable(true); });
    connect(m_saveXlsx, &QAction::triggered, m_table, [this] { m_table->saveXlsxTable(true); });
}

ResultsDataTableWidget::~ResultsDataTableWidget()
{
    // The records belong to this widget; the pop-ups that edited them are gone with it.
    disconnect(m_updates);
    // The proxy outlives this destructor's body (it goes with the children), the list does not.
    m_proxy->setFilters(nullptr);
    // The list is emptied before the records are deleted, so it does not hold a freed pointer at
    // any moment.
    const QList<ResultsWidget::Filter*> records = m_filters;
    m_filters.clear();
    qDeleteAll(records);
}

void ResultsDataTableWidget::retranslate()
{
    m_filtersButton->setText(tr("Filters"));
    m_optionsButton->setText(tr("Options"));
    m_sortingButton->setText(tr("Sorting"));
    m_zoomButton->setText(tr("Zoom to sample(s)"));
    m_saveButton->setText(tr("Save   "));
    m_byGroup->setText(tr("By group"));
    m_byTime->setText(tr("By time"));
    m_byColumn->setText(tr("By column"));
    m_saveCsv->setText(tr("Save as .csv file"));
    m_saveXlsx->setText(tr("Save as .xlsx file"));
}

void ResultsDataTableWidget::showFilters()
{
    auto* layout = new QVBoxLayout();
    auto* dialog = new ResultFiltersDialog(layout, m_model, m_proxy, &m_filters);
    dialog->resize(400, 400);
    // Opens the pop-up with its top left corner at the button's bottom left: a button 24 pixels
    // high at (100, 50) on the screen gives (100, 74).
    dialog->move(m_filtersButton->mapToGlobal(QPoint(0, m_filtersButton->height())));
    dialog->show();
}

void ResultsDataTableWidget::showOptions()
{
    auto* layout = new QVBoxLayout();
    auto* dialog = new ResultOptionsDialog(layout, &m_options, m_model, m_proxy, &m_filters);
    dialog->resize(150, 200);
    dialog->move(m_optionsButton->mapToGlobal(QPoint(0, m_optionsButton->height())));
    dialog->show();
}

// Collects the distinct selections behind the selected cells and asks the data manager's listeners
// to show their time range. Without a selection or a data manager it does nothing.
void ResultsDataTableWidget::zoomToSample()
{
    QList<QSharedPointer<Selection>> chosen;
    for (const QModelIndex& index : m_table->selectionModel()->selectedIndexes()) {
        // Rows are filtered and reordered by the proxy, so the index is built there and then
        // mapped to the source model.
        const QModelIndex first = m_proxy->index(index.row(), 0);
        const QSharedPointer<Selection> s = m_model->selectionAtIndex(m_proxy->mapToSource(first));
        // Several selected cells of one row lead to the same selection, which is taken once; a row
        // without a selection is skipped.
        if (s && !chosen.contains(s)) chosen << s;
    }
    if (chosen.isEmpty() || !m_data) return;
    if (chosen.size() == 1) {
        // A single selection is passed along with its range; for several, the last argument is a
        // null pointer.
        emit m_data->requestTimeRange(chosen.first()->startDateTime(), chosen.first()->endDateTime(), chosen.first());
        return;
    }
    QDateTime earliest = chosen.first()->startDateTime();
    QDateTime latest = chosen.first()->endDateTime();
    // The range spans the gaps too: selections from 10:00 to 10:01 and from 10:05 to 10:06 give
    // 10:00 to 10:06.
    for (const auto& s : chosen) {
        earliest = qMin(earliest, s->startDateTime());
        latest = qMax(latest, s->endDateTime());
    }
    emit m_data->requestTimeRange(earliest, latest, QSharedPointer<Selection>());
}

void ResultsDataTableWidget::showEvent(QShowEvent* event)
{
    // Drops an earlier subscription first, so that a second show event without a hide between does
    // not make the model reset twice per update.
    disconnect(m_updates);
    if (ResultsManager* results = Session().results())
        m_updates = connect(results, &ResultsManager::updateFinished, m_model, &ResultsTableModel::resetModel);
    // Catches up with updates that finished while the table was hidden and unsubscribed.
    m_model->resetModel();
    QWidget::showEvent(event);
}

void ResultsDataTableWidget::hideEvent(QHideEvent* event)
{
    disconnect(m_updates);
    QWidget::hideEvent(event);
}

void ResultsDataTableWidget::changeEvent(QEvent* event)
{
    // The event can arrive before the constructor has made the buttons, hence the null check.
    if (event->type() == QEvent::LanguageChange && m_filtersButton) retranslate();
    QWidget::changeEvent(event);
}
