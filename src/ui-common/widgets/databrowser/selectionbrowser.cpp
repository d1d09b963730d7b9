/*
 * Builds the pane that shows selection groups and selections as a tree, and carries out what the
 * user asks of the chosen rows. Data flows from a source model through a filtering proxy to the
 * tree, so indexes taken from the tree are mapped back to the source model before use. Copy and
 * move turn the chosen rows into group names and identifiers, ask for a target group and crops,
 * look the selections up again and drop those the crops would use up. Copy, move and delete then
 * gather child commands under one parent and push it on the shared undo stack. Marker export and
 * import ask for a path here and leave the file work to the selectionmarkers functions.
 */
#include "widgets/databrowser/selectionbrowser.h"

#include "commonui/commonui.h"
#include "commonui/frontdialogs.h"
#include "datamanager/datamanager.h"
#include "interpolators/interpolator.h"
#include "log/log.h"
#include "models/selectiontreemodel.h"
#include "plotting/dynamicproperty.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "referencematerialmanager/referencematerial.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "undo/copymultipleselectionscommand.h"
#include "undo/deleteselectioncommand.h"
#include "undo/deleteselectiongroupcommand.h"
#include "undo/moveselectioncommand.h"
#include "widgets/databrowser/browserparts.h"
#include "widgets/databrowser/selectioninfowidget.h"
#include "widgets/databrowser/selectionmarkers.h"
#include "widgets/iconbutton.h"

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFileDialog>
#include <QFormLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QSettings>
#include <QSplitter>
#include <QToolButton>
#include <QTreeView>
#include <QUndoStack>
#include <QVBoxLayout>

namespace {

// Export and import remember their paths under separate keys, so using one does not change where
// the other's dialog opens. Changing a key's text forgets the path stored under the old one.
const char* const lastExportKey = "SelectionBrowser/LastExportPath";
const char* const lastImportKey = "SelectionBrowser/LastImportPath";

using GroupSelections = QPair<QSharedPointer<SelectionGroup>, QList<QSharedPointer<Selection>>>;

// The chosen selections (by group name, then identifier) that can go to `target` with the crops,
// group by group in the map's order, each group with at least one. An identifier its group no longer
// knows is logged and left out, and so is a selection the crops leave without length, with
// `tooShort` (a text of the selection, source and target names).
QList<GroupSelections> croppableSelections(DataManager* data, const QMap<QString, QList<QUuid>>& chosen,
                                           const QSharedPointer<SelectionGroup>& target, double startCrop,
                                           double endCrop, const QString& tooShort)
{
    QList<GroupSelections> found;
    for (auto it = chosen.begin(); it != chosen.end(); ++it) {
        // The names were collected before the target dialog ran, so a group may have gone or been
        // renamed since; such an entry is passed over without a log line.
        if (!data->isSelectionGroup(it.key())) continue;
        const QSharedPointer<SelectionGroup> source = data->selectionGroup(it.key());
        QList<QSharedPointer<Selection>> kept;
        for (const QUuid& id : it.value()) {
            // A selection whose identifier was removed or changed cannot be found again.
            const QSharedPointer<Selection> s = source->findSelection(id);
            if (!s) {
                OvLog().warning(
                    SelectionBrowser::tr(
                        "A chosen selection of %1 has no identifier the group knows; it was left out.")
                        .arg(source->name()));
                continue;
            }
            // The crops must leave the selection some length: a copy or move would otherwise drop it.
            if (s->duration() - (startCrop + endCrop) <= 0) {
                // The three names go into one arg() call, which fills the places in a single pass:
                // a "%2" inside a selection's name is not taken for a place to fill.
                OvLog().information(QString(tooShort).arg(s->name(), source->name(), target->name()));
                continue;
            }
            kept.append(s);
        }
        // A group with nothing left is dropped, so callers make no empty command for it and report
        // no line with a count of 0.
        if (!kept.isEmpty()) found.append({source, kept});
    }
    return found;
}

} // namespace

// The data manager is held by a QPointer, which turns null when the manager is destroyed; that is
// why slots test m_data before using it.
SelectionBrowser::SelectionBrowser(DataManager* dataManager, QWidget* parent)
    : QWidget(parent), m_data(dataManager)
{
    setObjectName(QStringLiteral("SelectionBrowser"));
    resize(845, 468);

    const browserparts::TreePane pane = browserparts::addTreePane(this);
    m_splitter = pane.splitter;
    // Keeps the user from dragging the tree or the details pane down to nothing.
    m_splitter->setChildrenCollapsible(false);
    m_frame = pane.frame;
    pane.row->setSpacing(3);
    m_filter = pane.filter;
    QSizePolicy filterPolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The stretch gives the filter the spare width of the row, and the minimum set below keeps it
    // usable when the pane is narrow.
    filterPolicy.setHorizontalStretch(1);
    m_filter->setSizePolicy(filterPolicy);
    m_filter->setMinimumWidth(120);
    m_newGroupButton =
        iconButton(m_frame, QStringLiteral("newGroupButton"), 0xf067, Qt::ToolButtonTextBesideIcon);
    m_checkButton =
        iconButton(m_frame, QStringLiteral("checkSelsButton"), 0xf071, Qt::ToolButtonTextBesideIcon);
    m_errorsButton =
        iconButton(m_frame, QStringLiteral("filterErrorsButton"), 0xf0b0, Qt::ToolButtonTextBesideIcon);
    m_exportButton =
        iconButton(m_frame, QStringLiteral("exportButton"), 0xf093, Qt::ToolButtonTextBesideIcon);
    m_importButton =
        iconButton(m_frame, QStringLiteral("importButton"), 0xf019, Qt::ToolButtonTextBesideIcon);
    // The order of this list is the order of the buttons in the row, after what the pane helper
    // has already put there.
    for (QToolButton* b : {m_newGroupButton, m_checkButton, m_errorsButton, m_exportButton, m_importButton})
        pane.row->addWidget(b);
    m_tree = pane.tree;
    QSizePolicy treePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    treePolicy.setHorizontalStretch(1);
    m_tree->setSizePolicy(treePolicy);
    m_tree->setAlternatingRowColors(false);
    m_tree->setSelectionMode(QAbstractItemView::ExtendedSelection);

    m_info = new SelectionInfoWidget(m_splitter);
    browserparts::addDetailsPane(m_splitter, m_info, QStringLiteral("selectionInfoWidget"),
                                 QSizePolicy::Expanding);
    // Must come after the filter and the buttons are made, since retranslate() writes to them
    // without a null test.
    retranslate();

    // Model and proxy are children of the browser, so Qt deletes them along with it.
    m_model = new SelectionTreeModel(dataManager, this);
    m_proxy = new SelectionTreeProxyModel(this);
    m_proxy->setSourceModel(m_model);
    // setModel() gives the tree a new selection model. The selectionChanged connection below must
    // therefore come later, or it would be tied to the old one and setSource() would never run.
    m_tree->setModel(m_proxy);
    m_tree->setDragEnabled(true);
    m_tree->setDropIndicatorShown(true);
    m_tree->setAcceptDrops(true);
    // InternalMove accepts only drags that start in this same tree; what a drop does to the data
    // is up to the model.
    m_tree->setDragDropMode(QAbstractItemView::InternalMove);

    // The typed text is matched literally, so characters such as "." or "*" have no special
    // meaning in a search.
    connect(m_filter, &QLineEdit::textChanged, m_proxy, &QSortFilterProxyModel::setFilterFixedString);
    connect(m_tree->selectionModel(), &QItemSelectionModel::selectionChanged, this, &SelectionBrowser::setSource);
    // The details pane only sends these requests. The slots here work from the rows chosen in the
    // tree, not from anything the pane passes along.
    connect(m_info, &SelectionInfoWidget::deleteSelections, this, &SelectionBrowser::deleteSelections);
    connect(m_info, &SelectionInfoWidget::copySelections, this, &SelectionBrowser::copySelections);
    connect(m_info, &SelectionInfoWidget::moveSelections, this, &SelectionBrowser::moveSelections);
    m_tree->header()->hide();

    m_checkButton->setToolTip(QStringLiteral("Recheck selections for errors and warnings"));
    m_errorsButton->setToolTip(QStringLiteral("Show only selections with errors"));
    m_errorsButton->setCheckable(true);
    m_errorsButton->setChecked(false);
    m_exportButton->setToolTip(QStringLiteral("Export selected selection markers"));
    m_importButton->setToolTip(QStringLiteral("Import selection markers"));

    // The lambda takes no argument, so the checked flag that clicked() carries is dropped. Naming
    // this as context ends the connection with the browser.
    connect(m_newGroupButton, &QToolButton::clicked, this, [] { CommonUI::createSelectionGroup(); });
    connect(m_checkButton, &QToolButton::clicked, this, &SelectionBrowser::checkSelections);
    connect(m_errorsButton, &QToolButton::toggled, this, [this](bool checked) { m_proxy->setShowErrorsOnly(checked); });
    connect(m_importButton, &QToolButton::clicked, this, &SelectionBrowser::importSelectionMarkers);
    connect(m_exportButton, &QToolButton::clicked, this, &SelectionBrowser::exportSelectionMarkers);

    // Without this policy the tree would not emit customContextMenuRequested, and the menu would
    // not open.
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_tree, &QTreeView::customContextMenuRequested, this, &SelectionBrowser::onCustomContextMenu);
}

SelectionBrowser::~SelectionBrowser() = default;

// Optional: until a manager is set, the target dialog offers just the existing groups, and a new
// name typed there makes a sample group.
void SelectionBrowser::setRefMatManager(ReferenceMaterialManager* manager)
{
    m_rms = manager;
}

void SelectionBrowser::retranslate()
{
    setWindowTitle(tr("Form"));
    m_filter->setPlaceholderText(tr("Search..."));
    m_filter->setToolTip(tr("Search for a selection by name"));
    m_newGroupButton->setText(tr("New group"));
    m_newGroupButton->setToolTip(tr("Add new selection group"));
    m_checkButton->setText(tr("Recheck"));
    m_errorsButton->setText(tr("Errors"));
    m_exportButton->setText(tr("Export"));
    m_importButton->setText(tr("Import"));
}

// A language change rewrites the texts set in retranslate(); the event still goes on to QWidget,
// as other kinds do.
void SelectionBrowser::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

// Gives the selected cells as indexes of the source model, the form m_model and the data lookups
// in the other methods work with. The tree itself knows only proxy indexes, which must not be
// handed to the source model.
QModelIndexList SelectionBrowser::chosenSourceIndexes() const
{
    QModelIndexList indexes;
    for (const QModelIndex& index : m_tree->selectionModel()->selectedIndexes())
        indexes.append(m_proxy->mapToSource(index));
    return indexes;
}

void SelectionBrowser::setSource(QItemSelection selected, QItemSelection)
{
    // The signal speaks in proxy ranges, so they are translated before the details pane gets them.
    const QItemSelection source = m_proxy->mapSelectionToSource(selected);
    m_info->setSelections(source.indexes());
}

void SelectionBrowser::checkSelections()
{
    if (!m_data) return;
    Selection::SelectionErrorStatus status = Selection::sesOK;
    // An exception must not escape into Qt's event loop, so it ends in a log line, and the
    // button's icon and the tree stay as they were.
    try {
        status = m_data->checkSelections({});
    } catch (const std::exception& e) {
        // The check counts points of the total beam: without data there is nothing to count against.
        OvLog().warning(tr("Could not check the selections: %1").arg(QString::fromUtf8(e.what())));
        return;
    }
    if (status == Selection::sesERROR)
        m_checkButton->setIcon(CUI().icon(0xf071, {{QStringLiteral("color"), QColor(255, 0, 0)}}));
    else if (status == Selection::sesWARNING)
        m_checkButton->setIcon(CUI().icon(0xf06a, {{QStringLiteral("color"), QColor(255, 255, 0)}}));
    else
        m_model->reset();
}

// Turns the chosen rows into identifiers keyed by group name. A chosen group stands for all its
// selections, including those the filter hides. Names and identifiers rather than pointers are
// returned, so the caller has to look the objects up again.
QMap<QString, QList<QUuid>> SelectionBrowser::getSelectionMap()
{
    QMap<QString, QList<QUuid>> map;
    for (const QModelIndex& index : chosenSourceIndexes()) {
        const QVariant object = index.data(Qt::UserRole);
        if (auto selection = object.value<QSharedPointer<Selection>>()) {
            const auto group = selection->group();
            // A selection without a group has no name to be filed under and is left out.
            if (!group) continue;
            map[group->name()].append(QUuid(selection->property(QStringLiteral("UUID")).toString()));
        } else if (auto group = object.value<QSharedPointer<SelectionGroup>>()) {
            // The lookup creates the entry even for a group without selections;
            // croppableSelections() later drops such an empty list.
            QList<QUuid>& ids = map[group->name()];
            for (const auto& s : group->selections()) ids.append(QUuid(s->property(QStringLiteral("UUID")).toString()));
        }
    }
    // Choosing a group of 3 selections and also one of those 3 collects 4 identifiers; the set
    // brings them back to 3, so nothing is copied or moved twice. A QSet has no fixed order, so
    // the order of rows within a group is lost.
    for (auto it = map.begin(); it != map.end(); ++it) {
        const QSet<QUuid> distinct(it.value().begin(), it.value().end());
        it.value() = QList<QUuid>(distinct.begin(), distinct.end());
    }
    return map;
}

// Returns the group the user picked or named, making it if needed, or null on cancel. The crops
// are written only when a group is returned, so callers must test the result before relying on
// them.
QSharedPointer<SelectionGroup> SelectionBrowser::promptUserForGroup(double& startCrop, double& endCrop)
{
    if (!m_data) return {};
    QDialog dialog;
    CommonUI::putInFront(&dialog);
    dialog.setWindowTitle(tr("Copy Selections"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* form = new QFormLayout;
    auto* groupBox = new QComboBox(&dialog);
    groupBox->setObjectName(QStringLiteral("groupComboBox"));
    groupBox->setEditable(true);
    groupBox->setToolTip(
        QStringLiteral("To create a new group, type a name into this box instead of selecting an existing group."));
    QStringList names = m_data->selectionGroupNames();
    QStringList materialNames;
    if (m_rms) {
        for (ReferenceMaterial* rm : m_rms->referenceMaterials()) {
            const QString name = rm->property(QStringLiteral("Name")).toString();
            // Each material's name is recorded here even if a group already bears it, while the
            // box gets a name only once. This list later decides the type of a newly made group.
            materialNames.append(name);
            if (!names.contains(name)) names.append(name);
        }
    }
    groupBox->addItems(names);
    form->addRow(tr("To selection group:"), groupBox);
    auto makeCrop = [&dialog](const char* objectName) {
        auto* box = new QDoubleSpinBox(&dialog);
        box->setObjectName(QLatin1String(objectName));
        // Negative crops are allowed. In the length test of croppableSelections() they add to what
        // remains: a duration of 10 with a start crop of -1 and an end crop of 0 counts as 11.
        box->setRange(-10000, 10000);
        box->setSingleStep(0.5);
        box->setDecimals(6);
        box->setValue(0);
        return box;
    };
    QDoubleSpinBox* startBox = makeCrop("startCropSpinBox");
    QDoubleSpinBox* endBox = makeCrop("endCropSpinBox");
    form->addRow(tr("Start crop:"), startBox);
    form->addRow(tr("End crop:"), endBox);
    layout->addLayout(form);
    browserparts::addGroupDialogButtons(&dialog, layout, groupBox);

    // exec() runs its own event loop, during which the data manager may be destroyed, so m_data is
    // tested a second time.
    if (dialog.exec() != QDialog::Accepted || !m_data) return {};

    const QString name = groupBox->currentText();
    QSharedPointer<SelectionGroup> group;
    // An existing name reuses its group whatever its type. Otherwise a name from the material list
    // makes a reference material group, and any other typed name makes a sample group.
    if (m_data->isSelectionGroup(name)) {
        group = m_data->selectionGroup(name);
    } else {
        const auto type = materialNames.contains(name) ? SelectionGroup::sgReferenceMaterial : SelectionGroup::sgSample;
        group = QSharedPointer<SelectionGroup>::create(m_data.data(), name, type);
        // The new group joins the data here, before the caller has built or pushed its undo
        // command.
        m_data->addSelectionGroup(group);
    }
    startCrop = startBox->value();
    endCrop = endBox->value();
    return group;
}

void SelectionBrowser::copySelections()
{
    if (!m_data) return;
    // The choice is recorded before the dialog opens, because a group added there may change the
    // tree and with it the selected rows.
    const QMap<QString, QList<QUuid>> map = getSelectionMap();
    double startCrop = 0;
    double endCrop = 0;
    const QSharedPointer<SelectionGroup> target = promptUserForGroup(startCrop, endCrop);
    if (!target) return;

    // The parent command only holds the children: Qt redoes them in order and undoes them in
    // reverse, so the whole copy is one undo step. Children are owned by the parent, which is why
    // the results of new are not kept.
    auto* parent = new QUndoCommand;
    parent->setText(QStringLiteral("copy selections"));
    QList<QPair<QString, int>> report;
    // With a duration of 10, crops of 4 and 5 leave 1 and the selection is kept; crops of 4 and 6
    // leave 0 and it is logged and left out. The list is complete before the push, so copying into
    // a source group does not pick up the new copies.
    const auto sources =
        croppableSelections(m_data.data(), map, target, startCrop, endCrop,
                            tr("Cannot copy selection %1 from %2 to %3. The selection is too short after "
                               "cropping to copy."));
    for (const GroupSelections& source : sources) {
        new CopyMultipleSelectionsCommand(source.second, target, startCrop, endCrop, parent);
        report.append({source.first->name(), int(source.second.size())});
    }
    // push() takes ownership of the command and runs it at once. The messages come after it so
    // that target->count() includes the copies.
    CUI().undoStack()->push(parent);
    for (const auto& entry : report)
        OvLog().information(tr("Copied %1 selections from %2 to %3. %3 now has %4 selections.")
                                .arg(entry.second)
                                .arg(entry.first, target->name())
                                .arg(target->count()));
    // An empty list clears the details pane once the work is done.
    m_info->setSelections(QList<QSharedPointer<Selection>>());
}

void SelectionBrowser::moveSelections()
{
    if (!m_data) return;
    const QMap<QString, QList<QUuid>> map = getSelectionMap();
    double startCrop = 0;
    double endCrop = 0;
    const QSharedPointer<SelectionGroup> target = promptUserForGroup(startCrop, endCrop);
    if (!target) return;

    auto* parent = new QUndoCommand;
    parent->setText(QStringLiteral("move selections"));
    // Unlike the report in copySelections(), this one keeps the group itself and not just its
    // name, because a source's count changes with the move and has to be read after the push.
    QList<QPair<QSharedPointer<SelectionGroup>, int>> report;
    const auto sources =
        croppableSelections(m_data.data(), map, target, startCrop, endCrop,
                            tr("Cannot move selection %1 from %2 to %3. The selection is too short after "
                               "cropping to move."));
    for (const GroupSelections& source : sources) {
        // Each selection gets its own child command here, while a copy uses one command for a
        // whole group; the shared parent still makes it a single undo step.
        for (const QSharedPointer<Selection>& s : source.second)
            new MoveSelectionCommand(s, target, startCrop, endCrop, parent);
        report.append({source.first, int(source.second.size())});
    }
    CUI().undoStack()->push(parent);
    for (const auto& entry : report)
        OvLog().information(tr("Moved %1 selections from %2 to %3. %2 now has %4 selections and %3 now has %5 "
                               "selections.")
                                .arg(entry.second)
                                .arg(entry.first->name(), target->name())
                                .arg(entry.first->count())
                                .arg(target->count()));
    m_info->setSelections(QList<QSharedPointer<Selection>>());
}

void SelectionBrowser::deleteSelections()
{
    QMessageBox box;
    CommonUI::putInFront(&box);
    box.setText(tr("Are you sure you want to delete the selected selection(s)?"));
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    // Cancel is the default, so pressing Enter by reflex deletes nothing.
    box.setDefaultButton(QMessageBox::Cancel);
    if (box.exec() != QMessageBox::Ok) return;

    // Read after the question is answered, so the rows acted on are those selected at that moment.
    const QModelIndexList indexes = chosenSourceIndexes();
    // Selections of a group that goes as a whole are left to the group: deleting them one by one
    // would register the group again, bringing it back.
    QSet<SelectionGroup*> deletedGroups;
    // A separate pass over all rows is needed first, since a selection's row may come before the
    // row of its group.
    for (const QModelIndex& index : indexes)
        if (auto group = index.data(Qt::UserRole).value<QSharedPointer<SelectionGroup>>()) deletedGroups.insert(group.data());

    auto* parent = new QUndoCommand;
    parent->setText(QStringLiteral("Delete selections"));
    // The tree reports an index for each selected cell, so one selection could turn up more than
    // once; this set lets it be deleted only once.
    QSet<Selection*> seen;
    for (const QModelIndex& index : indexes) {
        const QVariant object = index.data(Qt::UserRole);
        if (auto selection = object.value<QSharedPointer<Selection>>()) {
            const auto group = selection->group();
            if (!group || deletedGroups.contains(group.data()) || seen.contains(selection.data())) continue;
            seen.insert(selection.data());
            new DeleteSelectionCommand(group, selection, parent);
        } else if (auto group = object.value<QSharedPointer<SelectionGroup>>()) {
            new DeleteSelectionGroupCommand(group, parent);
        }
    }
    CUI().undoStack()->push(parent);
    m_info->setSelections(QList<QSharedPointer<Selection>>());
}

// The point only places the menu, and comes in viewport coordinates, hence the mapping through the
// viewport. The actions work on the tree's current or selected rows. exec() returns after the menu
// closes, so a menu on the stack is enough.
void SelectionBrowser::onCustomContextMenu(const QPoint& point)
{
    QMenu menu;
    menu.addAction(tr("Go to this selection in Time Series View"), this, &SelectionBrowser::showSelectionInTimeSeries);
    menu.addAction(tr("Edit dynamic properties"), this, &SelectionBrowser::editDynamicProperties);
    menu.exec(m_tree->viewport()->mapToGlobal(point));
}

void SelectionBrowser::showSelectionInTimeSeries()
{
    if (!m_data) return;
    // Uses the current row alone, even when several are selected, as the view can go to just one
    // time range.
    const QModelIndex index = m_proxy->mapToSource(m_tree->currentIndex());
    const auto selection = m_model->selection(index);
    if (!selection) return;
    // Adds 15 seconds on each side so the selection is seen in its surroundings: one from 10:00:30
    // to 10:01:00 asks for 10:00:15 to 10:01:15. The signal belongs to the data manager, so its
    // listeners need not know this widget.
    emit m_data->requestTimeRange(selection->startDateTime().addSecs(-15), selection->endDateTime().addSecs(15),
                                  selection);
}

void SelectionBrowser::editDynamicProperties()
{
    // Groups and selections go into one list as plain QObjects, so a mixed choice is edited in a
    // single window.
    QList<QSharedPointer<QObject>> objects;
    for (const QModelIndex& index : chosenSourceIndexes()) {
        const QVariant object = index.data(Qt::UserRole);
        if (auto selection = object.value<QSharedPointer<Selection>>())
            objects.append(selection);
        else if (auto group = object.value<QSharedPointer<SelectionGroup>>())
            objects.append(group);
    }
    auto* editor = new DynamicPropertyEditor;
    // The model is a child of the editor, and the editor deletes itself when closed, so both go
    // together and nothing here has to keep a pointer.
    auto* model = new DynamicPropertyModel(objects, {}, {}, editor);
    editor->setModel(model);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    editor->show();
}

void SelectionBrowser::exportSelectionMarkers()
{
    // Asked before the file dialog, so the user does not pick a path when there is nothing to
    // write.
    if (m_tree->selectionModel()->selectedIndexes().isEmpty()) {
        frontdialogs::information(this, tr("Export selections"), tr("Please select some selections before exporting"),
                                 QMessageBox::Ok);
        return;
    }
    const QString start = QSettings().value(QLatin1String(lastExportKey), QDir::homePath()).toString();
    const QString path =
        frontdialogs::getSaveFileName(this, tr("Export selections"), start, tr("Selections (*.json)"));
    if (path.isEmpty()) return;
    // The path is stored only after a successful write; a failed one leaves the earlier path as
    // the next starting point.
    if (writeSelectionMarkers(path)) QSettings().setValue(QLatin1String(lastExportKey), path);
}

// Sorts the chosen rows into groups and single selections. A selection chosen together with its
// group is passed in both lists, as nothing is merged here.
bool SelectionBrowser::writeSelectionMarkers(const QString& path)
{
    QList<QSharedPointer<Selection>> selections;
    QList<QSharedPointer<SelectionGroup>> groups;
    for (const QModelIndex& index : chosenSourceIndexes()) {
        const QVariant object = index.data(Qt::UserRole);
        if (auto selection = object.value<QSharedPointer<Selection>>())
            selections.append(selection);
        else if (auto group = object.value<QSharedPointer<SelectionGroup>>())
            groups.append(group);
    }
    return selectionmarkers::writeFile(path, groups, selections);
}

void SelectionBrowser::importSelectionMarkers()
{
    const QString start = QSettings().value(QLatin1String(lastImportKey), QDir::homePath()).toString();
    const QString path = frontdialogs::getOpenFileName(this, tr("Import selections"), start, tr("Selections (*.json)"));
    // An empty path means the dialog was cancelled.
    if (path.isEmpty()) return;
    // If the read returns false, including when the user abandons it at a question, the remembered
    // path stays as it was.
    if (readSelectionMarkers(path)) QSettings().setValue(QLatin1String(lastImportKey), path);
}

bool SelectionBrowser::readSelectionMarkers(const QString& path)
{
    if (!m_data) return false;
    // Handed to importFile() to settle a clash with an existing group name. Yes maps to Replace
    // and No to Keep; every other answer, Cancel among them, maps to Abandon.
    auto ask = [this](const QString& name) {
        const auto answer = frontdialogs::question(
            this, tr("Import selections"),
            tr("This session already contains a group called %1.").arg(name) + QLatin1Char('\n') +
                tr("Would you like to replace the existing selections?"),
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::NoButton);
        if (answer == QMessageBox::Yes) return selectionmarkers::Replace;
        if (answer == QMessageBox::No) return selectionmarkers::Keep;
        return selectionmarkers::Abandon;
    };
    return selectionmarkers::importFile(path, m_data.data(), ask);
}
