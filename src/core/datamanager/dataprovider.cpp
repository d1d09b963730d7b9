/*
 * Turns the session's channels, selection groups and reference materials into a tree of named
 * nodes whose leaves compute their arrays when called. populate() deletes the old nodes and builds
 * new ones, giving each leaf a closure and the number of values counted at that moment. The
 * closures hold shared pointers to channels, groups and selections, which therefore live at least
 * as long as their leaves, while reference values are found again by name. get() and itemPath()
 * translate between nodes and name paths, and model() mirrors the tree in rows that point at the
 * nodes.
 */
#include "datamanager/dataprovider.h"

#include "datamanager/datamanager.h"
#include "referencematerialmanager/referencematerial.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "results/result.h"
#include "resultsmanager/resultsmanager.h"
#include "sessionmanager.h"

#include <QMetaEnum>
#include <QStandardItemModel>

#include <stdexcept>

namespace {

// The parent owns the new node once it is appended; the returned pointer is only borrowed. Left at
// their defaults, the size of -1 and the empty function mark an inner node.
ProviderItem* addChild(ProviderItem* parent, const QString& name, const QString& description = QString(),
                       int size = -1, std::function<QSharedPointer<OstrelArray>()> produce = {})
{
    auto* item = new ProviderItem(name, parent);
    item->description = description;
    item->size = size;
    item->dataFunction = std::move(produce);
    parent->children.append(item);
    return item;
}

// One value per selection of the group at the time of the call, taken from its result for the channel.
QSharedPointer<OstrelArray> groupFigures(const QSharedPointer<SelectionGroup>& group,
                                         const QSharedPointer<TimeSeriesData>& channel,
                                         double (Result::*figure)() const)
{
    const QList<QSharedPointer<Selection>> selections = group->selections();
    // The list is a copy, so the vector's length and the loop's bound agree even if the group
    // changes while the results are fetched.
    auto values = QSharedPointer<OstrelArray>::create(arma::uword(selections.size()));
    ResultsManager* results = Session().results();
    for (int i = 0; i < selections.size(); ++i)
        (*values)[arma::uword(i)] = (results->result(selections.at(i), channel).*figure)();
    return values;
}

// Adds the group's node with its figure leaves, a count leaf and a node per selection. The sizes
// are fixed here, but the closures look at the group again: a group of 3 that gains a selection
// keeps size 3 while its Mean leaf returns 4 values. The new selection gets its own node only at
// the next populate().
void addGroupNode(ProviderItem* groupsNode, const QSharedPointer<SelectionGroup>& group,
                  const QSharedPointer<TimeSeriesData>& channel)
{
    ProviderItem* node = addChild(groupsNode, group->name());
    const int count = group->count();
    // One row per figure leaf. The pointer to member lets groupFigures() serve them all, so
    // another figure of this kind needs only another row.
    struct Figure
    {
        const char* name;
        const char* description;
        double (Result::*figure)() const;
    };
    static const Figure figures[] = {{"Mean", "Group means", &Result::value},
                                     {"Sum", "Group sums", &Result::sum},
                                     {"SD", "Group standard deviations", &Result::uncertainty},
                                     {"SE", "Group standard errors", &Result::uncertaintyAs2SE}};
    for (const Figure& f : figures) {
        // Captured by value and alone: the closure outlives the loop and needs nothing else from
        // the row.
        const auto figure = f.figure;
        addChild(node, QLatin1String(f.name), QLatin1String(f.description), count,
                 [group, channel, figure] { return groupFigures(group, channel, figure); });
    }
    addChild(node, QStringLiteral("Count"), QStringLiteral("Group selection count"), count, [group] {
        const int n = group->count();
        // regspace(1, 0) would count down to [1, 0]: an empty group has no numbers.
        if (n < 1) return QSharedPointer<OstrelArray>::create();
        return QSharedPointer<OstrelArray>::create(arma::regspace<OstrelArray>(1, n));
    });
    // A null selection gets no node but still uses up its index, so a fallback name shows the
    // position in the group, counted from 0: an unnamed third selection of "Spots" becomes "Spots
    // 2".
    for (int i = 0; i < count; ++i) {
        const QSharedPointer<Selection> selection = group->selection(i);
        if (!selection) continue;
        const QString name = selection->name().isEmpty() ? QStringLiteral("%1 %2").arg(group->name()).arg(i)
                                                         : selection->name();
        ProviderItem* selectionNode = addChild(node, name);
        const int points = channel->numberOfPoints(selection);
        addChild(selectionNode, QStringLiteral("Time"), QStringLiteral("Time for channel/selection"), points,
                 [channel, selection] { return channel->extractTime(selection); });
        addChild(selectionNode, QStringLiteral("Data"), QStringLiteral("Data for channel/selection"), points,
                 [channel, selection] { return channel->extractData(selection); });
    }
}

// The leaf's material and result are looked up by name when the values are asked for: the manager may
// have reloaded its materials (freeing the results the tree saw) since the tree was built.
QSharedPointer<OstrelArray> referenceValue(const QString& materialName, const QString& resultName)
{
    // Without a manager the list is empty, and the search ends in the same exception as for a name
    // that is gone.
    ReferenceMaterialManager* manager = Session().RMs();
    const QList<ReferenceMaterial*> materials =
        manager ? manager->referenceMaterials() : QList<ReferenceMaterial*>();
    for (ReferenceMaterial* material : materials) {
        if (!material || material->name() != materialName) continue;
        // The value is given twice to match the size of 2 that populate() sets for the leaf: 5.5
        // becomes {5.5, 5.5}. When this material lacks the result, the search goes on to later
        // materials of the same name.
        for (const Result* result : *material->results())
            if (result && result->name() == resultName)
                return QSharedPointer<OstrelArray>::create(OstrelArray{result->value(), result->value()});
    }
    throw std::runtime_error(QObject::tr("The reference material %1 holds no value %2 any more")
                                 .arg(materialName, resultName)
                                 .toStdString());
}

// Works depth first and gives a row to the node's descendants but not to the node itself, so the
// root does not show in the model. Rows belong to their parent row; the nodes stay with the tree.
void appendRows(QStandardItem* parentRow, const ProviderItem* node)
{
    for (ProviderItem* child : node->children) {
        auto* row = new QStandardItem(child->name);
        row->setData(QVariant::fromValue(child), Qt::UserRole + 1);
        parentRow->appendRow(row);
        appendRows(row, child);
    }
}

} // namespace

ProviderItem::ProviderItem(const QString& itemName, ProviderItem* itemParent)
    : name(itemName), parent(itemParent)
{
}

// Deletes the whole subtree, as each child does the same in turn. The node does not leave its
// parent's list, so one that is still listed there must not be deleted on its own.
ProviderItem::~ProviderItem()
{
    qDeleteAll(children);
    children.clear();
}

DataProvider::DataProvider() : m_root(new ProviderItem(QStringLiteral("root"), nullptr))
{
    // The static makes the registration run once, however many providers are created.
    static const int registered = qRegisterMetaType<ProviderItem*>("ProviderItem*");
    Q_UNUSED(registered)
}

DataProvider::~DataProvider()
{
    delete m_root;
}

// Descends one level per name, comparing case-sensitively, for example Input, channel name, Group,
// group name, Mean. Among siblings of equal name the first appended wins, so a later one cannot be
// reached by path.
ProviderItem* DataProvider::get(const QStringList& path)
{
    ProviderItem* node = m_root;
    for (const QString& step : path) {
        ProviderItem* next = nullptr;
        for (ProviderItem* child : node->children) {
            if (child->name == step) {
                next = child;
                break;
            }
        }
        if (!next)
            throw std::runtime_error(QObject::tr("Could not find provider (%1) in data tree")
                                         .arg(path.join(QStringLiteral("//")))
                                         .toStdString());
        node = next;
    }
    return node;
}

// Climbs the parent links and prepends each name, which gives the order get() expects. The root's
// name is left out because get() already starts there.
QStringList DataProvider::itemPath(ProviderItem* item)
{
    QStringList path;
    for (ProviderItem* node = item; node && node != m_root && node->parent; node = node->parent)
        path.prepend(node->name);
    return path;
}

QAbstractItemModel* DataProvider::model()
{
    auto* model = new QStandardItemModel();
    appendRows(model->invisibleRootItem(), m_root);
    return model;
}

ChannelDataProvider::ChannelDataProvider() = default;

void ChannelDataProvider::populate(ProviderItem* item)
{
    if (!item) item = m_root;
    // Pointers to nodes below the item, taken from get() or held by a model, are invalid from here
    // on. The list must be cleared as well, or it would keep the deleted nodes.
    qDeleteAll(item->children);
    item->children.clear();

    DataManager* data = Session().data();
    const QList<QSharedPointer<SelectionGroup>> groups = data->selectionGroups();
    // A type's node is named after its enumerator without the first two letters: tsInput becomes
    // "Input".
    const QMetaEnum types = QMetaEnum::fromType<TimeSeriesData::TimeSeriesType>();
    for (TimeSeriesData::TimeSeriesType type :
         {TimeSeriesData::tsInput, TimeSeriesData::tsIntermediate, TimeSeriesData::tsOutput}) {
        // Built apart and appended once its channels are in.
        auto* typeNode = new ProviderItem(QString::fromLatin1(types.valueToKey(type)).mid(2), item);
        for (const QSharedPointer<TimeSeriesData>& channel : data->timeSeriesList(type)) {
            ProviderItem* channelNode = addChild(typeNode, channel->name());
            const int points = channel->numberOfPoints(QSharedPointer<Selection>());
            addChild(channelNode, QStringLiteral("Time"), QStringLiteral("Time array for channel"), points,
                     [channel] { return channel->time(); });
            addChild(channelNode, QStringLiteral("Data"), QStringLiteral("Data array for channel"), points,
                     [channel] { return channel->data(); });
            ProviderItem* groupsNode = addChild(channelNode, QStringLiteral("Group"));
            for (const QSharedPointer<SelectionGroup>& group : groups)
                if (group) addGroupNode(groupsNode, group, channel);
        }
        item->children.append(typeNode);
    }

    // Added even when there is no manager or no material, so the path to this node can always be
    // found after populate() on the root.
    ProviderItem* materialsNode = addChild(item, QStringLiteral("Reference Material"));
    ReferenceMaterialManager* manager = Session().RMs();
    const QList<ReferenceMaterial*> materials =
        manager ? manager->referenceMaterials() : QList<ReferenceMaterial*>();
    for (ReferenceMaterial* material : materials) {
        if (!material) continue;
        const QString materialName = material->name();
        ProviderItem* materialNode = addChild(materialsNode, materialName);
        for (const Result* result : *material->results()) {
            if (!result) continue;
            const QString resultName = result->name();
            // Both texts go in through a single arg() call, so a "%2" within the result's name is
            // not taken for a placeholder.
            addChild(materialNode, resultName,
                     QStringLiteral("%1 in %2")
                         .arg(resultName, material->property(QStringLiteral("Name")).toString()),
                     2, [materialName, resultName] { return referenceValue(materialName, resultName); });
        }
    }
}
