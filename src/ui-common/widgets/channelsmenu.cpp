/*
 * Lets the user pick data channels by name from a searchable menu, one or several, and offers a
 * combo box that opens this menu as its popup. The choice lives in m_selection, whose entries are
 * either channel names or whole channel types. Clicks edit that list and then call
 * processChannelNames(), which turns it into channel objects and emits them; updateMenu() goes the
 * other way and builds the entries from the list. The combo box passes calls, signals and its
 * painted text through to the menu.
 */
#include "widgets/channelsmenu.h"

#include "datamanager/datamanager.h"
#include "sessionmanager.h"

#include <QActionGroup>
#include <QCheckBox>
#include <QLineEdit>
#include <QPainter>
#include <QSet>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QToolButton>
#include <QWidgetAction>

#include <algorithm>

ChannelsMenu::ChannelsMenu(DataManager* dataManager, QWidget* parent) : QMenu(parent), m_data(dataManager)
{
    qRegisterMetaType<QList<QSharedPointer<TimeSeriesData>>>("QList<QSharedPointer<TimeSeriesData> >");
    // Queued, so the choice is changed from the event loop and not in the middle of the manager's
    // own emit.
    if (dataManager)
        connect(dataManager, &DataManager::channelDeleted, this, &ChannelsMenu::channelDeleted, Qt::QueuedConnection);
}

bool ChannelsMenu::isTypeEntry(const QVariant& entry, TimeSeriesData::TimeSeriesType* type) const
{
    TimeSeriesData::TimeSeriesType t;
    if (entry.userType() == qMetaTypeId<TimeSeriesData::TimeSeriesType>()) {
        t = entry.value<TimeSeriesData::TimeSeriesType>();
    } else {
        // A string is a channel name and is refused before convert() could make a type out of it;
        // values of other kinds get the chance to convert.
        if (entry.userType() == QMetaType::QString) return false;
        QVariant copy = entry;
        if (!copy.convert(qMetaTypeId<TimeSeriesData::TimeSeriesType>())) return false;
        t = copy.value<TimeSeriesData::TimeSeriesType>();
    }
    // A value without a known type text is no type entry. The output is written on success only
    // and may be null.
    if (TimeSeriesData::typeAsString(t) == QLatin1String("Unknown")) return false;
    if (type) *type = t;
    return true;
}

void ChannelsMenu::channelDeleted(const QString& name)
{
    // channelsChanged is not emitted here, and the menu entries stay until the next updateMenu().
    removeName(name);
    emit channelTextChanged();
}

void ChannelsMenu::removeName(const QString& name)
{
    // Type entries stay, even if a channel bears the type's text as its name; each duplicate of
    // the name goes.
    m_selection.erase(std::remove_if(m_selection.begin(), m_selection.end(),
                                     [&](const QVariant& e) { return !isTypeEntry(e) && e.toString() == name; }),
                      m_selection.end());
}

void ChannelsMenu::setExclusive(bool exclusive)
{
    m_exclusive = exclusive;
    updateMenu();
}

void ChannelsMenu::setTimeSeriesTypes(TimeSeriesData::TimeSeriesTypes types)
{
    // The order of the list below is the order of the submenus. They are not rebuilt here, so new
    // types show after the next updateMenu().
    m_types.clear();
    for (const auto t : {TimeSeriesData::tsInput, TimeSeriesData::tsIntermediate, TimeSeriesData::tsOutput, TimeSeriesData::tsSpline,
                         TimeSeriesData::tsTemp})
        if (types.testFlag(t)) m_types << t;
}

void ChannelsMenu::updateMenu()
{
    // The entries are built anew from m_types, the manager's channel names and m_selection; the
    // choice itself is only read.
    clear();
    auto* searchAction = new QWidgetAction(this);
    auto* search = new QLineEdit(this);
    search->setPlaceholderText(tr("Search..."));
    search->setClearButtonEnabled(true);
    searchAction->setDefaultWidget(search);
    addAction(searchAction);
    connect(search, &QLineEdit::textEdited, this, &ChannelsMenu::filter);

    auto* group = new QActionGroup(this);
    group->setExclusive(m_exclusive);
    for (const TimeSeriesData::TimeSeriesType type : qAsConst(m_types)) {
        const QStringList names = m_data ? m_data->channelList(type, QString()) : QStringList();
        QMenu* sub = addMenu(TimeSeriesData::typeAsString(type));
        QList<QCheckBox*> boxes;
        for (const QString& name : names) {
            const bool chosen = m_selection.contains(QVariant(name));
            if (m_exclusive) {
                QAction* action = sub->addAction(name);
                // The search filters these entries as it does the boxes of multiple choice.
                action->setProperty("isChannel", true);
                action->setCheckable(true);
                // Set before the connect below, so restoring an earlier choice does not run the
                // handler.
                action->setChecked(chosen);
                group->addAction(action);
                // Choosing another entry makes the group uncheck the previous one, so this runs
                // for both; the call with checked true stores the name.
                connect(action, &QAction::toggled, this, [this, name](bool checked) {
                    m_selection.clear();
                    if (checked) m_selection << name;
                    processChannelNames();
                });
            } else {
                auto* action = new QWidgetAction(sub);
                // The box draws the name, but filter() and the select functions compare the
                // action's text.
                action->setText(name);
                auto* box = new QCheckBox(name, sub);
                box->setStyleSheet(QStringLiteral("QCheckBox { padding-left: 5px; padding-right: 5px; margin: 3px; }"));
                box->setChecked(chosen);
                action->setDefaultWidget(box);
                action->setProperty("isChannel", true);
                sub->addAction(action);
                group->addAction(action);
                boxes << box;
                // Removing the name before adding it keeps it from being listed twice when it is
                // already chosen.
                connect(box, &QCheckBox::toggled, this, [this, name](bool checked) {
                    if (m_exclusive)
                        m_selection.clear();
                    else
                        removeName(name);
                    if (checked) m_selection << name;
                    processChannelNames();
                });
            }
        }
        if (!m_exclusive) {
            sub->addSeparator();
            auto* toggleAction = new QWidgetAction(sub);
            auto* toggle = new QToolButton(sub);
            toggle->setText(tr("Toggle all"));
            toggleAction->setDefaultWidget(toggle);
            sub->addAction(toggleAction);
            connect(toggle, &QToolButton::clicked, this, [this, boxes] {
                // Each box is flipped on its own: with A checked and B not, A goes off and B comes
                // on.
                for (QCheckBox* box : boxes) {
                    // Entries the search hid are left alone.
                    if (box->isHidden()) continue;
                    if (box->isChecked())
                        removeName(box->text());
                    else
                        m_selection << box->text();
                    // With signals blocked the toggled handler does not run, which is why
                    // m_selection is edited above and the result is processed once after the loop
                    // instead of once per box.
                    const QSignalBlocker blocker(box);
                    box->setChecked(!box->isChecked());
                }
                processChannelNames();
            });
        }
    }
    if (!m_exclusive) {
        addSeparator();
        auto* clearAction = new QWidgetAction(this);
        auto* clearButton = new QToolButton(this);
        clearButton->setText(tr("Clear"));
        clearAction->setDefaultWidget(clearButton);
        addAction(clearAction);
        connect(clearButton, &QToolButton::clicked, this, [this] {
            // Emptied first, because unchecking the boxes runs their handlers, and each of those
            // reports the current choice; this way they report an empty one.
            m_selection.clear();
            clearSelection(this);
            processChannelNames();
        });
    }
}

void ChannelsMenu::clearSelection(QMenu* menu)
{
    // Descends into submenus and emits the text signal once per menu visited. Only check boxes are
    // reset, not the checkable actions of single choice.
    for (QAction* action : menu->actions()) {
        if (action->isSeparator()) continue;
        if (action->menu()) {
            clearSelection(action->menu());
        } else if (auto* widgetAction = qobject_cast<QWidgetAction*>(action)) {
            if (auto* box = qobject_cast<QCheckBox*>(widgetAction->defaultWidget())) box->setChecked(false);
        }
    }
    emit channelTextChanged();
}

void ChannelsMenu::filter(const QString& text)
{
    for (QAction* action : actions()) {
        action->setVisible(true);
        QMenu* sub = action->menu();
        if (!sub) continue;
        int visible = 0;
        for (QAction* entry : sub->actions()) {
            if (entry->property("isChannel").toBool()) {
                const bool match = entry->text().contains(text);
                entry->setVisible(match);
                // The menu does not hide the box of a hidden entry itself.
                if (auto* widgetAction = qobject_cast<QWidgetAction*>(entry))
                    if (QWidget* w = widgetAction->defaultWidget()) w->setHidden(!match);
            }
            if (entry->isVisible()) ++visible;
        }
        // In multiple choice the separator and the "Toggle all" entry stay visible and count as 2,
        // so 3 means at least one channel matched; single choice has no such extras.
        action->setVisible(m_exclusive ? visible > 0 : visible >= 3);
    }
}

void ChannelsMenu::selectChannels(QStringList channelNames)
{
    m_selection.clear();
    DataManager* data = Session().data();
    // Names unknown to the session's manager are dropped; without a manager nothing is chosen.
    const QStringList existing = data ? data->channelList(TimeSeriesData::AllTimeSeriesTypes, QString()) : QStringList();
    for (const QString& name : channelNames)
        if (existing.contains(name)) m_selection << name;
    for (QAction* action : actions()) {
        if (QMenu* sub = action->menu()) {
            // In single choice a changed check mark runs the entry's toggled handler, which writes
            // m_selection and emits channelsChanged. Check boxes are not touched and take their
            // state from m_selection at the next updateMenu().
            for (QAction* entry : sub->actions()) entry->setChecked(channelNames.contains(entry->text()));
        } else {
            action->setChecked(channelNames.contains(action->text()));
        }
    }
    emit channelTextChanged();
}

void ChannelsMenu::deselectChannels(QStringList channelNames)
{
    for (const QString& name : channelNames) removeName(name);
    for (QAction* action : actions()) {
        if (QMenu* sub = action->menu()) {
            for (QAction* entry : sub->actions())
                if (channelNames.contains(entry->text())) entry->setChecked(false);
        } else if (channelNames.contains(action->text())) {
            action->setChecked(false);
        }
    }
    emit channelTextChanged();
}

QString ChannelsMenu::channelsString() const
{
    QStringList texts;
    for (const QVariant& entry : m_selection) {
        TimeSeriesData::TimeSeriesType type;
        // Two chosen channels A and B read "A;B"; a type entry appears under its type's text.
        texts << (isTypeEntry(entry, &type) ? TimeSeriesData::typeAsString(type) : entry.toString());
    }
    return texts.join(QLatin1Char(';'));
}

bool ChannelsMenu::focusNextPrevChild(bool next)
{
    // Tab moves between the search field, the boxes and the buttons, as in any widget.
    return QWidget::focusNextPrevChild(next);
}

void ChannelsMenu::processChannelNames()
{
    QList<QSharedPointer<TimeSeriesData>> found;
    // A channel reached both by name and through its type is reported once, told apart by its
    // address.
    QSet<TimeSeriesData*> seen;
    QStringList gone;
    for (const QVariant& entry : qAsConst(m_selection)) {
        TimeSeriesData::TimeSeriesType type;
        QList<QSharedPointer<TimeSeriesData>> channels;
        if (isTypeEntry(entry, &type)) {
            if (m_data) channels = m_data->timeSeriesList(type, QVariantMap());
        } else {
            // A name that no longer names a channel (renamed or removed meanwhile) leaves the choice.
            const QString name = entry.toString();
            if (m_data && m_data->timeSeriesExists(name, TimeSeriesData::AllTimeSeriesTypes)) {
                try {
                    channels << m_data->timeSeries(name, TimeSeriesData::AllTimeSeriesTypes);
                } catch (const std::exception&) {
                    // A lookup that throws after the existence test counts as a missing channel.
                    gone << name;
                }
            } else {
                gone << name;
            }
        }
        for (const auto& c : channels)
            if (c && !seen.contains(c.data())) {
                seen.insert(c.data());
                found << c;
            }
    }
    // Removed after the loop, since erasing from m_selection would invalidate the iteration, and
    // before the signals, since the combo box reads channelsString() in response.
    for (const QString& name : gone) removeName(name);
    std::sort(found.begin(), found.end(), [](const QSharedPointer<TimeSeriesData>& a, const QSharedPointer<TimeSeriesData>& b) {
        const QVariant ma = a->property("Mass");
        const QVariant mb = b->property("Mass");
        if (ma.isValid() && mb.isValid()) return ma.toDouble() < mb.toDouble();
        return a->name() < b->name();
    });
    emit channelsChanged(found);
    emit channelTextChanged();
}

// ---------------------------------------------------------------------------------------------------

ChannelsComboBox::ChannelsComboBox(QWidget* parent) : QComboBox(parent)
{
    m_menu = new ChannelsMenu(Session().data(), this);
    m_menu->setExclusive(true);
    connect(m_menu, &ChannelsMenu::channelsChanged, this, [this](const QList<QSharedPointer<TimeSeriesData>>& list) {
        setToolTip(list.isEmpty() ? tr("No channels selected.") : m_menu->channelsString());
        emit channelsChanged(list);
        if (!list.isEmpty()) {
            setCurrentText(list.first()->name());
            // Both forms of the text signal: older connections use the deprecated one.
            QT_WARNING_PUSH
            QT_WARNING_DISABLE_DEPRECATED
            emit activated(list.first()->name());
            QT_WARNING_POP
            emit textActivated(list.first()->name());
        }
    });
    // paintEvent() draws the menu's text, so a change of it needs a repaint.
    connect(m_menu, &ChannelsMenu::channelTextChanged, this, [this] { repaint(); });
}

void ChannelsComboBox::setExclusive(bool b)
{
    m_menu->setExclusive(b);
}

void ChannelsComboBox::setTimeSeriesTypes(TimeSeriesData::TimeSeriesTypes types)
{
    // Shows at the next rebuild of the menu, at the latest in showPopup().
    m_menu->setTimeSeriesTypes(types);
}

QString ChannelsComboBox::channelsString()
{
    return m_menu->channelsString();
}

void ChannelsComboBox::selectChannels(QStringList channelNames)
{
    m_menu->selectChannels(channelNames);
}

void ChannelsComboBox::deselectChannels(QStringList channelNames)
{
    m_menu->deselectChannels(channelNames);
}

void ChannelsComboBox::showPopup()
{
    // Rebuilt at each opening, so the entries match the manager's current channels. exec() returns
    // once the menu has closed.
    m_menu->updateMenu();
    m_menu->setMinimumWidth(width());
    m_menu->exec(mapToGlobal(QPoint(0, height())));
}

void ChannelsComboBox::hidePopup()
{
    m_menu->hide();
}

void ChannelsComboBox::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QString text = m_menu->channelsString();
    option.currentText = text;
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    // The width of the text field depends on the style, so it is asked for before the text is
    // shortened; only the painted label is elided.
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    option.currentText = painter.fontMetrics().elidedText(text, Qt::ElideRight, field.width());
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}
