// The time-series view's commands: channel panel buttons and menus, selection commands, the mouse
// and keys on the main plot, the overview strip and the laser picture of the selection pop-up.

#include "timeseries/timeserieswidget.h"

#include "commonui/commonui.h"
#include "commonui/frontdialogs.h"
#include "datamanager/datamanager.h"
#include "helpers/namematching.h"
#include "interpolators/interpolator.h"
#include "klb/klbfile.h"
#include "log/log.h"
#include "models/channellistmodel.h"
#include "models/selectiongrouptablemodel.h"
#include "models/selectionlistmodel.h"
#include "plotting/ostrelcustomplot.h"
#include "proxies/filterproxymodels.h"
#include "records/epochtime.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "sessionmanager.h"
#include "splinemanager/splinemanager.h"
#include "timeseries/channelgraph.h"
#include "undo/copyselectioncommand.h"
#include "undo/deleteselectioncommand.h"
#include "undo/deleteselectiongroupcommand.h"
#include "undo/moveselectioncommand.h"
#include "widgets/overlaybutton.h"
#include "widgets/popupwidget.h"

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFormLayout>
#include <QGuiApplication>
#include <QImageReader>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QSettings>
#include <QShortcut>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTextEdit>
#include <QToolButton>
#include <QUndoStack>
#include <QVBoxLayout>
#include <QtDebug>

#include <algorithm>
#include <cmath>

// Turns the user's actions on the time-series view into changes of channel settings, of the data
// manager's active group and selection, and of the visible time range. Channel commands work on
// the selected channels, which are rebuilt whenever the list selection is tracked, and then
// redraw. The table and list handlers set what is active, while the follow methods carry an active
// group or selection back to its row. Moving, copying and deleting selections goes through undo
// commands, whereas drags and links change the objects directly. On both plots a press records a
// drag mode and starting values, the moves compute from them, and the release ends the drag.
QIcon timeSeriesWeightIcon(int weight, const QVariantMap& options);
QIcon timeSeriesStyleIcon(Qt::PenStyle style);

namespace {

// Both bounds are inclusive and the end is also capped by the array length, so a caller may pass
// n_elem as the end. NaN and infinite entries are skipped: 3, NaN, 7 over 0 to 2 gives 3 and 7.
// Without a finite entry it returns false and leaves *lo and *hi as they were.
bool finiteExtent(const OstrelArray& values, size_t from, size_t to, double* lo, double* hi)
{
    bool found = false;
    for (size_t i = from; i <= to && i < values.n_elem; ++i) {
        const double v = values[i];
        if (!std::isfinite(v)) continue;
        // The test of found lets the first finite value overwrite whatever the caller had put in
        // *lo and *hi, so their starting values never take part in the comparison.
        if (!found || v < *lo) *lo = v;
        if (!found || v > *hi) *hi = v;
        found = true;
    }
    return found;
}

} // namespace

// ---- Channel commands

// Plots the selected channels on the left or right axis; the first of them is the one that axis
// shows, and it leaves the other axis if that showed it.
void TimeSeriesWidget::putChannelsOnAxis(QCPAxis::AxisType side)
{
    if (m_selectedChannels.isEmpty()) return;
    const bool left = side == QCPAxis::atLeft;
    // References to the two members, not copies, so the same lines serve either axis and the
    // assignments below change the widget's own state.
    QSharedPointer<TimeSeriesData>& shown = left ? m_leftAxisChannel : m_rightAxisChannel;
    QSharedPointer<TimeSeriesData>& other = left ? m_rightAxisChannel : m_leftAxisChannel;
    shown = m_selectedChannels.first();
    // A channel has one axis type in its settings, so it must not stay recorded as the channel
    // shown on both axes.
    if (other == shown) other.clear();
    for (const auto& channel : qAsConst(m_selectedChannels)) {
        ChannelConfig& c = config(channel);
        c.axisType = side;
        c.visible = true;
        ensureColor(c);
    }
    refreshChannelList();
    redraw();
}

// Only the visible flag is cleared. Axis side, colour, style and the recorded left and right axis
// channels stay, so showing the channel again brings back its former look.
void TimeSeriesWidget::hideChannels()
{
    for (const auto& channel : qAsConst(m_selectedChannels)) config(channel).visible = false;
    refreshChannelList();
    redraw();
}

// The colour is written to each selected channel only after the dialog was accepted with a valid
// colour. Cancelling leaves the channels and the button icon alone.
void TimeSeriesWidget::chooseColor()
{
    QColorDialog dialog(this);
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    dialog.move(m_colorButton->mapToGlobal(QPoint(0, 0)));
    if (dialog.exec() != QDialog::Accepted) return;
    const QColor chosen = dialog.selectedColor();
    if (!chosen.isValid()) return;
    for (const auto& channel : qAsConst(m_selectedChannels)) config(channel).color = chosen;
    redraw();
    m_colorButton->setIcon(CUI().icon(0xf14b, {{QStringLiteral("color"), chosen}}));
    refreshChannelList();
}

void TimeSeriesWidget::chooseStyle(QAction* action)
{
    if (!action) return;
    const QVariant data = action->data();
    // The action may carry its style either as a Qt::PenStyle or as a plain integer. Both end up
    // as the integer that the channel settings store.
    const int style = data.userType() == qMetaTypeId<Qt::PenStyle>() ? int(data.value<Qt::PenStyle>()) : data.toInt();
    for (const auto& channel : qAsConst(m_selectedChannels)) config(channel).style = style;
    redraw();
    m_styleButton->setIcon(timeSeriesStyleIcon(Qt::PenStyle(style)));
}

// The weight is stored for the selected channels whatever its value. The check further down
// concerns the button icon alone: a weight of 7 is applied to the channels, but the button shows
// the icon for 1 and a debug line is written.
void TimeSeriesWidget::chooseWeight(QAction* action)
{
    if (!action) return;
    const int w = action->data().toInt();
    for (const auto& channel : qAsConst(m_selectedChannels)) config(channel).weight = w;
    redraw();
    if (w == 1 || w == 2 || w == 3 || w == 4 || w == 5 || w == 10) {
        m_weightButton->setIcon(timeSeriesWeightIcon(w, {}));
    } else {
        m_weightButton->setIcon(timeSeriesWeightIcon(1, {}));
        qDebug() << "Tried to do weight" << w << " but failed...";
    }
}

void TimeSeriesWidget::toggleLog()
{
    // The button's state is copied to each selected channel instead of flipping each one's own
    // flag, so a selection of mixed linear and logarithmic channels becomes uniform.
    const bool on = m_scaleLogButton->isChecked();
    for (const auto& channel : qAsConst(m_selectedChannels)) config(channel).logScale = on;
    redraw();
}

// Fits each selected, visible channel's value axis to the finite values of its whole record,
// regardless of the time range in view. Channels without settings, axis or data are passed over,
// and one without a finite value keeps its present range.
void TimeSeriesWidget::autoScale()
{
    for (const auto& channel : qAsConst(m_selectedChannels)) {
        const auto it = m_channelConfigs.find(channel);
        if (it == m_channelConfigs.end() || !it->visible || !it->axis || !channel->data()) continue;
        double lo = 0;
        double hi = 0;
        // The element count is one past the last index; finiteExtent stops at the array's end, so
        // nothing beyond it is read.
        if (finiteExtent(*channel->data(), 0, channel->data()->n_elem, &lo, &hi)) it->axis->setRange(lo, hi);
    }
    redraw();
}

// Like autoScale, but fits the value axis to the samples around the visible time range. The index
// range is found by binary search, so the time array must be in ascending order.
void TimeSeriesWidget::smartScale()
{
    const QCPRange view = m_mainPlot->xAxis->range();
    for (const auto& channel : qAsConst(m_selectedChannels)) {
        const auto it = m_channelConfigs.find(channel);
        if (it == m_channelConfigs.end() || !it->visible || !it->axis) continue;
        const auto time = channel->time();
        const auto data = channel->data();
        if (!time || !data) continue;
        const size_t n = size_t(channel->length());
        const double* t = time->memptr();
        // The search covers the shorter of the channel's length and its time array, so it cannot
        // run past the stored times.
        const size_t count = qMin<size_t>(n, time->n_elem);
        // i0 is the first sample at or after the left edge and i1 the first at or after the right
        // edge, both inclusive. For times 0, 10, 20, 30, 40 and a view of 12 to 31 they are 2 and
        // 4, so the sample at 40, just beyond the view, counts too.
        const size_t i0 = size_t(std::lower_bound(t, t + count, view.lower) - t);
        size_t i1 = size_t(std::lower_bound(t, t + count, view.upper) - t);
        // With the right edge past the last time the search returns count, which is no valid
        // index, so it is pulled back to the last sample. An empty channel gets 0 here and is
        // turned away by the count test below.
        if (i1 >= count) i1 = count == 0 ? 0 : count - 1;
        double lo = 0;
        double hi = 0;
        // When the view begins after the last sample, i0 equals count and exceeds i1. That case,
        // an index beyond the data, or nothing but non-finite values leaves the axis unchanged and
        // goes on to the next channel.
        if (count == 0 || i0 > i1 || i1 >= data->n_elem || !finiteExtent(*data, i0, i1, &lo, &hi)) {
            qDebug() << "No channel data in time range for smart scale!";
            continue;
        }
        it->axis->setRange(lo, hi);
    }
    redraw();
}

// Asks for a lower and an upper limit in a small pop-up under the button and applies them to the
// axes of the selected, visible channels. The dialog lives on the stack and exec blocks, so its
// fields can still be read after it closes.
void TimeSeriesWidget::manualScale()
{
    QDialog dialog(nullptr, Qt::Popup);
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->setSpacing(0);
    auto* minEdit = new QLineEdit(&dialog);
    minEdit->setObjectName(QStringLiteral("manualMinEdit"));
    minEdit->setPlaceholderText(tr("min"));
    auto* maxEdit = new QLineEdit(&dialog);
    maxEdit->setObjectName(QStringLiteral("manualMaxEdit"));
    maxEdit->setPlaceholderText(tr("max"));
    layout->addWidget(minEdit);
    layout->addWidget(maxEdit);
    auto* row = new QHBoxLayout;
    row->addStretch();
    auto* cancel = new QToolButton(&dialog);
    cancel->setObjectName(QStringLiteral("manualCancelButton"));
    cancel->setIcon(CUI().icon(0xf00d));
    auto* accept = new QToolButton(&dialog);
    accept->setObjectName(QStringLiteral("manualAcceptButton"));
    accept->setIcon(CUI().icon(0xf00c));
    row->addWidget(cancel);
    row->addWidget(accept);
    layout->addLayout(row);
    connect(accept, &QToolButton::clicked, &dialog, &QDialog::accept);
    connect(cancel, &QToolButton::clicked, &dialog, &QDialog::reject);
    // Return and the keypad's Enter are separate keys in Qt, hence two shortcuts. They click the
    // accept button, so keyboard and mouse take the same path.
    for (int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        auto* s = new QShortcut(QKeySequence(key), &dialog);
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, accept, &QToolButton::click);
    }
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), &dialog);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, cancel, &QToolButton::click);
    // The fields start with the range of the left axis channel, if it is visible and has an axis.
    // Otherwise they stay empty and show their placeholders.
    if (m_leftAxisChannel) {
        const auto it = m_channelConfigs.constFind(m_leftAxisChannel);
        if (it != m_channelConfigs.constEnd() && it->visible && it->axis) {
            minEdit->setText(QString::number(it->axis->range().lower, 'g', 6));
            maxEdit->setText(QString::number(it->axis->range().upper, 'g', 6));
        }
    }
    minEdit->setFocus();
    dialog.move(m_scaleManualButton->mapToGlobal(m_scaleManualButton->rect().bottomLeft()));
    if (dialog.exec() != QDialog::Accepted) return;
    const QString minText = minEdit->text();
    const QString maxText = maxEdit->text();
    for (const auto& channel : qAsConst(m_selectedChannels)) {
        const auto it = m_channelConfigs.find(channel);
        if (it == m_channelConfigs.end() || !it->visible || !it->axis) continue;
        const QCPRange r = it->axis->range();
        // An empty field keeps that end of each channel's own range. With the minimum left empty
        // and 500 as maximum, an axis at 2 to 80 becomes 2 to 500 and one at 10 to 90 becomes 10
        // to 500.
        const double lo = minText.isEmpty() ? r.lower : minText.toDouble();
        const double hi = maxText.isEmpty() ? r.upper : maxText.toDouble();
        it->axis->setRange(lo, hi);
    }
    redraw();
}

// Scales each axis about the middle of its present range, so the centre stays in place. On a
// linear axis a factor below 1 zooms in: 0 to 100 with 0.5 becomes 25 to 75.
void TimeSeriesWidget::zoomValueAxes(double factor)
{
    for (const auto& channel : qAsConst(m_selectedChannels)) {
        const auto it = m_channelConfigs.find(channel);
        if (it == m_channelConfigs.end() || !it->visible || !it->axis) continue;
        const QCPRange r = it->axis->range();
        it->axis->scaleRange(factor, (r.lower + r.upper) / 2);
    }
    redraw();
}

// A visible channel is hidden whatever keys are held. A hidden one is shown according to the
// modifier: none puts it on the left axis, Ctrl on the right, and Alt shows it alone.
void TimeSeriesWidget::toggleChannel(const QModelIndex& index)
{
    const auto channel = index.data(ChannelListModel::ChannelRole).value<QSharedPointer<TimeSeriesData>>();
    if (!channel) return;
    ChannelConfig& c = config(channel);
    if (c.visible) {
        c.visible = false;
        redraw();
        refreshChannelList();
        updateUIState(channel);
        return;
    }
    // The modifiers are compared as a whole, so combinations such as Ctrl+Shift match no case and
    // leave the channel hidden.
    const Qt::KeyboardModifiers modifiers = QGuiApplication::keyboardModifiers();
    if (modifiers == Qt::NoModifier) {
        m_leftAxisChannel = channel;
        c.axisType = QCPAxis::atLeft;
    } else if (modifiers == Qt::ControlModifier) {
        m_rightAxisChannel = channel;
        c.axisType = QCPAxis::atRight;
    } else if (modifiers == Qt::AltModifier) {
        plotAlone(channel);
        return;
    } else {
        return;
    }
    ensureColor(c);
    c.visible = true;
    redraw();
    refreshChannelList();
    updateUIState(channel);
}

void TimeSeriesWidget::showOnlyChannel(const QModelIndex& index)
{
    if (!index.isValid()) return;
    // The row is made current and selected before plotting, so the list's selection already
    // matches the channel when plotAlone updates the buttons.
    m_channelList->selectionModel()->setCurrentIndex(index, QItemSelectionModel::SelectCurrent);
    const auto channel = index.data(ChannelListModel::ChannelRole).value<QSharedPointer<TimeSeriesData>>();
    if (channel) plotAlone(channel);
}

void TimeSeriesWidget::plotAlone(const QSharedPointer<TimeSeriesData>& channel)
{
    // The channels are all hidden first and the wanted one is switched on afterwards. In the
    // opposite order the loop would hide it again, as its own settings are among those visited.
    for (ChannelConfig& other : m_channelConfigs) other.visible = false;
    m_leftAxisChannel = channel;
    ChannelConfig& c = config(channel);
    c.axisType = QCPAxis::atLeft;
    ensureColor(c);
    c.visible = true;
    redraw();
    refreshChannelList();
    updateUIState(channel);
}

// Moves through the rows of the list's model, so it follows the order and filter that model
// presents, and wraps at both ends. With nothing current it starts at the first row in either
// direction.
void TimeSeriesWidget::stepChannel(int step)
{
    qDebug() << (step < 0 ? "Previous channel" : "Next channel");
    QAbstractItemModel* model = m_channelList->model();
    if (!model || model->rowCount() == 0) return;
    const QModelIndex current = m_channelList->selectionModel()->currentIndex();
    // sibling returns an invalid index when the row is out of range, and that is the signal to
    // wrap. In a list of 12 rows, stepping forward from row 11 asks for row 12, gets an invalid
    // index and lands on row 0.
    QModelIndex target = current.isValid() ? current.sibling(current.row() + step, current.column()) : model->index(0, 0);
    if (!target.isValid()) {
        const int column = current.isValid() ? current.column() : 0;
        target = model->index(step < 0 ? model->rowCount() - 1 : 0, column);
    }
    showOnlyChannel(target);
}

void TimeSeriesWidget::showNamedChannel(const QString& name)
{
    QSharedPointer<TimeSeriesData> channel;
    try {
        // The lookup may throw for a name it cannot resolve. That is logged and the plot stays as
        // it is.
        channel = m_dataManager->timeSeries(name, TimeSeriesData::AllTimeSeriesTypes);
    } catch (const std::exception&) {
        qDebug() << "Failed to get channel" << name << "from DataManager";
        return;
    }
    if (channel) plotAlone(channel);
}

// Rebuilds the list of selected channels that the channel commands work on. For each side, the
// first selected channel assigned to it also becomes that axis's channel; if no selected channel
// belongs to a side, the earlier one stays.
void TimeSeriesWidget::trackChannelSelection()
{
    m_selectedChannels.clear();
    QSharedPointer<TimeSeriesData> first;
    bool leftChosen = false;
    bool rightChosen = false;
    for (const QModelIndex& index : m_channelList->selectionModel()->selectedIndexes()) {
        const auto channel = index.data(ChannelListModel::ChannelRole).value<QSharedPointer<TimeSeriesData>>();
        if (!channel) continue;
        if (m_selectedChannels.isEmpty()) first = channel;
        const auto it = m_channelConfigs.constFind(channel);
        if (it != m_channelConfigs.constEnd()) {
            if (!leftChosen && it->axisType == QCPAxis::atLeft) {
                // Called before the assignment because it needs the outgoing channel, which the
                // next line replaces.
                unmirror(m_leftAxisChannel, m_mainPlot->yAxis);
                m_leftAxisChannel = channel;
                leftChosen = true;
            }
            if (!rightChosen && it->axisType == QCPAxis::atRight) {
                unmirror(m_rightAxisChannel, m_mainPlot->yAxis2);
                m_rightAxisChannel = channel;
                rightChosen = true;
            }
        }
        // Channels without settings are still added, so commands reach them. They just cannot take
        // over an axis, since they have no side yet.
        m_selectedChannels.append(channel);
    }
    // The buttons follow the first selected channel; with nothing selected the pointer passed is
    // null.
    updateUIState(first);
    updateLabels();
    replotSelections();
    replotLinks();
}

void TimeSeriesWidget::channelContextMenu(const QPoint& pos)
{
    // The menu belongs to the list's current row, and the click position is used for placing it.
    // The lambda holds the channel by shared pointer, so it stays alive while the menu is open.
    const QModelIndex current = m_channelList->currentIndex();
    if (!current.isValid()) return;
    const auto channel = current.data(ChannelListModel::ChannelRole).value<QSharedPointer<TimeSeriesData>>();
    QMenu menu;
    QAction* properties = menu.addAction(tr("Show properties"));
    connect(properties, &QAction::triggered, this, [this, channel] {
        qDebug() << "Should show properties for" << (channel ? channel->name() : QString());
        emit channelPropertiesRequested(channel);
    });
    menu.exec(m_channelList->mapToGlobal(pos));
}

// ---- Selection commands

namespace {

// Turns the exception for an unknown group name into a null pointer, which callers must test.
// Names come from dialogs and combo boxes and may be out of date by the time they are used.
QSharedPointer<SelectionGroup> groupNamed(DataManager* dm, const QString& name)
{
    try {
        return dm->selectionGroup(name);
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace

// Asks for a target group and pushes a copy or move command. QUndoStack runs a command as it is
// pushed and takes ownership of it, so there is no separate call to carry it out and no delete.
void TimeSeriesWidget::moveOrCopySelection(bool copy)
{
    const auto selection = m_dataManager->activeSelection();
    if (!selection) return;
    const QStringList names = m_dataManager->selectionGroupNames();
    bool ok = false;
    const QString chosen = frontdialogs::getItem(this, tr("Destination"),
                                                 copy ? tr("Copy selection to group") : tr("Move selection to group"),
                                                 names, 0, false, &ok);
    if (!ok || chosen.isEmpty()) return;
    const auto group = groupNamed(m_dataManager, chosen);
    // The group may have been removed while the dialog was open; so may the selection.
    if (!group) {
        OvLog().warning(tr("The selection group \"%1\" no longer exists, so nothing was changed.").arg(chosen));
        return;
    }
    if (copy) {
        auto* command = new CopySelectionCommand(selection, group, 0.0, 0.0);
        command->setText(QStringLiteral("copy selection"));
        CUI().undoStack()->push(command);
    } else {
        auto* command = new MoveSelectionCommand(selection, group, 0.0, 0.0);
        command->setText(QStringLiteral("move selection"));
        CUI().undoStack()->push(command);
    }
}

void TimeSeriesWidget::moveSelectionByCombo(const QString& groupName)
{
    const auto selection = m_dataManager->activeSelection();
    if (!selection || groupName.isEmpty()) return;
    const auto group = groupNamed(m_dataManager, groupName);
    if (!group) {
        OvLog().warning(tr("The selection group \"%1\" no longer exists, so nothing was changed.").arg(groupName));
        return;
    }
    // Choosing the group the selection is already in must not leave an empty step on the undo
    // stack.
    if (group == selection->group()) return;
    auto* command = new MoveSelectionCommand(selection, group, 0.0, 0.0);
    command->setText(QStringLiteral("move selection"));
    CUI().undoStack()->push(command);
    m_editorGroupCombo->setCurrentText(group->name());
}

// Changes a group's type. A reference material group has to bear the name of a known material, so
// one with another name first goes through a dialog and is renamed. Each early return comes before
// setType, so cancelling or refusing leaves type and name unchanged.
void TimeSeriesWidget::setGroupType(QSharedPointer<SelectionGroup> group, int type)
{
    if (!group) return;
    if (type == SelectionGroup::sgReferenceMaterial) {
        QStringList names;
        if (ReferenceMaterialManager* rms = Session().RMs()) names = rms->referenceMaterialNames();
        if (!names.contains(group->name())) {
            QDialog dialog;
            dialog.setObjectName(QStringLiteral("refMatChoiceDialog"));
            dialog.setWindowTitle(tr("Which Ref Mat is this group?"));
            auto* layout = new QVBoxLayout(&dialog);
            auto* form = new QFormLayout;
            auto* combo = new QComboBox(&dialog);
            combo->setEditable(false);
            QStringList sorted = names;
            std::sort(sorted.begin(), sorted.end());
            combo->addItems(sorted);
            // Preselects the material name closest to the group's present name. When the matcher
            // finds nothing good enough it returns an empty string and the first name in the
            // sorted list is offered.
            const QString best = OstrelHelpers::bestMatch(group->name(), sorted, 0.3);
            if (!best.isEmpty()) combo->setCurrentText(best);
            else combo->setCurrentIndex(0);
            form->addRow(tr("Reference Material:"), combo);
            layout->addLayout(form);
            auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
            connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
            connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
            layout->addWidget(buttons);
            const QPointer<SelectionGroup> guard(group.data());
            if (dialog.exec() != QDialog::Accepted) return;
            // The dialog runs its own event loop, so the group may have been removed meanwhile.
            // The shared pointer keeps the object alive even then, which is why the data manager
            // is asked whether it still holds the group.
            if (!guard || !m_dataManager->containsSelectionGroup(group)) {
                OvLog().warning(tr("The selection group \"%1\" was removed while its type was being chosen.").arg(group->name()));
                return;
            }
            const QString chosen = combo->currentText();
            if (chosen.isEmpty()) return;
            // If another group already bears the chosen name, the user must agree to lose it. It
            // is removed before the rename below, so the two do not hold the same name at once.
            if (m_dataManager->isSelectionGroup(chosen)) {
                QMessageBox box;
                box.setText(tr("A group already exists for %1").arg(chosen));
                box.setInformativeText(tr("Do you want to overwrite those selections?"));
                box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
                box.setDefaultButton(QMessageBox::Cancel);
                if (box.exec() != QMessageBox::Ok) return;
                const auto existing = groupNamed(m_dataManager, chosen);
                if (existing && existing != group) m_dataManager->removeSelectionGroup(existing);
            }
            group->setName(chosen);
        }
        group->setSplineType(Interpolator::Spline_AutoSmooth);
    } else if (type == SelectionGroup::sgBaseline && group->type() == SelectionGroup::sgSample) {
        group->setSplineType(Interpolator::Spline_AutoSmooth);
    }
    // Set last, because the baseline branch above tests the type the group had before: just the
    // change from sample to baseline resets the spline type there.
    group->setType(SelectionGroup::SelectionGroupType(type));
}

// Acts on the row under the pointer, not on the current row. Over empty space the index is
// invalid, its data gives a null group and no menu appears.
void TimeSeriesWidget::groupsTableContextMenu(const QPoint& pos)
{
    const QModelIndex index = m_groupsTable->indexAt(pos);
    const auto group = index.data(Qt::UserRole).value<QSharedPointer<SelectionGroup>>();
    if (!group) return;
    QMenu menu;
    QMenu* typeMenu = menu.addMenu(tr("Group type"));
    const QList<QPair<QString, int>> types{{tr("Baseline"), SelectionGroup::sgBaseline},
                                           {tr("Reference Material"), SelectionGroup::sgReferenceMaterial},
                                           {tr("Sample"), SelectionGroup::sgSample}};
    for (const auto& t : types) {
        QAction* a = new QAction(t.first, typeMenu);
        a->setCheckable(true);
        a->setData(QVariant::fromValue(SelectionGroup::SelectionGroupType(t.second)));
        a->setChecked(group->type() == t.second);
        const int value = t.second;
        connect(a, &QAction::triggered, this, [this, group, value] { setGroupType(group, value); });
        typeMenu->addAction(a);
    }
    QAction* remove = menu.addAction(tr("Remove"));
    // Removal goes through the undo stack, and the lambda keeps the group alive until the command
    // has taken it.
    connect(remove, &QAction::triggered, this, [group] { CUI().undoStack()->push(new DeleteSelectionGroupCommand(group)); });
    menu.exec(m_groupsTable->viewport()->mapToGlobal(pos));
}

// Toggles the link between the active selection and the link target, which mainMouseMove sets
// while the pointer hovers over another selection. Links are redrawn even after a failure, so the
// plot shows the state actually reached.
void TimeSeriesWidget::linkOrUnlink()
{
    const auto active = m_dataManager->activeSelection();
    if (!active || !m_linkTarget) return;
    try {
        if (active->linkedSelections().contains(m_linkTarget)) active->unlink(m_linkTarget);
        else active->link(m_linkTarget, false);
    } catch (const std::exception& e) {
        OvLog().warning(tr("Could not link the selections: %1").arg(QString::fromLocal8Bit(e.what())));
    }
    replotLinks();
}

// Makes the table's current group the active one. Returning when it is active already ends the
// round trip in which followActiveGroup moves the current row and the table reports that back.
void TimeSeriesWidget::activateGroupFromTable()
{
    // While the model is being reset the current row says nothing about a choice by the user, so
    // it must not change the active group.
    if (m_groupModel->isResetting()) return;
    const auto group = m_groupsTable->currentIndex().data(Qt::UserRole).value<QSharedPointer<SelectionGroup>>();
    if (!group || group == m_dataManager->activeSelectionGroup()) return;
    m_dataManager->setActiveSelectionGroup(group);
    m_groupStyles[group] = GroupSelectionStyle();
    redraw();
}

// Carries the active group to the table, the opposite direction of activateGroupFromTable. The
// match is made in the source model, so the index has to be mapped through the proxy before the
// table can use it.
void TimeSeriesWidget::followActiveGroup(bool setGroup)
{
    const auto group = m_dataManager->activeSelectionGroup();
    const QModelIndexList hits = m_groupModel->match(QModelIndex(), Qt::UserRole, QVariant::fromValue(group), 1);
    if (setGroup) m_selectionListModel->setGroup(group);
    if (!hits.isEmpty() && group) m_groupsTable->setCurrentIndex(m_groupProxyModel->mapFromSource(hits.first()));
}

void TimeSeriesWidget::activateFirstGroupWhenNoneIs()
{
    // Does nothing if a group is active, while the model is being reset, or without a data
    // manager, so it can be called repeatedly without replacing the user's choice.
    if (!m_dataManager || m_dataManager->activeSelectionGroup() || m_groupModel->isResetting()) return;
    if (m_groupProxyModel->rowCount() == 0) return;
    // Choosing the row activates its group (activateGroupFromTable), which draws its selections.
    m_groupsTable->setCurrentIndex(m_groupProxyModel->index(0, 0));
}

// Carries the active selection to the list, mapping the source index through the proxy. If the
// active selection is not in the list's model, the list keeps its current row and nothing is
// redrawn.
void TimeSeriesWidget::followActiveSelection()
{
    const auto selection = m_dataManager->activeSelection();
    const QModelIndexList hits = m_selectionListModel->match(QModelIndex(), Qt::UserRole, QVariant::fromValue(selection), 1);
    if (!hits.isEmpty() && selection) {
        m_selectionsList->setCurrentIndex(m_selectionProxyModel->mapFromSource(hits.first()));
        replotSelections();
    }
}

namespace {

// "Initial StartTime"/"Initial EndTime": a date-time, or a number of seconds since the epoch (the
// form selections made from samples store).
bool initialTime(const QSharedPointer<Selection>& s, const QString& name, QDateTime* out)
{
    // On failure *out is left alone, so a caller can preset it with a fallback and ignore the
    // result, as activateSelectionFromList does.
    const QVariant v = s->property(name);
    if (!v.isValid()) return false;
    bool ok = false;
    const double seconds = v.toDouble(&ok);
    // Numbers held as text are excluded here, since QVariant would convert them to a double too.
    // They go on to the date-time reading below instead of being taken for seconds.
    if (ok && std::isfinite(seconds) && v.userType() != QMetaType::QString) {
        *out = Selection::dateTimeFromSeconds(seconds);
        return out->isValid();
    }
    const QDateTime dt = v.toDateTime();
    if (!dt.isValid()) return false;
    *out = dt;
    return true;
}

} // namespace

// Makes the list's current selection active and asks for its time range to be shown. An empty
// current row gives a null selection, which clears the active one without moving the view.
void TimeSeriesWidget::activateSelectionFromList()
{
    const auto selection = m_selectionsList->currentIndex().data(Qt::UserRole).value<QSharedPointer<Selection>>();
    if (selection == m_dataManager->activeSelection()) return;
    m_dataManager->setActiveSelection(selection);
    if (selection) {
        QDateTime start = selection->startDateTime();
        QDateTime end = selection->endDateTime();
        // With the setting on, which is the default, the view goes to the times the selection
        // first had, not to its adjusted ones. Each end falls back on its own to the present time
        // if no initial value can be read.
        if (QSettings().value(QStringLiteral("TimeSeriesWidget/ZoomToOriginalExtent"), true).toBool()) {
            initialTime(selection, QStringLiteral("Initial StartTime"), &start);
            initialTime(selection, QStringLiteral("Initial EndTime"), &end);
        }
        // The null selection asks for a change of view alone. The selection was made active above,
        // so showTimeRange need not do it again.
        emit m_dataManager->requestTimeRange(start, end, QSharedPointer<Selection>());
    }
    replotSelections();
}

// The axis runs in seconds since the epoch. Ten seconds are added on each side, so a selection
// from 100 to 130 is shown in a view of 90 to 140. Without a selection, just the view moves.
void TimeSeriesWidget::showTimeRange(const QDateTime& start, const QDateTime& end, QSharedPointer<Selection> selection)
{
    const double lo = start.addSecs(-10).toMSecsSinceEpoch() / 1000.0;
    const double hi = end.addSecs(10).toMSecsSinceEpoch() / 1000.0;
    m_mainPlot->xAxis->setRange(lo, hi);
    m_mainPlot->replot(QCustomPlot::rpRefreshHint);
    if (selection) {
        // The group is activated before the selection, so that the selection's own group is the
        // active one when the selections are drawn.
        m_dataManager->setActiveSelectionGroup(selection->group());
        m_dataManager->setActiveSelection(selection);
        m_mainPlot->replot(QCustomPlot::rpRefreshHint);
        replotSelections();
    }
}

// Steps to a neighbour in the active group, stopping at both ends without wrapping, and moves the
// view along so that the new selection's middle lands where the old one's was.
void TimeSeriesWidget::stepSelection(int step)
{
    const auto group = m_dataManager->activeSelectionGroup();
    const auto active = m_dataManager->activeSelection();
    if (!group || !active) return;
    const int i = group->selections().indexOf(active);
    const int k = i + step;
    if (k < 0 || k > group->count() - 1) return;
    const auto next = group->selection(k);
    if (!next) return;
    // The view moves by the distance between the two midpoints and keeps its width. With midpoints
    // at 110 and 170, a view of 100 to 160 becomes 160 to 220.
    const double d = next->midTimestamp() - active->midTimestamp();
    m_dataManager->setActiveSelection(next);
    const QCPRange r = m_mainPlot->xAxis->range();
    m_mainPlot->xAxis->setRange(r.lower + d, r.upper + d);
    redraw();
}

// The filter is given to the list's proxy and also kept in the widget. Both are set before the
// plots are redrawn, so list and plots show the same choice.
void TimeSeriesWidget::setSelectionType(int type)
{
    m_selectionProxyModel->setSelectionType(SelectionListProxyModel::SelectionType(type));
    m_selectionProxyModel->invalidate();
    m_selectionFilter = type;
    replotSelections();
    replotLinks();
}

// Clearing loses the combo's current entry, and Qt picks the first item on refilling.
// showSelectionEditor therefore sets the selection's own group each time the editor opens.
void TimeSeriesWidget::refillGroupCombo()
{
    m_editorGroupCombo->clear();
    m_editorGroupCombo->addItems(m_dataManager->selectionGroupNames());
}

void TimeSeriesWidget::deleteActiveSelection()
{
    const auto selection = m_dataManager->activeSelection();
    if (!selection) return;
    // Read before the active selection is cleared below. If no group is active, the selection's
    // own group is used.
    const auto group = m_dataManager->activeSelectionGroup();
    // Cleared first, as the Delete key does: a deleted selection left active would take drags and
    // "Move selection" would bring it back.
    m_dataManager->setActiveSelection({});
    auto* command = new DeleteSelectionCommand(group ? group : selection->group(), selection);
    command->setText(QStringLiteral("delete selection"));
    CUI().undoStack()->push(command);
}

// Deletes the contents of the active selection's group after a question whose default answer is
// Cancel. The selection is picked up before the question, and without one nothing is deleted even
// on OK.
void TimeSeriesWidget::deleteAllInGroup()
{
    const auto active = m_dataManager->activeSelection();
    QMessageBox box(this);
    box.setObjectName(QStringLiteral("deleteAllQuestion"));
    box.setText(tr("Are you sure you want to delete all selections in this group?"));
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Cancel);
    if (box.exec() == QMessageBox::Ok && active) {
        const auto group = active->group();
        if (group) {
            m_dataManager->setActiveSelection({});
            auto* parent = new QUndoCommand(QStringLiteral("delete all selections in ") + group->name());
            // Each child command is owned by the parent, so the whole deletion is a single step:
            // one undo brings the selections back together.
            for (const auto& s : group->selections()) new DeleteSelectionCommand(group, s, parent);
            CUI().undoStack()->push(parent);
        }
    }
    redraw();
}

// ---- Mouse on the main plot

void TimeSeriesWidget::mainMousePress(QMouseEvent* event)
{
    // Pixels are converted to seconds on the time axis. The press time is kept because
    // mainMouseMove measures the drag distance from it.
    const double t = m_mainPlot->xAxis->pixelToCoord(event->localPos().x());
    m_pressTime = t;
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (modifiers == Qt::ControlModifier) {
        if (event->button() != Qt::LeftButton) return;
        const auto group = m_dataManager->activeSelectionGroup();
        if (!group) return;
        // The check uses whole seconds. A click outside the session's overall time span creates
        // nothing.
        const QDateTime when = epochtime::toDateTime(std::trunc(t));
        if (!when.isValid() || when < m_dataManager->globalStartTime() || when > m_dataManager->globalEndTime()) return;
        // A new selection starts at the click and is four seconds long: a click at 100 gives 100
        // to 104. Those values are also stored as the press positions below, as for an existing
        // selection.
        auto selection = QSharedPointer<Selection>::create(group, t, t + 4.0, false);
        // Named by its group and number ("Baseline 5"), the first number no selection of the group has.
        QStringList taken;
        for (const auto& other : group->selections()) taken << other->name();
        int number = int(group->selections().size()) + 1;
        while (taken.contains(QStringLiteral("%1 %2").arg(group->name()).arg(number))) ++number;
        selection->setName(QStringLiteral("%1 %2").arg(group->name()).arg(number));
        group->addSelection(selection, false);
        m_dataManager->setActiveSelection(selection);
        replotSelections();
        m_selectionStartAtPress = t;
        m_selectionEndAtPress = t + 4.0;
        // The press goes on as a drag of the right handle, so holding the button and moving sets
        // the length of the new selection at once.
        m_dragMode = 3;
        m_mainPlot->setInteraction(QCP::iRangeDrag, false);
        m_mainPlot->setSelectionRectMode(QCP::srmNone);
        return;
    }
    // Shift picks the unlinked selection under the pointer and then falls through to the handle
    // test, so a single press can both activate and drag. There is no early exit: where selections
    // overlap, the last match in the group ends up active.
    if (modifiers == Qt::ShiftModifier && event->button() == Qt::LeftButton) {
        if (const auto group = m_dataManager->activeSelectionGroup()) {
            for (const auto& s : group->selections())
                if (s && !s->isLinked() && s->startTimestamp() < t && t < s->endTimestamp()) {
                    m_dataManager->setActiveSelection(s);
                    replotSelections();
                }
        }
    }
    const auto active = m_dataManager->activeSelection();
    if (!active || event->button() != Qt::LeftButton) return;
    // Both ends are stored as they are at the press. The move handler computes from them, so
    // rounding does not build up over the many small moves of a drag.
    m_selectionStartAtPress = active->startTimestamp();
    m_selectionEndAtPress = active->endTimestamp();
    const double s = m_mainPlot->xAxis->coordToPixel(m_selectionStartAtPress);
    const double e = m_mainPlot->xAxis->coordToPixel(m_selectionEndAtPress);
    const double x = event->localPos().x();
    // Modes are 1 for the left handle, 2 for the whole selection and 3 for the right handle, with
    // handles reaching 6 pixels to either side. With edges at pixels 100 and 200, x = 104 gives 1,
    // 150 gives 2 and 196 gives 3. The left edge is tested first, so it wins on a very narrow
    // selection.
    if (std::abs(x - s) < 6) m_dragMode = 1;
    else if (std::abs(x - e) < 6) m_dragMode = 3;
    else if (s + 6 < x && x < e - 6) m_dragMode = 2;
    else {
        // A press away from the active selection deactivates it. The plot's own range drag stays
        // on, so the same press can still pan the view.
        m_dragMode = 0;
        m_dataManager->setActiveSelection({});
        replotSelections();
        return;
    }
    // The plot's panning and zoom rectangle are switched off for the drag, as the same movement
    // would otherwise drive them too. mainMouseRelease switches them back on.
    m_mainPlot->setInteraction(QCP::iRangeDrag, false);
    m_mainPlot->setSelectionRectMode(QCP::srmNone);
}

// Runs for hovering as well as for dragging: it sets the cursor, applies an active drag and then
// looks for the link target that linkOrUnlink will use.
void TimeSeriesWidget::mainMouseMove(QMouseEvent* event)
{
    const auto active = m_dataManager->activeSelection();
    if (active) {
        const double s = m_mainPlot->xAxis->coordToPixel(active->startTimestamp());
        const double e = m_mainPlot->xAxis->coordToPixel(active->endTimestamp());
        const int x = event->pos().x();
        if (std::abs(x - s) < 6 || std::abs(x - e) < 6) m_mainPlot->setCursor(Qt::SizeHorCursor);
        else if (s + 6 < x && x < e - 6) m_mainPlot->setCursor(Qt::OpenHandCursor);
        else m_mainPlot->setCursor(Qt::ArrowCursor);
        if (m_dragMode != 0) {
            const double g = m_mainPlot->xAxis->pixelToCoord(event->localPos().x());
            // Counted from pointer to press, so it is negative when dragging right, and
            // subtracting it moves the ends the same way. Pressed at 1000 and now at 1003 it is
            // -3, and a start of 990 becomes 993.
            const double delta = m_pressTime - g;
            try {
                if (m_dragMode == 1) {
                    // The handle may not come closer to the other end than the minimum duration.
                    // Positions beyond that are ignored, not clamped: with a minimum of 2 and an
                    // end at 100, the start follows up to just below 98.
                    if (g < active->endTimestamp() - m_minimumAdjustableDuration) active->setStartTimestamp(g);
                } else if (m_dragMode == 2) {
                    const double newStart = m_selectionStartAtPress - delta;
                    const double newEnd = m_selectionEndAtPress - delta;
                    // Moving right sets the end first, so the selection never turns inside out.
                    if (newStart > active->startTimestamp()) {
                        active->setEndTimestamp(newEnd);
                        active->setStartTimestamp(newStart);
                    } else {
                        active->setStartTimestamp(newStart);
                        active->setEndTimestamp(newEnd);
                    }
                } else if (m_dragMode == 3) {
                    if (g > active->startTimestamp() + m_minimumAdjustableDuration) active->setEndTimestamp(g);
                }
            } catch (const std::exception&) {
                // The setters may refuse a time by throwing. The drag carries on, and the next
                // move tries again with a fresh position.
                qDebug() << (m_dragMode == 1 ? "Problem when changing left handle!" : "Problem when changing right handle!")
                         << active->startDateTime() << active->endDateTime() << g;
            }
            if (!m_selectedChannels.isEmpty()) {
                try {
                    replotSelections();
                } catch (const std::logic_error& e) {
                    qDebug() << e.what() << active->startDateTime() << active->endDateTime();
                }
            }
        }
    }
    // The link target: the shortest selection under the pointer at the pointer's level.
    const auto group = m_dataManager->activeSelectionGroup();
    // Linking needs an active selection as its other end, so without one a leftover target is
    // dropped.
    if (!group || !active) {
        m_linkTarget.clear();
        replotLinks();
        return;
    }
    const double T = m_mainPlot->xAxis->pixelToCoord(event->localPos().x());
    const double V = m_mainPlot->yAxis->pixelToCoord(event->localPos().y());
    QSharedPointer<Selection> best;
    for (const auto& s : group->selections()) {
        // Time and level must both fit. The level is read on the left axis, because hoverTest
        // compares it with the left axis channel's values.
        if (!s || s->startTimestamp() > T || T > s->endTimestamp() || !hoverTest(s, V)) continue;
        if (!best || s->duration() < best->duration()) best = s;
    }
    if (!best || best == active) {
        m_linkTarget.clear();
        replotLinks();
        return;
    }
    // Links are redrawn for a target that has changed, not for each move within the same
    // selection.
    if (best != m_linkTarget) {
        m_linkTarget = best;
        replotLinks();
    }
}

// True when the value lies within three times twose of the channel's mean over the selection: mean
// 100 and twose 2 accept values between 94 and 106, both excluded. A NaN mean or twose fails both
// comparisons, so such a selection is never hit.
bool TimeSeriesWidget::hoverTest(const QSharedPointer<Selection>& selection, double value) const
{
    if (!m_leftAxisChannel || !selection) return false;
    const double mean = m_leftAxisChannel->mean(selection);
    const double s = m_leftAxisChannel->twose(selection);
    return mean - 3 * s < value && value < mean + 3 * s;
}

// Ends the drag on release of any button and gives the plot back its panning. The zoom rectangle
// returns only if the plot has it enabled, since the press handler switched it off without
// recording its state.
void TimeSeriesWidget::mainMouseRelease(QMouseEvent*)
{
    m_dragMode = 0;
    m_mainPlot->setInteraction(QCP::iRangeDrag, true);
    m_mainPlot->setSelectionRectMode(m_mainPlot->zoomRectEnabled() ? QCP::srmZoom : QCP::srmNone);
}

void TimeSeriesWidget::mainMouseDoubleClick(QMouseEvent*)
{
    m_mainPlot->rescaleAxes(false);
    m_mainPlot->replot(QCustomPlot::rpRefreshHint);
}

void TimeSeriesWidget::mainMouseWheel(QWheelEvent*) {}

void TimeSeriesWidget::keyPressEvent(QKeyEvent* event)
{
    // Accepted before anything is tested, so key events reaching this handler are not passed on to
    // the parent, even when they do nothing here.
    event->accept();
    const auto active = m_dataManager->activeSelection();
    if (!active) return;
    const int key = event->key();
    // Tested before the plain Delete branch, which does not look at Shift and would otherwise take
    // this case and delete a single selection.
    if ((key == Qt::Key_Delete || key == Qt::Key_Backspace) && (event->modifiers() & Qt::ShiftModifier)) {
        deleteAllInGroup();
    } else if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
        // Deactivated before the command runs, so nothing can drag a selection that is being
        // removed. The local pointer still holds it for the lines below.
        m_dataManager->setActiveSelection({});
        const auto group = active->group();
        auto* command = new DeleteSelectionCommand(group, active);
        command->setText(QStringLiteral("delete selection ") + active->name());
        CUI().undoStack()->push(command);
        // The group's spline for the left axis channel depended on the deleted selection, so it is
        // updated after the command has run. A failure is logged and the deletion stands.
        if (m_leftAxisChannel && group) {
            if (SplineManager* splines = Session().splines()) {
                try {
                    splines->update({group}, {m_leftAxisChannel});
                } catch (const std::exception& e) {
                    qDebug() << "Spline update failed" << e.what();
                }
            }
        }
        redraw();
    } else if (key == Qt::Key_A) {
        showSelectionEditor();
    } else if (key == Qt::Key_Escape) {
        m_dataManager->setActiveSelection({});
        redraw();
    }
}

// ---- Selection editor and the laser picture

int TimeSeriesWidget::popupImageZoom()
{
    const int zoom = QSettings().value(QStringLiteral("TimeSeriesWidget/PopupImageZoom"), 1).toInt();
    // Only the offered factors: a damaged 0 would divide by zero, anything else crops oddly.
    return (zoom == 1 || zoom == 2 || zoom == 4 || zoom == 8 || zoom == 16) ? zoom : 1;
}

QPixmap TimeSeriesWidget::laserImage(const QString& text, int zoom, int width)
{
    if (text.isEmpty() || width <= 0) return {};
    // The zoom is checked again because it can come from a caller other than popupImageZoom, and
    // the crop below divides by it.
    if (zoom != 1 && zoom != 2 && zoom != 4 && zoom != 8 && zoom != 16) zoom = 1;
    // The text is either a plain file path or an archive path and a picture path joined by two
    // semicolons. Empty parts are kept so that a missing half is noticed instead of being dropped.
    const QStringList parts = text.split(QStringLiteral(";;"), Qt::KeepEmptyParts);
    QImage image;
    // Pictures are bounded: a huge one is decoded at a reduced size rather than all at once.
    constexpr int kMaxSide = 4096;
    if (text.contains(QStringLiteral(".klb;;"), Qt::CaseInsensitive)) {
        if (parts.size() < 2 || parts.first().isEmpty() || parts.last().isEmpty() || !QFile::exists(parts.first())) return {};
        try {
            KLBFile archive(parts.first());
            image = archive.imageByPath(parts.last());
        } catch (const std::exception& e) {
            qDebug() << "Could not read the picture" << text << e.what();
            return {};
        }
        if (image.width() > kMaxSide || image.height() > kMaxSide)
            image = image.scaled(kMaxSide, kMaxSide, Qt::KeepAspectRatio, Qt::FastTransformation);
    } else {
        // The whole text is tried as a file name first, so an existing file with two semicolons in
        // its name still opens. Failing that, the part before the first separator is used.
        const QString path = QFile::exists(text) ? text : parts.first();
        if (path.isEmpty() || !QFile::exists(path)) return {};
        QImageReader reader(path);
        // QImageReader can report the size without decoding the picture, and the scaled size has
        // to be set before read. An 8192 by 4096 picture is read as 4096 by 2048.
        const QSize size = reader.size();
        if (size.isValid() && (size.width() > kMaxSide || size.height() > kMaxSide))
            reader.setScaledSize(size.scaled(kMaxSide, kMaxSide, Qt::KeepAspectRatio));
        image = reader.read();
    }
    if (image.isNull()) return {};
    QPixmap picture = QPixmap::fromImage(image);
    // Zooming means cutting out the middle and enlarging it to the wanted width. At zoom 4 an 800
    // by 600 picture is cut to its central 200 by 150 pixels.
    QRect crop(0, 0, picture.width() / zoom, picture.height() / zoom);
    crop.moveCenter(picture.rect().center());
    picture = picture.copy(crop).scaledToWidth(width, Qt::FastTransformation);
    if (picture.isNull()) return {};
    const int W = picture.width();
    const int H = picture.height();
    // The lines are drawn after scaling, so they keep their one-pixel width at each zoom factor.
    QPainter painter(&picture);
    painter.setPen(QPen(QBrush(Qt::red), 1.0, Qt::DotLine, Qt::SquareCap, Qt::BevelJoin));
    // Pictures with this text in their name get two vertical lines, at a quarter and three
    // quarters of the width; the others get one in the middle. At a width of 400 that is 100 and
    // 300 against 200.
    if (text.contains(QStringLiteral("Ablation_done"))) {
        painter.drawLine(int(0.25 * W), 0, int(0.25 * W), H);
        painter.drawLine(int(0.75 * W), 0, int(0.75 * W), H);
    } else {
        painter.drawLine(int(0.5 * W), 0, int(0.5 * W), H);
    }
    painter.drawLine(0, int(0.5 * H), W, int(0.5 * H));
    // Ended explicitly, as the pixmap must not be returned while a painter is still active on it.
    painter.end();
    return picture;
}

// Shows the selection's picture in the editor, or removes the old one if there is none or it
// cannot be read. A null selection counts as having no picture.
void TimeSeriesWidget::updatePopupImage(const QSharedPointer<Selection>& selection)
{
    const QString text = selection ? selection->property(QStringLiteral("Image")).toString() : QString();
    const QPixmap picture = laserImage(text, popupImageZoom(), int(0.95 * m_selectionEditor->width()));
    // The pixmap now in the label tells whether a picture is showing. The editor grows by the
    // picture's height only when one appears, and shrinks by the shown height when it goes, so
    // replacing one picture with another does not enlarge it again.
    const QPixmap shown = m_editorImageLabel->pixmap(Qt::ReturnByValue);
    if (!picture.isNull()) {
        if (shown.isNull()) m_selectionEditor->resize(m_selectionEditor->size() + QSize(0, picture.height()));
        m_editorImageLabel->setPixmap(picture);
        m_editorImageLabel->setToolTip(text);
        m_editorImageLabel->show();
    } else if (!shown.isNull()) {
        m_selectionEditor->resize(m_selectionEditor->size() - QSize(0, shown.height()));
        m_editorImageLabel->setPixmap(QPixmap());
        m_editorImageLabel->adjustSize();
        m_editorImageLabel->hide();
    }
}

// Fills the editor from the active selection and points it at the selection's place on the left
// axis channel. Without a selection, a left axis channel or an axis for it there is nowhere to
// point, so the editor is not opened.
void TimeSeriesWidget::showSelectionEditor()
{
    const auto selection = m_dataManager->activeSelection();
    if (!selection || !m_leftAxisChannel) return;
    const auto it = m_channelConfigs.constFind(m_leftAxisChannel);
    if (it == m_channelConfigs.constEnd() || !it->axis) return;
    const double x = m_mainPlot->xAxis->coordToPixel(selection->midTimestamp());
    const double mean = m_leftAxisChannel->mean(selection);
    // A selection without usable data has no finite mean, so the middle of the value axis is used
    // to keep the pop-up at a sensible height.
    const double y = it->axis->coordToPixel(std::isfinite(mean) ? mean : it->axis->range().center());
    // The flag stays up while the fields are filled, so it is set during the change signals their
    // setters emit. It must be lowered again before the user can edit.
    m_fillingEditor = true;
    if (const auto group = selection->group()) m_editorGroupCombo->setCurrentText(group->name());
    m_editorStartEdit->setDateTime(selection->startDateTime());
    m_editorEndEdit->setDateTime(selection->endDateTime());
    m_editorNameEdit->setText(selection->name());
    {
        const QSignalBlocker blocker(m_editorCommentEdit);
        m_editorCommentEdit->setPlainText(selection->comment());
    }
    m_fillingEditor = false;
    updatePopupImage(selection);
    m_selectionEditor->pointTo(m_mainPlot->mapToGlobal(QPoint(qRound(x), qRound(y))));
}

// Offers the same factors that popupImageZoom accepts, with a tick on the current one. A new
// factor has to be added there and in laserImage too, or it would be treated as 1.
void TimeSeriesWidget::showImageZoomMenu(const QPoint& pos)
{
    const int current = popupImageZoom();
    QMenu menu;
    menu.setObjectName(QStringLiteral("imageZoomMenu"));
    for (int factor : {1, 2, 4, 8, 16}) {
        QAction* a = menu.addAction(QStringLiteral("%1 x").arg(factor));
        a->setShortcut(QKeySequence());
        if (factor == current) {
            a->setCheckable(true);
            a->setChecked(true);
        }
        connect(a, &QAction::triggered, this, [this, factor] { applyImageZoom(factor); });
    }
    menu.exec(m_editorImageLabel->mapToGlobal(pos));
}

void TimeSeriesWidget::applyImageZoom(int factor)
{
    // Stored before the selection is looked up, so the choice is kept for the next picture even if
    // no selection is active.
    QSettings().setValue(QStringLiteral("TimeSeriesWidget/PopupImageZoom"), factor);
    // Reached from the pop-up of the active selection; without one there is nothing to redraw.
    const auto selection = m_dataManager->activeSelection();
    if (!selection) return;
    updatePopupImage(selection);
}

// ---- Overview strip

void TimeSeriesWidget::navMousePress(QMouseEvent* event)
{
    // Records the press time and both edges of the window rectangle, then picks the mode with the
    // same numbers as on the main plot but a reach of 4 pixels. Other buttons give mode 0, which
    // leaves the range alone.
    m_navPressTime = m_navPlot->xAxis->pixelToCoord(event->localPos().x());
    m_navWindowStartAtPress = m_navRect->topLeft->coords().x();
    m_navWindowEndAtPress = m_navRect->bottomRight->coords().x();
    const double b = m_navPlot->xAxis->coordToPixel(m_navWindowStartAtPress);
    const double c = m_navPlot->xAxis->coordToPixel(m_navWindowEndAtPress);
    const double x = event->localPos().x();
    if (event->button() != Qt::LeftButton) m_navDragMode = 0;
    else if (std::abs(x - b) < 4) m_navDragMode = 1;
    else if (std::abs(x - c) < 4) m_navDragMode = 3;
    else if (b + 4 < x && x < c - 4) m_navDragMode = 2;
    else m_navDragMode = 0;
}

void TimeSeriesWidget::navMouseMove(QMouseEvent* event)
{
    const double b = m_navPlot->xAxis->coordToPixel(m_navRect->topLeft->coords().x());
    const double a = m_navPlot->xAxis->coordToPixel(m_navRect->bottomRight->coords().x());
    const double lx = event->localPos().x();
    const int x = event->pos().x();
    if (std::abs(lx - b) < 4 || std::abs(lx - a) < 4) m_navPlot->setCursor(Qt::SizeHorCursor);
    else if (b + 4 < x && x < a - 4) m_navPlot->setCursor(Qt::OpenHandCursor);
    else m_navPlot->setCursor(Qt::ArrowCursor);
    // NaN marks that no press is in progress. Mere hovering ends here, after the cursor has been
    // set.
    if (std::isnan(m_navPressTime)) return;
    const double e = m_navPlot->xAxis->pixelToCoord(lx);
    const double delta = m_navPressTime - e;
    const double lo = m_dataManager->globalStartTimeInMilliSec() / 1000;
    const double hi = m_dataManager->globalEndTimeInMilliSec() / 1000;
    QCPRange r = m_mainPlot->xAxis->range();
    // Each edge is limited to the session's span on its own, starting from its position at the
    // press. With a span beginning at 0, a window of 10 to 30 dragged 15 to the left becomes 0 to
    // 15, and dragging back within the same press restores its width.
    if (m_navDragMode == 1 || m_navDragMode == 2) r.lower = std::max(lo, m_navWindowStartAtPress - delta);
    if (m_navDragMode == 2 || m_navDragMode == 3) r.upper = std::min(hi, m_navWindowEndAtPress - delta);
    // An edge dragged past the opposite one would turn the range inside out, so such positions are
    // ignored and the last good range stays. The main plot's range is changed here, not the
    // rectangle.
    if (m_navDragMode != 0 && r.lower < r.upper) m_mainPlot->xAxis->setRange(r);
    m_mainPlot->replot(QCustomPlot::rpRefreshHint);
}

void TimeSeriesWidget::navMouseRelease(QMouseEvent*)
{
    // Puts back the NaN that navMouseMove tests. The drag mode may keep its old value, since the
    // next press sets it afresh before it is used.
    m_navPressTime = std::numeric_limits<double>::quiet_NaN();
    m_navWindowStartAtPress = std::numeric_limits<double>::quiet_NaN();
    m_navWindowEndAtPress = std::numeric_limits<double>::quiet_NaN();
}

// Returns the main plot to the session's whole time span, converting the data manager's
// milliseconds to the seconds of the axis.
void TimeSeriesWidget::navMouseDoubleClick(QMouseEvent*)
{
    const double lo = m_dataManager->globalStartTimeInMilliSec() / 1000;
    const double hi = m_dataManager->globalEndTimeInMilliSec() / 1000;
    m_mainPlot->xAxis->setRange(lo, hi);
    m_mainPlot->replot(QCustomPlot::rpRefreshHint);
}

void TimeSeriesWidget::navMouseWheel(QWheelEvent* event)
{
    const QCPRange r = m_mainPlot->xAxis->range();
    const double dx = event->angleDelta().x();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (modifiers == Qt::NoModifier) {
        // The horizontal wheel delta is used directly as seconds, so a delta of 120 moves the view
        // two minutes later and a negative one moves it back. The width does not change.
        m_mainPlot->xAxis->setRange(r.lower + dx, r.upper + dx);
    } else if (modifiers == Qt::ShiftModifier) {
        const double m = (r.lower + r.upper) / 2;
        const double k = 0.6 * (r.upper - r.lower) * dx / 120;
        m_mainPlot->xAxis->setRange(m - k, m + k);
    } else {
        m_mainPlot->xAxis->setRange(r);
    }
    m_mainPlot->replot(QCustomPlot::rpRefreshHint);
}
