#include "widgets/results/resultfiltersdialog.h"

#include "commonui/commonui.h"
#include "delegates/itemdelegates.h"
#include "models/resultsfilterstablemodel.h"
#include "models/resultsproxymodel.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QMetaEnum>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

ResultFiltersDialog::ResultFiltersDialog(QVBoxLayout* layout, ResultsTableModel* model, ResultsProxyModel* proxy,
                                         QList<ResultsWidget::Filter*>* filters)
    : OstrelDialog(layout), m_proxy(proxy), m_filters(filters)
{
    Q_UNUSED(model)
    setObjectName(QStringLiteral("ResultFiltersDialog"));
    if (m_filters)
        m_allEnabled = std::all_of(m_filters->cbegin(), m_filters->cend(),
                                   [](const ResultsWidget::Filter* f) { return !f || f->enabled; });

    auto* tools = new QHBoxLayout();
    tools->setContentsMargins(3, 3, 3, 3);
    m_add = new QToolButton(this);
    m_add->setObjectName(QStringLiteral("addFilterButton"));
    m_add->setIcon(CUI().icon(0xF067));
    m_add->setToolTip(tr("Add new filter"));
    m_remove = new QToolButton(this);
    m_remove->setObjectName(QStringLiteral("removeFilterButton"));
    m_remove->setIcon(CUI().icon(0xF068));
    m_remove->setToolTip(tr("Remove filter"));
    auto* spacer = new QWidget(this);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_and = new QToolButton(this);
    m_and->setObjectName(QStringLiteral("andButton"));
    m_and->setText(QStringLiteral("AND"));
    m_and->setCheckable(true);
    m_and->setChecked(m_proxy && m_proxy->filtersCombineUsingAND());
    m_and->setToolTip(tr("Combine filters as AND (i.e. rather than OR)"));
    m_enableAll = new QToolButton(this);
    m_enableAll->setObjectName(QStringLiteral("enableAllButton"));
    showEnableAllState();
    tools->addWidget(m_add);
    tools->addWidget(m_remove);
    tools->addWidget(spacer);
    tools->addWidget(m_and);
    tools->addWidget(m_enableAll);

    m_filterModel = new ResultsFiltersTableModel(m_filters, this);
    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("filtersTable"));
    m_table->setModel(m_filterModel);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    const QMetaObject& meta = ResultsWidget::staticMetaObject;
    m_table->setItemDelegateForColumn(
        0, new EnumDelegate(meta.enumerator(meta.indexOfEnumerator("FilterType")), m_table));
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);

    if (layout) {
        layout->setContentsMargins(3, 3, 3, 3);
        layout->setSpacing(3);
        layout->addLayout(tools);
        layout->addWidget(m_table);
    }

    connect(m_add, &QToolButton::clicked, this, &ResultFiltersDialog::addFilter);
    connect(m_remove, &QToolButton::clicked, this, &ResultFiltersDialog::removeFilter);
    connect(m_and, &QToolButton::toggled, this, [this](bool b) {
        if (m_proxy) m_proxy->setFiltersCombineUsingAND(b);
    });
    connect(m_enableAll, &QToolButton::clicked, this, &ResultFiltersDialog::enableAllFilters);
    // Every edit of a type, an expression or an enabled box re-filters the table at once; so do
    // rows added or removed.
    const auto refilter = [this] {
        if (m_proxy) m_proxy->invalidate();
    };
    connect(m_filterModel, &QAbstractItemModel::dataChanged, this, refilter);
    connect(m_filterModel, &QAbstractItemModel::rowsInserted, this, refilter);
    connect(m_filterModel, &QAbstractItemModel::rowsRemoved, this, refilter);
}

void ResultFiltersDialog::showEnableAllState()
{
    m_enableAll->setIcon(CUI().icon(m_allEnabled ? 0xF05D : 0xF058));
    m_enableAll->setToolTip(m_allEnabled ? tr("Disable all filters") : tr("Enable/Disable all filters"));
}

void ResultFiltersDialog::addFilter()
{
    m_filterModel->insertRows(m_filterModel->rowCount(), 1);
}

void ResultFiltersDialog::removeFilter()
{
    QList<int> rows;
    for (const QModelIndex& index : m_table->selectionModel()->selectedRows()) rows << index.row();
    // From the last row up, so that earlier rows keep their numbers.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (int row : rows) m_filterModel->removeRows(row, 1);
}

void ResultFiltersDialog::enableAllFilters()
{
    m_allEnabled = !m_allEnabled;
    m_filterModel->enableAllFilters(m_allEnabled);
    m_enableAll->setIcon(CUI().icon(m_allEnabled ? 0xF05D : 0xF058));
    m_enableAll->setToolTip(m_allEnabled ? tr("Disable all filters") : tr("Enable all filters"));
}
