/*
 * Shows the session's channels in a filtered tree and hands the chosen rows to the details pane.
 * Data runs from the data manager through the tree model and the filter proxy to the view; the
 * selection runs back as proxy indexes, from which the details pane reads the channel names.
 * Changes in the data manager empty the details, and a deletion made there clears the tree's
 * selection.
 */
#include "widgets/databrowser/channelbrowser.h"

#include "datamanager/datamanager.h"
#include "models/channeltreemodel.h"
#include "proxies/filterproxymodels.h"
#include "records/timeseriesdata.h"
#include "sessionmanager.h"
#include "widgets/databrowser/browserparts.h"
#include "widgets/databrowser/channelinfowidget.h"

#include <QDebug>
#include <QEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QSplitter>
#include <QTreeView>

ChannelBrowser::ChannelBrowser(DataManager* manager, QWidget* parent) : QWidget(parent)
{
    Q_UNUSED(manager)
    setObjectName(QStringLiteral("ChannelBrowser"));
    resize(727, 540);
    const browserparts::TreePane pane = browserparts::addTreePane(this);
    m_splitter = pane.splitter;
    m_splitter->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_filter = pane.filter;
    m_filter->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_tree = pane.tree;
    m_tree->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    m_tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_tree->header()->setVisible(false);

    m_info = new ChannelInfoWidget(m_splitter);
    browserparts::addDetailsPane(m_splitter, m_info, QStringLiteral("channelInfoWidget"),
                                 QSizePolicy::Preferred);

    m_dataManager = Session().data();
    m_model = new ChannelTreeModel(m_dataManager, this);
    m_proxy = new ChannelTreeProxyModel(this);
    m_proxy->setSourceModel(m_model);
    m_tree->setModel(m_proxy);
    retranslate();

    connect(m_filter, &QLineEdit::textChanged, m_proxy, &QSortFilterProxyModel::setFilterFixedString);
    // The view gets a new selection model with setModel, so this connection has to come after it.
    connect(m_tree->selectionModel(), &QItemSelectionModel::selectionChanged, this, &ChannelBrowser::setSource);
    connect(m_info, &ChannelInfoWidget::channelDeleted, this, [this] { m_tree->selectionModel()->clearSelection(); });
    if (m_dataManager) {
        connect(m_dataManager, &DataManager::dataChanged, m_info, &ChannelInfoWidget::reset);
        connect(m_dataManager, &DataManager::channelChanged, m_info, &ChannelInfoWidget::reset);
    }
}

ChannelBrowser::~ChannelBrowser() = default;

void ChannelBrowser::retranslate()
{
    setWindowTitle(tr("Form"));
    m_filter->setToolTip(tr("Search for a channel by name"));
    m_filter->setPlaceholderText(tr("Search..."));
}

// The two deltas are ignored: with extended selection the details need the whole choice, not just
// what changed last.
void ChannelBrowser::setSource(QItemSelection, QItemSelection)
{
    m_info->update(m_tree->selectionModel()->selectedIndexes());
}

// The channel is looked up by name in the source model, and the hit is mapped to the proxy because
// the view and its selection work with proxy indexes. A channel hidden by the search maps to an
// invalid index, and the selection then stays as it was.
void ChannelBrowser::selectChannel(QSharedPointer<TimeSeriesData> tsd)
{
    if (!tsd) return;
    const QModelIndexList hits = m_model->match(QModelIndex(), Qt::DisplayRole, tsd->name());
    if (hits.isEmpty()) {
        qDebug() << "Could not find a match for" << tsd->name();
        return;
    }
    const QModelIndex mapped = m_proxy->mapFromSource(hits.first());
    m_tree->expandAll();
    if (!mapped.isValid()) return;
    // A plain Select keeps the rows already chosen (with the Current flag the selection model would
    // replace the choice still being made) and makes the channel the current row as well.
    m_tree->selectionModel()->setCurrentIndex(mapped, QItemSelectionModel::NoUpdate);
    m_tree->selectionModel()->select(mapped, QItemSelectionModel::Select);
    // If the row was already selected, the call above changes nothing and no selectionChanged
    // follows, so the details are filled directly.
    m_info->update(m_tree->selectionModel()->selectedIndexes());
}

void ChannelBrowser::changeEvent(QEvent* event)
{
    // The texts are set in code, so they must be set again whenever the application's language
    // changes.
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}
