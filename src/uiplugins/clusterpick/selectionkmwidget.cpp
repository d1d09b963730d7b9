#include "selectionkmwidget.h"

#include "commonui/frontdialogs.h"
#include "kmeansclustering.h"

#include "datamanager/datamanager.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"
#include "resultsmanager/resultsmanager.h"
#include "sessionmanager.h"

#include <QComboBox>
#include <QDebug>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStringListModel>
#include <QVBoxLayout>

#include <map>

namespace {
const QString kTitle = QStringLiteral("K-Means Clustering");
const char* const kMarker = "Source";
const QString kMarkerValue = QStringLiteral("KMeans");
} // namespace

SelectionKMWidget::SelectionKMWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SelectionKMWidget"));
    setWindowTitle(tr("K-Means Clustering"));
    resize(434, 365);
    auto* layout = new QVBoxLayout(this);
    auto* lists = new QHBoxLayout();
    auto* channelBox = new QGroupBox(tr("Channels to use"));
    channelBox->setObjectName(QStringLiteral("groupBox"));
    auto* groupBox = new QGroupBox(tr("Groups to use"));
    groupBox->setObjectName(QStringLiteral("groupBox_2"));
    m_channels = new QListView();
    m_channels->setObjectName(QStringLiteral("channelsListView"));
    m_groups = new QListView();
    m_groups->setObjectName(QStringLiteral("groupsListView"));
    for (auto pair : {std::make_pair(channelBox, m_channels), std::make_pair(groupBox, m_groups)}) {
        auto* l = new QVBoxLayout(pair.first);
        l->addWidget(pair.second);
        pair.second->setSelectionMode(QAbstractItemView::ExtendedSelection);
        pair.second->setEditTriggers(QAbstractItemView::NoEditTriggers);
        lists->addWidget(pair.first);
    }
    layout->addLayout(lists);

    auto* form = new QFormLayout();
    auto label = [](const char* name, const QString& text) {
        auto* l = new QLabel(text);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    m_clusters = new QSpinBox();
    m_clusters->setObjectName(QStringLiteral("clustersSpinBox"));
    m_clusters->setRange(1, 99);
    m_clusters->setValue(4);
    m_iterations = new QSpinBox();
    m_iterations->setObjectName(QStringLiteral("iterationsSpinBox"));
    m_iterations->setRange(1, 1000);
    m_iterations->setValue(10);
    m_seedMode = new QComboBox();
    m_seedMode->setObjectName(QStringLiteral("seedModeComboBox"));
    m_seedMode->addItems(
        {tr("Static subset"), tr("Random subset"), tr("Static spread"), tr("Random spread")});
    m_seedMode->setCurrentIndex(3);
    m_root = new QLineEdit(tr("KMeans"));
    m_root->setObjectName(QStringLiteral("outputRootNameLineEdit"));
    form->addRow(label("componentsLabel", tr("# of clusters")), m_clusters);
    form->addRow(label("iterationsLabel", tr("# of iterations")), m_iterations);
    form->addRow(label("seedModeLabel", tr("Seed mode")), m_seedMode);
    form->addRow(label("outputRootNameLabel", tr("Output root name")), m_root);
    layout->addLayout(form);

    m_buttons =
        new QDialogButtonBox(QDialogButtonBox::Apply | QDialogButtonBox::Discard | QDialogButtonBox::Close);
    m_buttons->setObjectName(QStringLiteral("buttonBox"));
    m_buttons->button(QDialogButtonBox::Apply)->setText(tr("Calculate"));
    m_buttons->button(QDialogButtonBox::Discard)->setText(tr("Clear cluster groups"));
    layout->addWidget(m_buttons);

    DataManager* data = Session().data();
    QStringList channelNames;
    for (const auto& ch : data->timeSeriesList(TimeSeriesData::AllTimeSeriesTypes, QVariantMap()))
        channelNames << ch->name();
    m_channelModel = new QStringListModel(channelNames, this);
    m_groupModel = new QStringListModel(data->selectionGroupNames(), this);
    m_channels->setModel(m_channelModel);
    m_groups->setModel(m_groupModel);

    connect(m_buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, this,
            &SelectionKMWidget::calculate);
    connect(m_buttons->button(QDialogButtonBox::Discard), &QPushButton::clicked, this,
            &SelectionKMWidget::clearClusterGroups);
    connect(m_buttons->button(QDialogButtonBox::Close), &QPushButton::clicked, this, &QWidget::close);
}

void SelectionKMWidget::warn(const QString& text)
{
    frontdialogs::warning(this, kTitle, text, QMessageBox::Ok);
}

void SelectionKMWidget::calculate()
{
    DataManager* data = Session().data();
    QList<QSharedPointer<TimeSeriesData>> channels;
    for (const QModelIndex& index : m_channels->selectionModel()->selectedIndexes()) {
        try {
            channels << data->timeSeries(index.data().toString(), TimeSeriesData::AllTimeSeriesTypes);
        } catch (const std::runtime_error&) {
            warn(QStringLiteral("The channel \"%1\" is no longer in the session.")
                     .arg(index.data().toString()));
            return;
        }
    }
    if (channels.isEmpty()) {
        warn(QStringLiteral("You must select at least one channel."));
        return;
    }
    QList<QSharedPointer<SelectionGroup>> groups;
    for (const QModelIndex& index : m_groups->selectionModel()->selectedIndexes()) {
        try {
            groups << data->selectionGroup(index.data().toString());
        } catch (const std::exception& e) {
            qDebug() << "Couldn't use selection group for clustering:" << e.what();
        }
    }
    if (groups.isEmpty()) {
        warn(QStringLiteral("You must select at least one group."));
        return;
    }
    QList<QSharedPointer<Selection>> observations;
    for (const auto& g : groups)
        observations << g->selections();

    const int k = m_clusters->value();
    // Every output name is checked before any group is made, so a clash leaves the session unchanged.
    QStringList names;
    for (int i = 1; i <= k; ++i) {
        const QString name = QStringLiteral("%1_%2").arg(m_root->text()).arg(i);
        if (data->isSelectionGroup(name)) {
            warn(QStringLiteral(
                     "A group named \"%1\" exists already. Choose another output root name or clear the "
                     "cluster groups first.")
                     .arg(name));
            return;
        }
        names << name;
    }

    const arma::mat x = kmeansclustering::features(*Session().results(), observations, channels);
    const kmeansclustering::Clustering result =
        kmeansclustering::cluster(x, k, m_seedMode->currentIndex(), m_iterations->value(), true);
    if (!result.ok) {
        warn(QStringLiteral("Clustering was not successful. Please change your settings and try again.") +
             (result.message.startsWith(QLatin1String("Clustering"))
                  ? QString()
                  : QStringLiteral("\n") + result.message));
        return;
    }

    std::map<arma::uword, QSharedPointer<SelectionGroup>> clusterGroups;
    for (int i = 0; i < k; ++i) {
        auto g = data->createSelectionGroup(names.at(i), SelectionGroup::sgSample);
        g->setProperty(kMarker, kMarkerValue);
        clusterGroups[arma::uword(i)] = g;
    }
    for (int s = 0; s < observations.size(); ++s) {
        const QSharedPointer<Selection>& original = observations.at(s);
        const QSharedPointer<SelectionGroup>& target = clusterGroups.at(result.assignment[arma::uword(s)]);
        auto copy = QSharedPointer<Selection>::create(target, false);
        copy->setStartTimestamp(original->startTimestamp());
        copy->setEndTimestamp(original->endTimestamp());
        // Name, comment and every other property come along; the copy keeps its own identifier, so that
        // two selections of the session never share one.
        QVariantMap properties = original->properties();
        properties.insert(QStringLiteral("UUID"), copy->property("UUID"));
        copy->setProperties(properties);
        target->addSelection(copy, false);
    }
    frontdialogs::information(this, kTitle, QStringLiteral("Clustering finished."), QMessageBox::Ok);
}

void SelectionKMWidget::clearClusterGroups()
{
    DataManager* data = Session().data();
    QList<QSharedPointer<SelectionGroup>> marked;
    for (const auto& g : data->selectionGroups())
        if (g->property(kMarker).toString() == kMarkerValue) marked << g;
    for (const auto& g : marked)
        data->removeSelectionGroup(g);
    m_groupModel->setStringList(data->selectionGroupNames());
}
