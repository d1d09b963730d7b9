#include "widgets/databrowser/channelbrowser.h"

#include "datamanager/datamanager.h"
#include "models/channeltreemodel.h"
#include "proxies/filterproxymodels.h"
#include "records/timeseriesdata.h"
#include "sessionmanager.h"
#include "widgets/databrowser/channelinfowidget.h"

#include <QDebug>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QSplitter>
#include <QTreeView>
#include <QVBoxLayout>

ChannelBrowser::ChannelBrowser(DataManager* manager, QWidget* parent) : QWidget(parent)
{
    Q_UNUSED(manager)
    setObjectName(QStringLiteral("ChannelBrowser"));
    resize(727, 540);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("splitter"));
    m_splitter->setHandleWidth(0);
    m_splitter->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    layout->addWidget(m_splitter);

    auto* left = new QWidget(m_splitter);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setSpacing(0);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    auto* frame = new QFrame(left);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setFrameShape(QFrame::NoFrame);
    frame->setFrameShadow(QFrame::Raised);
    auto* frameLayout = new QHBoxLayout(frame);
    frameLayout->setSpacing(0);
    frameLayout->setContentsMargins(3, 3, 3, 3);
    m_filter = new QLineEdit(frame);
    m_filter->setObjectName(QStringLiteral("filterLineEdit"));
    m_filter->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_filter->setClearButtonEnabled(true);
    frameLayout->addWidget(m_filter);
    leftLayout->addWidget(frame);
    m_tree = new QTreeView(left);
    m_tree->setObjectName(QStringLiteral("treeView"));
    m_tree->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    m_tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_tree->header()->setVisible(false);
    leftLayout->addWidget(m_tree);
    m_splitter->addWidget(left);

    m_info = new ChannelInfoWidget(m_splitter);
    m_info->setObjectName(QStringLiteral("channelInfoWidget"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHorizontalStretch(3);
    m_info->setSizePolicy(policy);
    m_splitter->addWidget(m_info);
    m_splitter->setStretchFactor(1, 3);

    m_dataManager = Session().data();
    m_model = new ChannelTreeModel(m_dataManager, this);
    m_proxy = new ChannelTreeProxyModel(this);
    m_proxy->setSourceModel(m_model);
    m_tree->setModel(m_proxy);
    retranslate();

    connect(m_filter, &QLineEdit::textChanged, m_proxy, &QSortFilterProxyModel::setFilterFixedString);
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

void ChannelBrowser::setSource(QItemSelection, QItemSelection)
{
    m_info->update(m_tree->selectionModel()->selectedIndexes());
}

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
    m_info->update(m_tree->selectionModel()->selectedIndexes());
}

void ChannelBrowser::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}
