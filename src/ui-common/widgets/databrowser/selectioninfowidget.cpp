/*
 * Shows one selection or one selection group in a property table and turns clicks on that table
 * into changes of the property model behind it. The setSelections overloads and clearSelections
 * store the choice and hand over to updateInfo, which picks the model, installs the row delegates,
 * and shows the error line or the prompt over the pane. updateInfo also connects itself to the
 * changed signal of the object on display, so later changes arrive by the same path. Fixed row
 * numbers tie the delegates and click handling to the layouts of the two models, so they must
 * change together.
 */
#include "widgets/databrowser/selectioninfowidget.h"

#include "commonui/commonui.h"
#include "datamanager/datamanager.h"
#include "delegates/itemdelegates.h"
#include "interpolators/interpolator.h"
#include "models/selectiongrouppropertiesmodel.h"
#include "models/selectionpropertiesmodel.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"
#include "results/result.h"
#include "sessionmanager.h"
#include "widgets/animatedcontainers.h"
#include "widgets/databrowser/browserparts.h"
#include "widgets/iconbutton.h"

#include <QColor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMetaEnum>
#include <QSpacerItem>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Rows 0 to 8 of the selection model cannot be removed here. With 12 rows, a click in column 2
// removes row 9 or 10, and row 11, the last, is the one that adds a property.
constexpr int firstSelectionPropertyRow = 9;
// The same limit for the group model, whose free properties start one row earlier: with 10 rows,
// row 8 can be removed and row 9 adds.
constexpr int firstGroupPropertyRow = 8;

} // namespace

SelectionInfoWidget::SelectionInfoWidget(QWidget* parent) : QWidget(parent), m_data(Session().data())
{
    setObjectName(QStringLiteral("SelectionInfoWidget"));
    setWindowTitle(tr("Form"));
    resize(733, 623);

    m_moveButton = iconButton(this, QStringLiteral("moveButton"), 0xf061, Qt::ToolButtonTextBesideIcon);
    m_moveButton->setText(tr("Move"));
    m_copyButton = iconButton(this, QStringLiteral("copyButton"), 0xf0c5, Qt::ToolButtonTextBesideIcon);
    m_copyButton->setText(tr("Copy"));
    m_deleteButton = iconButton(this, QStringLiteral("deleteButton"), 0xf00d, Qt::ToolButtonTextBesideIcon);
    m_deleteButton->setText(tr("Delete"));
    QVBoxLayout* layout = browserparts::detailsHead(this, {m_moveButton, m_copyButton, m_deleteButton});

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("tabWidget"));
    auto* infoTab = new QWidget;
    infoTab->setObjectName(QStringLiteral("infoTab"));
    infoTab->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* tabLayout = new QVBoxLayout(infoTab);
    auto* errors = new QHBoxLayout;
    errors->setObjectName(QStringLiteral("errorsHLayout"));
    m_errorIconLabel = new QLabel(infoTab);
    m_errorIconLabel->setObjectName(QStringLiteral("errorIconLabel"));
    m_errorIconLabel->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    m_errorIconLabel->setScaledContents(false);
    m_errorIconLabel->setWordWrap(false);
    m_errorsLabel = new QLabel(tr("No errors detected"), infoTab);
    m_errorsLabel->setObjectName(QStringLiteral("errorsLabel"));
    errors->addWidget(m_errorIconLabel);
    errors->addItem(new QSpacerItem(10, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    errors->addWidget(m_errorsLabel);
    tabLayout->addLayout(errors);
    m_table = new QTableView(infoTab);
    m_table->setObjectName(QStringLiteral("propertiesTableView"));
    m_table->setMaximumSize(16777215, 16777215);
    m_table->verticalHeader()->hide();
    tabLayout->addWidget(m_table);
    m_tabs->addTab(infoTab, tr("Information"));
    layout->addWidget(m_tabs);
    // The pair starts hidden; updateInfo sets the text and the icon before it shows them, and
    // hides both together.
    m_errorIconLabel->hide();
    m_errorsLabel->hide();

    m_selectionModel = new SelectionPropertiesModel(this);
    m_groupModel = new SelectionGroupPropertiesModel(this);

    // Without a data manager the channel list starts empty. Otherwise the dataChanged connection
    // below keeps it up to date through updateChannelOptions.
    const QStringList channels = m_data ? m_data->channelList(TimeSeriesData::tsInput, QString()) : QStringList();
    m_channelDelegate = new ComboBoxDelegate(channels, this);
    m_plainDelegate = new QStyledItemDelegate(this);
    const QMetaObject& resultMeta = Result::staticMetaObject;
    // The enumerator is found by its text, so the name must match the one registered with the
    // meta-object: for an unknown name indexOfEnumerator gives -1, and the delegate would receive
    // an invalid QMetaEnum. The same holds for the two enum delegates below.
    m_unitsDelegate = new EnumDelegate(resultMeta.enumerator(resultMeta.indexOfEnumerator("Units")), this);
    m_valueDelegate = new ISValueDelegate(this);
    const QMetaObject& groupMeta = SelectionGroup::staticMetaObject;
    m_groupTypeDelegate =
        new EnumDelegate(groupMeta.enumerator(groupMeta.indexOfEnumerator("SelectionGroupType")), this);
    const QMetaObject& splineMeta = Interpolator::staticMetaObject;
    m_splineDelegate = new EnumDelegate(splineMeta.enumerator(splineMeta.indexOfEnumerator("InterpolatorType")), this);

    // The model comes before the widths, because a header ignores a width for a section it does
    // not have yet.
    m_table->setModel(m_selectionModel);
    m_table->setColumnWidth(0, 130);
    m_table->setColumnWidth(1, 320);
    m_table->setColumnWidth(2, 20);

    connect(m_moveButton, &QToolButton::clicked, this, &SelectionInfoWidget::moveSelections);
    connect(m_copyButton, &QToolButton::clicked, this, &SelectionInfoWidget::copySelections);
    connect(m_deleteButton, &QToolButton::clicked, this, &SelectionInfoWidget::deleteSelections);
    connect(m_table, &QTableView::clicked, this, &SelectionInfoWidget::propertiesTableClicked);
    // Queued, so that the editor opens after the model has finished inserting and the view has
    // handled the signal, not in the middle of it.
    connect(m_selectionModel, &QAbstractItemModel::rowsInserted, this,
            &SelectionInfoWidget::newSelectionPropertyInserted, Qt::QueuedConnection);
    if (m_data) connect(m_data, &DataManager::dataChanged, this, &SelectionInfoWidget::updateChannelOptions);

    m_lightBox = browserparts::promptLightBox(this, tr("Select a selection..."));
}

SelectionInfoWidget::~SelectionInfoWidget() = default;

void SelectionInfoWidget::setSelections(const QModelIndexList& modelList)
{
    // Checked before the lists are touched, so the exception leaves the previous choice in place.
    if (!m_data) throw std::runtime_error("[SelectionInfoWidget:setSelections] no data manager");
    m_selections.clear();
    m_groups.clear();
    for (const QModelIndex& index : modelList) {
        // The role is tried as two pointer types, and a row holding neither is passed over.
        // Choosing selection A, group G and selection B ends with G alone: A is dropped when G is
        // met, and the loop stops before B.
        const QVariant object = index.data(Qt::UserRole);
        if (auto selection = object.value<QSharedPointer<Selection>>()) {
            m_selections.append(selection);
            continue;
        }
        // A group row wins over everything else chosen with it. The group comes from the row
        // itself: its display text may name a group the session no longer holds.
        if (auto group = object.value<QSharedPointer<SelectionGroup>>()) {
            m_selections.clear();
            m_groups.clear();
            // A group that has left the session leaves both lists empty, so updateInfo shows the
            // prompt instead of stale properties.
            if (m_data->containsSelectionGroup(group)) m_groups.append(group);
            break;
        }
    }
    updateInfo();
}

void SelectionInfoWidget::setSelections(QList<QSharedPointer<Selection>> list)
{
    m_selections = list;
    updateInfo();
}

void SelectionInfoWidget::clearSelections()
{
    m_selections.clear();
    m_groups.clear();
    updateInfo();
}

// Row delegates belong to the view and outlive a change of model. Rows 3 and 5 therefore get the
// plain delegate explicitly, which displaces the spline and channel editors that setGroupDelegates
// puts there.
void SelectionInfoWidget::setSelectionDelegates()
{
    m_table->setItemDelegateForRow(3, m_plainDelegate);
    m_table->setItemDelegateForRow(4, m_plainDelegate);
    m_table->setItemDelegateForRow(5, m_plainDelegate);
    m_table->setItemDelegateForRow(6, m_channelDelegate);
    m_table->setItemDelegateForRow(7, m_unitsDelegate);
    m_table->setItemDelegateForRow(8, m_valueDelegate);
}

// The counterpart for the group model. Row 8 is the first free property of a group, so the plain
// delegate has to displace the value editor which a selection uses in that row.
void SelectionInfoWidget::setGroupDelegates()
{
    m_table->setItemDelegateForRow(2, m_groupTypeDelegate);
    m_table->setItemDelegateForRow(3, m_splineDelegate);
    m_table->setItemDelegateForRow(5, m_channelDelegate);
    m_table->setItemDelegateForRow(6, m_unitsDelegate);
    m_table->setItemDelegateForRow(7, m_valueDelegate);
    m_table->setItemDelegateForRow(8, m_plainDelegate);
}

void SelectionInfoWidget::updateInfo()
{
    // Drops the link to the object shown before, so at most one object drives this pane. Without
    // it, every refresh would add another connection and multiply the calls.
    if (m_followed) disconnect(m_followed);
    m_followed = {};

    if (m_selections.isEmpty() && m_groups.isEmpty()) {
        m_lightBox->show();
        // The table keeps its last model underneath; raising the prompt puts it above its sibling
        // widgets.
        m_lightBox->raise();
        return;
    }

    if (m_selections.size() == 1 && m_groups.isEmpty()) {
        const QSharedPointer<Selection> selection = m_selections.first();
        if (m_table->model() != m_selectionModel) m_table->setModel(m_selectionModel);
        // When the changed signal brings the same selection back, the model is not loaded again;
        // the delegates and the error line are still refreshed.
        if (m_selectionModel->currentSelection() != selection) {
            m_selectionModel->setSelection(selection);
            m_selectionModel->updateProperties();
        }
        setSelectionDelegates();
        const auto status = selection->errorStatus();
        if (status == Selection::sesOK) {
            m_errorsLabel->hide();
            m_errorIconLabel->hide();
        } else {
            m_errorsLabel->setText(selection->errorMessage());
            // sesERROR gives the red icon; a status that is neither sesERROR nor sesOK gives the
            // yellow one.
            const bool error = status == Selection::sesERROR;
            const QColor colour = error ? QColor(255, 0, 0, 255) : QColor(255, 255, 0, 255);
            const QIcon icon = CUI().icon(error ? 0xf071 : 0xf06a, {{QStringLiteral("color"), colour}});
            m_errorIconLabel->setPixmap(icon.pixmap(18, 18));
            m_errorsLabel->show();
            m_errorIconLabel->show();
        }
        m_lightBox->hide();
        // Safe to renew from inside the slot: Qt does not call a connection made during an
        // emission in that same emission, so this does not loop.
        m_followed = connect(selection.data(), &Selection::changed, this, &SelectionInfoWidget::updateInfo);
        return;
    }

    if (m_selections.isEmpty() && m_groups.size() == 1) {
        const QSharedPointer<SelectionGroup> group = m_groups.first();
        // The model receives its group before the table is switched to it, so the view does not
        // start on the previous group's rows.
        m_groupModel->setGroup(group);
        if (m_table->model() != m_groupModel) m_table->setModel(m_groupModel);
        m_groupModel->updateProperties();
        setGroupDelegates();
        m_errorsLabel->hide();
        m_errorIconLabel->hide();
        m_lightBox->hide();
        m_followed = connect(group.data(), &SelectionGroup::changed, this, &SelectionInfoWidget::updateInfo);
    }
    // Several selections or several groups: the pane keeps what it showed.
}

// Changes the list inside the existing delegate, which serves row 6 of a selection and row 5 of a
// group, so no delegate has to be installed again.
void SelectionInfoWidget::updateChannelOptions()
{
    if (!m_data) return;
    m_channelDelegate->updateListItems(m_data->channelList(TimeSeriesData::tsInput, QString()));
}

void SelectionInfoWidget::editNewPropertyValue()
{
    QAbstractItemModel* model = m_table->model();
    if (!model) return;
    // The new row is recognised by its placeholder text in the value column, not by its position.
    // The first match is opened, so the text has to stay in step with what the models insert.
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex cell = model->index(row, 1);
        if (cell.data().toString().startsWith(QStringLiteral("New Property Value"), Qt::CaseInsensitive)) {
            m_table->setCurrentIndex(cell);
            m_table->edit(cell);
            return;
        }
    }
}

void SelectionInfoWidget::newSelectionPropertyInserted()
{
    // The call arrives through the event queue, and the table may have been switched to a group in
    // the meantime.
    if (m_table->model() == m_selectionModel) editNewPropertyValue();
}

void SelectionInfoWidget::propertiesTableClicked(const QModelIndex& index)
{
    if (!index.isValid()) return;
    const int row = index.row();
    // The last row is the one that adds a property; the comparisons with it below keep it from
    // being removed.
    const int last = m_table->model()->rowCount() - 1;
    if (m_groups.size() != 1) {
        // After a group was shown, choosing two selections empties m_groups but leaves the group
        // model in the table. Its rows must not be read with the limits of a selection.
        if (m_table->model() != m_selectionModel) return;
        if (index.column() == 2 && row >= firstSelectionPropertyRow && row < last) {
            m_selectionModel->removeRow(row);
            m_table->clearSelection();
        } else if (index.column() == 0 && row == last) {
            // The model announces the new property as a reset, not as inserted rows: the editor
            // is opened once the view has taken the reset.
            if (m_selectionModel->insertRow(row))
                QMetaObject::invokeMethod(this, [this] { newSelectionPropertyInserted(); }, Qt::QueuedConnection);
        }
        return;
    }
    if (m_table->model() != m_groupModel) return;
    if (index.column() == 0 && row == last) {
        m_groupModel->insertRow(row);
        // Here the editor is opened directly, without the detour through the event queue that the
        // selection model needs.
        editNewPropertyValue();
    } else if (index.column() == 2 && row >= firstGroupPropertyRow && row < last) {
        m_groupModel->removeRow(row);
    }
}
