/*
 * Shows the program log in a sortable table and tracks what the user has not looked at yet.
 * Entries sit in LogTableModel, pass the type and text filters of LogTableProxyModel and end in
 * the view; the type buttons and the search box set those filters. Row heights are handled beside
 * this: relaxRows suspends automatic measuring, fitRows decides on it anew, and a timer refits
 * after width changes. Separately, takeEntry counts new entries other than debug ones and passes
 * them all on as signals. Clearing and saving act on the shared log behind OvLog().
 */
#include "widgets/logwidget.h"

#include "commonui/commonui.h"
#include "commonui/frontdialogs.h"
#include "log/log.h"
#include "models/logtablemodel.h"

#include <QAction>
#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QSettings>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace {
QToolButton* toolButton(const QString& name, const QString& text, int icon, bool checkable, bool checked,
                        const QString& tip, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setIcon(CUI().icon(icon));
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // This has to come before setChecked, which has no effect on a button that is not checkable.
    b->setCheckable(checkable);
    b->setChecked(checked);
    if (!tip.isEmpty()) b->setToolTip(tip);
    return b;
}
} // namespace

LogWidget::LogWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("LogWidget"));
    setWindowTitle(tr("Form"));
    resize(752, 572);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(3, 3, 3, 3);
    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::NoFrame);
    frame->setFrameShadow(QFrame::Plain);
    frame->setLineWidth(0);
    auto* row = new QHBoxLayout(frame);
    row->setSpacing(3);
    row->setContentsMargins(3, 3, 3, 3);
    // The checked flags of these four buttons must agree with the type mask given to the proxy
    // below: all on except Debug.
    m_info = toolButton(QStringLiteral("infoButton"), tr("Information"), 0xF05A, true, true,
                        tr("<html><head/><body><p>Show/Hide Information Log Messages</p></body></html>"), frame);
    m_warning = toolButton(QStringLiteral("warningButton"), tr("Warning"), 0xF06A, true, true,
                           tr("<html><head/><body><p>Show/Hide Warnings</p></body></html>"), frame);
    m_debug = toolButton(QStringLiteral("debugButton"), tr("Debug"), 0xF059, true, false,
                         tr("<html><head/><body><p>Show/Hide Debug messages</p></body></html>"), frame);
    m_error = toolButton(QStringLiteral("errorButton"), tr("Error"), 0xF071, true, true,
                         tr("<html><head/><body><p>Show/Hide Error Messages</p></body></html>"), frame);
    for (QToolButton* b : {m_info, m_warning, m_debug, m_error})
        row->addWidget(b);
    row->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Minimum, QSizePolicy::Minimum));
    m_search = new QLineEdit(frame);
    m_search->setObjectName(QStringLiteral("searchLineEdit"));
    m_search->setMinimumSize(200, 25);
    m_search->setMaximumWidth(400);
    m_search->setClearButtonEnabled(true);
    m_search->setPlaceholderText(tr("Search..."));
    row->addWidget(m_search);
    row->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto* clear = toolButton(QStringLiteral("clearButton"), tr("Clear"), 0xF00D, false, false, QString(), frame);
    auto* save = toolButton(QStringLiteral("saveButton"), tr("Save"), 0xF0C7, false, false, QString(), frame);
    row->addWidget(clear);
    row->addWidget(save);
    layout->addWidget(frame);

    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("logTable"));
    layout->addWidget(m_table);

    m_model = new LogTableModel(this);
    m_proxy = new LogTableProxyModel(this);
    m_proxy->setSourceModel(m_model);
    // The search text is matched against columns 2 and 3, which the column menu lists as Origin
    // and Message.
    m_proxy->setFilterKeyColumns({2, 3});
    // In the terms of filterTypes 13 is 1 + 4 + 8: information, warnings and errors without debug.
    // It is set by hand because the buttons are not connected yet.
    m_proxy->setTypes(LogEntry::LogEntryTypes(13));
    m_model->refresh();
    m_table->setModel(m_proxy);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSortingEnabled(true);
    // Column 1 holds the time, so the newest entries come first.
    m_table->sortByColumn(1, Qt::DescendingOrder);
    QHeaderView* header = m_table->horizontalHeader();
    header->setStretchLastSection(true);
    header->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(2, QHeaderView::Interactive);
    header->setFixedHeight(25);
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    // The proxy's signals are connected further down, so the rows loaded by now are fitted by this
    // direct call.
    fitRows();

    m_columnMenu = new QMenu(this);
    for (const QString& name : {tr("Type"), tr("Time"), tr("Origin"), tr("Message")}) {
        QAction* a = m_columnMenu->addAction(name);
        a->setCheckable(true);
        a->setChecked(true);
        connect(a, &QAction::toggled, this, &LogWidget::toggleColumn);
    }

    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Left on automatic height, the rows would be measured again while the filter changes
        // them.
        relaxRows();
        m_proxy->setFilterText(text);
        fitRows();
    });
    // New rows can push the count past kMaxFittedRows, so the mode is decided again after an
    // insertion or a reset.
    connect(m_proxy, &QAbstractItemModel::rowsInserted, this, &LogWidget::fitRows);
    connect(m_proxy, &QAbstractItemModel::modelReset, this, &LogWidget::fitRows);
    for (QToolButton* b : {m_info, m_warning, m_debug, m_error})
        connect(b, &QToolButton::toggled, this, &LogWidget::filterTypes);
    connect(clear, &QToolButton::clicked, this, &LogWidget::clearLogs);
    connect(save, &QToolButton::clicked, this, &LogWidget::saveLogToFile);
    connect(header, &QHeaderView::customContextMenuRequested, this, &LogWidget::showColumnMenu);
    // Row heights follow the width the message column has now: rows fitted while the page was hidden
    // and narrow would otherwise keep the height of many wrapped lines once it is shown wide. A burst of
    // column resizes (a window being dragged wider) refits once.
    m_refit = new QTimer(this);
    m_refit->setSingleShot(true);
    m_refit->setInterval(0);
    connect(m_refit, &QTimer::timeout, this, &LogWidget::refitRowHeights);
    // qOverload<> picks start() without arguments, so that no number from sectionResized is taken
    // for an interval.
    connect(header, &QHeaderView::sectionResized, m_refit, qOverload<>(&QTimer::start));
    connect(&OvLog(), &Log::newEntryAdded, this, &LogWidget::takeEntry);
}

// The types have separate bits, so the sum describes a set: Information and Error alone give 1 + 8
// = 9, and no checked button gives 0.
void LogWidget::filterTypes()
{
    int mask = 0;
    if (m_info->isChecked()) mask += 1;
    if (m_debug->isChecked()) mask += 2;
    if (m_warning->isChecked()) mask += 4;
    if (m_error->isChecked()) mask += 8;
    m_proxy->setTypes(LogEntry::LogEntryTypes(mask));
    relaxRows();
    m_model->refresh();
    fitRows();
}

// Rows take the height of their contents (messages may hold line breaks). Measuring every row of a
// very long list on each filter change would stall the page, so beyond kMaxFittedRows rows keep the
// default height.
void LogWidget::fitRows()
{
    // Exactly 5000 rows are still fitted; with 5001 the whole table changes to Interactive.
    const QHeaderView::ResizeMode mode =
        m_proxy->rowCount() <= kMaxFittedRows ? QHeaderView::ResizeToContents : QHeaderView::Interactive;
    // The mode is set for all rows at once, so row 0 can stand for the rest. Leaving a matching
    // mode alone spares a new measuring of the table for each added entry. An empty table has no
    // row 0 to ask, so there the mode is set regardless.
    if (m_table->verticalHeader()->sectionResizeMode(0) != mode || m_proxy->rowCount() == 0)
        m_table->verticalHeader()->setSectionResizeMode(mode);
}

// Measures once and leaves the resize mode as it is. The limit is that of fitRows, so a table too
// long for automatic heights is not measured here either.
void LogWidget::refitRowHeights()
{
    if (m_proxy->rowCount() > 0 && m_proxy->rowCount() <= kMaxFittedRows) m_table->resizeRowsToContents();
}

// Callers follow this with fitRows, which turns automatic heights back on if the row count allows
// it.
void LogWidget::relaxRows()
{
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
}

// The point arrives in the header's coordinates, while popup expects screen coordinates.
void LogWidget::showColumnMenu(QPoint p)
{
    m_columnMenu->popup(m_table->horizontalHeader()->mapToGlobal(p));
}

// Shared by all menu entries: it applies the state of the whole menu on each toggle, so it need
// not know which entry changed.
void LogWidget::toggleColumn()
{
    for (QAction* a : m_columnMenu->actions()) {
        const QString t = a->text();
        int column = 3;
        if (t.contains(QLatin1String("Type"))) column = 0;
        else if (t.contains(QLatin1String("Time"))) column = 1;
        else if (t.contains(QLatin1String("Origin"))) column = 2;
        m_table->setColumnHidden(column, !a->isChecked());
    }
}

// Leaves the error flag alone. clearError emits the same signal, so a receiver has to ask both
// unreadCount() and hasUnseenError().
void LogWidget::clearUnread()
{
    m_unread = 0;
    emit unreadCleared();
}

void LogWidget::clearError()
{
    m_unseenError = false;
    emit unreadCleared();
}

// Emits nothing, and takeEntry does not set the flag; whoever receives newError decides whether
// the error counts as unseen.
void LogWidget::setUnseenError(bool unseen)
{
    m_unseenError = unseen;
}

void LogWidget::clearLogs()
{
    QMessageBox box(this);
    CommonUI::putInFront(&box);
    box.setText(tr("Delete all log entries?"));
    box.setInformativeText(tr("Are you sure you want to delete all log entries?"));
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Cancel);
    // Escape or closing the box also returns Cancel, so deleting takes an explicit Yes.
    if (box.exec() == QMessageBox::Cancel) return;
    OvLog().clear();
}

void LogWidget::saveLogToFile()
{
    const QString start =
        QSettings().value(QStringLiteral("paths/lastopensessionpath"), QDir::home().absolutePath()).toString();
    QString name = frontdialogs::getSaveFileName(nullptr, tr("Specify a save file"), start);
    // An empty name means the dialog was cancelled, and nothing is written.
    if (name.isEmpty()) return;
    if (!name.endsWith(QLatin1String(".json"))) {
        qDebug() << "Adding .json to filename: " + name;
        name += QStringLiteral(".json");
        qDebug() << "New filename: " + name;
    }
    try {
        OvLog().saveLogToFile(name);
    } catch (const std::exception& e) {
        // The log says why; the page must not let the failure pass for a saved file.
        OvLog().errorWithOrigin(QString::fromUtf8(e.what()), OV_ORIGIN);
    }
}

// The count goes up before newMessage, so a receiver reading unreadCount() finds the entry
// included. An error adds one and emits newMessage, then newError; a debug entry emits newMessage
// alone.
void LogWidget::takeEntry(const LogEntry& e)
{
    if (e.type() != LogEntry::Debug) ++m_unread;
    emit newMessage(e);
    if (e.type() == LogEntry::Error) emit newError(e);
}
