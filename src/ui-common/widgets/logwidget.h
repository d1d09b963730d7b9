#pragma once

#include "log/logentry.h"
#include "ostrelui_global.h"

#include <QWidget>

#include <atomic>

class LogTableModel;
class LogTableProxyModel;
class QLineEdit;
class QMenu;
class QTableView;
class QTimer;
class QToolButton;

// The page of the program log: type filters, a search box, clearing and saving, a header menu to
// hide columns. Counts the entries not yet looked at and passes each new entry on, so the main
// window can badge its side-bar button.
class OSTREL_UI_COMMON_EXPORT LogWidget : public QWidget
{
    Q_OBJECT
public:
    explicit LogWidget(QWidget* parent = nullptr);

    int unreadCount() const { return m_unread.load(); }
    bool hasUnseenError() const { return m_unseenError.load(); }

    QTableView* table() const { return m_table; }
    LogTableProxyModel* proxy() const { return m_proxy; }
    LogTableModel* model() const { return m_model; }
    QMenu* columnMenu() const { return m_columnMenu; }

    // Up to this many listed rows take the height of their contents.
    static constexpr int kMaxFittedRows = 5000;

signals:
    void newMessage(const LogEntry& e);
    void newError(const LogEntry& e);
    void unreadCleared();

public slots:
    void filterTypes();
    void showColumnMenu(QPoint p);
    void toggleColumn();
    void clearUnread();
    void clearError();
    void setUnseenError(bool unseen);
    void clearLogs();
    void saveLogToFile();

private:
    void takeEntry(const LogEntry& e);
    void fitRows();
    void relaxRows();
    void refitRowHeights();

    QTimer* m_refit = nullptr;
    QToolButton* m_info = nullptr;
    QToolButton* m_warning = nullptr;
    QToolButton* m_debug = nullptr;
    QToolButton* m_error = nullptr;
    QLineEdit* m_search = nullptr;
    QTableView* m_table = nullptr;
    LogTableModel* m_model = nullptr;
    LogTableProxyModel* m_proxy = nullptr;
    QMenu* m_columnMenu = nullptr;
    std::atomic<int> m_unread{0};
    std::atomic<bool> m_unseenError{false};
};
