/*
 * Builds a tree of nodes from the data manager's selection groups, serves it to item views and
 * turns drops on it into changes of the data. An index carries a raw pointer to its node, so nodes
 * below the categories are replaced solely between beginResetModel() and endResetModel(). Change
 * signals of the data manager arrive queued and lead either to refresh(), which keeps the nodes,
 * or to reset(), which builds them anew; during a session import they are cut off. A drag is
 * written by mimeData() as a kind plus a text list and read back by dropMimeData(). The proxy
 * filters by text and check status, reading the selection through Qt::UserRole.
 */
#include "models/selectiontreemodel.h"

#include "commonui/commonui.h"
#include "datamanager/datamanager.h"
#include "helpers/namematching.h"
#include "interpolators/interpolator.h"
#include "log/log.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "sessionmanager.h"
#include "undo/moveselectioncommand.h"

#include <QComboBox>
#include <QDebug>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFont>
#include <QFormLayout>
#include <QMessageBox>
#include <QMimeData>
#include <QRegularExpression>
#include <QUndoStack>
#include <QUuid>
#include <QVBoxLayout>

#include <memory>

namespace {

// The data under this type is just the kind of the drag ("Selections", "Groups" or "Types"); the
// dragged entries themselves travel as the plain text of the same mime object.
const QString kListMime = QStringLiteral("application/vnd.text.list");

QIcon warningIcon(double scale)
{
    // A scale of 0 leaves the scale option out, so the icon keeps its default size; data() passes
    // 0 for groups and 0.5 for selections.
    QVariantMap options{{"color", QColor(255, 255, 0)}};
    if (scale > 0) options.insert("scale-factor", scale);
    return CUI().icon(0xF06A, options);
}

QIcon errorIcon(double scale)
{
    QVariantMap options{{"color", QColor(255, 0, 0)}};
    if (scale > 0) options.insert("scale-factor", scale);
    return CUI().icon(0xF071, options);
}

// The group name of a group entry: its label without the trailing selection count.
QString groupNameOfLabel(QString label)
{
    // The pattern is anchored at the end, so just the last count goes: "Glass (2) (5)" becomes
    // "Glass (2)". It has to match the label format that reset() writes.
    static const QRegularExpression count(QStringLiteral(" \\(\\d+\\)$"));
    return label.remove(count);
}

} // namespace

// ---------------------------------------------------------------------------------------------------

SelectionTreeItem::SelectionTreeItem(const QString& text, SelectionTreeItem* parentItem, QSharedPointer<SelectionGroup> g,
                                     QSharedPointer<Selection> s)
    : selection(std::move(s)), group(std::move(g)), parent(parentItem), label(text)
{
}

SelectionTreeItem::~SelectionTreeItem()
{
    // A node owns its whole subtree. It does not take itself out of its parent's list, so single
    // nodes must not be deleted from outside; clearChildren() on the parent does both.
    qDeleteAll(children);
}

QString SelectionTreeItem::name() const
{
    // Categories and groups have no selection and show their label. An unnamed selection shows its
    // position among its siblings, counted from 0.
    if (!selection) return label;
    const QString n = selection->name();
    return n.isEmpty() ? QString::number(row()) : n;
}

int SelectionTreeItem::row() const
{
    // The position is searched for in the parent's list at each call rather than stored, so it
    // cannot go stale. The const_cast is there because the list holds non-const pointers; nothing
    // is changed through it. The root has no parent and reports 0.
    return parent ? parent->children.indexOf(const_cast<SelectionTreeItem*>(this)) : 0;
}

int SelectionTreeItem::depth() const
{
    // Counts the steps up to the root: root 0, category 1, group 2, selection 3. flags(), data()
    // and the drop handlers tell the kinds of node apart by these numbers.
    int d = 0;
    for (const SelectionTreeItem* p = parent; p; p = p->parent) ++d;
    return d;
}

void SelectionTreeItem::clearChildren()
{
    // The list is emptied after the deletion because qDeleteAll() leaves the dangling pointers in
    // it.
    qDeleteAll(children);
    children.clear();
}

// ---------------------------------------------------------------------------------------------------

SelectionTreeModel::SelectionTreeModel(DataManager* dataManager, QObject* parent)
    : QAbstractItemModel(parent), m_data(dataManager)
{
    // The root is never handed out as an index; an invalid index stands for it. Its label serves
    // as the column header.
    m_root = new SelectionTreeItem(QStringLiteral("Name"), nullptr);
    // The three categories are created once and live as long as the model. reset() empties them
    // but keeps the nodes, which lets dropGroups() recognise a category by its pointer.
    m_baselines = new SelectionTreeItem(QStringLiteral("Baselines"), m_root);
    m_referenceMaterials = new SelectionTreeItem(QStringLiteral("Reference materials"), m_root);
    m_unknowns = new SelectionTreeItem(QStringLiteral("Unknowns"), m_root);
    m_root->children << m_baselines << m_referenceMaterials << m_unknowns;

    attach();
    // While a session is imported the model stays deaf to the data manager, so it is not rebuilt
    // for intermediate states.
    connect(&Session(), &SessionManager::beginSessionImport, this, [this] {
        qDebug() << "SelectionTreeModel: Disconnecting from data manager..";
        detach();
    });
    connect(&Session(), &SessionManager::finishedSessionImport, this, [this] {
        qDebug() << "SelectionTreeModel: Connecting to data manager..";
        // Detaching first keeps the connections single even if no begin signal came before;
        // otherwise each change would be handled twice.
        detach();
        attach();
        // Changes made during the import were not heard, so the tree is built again from the
        // current data.
        reset();
    });
    reset();
}

SelectionTreeModel::~SelectionTreeModel()
{
    // Takes the categories, groups and selection nodes with it through the node destructor.
    delete m_root;
}

void SelectionTreeModel::attach()
{
    if (!m_data) return;
    // Queued delivery lets the slot run after the emitting code has returned to the event loop.
    // dropMimeData() emits selectionGroupsChanged() itself, and a direct reset() would delete
    // nodes while that call is still under way.
    connect(m_data, SIGNAL(selectionsChanged()), this, SLOT(refresh()), Qt::QueuedConnection);
    connect(m_data, SIGNAL(selectionGroupsChanged()), this, SLOT(reset()), Qt::QueuedConnection);
    connect(m_data, SIGNAL(selectionGroupChanged(QSharedPointer<SelectionGroup>)), this, SLOT(reset()), Qt::QueuedConnection);
    connect(m_data, SIGNAL(selectionPropertiesChanged()), this, SLOT(refresh()), Qt::QueuedConnection);
    // The deletion of the data manager still empties the tree.
    connect(m_data, &QObject::destroyed, this, &SelectionTreeModel::reset);
}

void SelectionTreeModel::detach()
{
    // Removes every connection from the data manager to this model, the one to destroyed()
    // included, so attach() has to follow for the model to work on.
    if (m_data) QObject::disconnect(m_data, nullptr, this, nullptr);
}

SelectionTreeItem* SelectionTreeModel::itemOf(const QModelIndex& index) const
{
    // An invalid index means the root, as is usual in Qt models. The cast holds for indexes of
    // this model alone; callers that may receive others compare index.model() first.
    return index.isValid() ? static_cast<SelectionTreeItem*>(index.internalPointer()) : m_root;
}

QModelIndex SelectionTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    // hasIndex() checks row and column against rowCount() and columnCount(), so a view asking for
    // a position outside the tree gets an invalid index.
    if (!hasIndex(row, column, parent)) return {};
    SelectionTreeItem* p = itemOf(parent);
    if (row < 0 || row >= p->children.size()) return {};
    return createIndex(row, column, p->children.at(row));
}

QModelIndex SelectionTreeModel::parent(const QModelIndex& index) const
{
    if (!index.isValid()) return {};
    SelectionTreeItem* p = itemOf(index)->parent;
    // A category's parent is the root, which is reported as an invalid index to mark the category
    // as top level.
    if (!p || p == m_root) return {};
    // Row, column and pointer must equal those that index() gives for the same node, or views
    // would see two different indexes for one parent.
    return createIndex(p->row(), 0, p);
}

int SelectionTreeModel::rowCount(const QModelIndex& parent) const
{
    // Children hang under column 0 alone, the convention that Qt's views expect of tree models.
    if (parent.column() > 0) return 0;
    return itemOf(parent)->children.size();
}

int SelectionTreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

QVariant SelectionTreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid()) return {};
    const SelectionTreeItem* item = itemOf(index);
    const int depth = item->depth();
    switch (role) {
    case Qt::DisplayRole:
        return item->name();
    case Qt::FontRole:
        if (depth <= 1) {
            QFont font;
            font.setWeight(75);
            return font;
        }
        return {};
    case Qt::UserRole:
        // A selection node also holds its group, so the selection is tested first. Groups give
        // their group, categories nothing; the proxy relies on this role to find the selection of
        // a row.
        if (item->selection) return QVariant::fromValue(item->selection);
        if (depth == 2 && item->group) return QVariant::fromValue(item->group);
        return {};
    case Qt::ToolTipRole:
        if (item->selection) {
            const auto status = item->selection->errorStatus();
            if (status == Selection::sesWARNING || status == Selection::sesERROR) return item->selection->errorMessage();
        }
        return {};
    case Qt::DecorationRole:
        if (item->selection) {
            const auto status = item->selection->errorStatus();
            if (status == Selection::sesWARNING) return warningIcon(0.5);
            if (status == Selection::sesERROR) return errorIcon(0.5);
            return {};
        }
        // A group shows the worst status among its selections. An error ends the search at once,
        // while a warning is just remembered because an error may still follow: OK, warning, error
        // gives the error icon.
        if (depth == 2 && item->group) {
            bool warning = false;
            for (const auto& s : item->group->selections()) {
                if (!s) continue;
                if (s->errorStatus() == Selection::sesERROR) return errorIcon(0);
                if (s->errorStatus() == Selection::sesWARNING) warning = true;
            }
            if (warning) return warningIcon(0);
        }
        return {};
    default:
        return {};
    }
}

QVariant SelectionTreeModel::headerData(int, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) return m_root->label;
    return {};
}

Qt::ItemFlags SelectionTreeModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractItemModel::flags(index);
    // The space outside every item accepts drops; nothing there can be dragged (item views and the
    // model checker expect the root to be at most drop-enabled).
    if (!index.isValid()) return f | Qt::ItemIsDropEnabled;
    // Categories take drops but cannot be dragged, groups do both, and selections can be dragged
    // but do not take drops themselves.
    switch (itemOf(index)->depth()) {
    case 1:
        return f | Qt::ItemIsDropEnabled;
    case 2:
        return f | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    default:
        return f | Qt::ItemIsDragEnabled;
    }
}

Qt::DropActions SelectionTreeModel::supportedDropActions() const
{
    return Qt::CopyAction | Qt::MoveAction;
}

QStringList SelectionTreeModel::mimeTypes() const
{
    return {kListMime};
}

QMimeData* SelectionTreeModel::mimeData(const QModelIndexList& indexes) const
{
    auto* mime = new QMimeData;
    QStringList entries;
    bool selections = false;
    bool groups = false;
    for (const QModelIndex& index : indexes) {
        // Indexes of another model are skipped, since their internal pointer would not be one of
        // our nodes.
        if (!index.isValid() || index.model() != this) continue;
        const SelectionTreeItem* item = itemOf(index);
        // The first usable index decides the kind of the whole drag: once a selection is in the
        // list, groups are passed over, and the other way round. The receiver can thus read all
        // entries in one way.
        if (item->selection && !groups) {
            const QSharedPointer<SelectionGroup> g = item->selection->group();
            // An entry has the form "group::uuid", for instance "Glass::{...}". The group name
            // lets dropSelections() find the source group first and then the selection within it.
            entries << (g ? g->name() : QString()) + QStringLiteral("::") + item->selection->property(QStringLiteral("UUID")).toString();
            selections = true;
        } else if (item->depth() == 2 && !selections) {
            // The label still carries its count, "Glass (3)"; dropGroups() strips it again.
            entries << item->label;
            groups = true;
        }
    }
    // A drag of categories alone has no entries and is marked "Types", a kind for which
    // dropMimeData() has no handler.
    const char* kind = selections ? "Selections" : (groups ? "Groups" : "Types");
    mime->setData(kListMime, QByteArray(kind));
    mime->setText(entries.join(QLatin1Char(';')));
    return mime;
}

bool SelectionTreeModel::dropMimeData(const QMimeData* mime, Qt::DropAction, int, int, const QModelIndex& parent)
{
    // A drop outside the nodes has no target and is refused. The action, row and column play no
    // part; the node dropped on decides alone.
    if (!parent.isValid() || parent.model() != this || !mime) return false;
    SelectionTreeItem* target = itemOf(parent);
    const QString kind = QString::fromLatin1(mime->data(kListMime));
    const QStringList entries = mime->text().split(QLatin1Char(';'));
    bool done = true;
    if (kind == QLatin1String("Selections"))
        done = dropSelections(entries, target);
    else if (kind == QLatin1String("Groups"))
        done = dropGroups(entries, target);
    // One signal for the whole drop, however many entries it had. The tree is rebuilt later
    // through the queued connection, so target stays valid until this method has returned.
    if (done && m_data) emit m_data->selectionGroupsChanged();
    return done;
}

bool SelectionTreeModel::dropSelections(const QStringList& entries, SelectionTreeItem* target)
{
    DataManager* data = m_data;
    if (!data) return false;
    // The target is the group of the node dropped on (a group node, or the group of a selection node).
    const QSharedPointer<SelectionGroup> targetGroup = target->depth() >= 2 ? target->group : nullptr;
    // Refusing part-way deletes the collected moves unapplied.
    auto collecting = std::make_unique<QUndoCommand>(tr("move selections"));
    // Counts the real moves for the log; selections that are already in the target group are left
    // out.
    int moves = 0;
    for (const QString& entry : entries) {
        // Group names may hold "::"; the identifier follows the last one.
        const int cut = entry.lastIndexOf(QStringLiteral("::"));
        // Text without the separator, such as the single empty entry that split() makes of an
        // empty text, is passed over.
        if (cut < 0) continue;
        // With "A::B::{id}" the cut lies before the identifier, giving the group "A::B" and the
        // identifier "{id}".
        const QString groupName = entry.left(cut);
        const QString uuid = entry.mid(cut + 2);

        QSharedPointer<SelectionGroup> source;
        try {
            source = data->selectionGroup(groupName);
        } catch (const std::exception& e) {
            OvLog().debugWithOrigin(QStringLiteral("ERROR: There was an issue finding the original selection group: %1. Message from datamanager: %2")
                                        .arg(groupName, QString::fromUtf8(e.what())),
                                    Q_FUNC_INFO);
            return false;
        }
        QSharedPointer<Selection> selection;
        try {
            selection = source ? source->selection(QUuid(uuid)) : nullptr;
        } catch (const std::exception&) {
            selection.reset();
        }
        // A null source group and a failed lookup both end here. One missing selection refuses the
        // whole drop, and as nothing has been pushed yet, no selection has moved.
        if (!selection) {
            OvLog().debugWithOrigin(QStringLiteral("Could not find a selection with UUID \"%1\". Nothing moved.").arg(QUuid(uuid).toString()),
                                    Q_FUNC_INFO);
            return false;
        }
        if (!targetGroup) {
            OvLog().debugWithOrigin(QStringLiteral("ERROR: There was an issue finding the target group: %1. DataManager says %2")
                                        .arg(target->name(), QStringLiteral("no selection group is shown there")),
                                    Q_FUNC_INFO);
            return false;
        }
        if (source == targetGroup) continue;
        // The command is not leaked: given a parent, a QUndoCommand becomes its child and is
        // deleted with it.
        new MoveSelectionCommand(selection, targetGroup, 0, 0, collecting.get());
        ++moves;
    }
    // push() takes ownership and runs the command, which carries out the child moves in the order
    // they were added. This is the point where the data changes.
    CUI().undoStack()->push(collecting.release());
    if (moves > 0) OvLog().information(QStringLiteral("Moved %1 selections").arg(moves));
    return true;
}

// Changes the type of each dropped group by the category it was dropped on. Unlike
// dropSelections() this acts on the groups directly and not through the undo stack, one entry
// after the other, so a group handled before a refusal or a cancel keeps its new type.
bool SelectionTreeModel::dropGroups(const QStringList& entries, SelectionTreeItem* target)
{
    DataManager* data = m_data;
    if (!data) return false;
    for (const QString& entry : entries) {
        const QString name = groupNameOfLabel(entry);
        QSharedPointer<SelectionGroup> group;
        try {
            group = data->selectionGroup(name);
        } catch (const std::exception& e) {
            OvLog().debugWithOrigin(QStringLiteral("Could not find selection group \"%1\". DataManager says %2. Nothing copied...")
                                        .arg(name, QString::fromUtf8(e.what())),
                                    Q_FUNC_INFO);
            return false;
        }
        if (!group) return false;

        if (target == m_baselines) {
            group->setType(SelectionGroup::sgBaseline);
            OvLog().information(QStringLiteral("Changed type of ") + name + QStringLiteral(" to 'Baseline'"));
        } else if (target == m_referenceMaterials) {
            const QStringList rms = Session().RMs() ? Session().RMs()->referenceMaterialNames() : QStringList();
            QString rmName = name;
            // A group that already bears the name of a reference material is taken as that
            // material without a question. Otherwise the user picks one and the group is renamed
            // to it.
            if (!rms.contains(name)) {
                rmName = askReferenceMaterial(name);
                if (rmName.isEmpty()) return false;
                // Asks just when the picked name belongs to another group, since that group is
                // removed to free the name.
                if (rmName != name && data->selectionGroupNames().contains(rmName)) {
                    QMessageBox box;
                    CommonUI::putInFront(&box);
                    box.setText(tr("A group already exists for %1").arg(rmName));
                    box.setInformativeText(tr("Do you want to overwrite those selections?"));
                    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
                    // Cancel is the default button, so pressing Enter by habit does not discard
                    // the existing group.
                    box.setDefaultButton(QMessageBox::Cancel);
                    if (box.exec() == QMessageBox::Cancel) return false;
                    try {
                        data->removeSelectionGroup(data->selectionGroup(rmName));
                    } catch (const std::exception&) {
                    }
                }
                group->setName(rmName);
                OvLog().information(QStringLiteral("Changed name of '") + name + QStringLiteral("' to '") + rmName + QStringLiteral("'"));
            }
            group->setSplineType(Interpolator::Spline_AutoSmooth);
            group->setType(SelectionGroup::sgReferenceMaterial);
            OvLog().information(QStringLiteral("Changed type of ") + rmName + QStringLiteral(" to 'Reference Material'"));
        } else {
            group->setType(SelectionGroup::sgSample);
            OvLog().information(QStringLiteral("Changed type of ") + name + QStringLiteral(" to 'Output'"));
        }
    }
    return true;
}

QString SelectionTreeModel::askReferenceMaterial(const QString& groupName) const
{
    QStringList names = Session().RMs() ? Session().RMs()->referenceMaterialNames() : QStringList();
    std::sort(names.begin(), names.end());
    QDialog dialog;
    CommonUI::putInFront(&dialog);
    dialog.setWindowTitle(tr("Which Ref Mat is this group?"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* form = new QFormLayout;
    auto* combo = new QComboBox(&dialog);
    // The list cannot be edited, so the answer is one of the known names or, when there are none,
    // empty, which the caller treats like a cancel.
    combo->setEditable(false);
    combo->addItems(names);
    const QString best = OstrelHelpers::bestMatch(groupName, names, 0.3);
    // Without a match the first name in the sorted list stays selected.
    if (!best.isEmpty()) combo->setCurrentText(best);
    form->addRow(tr("Reference Material:"), combo);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted) return {};
    return combo->currentText();
}

QSharedPointer<Selection> SelectionTreeModel::selection(const QModelIndex& index) const
{
    // An index of the proxy has to be mapped to this model first; unmapped it gives null here, as
    // do categories and groups.
    if (!index.isValid() || index.model() != this) return {};
    return itemOf(index)->selection;
}

void SelectionTreeModel::refresh()
{
    // The empty role list means that any role may have changed. The nodes stay, so indexes held by
    // views remain valid; names and status are read afresh in data(), while the counts in the
    // group labels change in reset() alone.
    emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {});
}

void SelectionTreeModel::reset()
{
    // Old indexes point to nodes that are about to be deleted. The reset bracket makes views drop
    // them before and ask anew afterwards.
    beginResetModel();
    for (SelectionTreeItem* category : {m_baselines, m_referenceMaterials, m_unknowns}) category->clearChildren();
    // m_data turns null when the data manager is destroyed; the categories then stay empty.
    if (DataManager* data = m_data) {
        const QList<QPair<SelectionTreeItem*, SelectionGroup::SelectionGroupType>> categories{
            {m_baselines, SelectionGroup::sgBaseline},
            {m_referenceMaterials, SelectionGroup::sgReferenceMaterial},
            {m_unknowns, SelectionGroup::sgSample}};
        for (const auto& [category, type] : categories) {
            for (const QSharedPointer<SelectionGroup>& group : data->selectionGroups(type)) {
                if (!group) continue;
                // The count is baked into the label, "Glass (3)" for three selections, so a
                // changed count needs another reset().
                auto* groupNode = new SelectionTreeItem(QStringLiteral("%1 (%2)").arg(group->name()).arg(group->count()), category, group);
                category->children << groupNode;
                // Selection nodes get an empty label because their name comes from the selection
                // itself.
                for (const QSharedPointer<Selection>& s : group->selections())
                    groupNode->children << new SelectionTreeItem(QString(), groupNode, group, s);
            }
        }
    }
    endResetModel();
}

// ---------------------------------------------------------------------------------------------------

SelectionTreeProxyModel::SelectionTreeProxyModel(QObject* parent) : QSortFilterProxyModel(parent) {}

void SelectionTreeProxyModel::setShowErrorsOnly(bool errorsOnly)
{
    m_errorsOnly = errorsOnly;
    // Rows already judged are kept in the proxy's mapping, so it has to be thrown away for the new
    // setting to take effect.
    invalidate();
}

// Accepts a row if any descendant is accepted, or else if the row passes the status test and the
// text test in that order.
bool SelectionTreeProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    const QAbstractItemModel* source = sourceModel();
    if (!source) return true;
    const QModelIndex i = source->index(sourceRow, filterKeyColumn(), sourceParent);
    if (i.isValid()) {
        // The children are asked first, so a matching selection keeps its group and category
        // visible even when their own text does not match.
        for (int r = 0; r < source->rowCount(i); ++r)
            if (filterAcceptsRow(r, i)) return true;
    }
    const QString text = source->data(i, filterRole()).toString();
    if (m_errorsOnly) {
        // Groups and categories yield no selection here, so the status test passes them on to the
        // text test.
        const auto s = source->data(i, Qt::UserRole).value<QSharedPointer<Selection>>();
        if (s && s->errorStatus() == Selection::sesOK) return false;
    }
    const QRegExp pattern = filterRegExp();
    // With no pattern set the base class decides.
    if (pattern.isEmpty()) return QSortFilterProxyModel::filterAcceptsRow(sourceRow, sourceParent);
    // A match in the direct parent is enough: with "Glass" as the filter, all selections of the
    // group "Glass (3)" stay, unless the status test has already hidden them.
    if (sourceParent.isValid())
        return text.contains(pattern) || source->data(sourceParent, Qt::DisplayRole).toString().contains(pattern);
    return text.contains(pattern);
}
