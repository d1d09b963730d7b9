#include "quantificationtableview.h"

#include "io/delimitedtextreader.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QStringList>
#include <QVector>

QuantificationTableView::QuantificationTableView(QWidget* parent) : QTableView(parent) {}

QString QuantificationTableView::copyText() const
{
    const QItemSelection selection = selectionModel()->selection();
    if (selection.isEmpty()) return QString();
    const QItemSelectionRange range = selection.first();
    QString text;
    for (int row = range.top(); row <= range.bottom(); ++row) {
        QStringList cells;
        for (int column = range.left(); column <= range.right(); ++column)
            cells << model()->index(row, column).data(Qt::DisplayRole).toString();
        text += cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    return text;
}

int QuantificationTableView::pasteText(const QString& text)
{
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    if (selected.isEmpty()) return 0;
    const int anchorRow = selected.first().row();
    const int anchorColumn = selected.first().column();
    const int rows = model()->rowCount();
    const int columns = model()->columnCount();
    int written = 0;
    int row = anchorRow;
    // Lines are found one at a time, so a large text is never split further than the table reaches.
    int start = 0;
    const int length = text.size();
    int noCloseFrom = INT_MAX;
    while (start < length && row < rows) {
        // A spreadsheet quotes a cell that holds a tab or a line break: its row runs to the feed after it.
        const int end = DelimitedTextReader::recordEnd(text, start, QLatin1Char('\t'), &noCloseFrom);
        QString line = text.mid(start, end - start);
        start = end + 1;
        // Text copied on Windows ends its lines with a carriage return.
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        if (line.isEmpty()) continue;
        const QStringList cells = DelimitedTextReader::splitText(line, QLatin1Char('\t'));
        // The value goes in after the row's other cells: pasted units then name the pasted number's
        // units instead of converting it, and pasted elements do not derive over it.
        int valueCell = -1;
        for (int j = 0; j < cells.size() && anchorColumn + j < columns; ++j) {
            if (anchorColumn + j == kValueColumn) {
                valueCell = j;
                continue;
            }
            model()->setData(model()->index(row, anchorColumn + j), cells.at(j), Qt::EditRole);
            ++written;
        }
        if (valueCell >= 0) {
            model()->setData(model()->index(row, kValueColumn), cells.at(valueCell), Qt::EditRole);
            ++written;
        }
        ++row;
    }
    return written;
}

void QuantificationTableView::keyPressEvent(QKeyEvent* event)
{
    if (!selectionModel() || !selectionModel()->hasSelection()) return;
    if (event->key() == Qt::Key_Delete) {
        const QModelIndexList selected = selectionModel()->selectedIndexes();
        for (const QModelIndex& index : selected) model()->setData(index, QString(), Qt::EditRole);
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        QApplication::clipboard()->setText(copyText());
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        pasteText(QApplication::clipboard()->text());
        return;
    }
    QTableView::keyPressEvent(event);
}
