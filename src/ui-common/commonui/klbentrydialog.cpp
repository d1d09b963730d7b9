/*
 * Lets the user tick which data entries and laser logs of a KLB archive to import, and leaves the
 * answer both in the caller's lists and in two session properties. chooseEntries opens the
 * archive, has buildDialog fill two tables from it, runs the dialog, and after OK has
 * checkedEntries read the ticks back. Building and reading are tied together by the tables' object
 * names and column order, so these must change in both places together.
 */
#include "commonui/klbentrydialog.h"
#include "commonui/commonui.h"

#include "klb/klbfile.h"
#include "log/log.h"
#include "sessionmanager.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QSet>
#include <QTableWidget>
#include <QVBoxLayout>

#include <memory>
#include <stdexcept>

namespace klbentries {
namespace {

// The table comes back without a parent; adding it to a layout gives it one. Callers put the check
// box in column 0, which the context menu here relies on.
QTableWidget* makeTable(const QStringList& headers, const QString& objectName)
{
    auto* table = new QTableWidget(0, headers.size());
    table->setObjectName(objectName);
    table->setHorizontalHeaderLabels(headers);
    table->verticalHeader()->hide();
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(table, &QWidget::customContextMenuRequested, table, [table](const QPoint& pos) {
        auto* menu = new QMenu(table);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        const auto setChecked = [table](Qt::CheckState state) {
            // Rows are selected whole, so selectedItems() returns a cell for each filled column;
            // without the column test the other cells would get check boxes of their own.
            for (QTableWidgetItem* item : table->selectedItems())
                if (item->column() == 0) item->setCheckState(state);
        };
        menu->addAction(QObject::tr("Check selected"), table, [setChecked] { setChecked(Qt::Checked); });
        menu->addAction(QObject::tr("Uncheck selected"), table, [setChecked] { setChecked(Qt::Unchecked); });
        menu->popup(table->viewport()->mapToGlobal(pos));
    });
    return table;
}

// Sizes and durations sort by their value, not by their text.
class NumberItem : public QTableWidgetItem
{
public:
    // The text is cut to six significant digits while the full value is kept for sorting:
    // 1234.5678 shows as 1234.57.
    explicit NumberItem(double value) : QTableWidgetItem(QString::number(value, 'g', 6)), m_value(value) {}
    bool operator<(const QTableWidgetItem& other) const override
    {
        if (const auto* number = dynamic_cast<const NumberItem*>(&other)) return m_value < number->m_value;
        return QTableWidgetItem::operator<(other);
    }

private:
    double m_value;
};

QTableWidgetItem* checkItem(const QString& text, bool checked)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    return item;
}

} // namespace

// The dialog has no parent, so the caller owns it and must delete it. The rows hold copies of the
// texts, so the archive is not needed once this returns.
QDialog* buildDialog(const KLBFile& archive)
{
    const QList<KLBDataFile> dataFiles = archive.dataFiles();
    const QList<KLBLogFile> logFiles = archive.logFiles();

    auto* dialog = new QDialog;
    CommonUI::putInFront(dialog);
    dialog->setObjectName(QStringLiteral("KLBEntryDialog"));
    dialog->resize(800, 600);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(new QLabel(QObject::tr("Please select which files you would like to import from the KLB:")));

    QTableWidget* data = makeTable({QObject::tr("Pattern name"), QObject::tr("Path"), QObject::tr("File size (KB)")},
                                   QStringLiteral("DataFilesTable"));
    QSet<QString> patterns;
    // Sorting stays off while the rows are filled, so an index keeps naming the same row until
    // sortItems runs once at the end.
    data->setRowCount(dataFiles.size());
    for (int row = 0; row < dataFiles.size(); ++row) {
        const KLBDataFile& file = dataFiles.at(row);
        data->setItem(row, 0, checkItem(file.patternName, true));
        data->setItem(row, 1, new QTableWidgetItem(file.path));
        data->setItem(row, 2, new NumberItem(double(file.size) / 1024.0));
        patterns.insert(file.patternName);
    }
    data->sortItems(2, Qt::DescendingOrder);
    data->resizeColumnsToContents();

    QTableWidget* logs = makeTable({QObject::tr("Path"), QObject::tr("Start time"), QObject::tr("End time"),
                                    QObject::tr("Duration (min)"), QObject::tr("Sample names")},
                                   QStringLiteral("LogFilesTable"));
    logs->setRowCount(logFiles.size());
    const QString layoutText = QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz");
    for (int row = 0; row < logFiles.size(); ++row) {
        const KLBLogFile& log = logFiles.at(row);
        bool proposed = false;
        // One sample name that equals a pattern name exactly, case included, is enough for the
        // tick; a log without sample names starts unticked.
        for (const QString& sample : log.sampleNames)
            if (patterns.contains(sample)) proposed = true;
        logs->setItem(row, 0, checkItem(log.path, proposed));
        logs->setItem(row, 1, new QTableWidgetItem(log.startTime.toString(layoutText)));
        logs->setItem(row, 2, new QTableWidgetItem(log.endTime.toString(layoutText)));
        // Milliseconds to minutes: a log from 10:00:00 to 10:01:30 gives 90000 / 60000 = 1.5. An
        // invalid start or end time gives 0.
        logs->setItem(row, 3, new NumberItem(double(log.startTime.msecsTo(log.endTime)) / 60000.0));
        logs->setItem(row, 4, new QTableWidgetItem(log.sampleNames.join(QStringLiteral(", "))));
    }
    logs->sortItems(3, Qt::DescendingOrder);
    logs->resizeColumnsToContents();

    auto* dataBox = new QGroupBox(QObject::tr("Data files"));
    (new QVBoxLayout(dataBox))->addWidget(data);
    auto* logBox = new QGroupBox(QObject::tr("Log files"));
    (new QVBoxLayout(logBox))->addWidget(logs);
    layout->addWidget(dataBox);
    layout->addWidget(logBox);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    return dialog;
}

// Both lists are emptied first, then filled from the top row down as sorted. A data row is ticked
// on its pattern name but yields the path in column 1; a log row carries tick and path in column
// 0.
void checkedEntries(QDialog* dialog, QStringList* files, QStringList* logs)
{
    files->clear();
    logs->clear();
    if (auto* data = dialog->findChild<QTableWidget*>(QStringLiteral("DataFilesTable")))
        for (int row = 0; row < data->rowCount(); ++row)
            if (data->item(row, 0)->checkState() == Qt::Checked) files->append(data->item(row, 1)->text());
    if (auto* table = dialog->findChild<QTableWidget*>(QStringLiteral("LogFilesTable")))
        for (int row = 0; row < table->rowCount(); ++row)
            if (table->item(row, 0)->checkState() == Qt::Checked) logs->append(table->item(row, 0)->text());
}

// The lists are written only on Accepted; after Cancelled or Unreadable they keep what the caller
// had in them. Accepted with nothing ticked gives two empty lists.
Answer chooseEntries(const QString& archivePath, QStringList* files, QStringList* logs)
{
    Session().setProperty("KLBImportFiles", QVariant());
    Session().setProperty("KLBImportLogs", QVariant());
    std::unique_ptr<QDialog> dialog;
    try {
        KLBFile archive(archivePath);
        dialog.reset(buildDialog(archive));
    } catch (const std::exception& e) {
        OvLog().error(QObject::tr("The KLB archive %1 could not be read and is left out of the import: %2")
                          .arg(archivePath, QString::fromUtf8(e.what())));
        return Unreadable;
    }
    if (dialog->exec() != QDialog::Accepted) return Cancelled;
    checkedEntries(dialog.get(), files, logs);
    // Set after OK alone, so an invalid property means that no choice was made, while an empty
    // list means that nothing was ticked.
    Session().setProperty("KLBImportFiles", *files);
    Session().setProperty("KLBImportLogs", *logs);
    return Accepted;
}

} // namespace klbentries
