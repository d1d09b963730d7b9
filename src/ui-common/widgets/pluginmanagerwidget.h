#pragma once

#include "ostrelui_global.h"

#include <QDialog>

class PluginListModel;
class QLabel;
class QListView;
class QSortFilterProxyModel;
class QToolButton;

// Browses the installed plug-ins by kind, shows their details, switches them on or off for the
// next start and opens the folder of one. Loads and unloads nothing itself.
class OSTREL_UI_COMMON_EXPORT PluginManagerWidget : public QDialog
{
    Q_OBJECT
public:
    explicit PluginManagerWidget(QWidget* parent = nullptr);

    QString currentName() const { return m_current; }
    QListView* listView() const { return m_list; }
    QSortFilterProxyModel* proxy() const { return m_proxy; }

public slots:
    // Fills the details; leaves the list's selection and the current name alone.
    void showPlugin(const QString& name);

private:
    void toggleStatus();
    void showFolder();

    PluginListModel* m_model = nullptr;
    QSortFilterProxyModel* m_proxy = nullptr;
    QListView* m_list = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_authors = nullptr;
    QLabel* m_contact = nullptr;
    QLabel* m_description = nullptr;
    QLabel* m_refs = nullptr;
    QLabel* m_type = nullptr;
    QLabel* m_version = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_path = nullptr;
    QToolButton* m_statusButton = nullptr;
    QString m_current;
};
