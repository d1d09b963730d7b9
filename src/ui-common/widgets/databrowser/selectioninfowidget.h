/*
 * Declares a widget that keeps what was chosen apart from what its table displays. Two lists of
 * shared pointers hold the choice, two property models stand ready, and updateInfo attaches the
 * table to one of them. Callers set the choice through the public slots, read it back through the
 * getters and connect to the three request signals.
 */
#pragma once

#include "ostrelui_global.h"

#include <QList>
#include <QModelIndexList>
#include <QPointer>
#include <QSharedPointer>
#include <QWidget>

class ComboBoxDelegate;
class DataManager;
class EnumDelegate;
class ISValueDelegate;
class QLabel;
class QLightBoxWidget;
class QStyledItemDelegate;
class QTableView;
class QTabWidget;
class QToolButton;
class Selection;
class SelectionGroup;
class SelectionGroupPropertiesModel;
class SelectionPropertiesModel;

// The details pane of the selection browser: the properties of one selection (with the result of
// its last check) or of one selection group, edited in place. Its Move, Copy and Delete buttons only
// announce the request; the browser carries it out.
class OSTREL_UI_COMMON_EXPORT SelectionInfoWidget : public QWidget
{
    Q_OBJECT
public:
    explicit SelectionInfoWidget(QWidget* parent = nullptr);
    ~SelectionInfoWidget() override;

    QTableView* propertiesTable() const { return m_table; }
    QLabel* errorsLabel() const { return m_errorsLabel; }
    QLabel* errorIconLabel() const { return m_errorIconLabel; }
    QLightBoxWidget* lightBox() const { return m_lightBox; }
    // The current choice, which may hold several selections; the table then still displays what it
    // had before.
    QList<QSharedPointer<Selection>> shownSelections() const { return m_selections; }
    QList<QSharedPointer<SelectionGroup>> shownGroups() const { return m_groups; }

signals:
    void deleteSelections();
    void copySelections();
    void moveSelections();

public slots:
    void updateInfo();
    void setSelections(const QModelIndexList& modelList);
    void setSelections(QList<QSharedPointer<Selection>> list);
    void clearSelections();

protected slots:
    void updateChannelOptions();
    void propertiesTableClicked(const QModelIndex& index);

private:
    void newSelectionPropertyInserted();
    void editNewPropertyValue();
    void setSelectionDelegates();
    void setGroupDelegates();

    // Becomes null when the data manager is destroyed, so it is tested before use: setSelections
    // with model indexes throws, updateChannelOptions returns.
    QPointer<DataManager> m_data;
    QList<QSharedPointer<Selection>> m_selections;
    // Filled from model indexes with one group at most, and then m_selections is empty.
    QList<QSharedPointer<SelectionGroup>> m_groups;
    SelectionPropertiesModel* m_selectionModel = nullptr;
    SelectionGroupPropertiesModel* m_groupModel = nullptr;
    // Shared by the selection and the group rows that name a channel; its list follows the data
    // manager.
    ComboBoxDelegate* m_channelDelegate = nullptr;
    QStyledItemDelegate* m_plainDelegate = nullptr;
    EnumDelegate* m_unitsDelegate = nullptr;
    ISValueDelegate* m_valueDelegate = nullptr;
    EnumDelegate* m_groupTypeDelegate = nullptr;
    EnumDelegate* m_splineDelegate = nullptr;
    QLightBoxWidget* m_lightBox = nullptr;

    QToolButton* m_moveButton = nullptr;
    QToolButton* m_copyButton = nullptr;
    QToolButton* m_deleteButton = nullptr;
    QTabWidget* m_tabs = nullptr;
    QLabel* m_errorIconLabel = nullptr;
    QLabel* m_errorsLabel = nullptr;
    QTableView* m_table = nullptr;
    // The link to the changed signal of the object on display; updateInfo cuts it first and renews
    // it for a single selection or group.
    QMetaObject::Connection m_followed;
};
