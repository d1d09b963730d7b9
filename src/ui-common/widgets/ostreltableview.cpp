#include "widgets/ostreltableview.h"

#include "commonui/frontdialogs.h"
#include "log/log.h"
#include "writers/xlsxworkbook.h"
#include "writers/outputfile.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDrag>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QSet>
#include <QSettings>
#include <QTextStream>

#include <algorithm>
#include <cmath>

namespace {

QString headerText(const QAbstractItemModel* model, int section, Qt::Orientation orientation)
{
    return model->headerData(section, orientation, Qt::DisplayRole).toString();
}

QString cellText(const QAbstractItemModel* model, int row, int column)
{
    return model->index(row, column).data(Qt::DisplayRole).toString();
}

// A CSV field: no quoting, so the separator becomes ";" and a line break a space, or the row
// would split.
QString csvField(QString text)
{
    text.replace(QLatin1Char(','), QLatin1Char(';'));
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text;
}

QString colourName(const QColor& colour)
{
    return colour.name(QColor::HexRgb).toLower();
}

} // namespace

OstrelTableView::OstrelTableView(QWidget* parent) : QTableView(parent)
{
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &OstrelTableView::showContextMenu);
}

void OstrelTableView::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    QTableView::keyPressEvent(event);
}

void OstrelTableView::mousePressEvent(QMouseEvent* event)
{
    if (event->modifiers() != Qt::AltModifier) {
        QTableView::mousePressEvent(event);
        return;
    }
    auto* mime = new QMimeData;
    mime->setHtml(selectionToHtml());
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->setPixmap(grab().scaledToWidth(30));
    drag->exec(Qt::CopyAction);
}

void OstrelTableView::copy()
{
    const QModelIndexList indexes = selectionModel() ? selectionModel()->selectedIndexes() : QModelIndexList();
    QString text;
    for (int i = 0; i < indexes.size(); ++i) {
        text += indexes.at(i).data(Qt::DisplayRole).toString();
        if (i + 1 < indexes.size())
            text += indexes.at(i + 1).row() == indexes.at(i).row() ? QLatin1Char('\t') : QLatin1Char('\n');
    }
    QApplication::clipboard()->setText(text);
}

QString OstrelTableView::selectionToHtml()
{
    QAbstractItemModel* m = model();
    const QModelIndexList indexes = selectionModel() ? selectionModel()->selectedIndexes() : QModelIndexList();
    QSet<int> rowSet;
    QSet<int> columnSet;
    for (const QModelIndex& index : indexes) {
        rowSet.insert(index.row());
        columnSet.insert(index.column());
    }
    QList<int> rows = rowSet.values();
    QList<int> columns = columnSet.values();
    std::sort(rows.begin(), rows.end());
    std::sort(columns.begin(), columns.end());

    const QString head =
        QStringLiteral("     <head>     <style>     #data {         border-collapse: collapse;         border-style: "
                       "solid;         border-color: %1;         border-width: 1px;         padding: 8px;         "
                       "width: 100%;     }     #data td {         border-width: 1px;         padding: 8px;    }    "
                       "#data th {         padding-top: 12px;         padding-bottom: 12px;         padding-left: "
                       "12px;         padding-right: 12px;         text-align: left;         background-color: %2;  "
                       "       color: white;     }    </style>     </head>    <body>      ")
            .arg(colourName(palette().color(QPalette::AlternateBase)), colourName(palette().color(QPalette::BrightText)));
    // Texts come from imported files: escaped, so that "<5" or "&" stay text.
    QString html = QStringLiteral("<html>") + head + QStringLiteral("<table id=\"data\">\n");
    html += QStringLiteral("<tr><th>Selection</th>");
    for (int column : columns)
        html += QStringLiteral("<th>%1</th>").arg(headerText(m, column, Qt::Horizontal).toHtmlEscaped());
    html += QStringLiteral("</tr>\n");
    for (int row : rows) {
        html += QStringLiteral("<tr><td>%1</td>").arg(headerText(m, row, Qt::Vertical).toHtmlEscaped());
        for (int column : columns)
            html += QStringLiteral("<td>%1</td>").arg(cellText(m, row, column).toHtmlEscaped());
        html += QStringLiteral("</tr>\n");
    }
    html += QStringLiteral("</table></html>");
    return html;
}

void OstrelTableView::showContextMenu(const QPoint& pos)
{
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(tr("Save table to .xlsx file"), this, [this] { saveXlsxTable(); });
    menu->addAction(tr("Save table to .csv file"), this, [this] { saveCsvTable(); });
    menu->popup(viewport()->mapToGlobal(pos));
}

QString OstrelTableView::chooseFile(const QString& extension) const
{
    const QString start =
        QSettings().value(QStringLiteral("paths/lastopensessionpath"), QDir::home().absolutePath()).toString();
    QString fileName = frontdialogs::getSaveFileName(nullptr, tr("Specify a save file"),
                                                    start + QStringLiteral("/MySaveFile") + extension, QString());
    if (fileName.isEmpty()) return QString();
    if (!fileName.endsWith(extension)) {
        fileName += extension;
        // The dialog asked about the name it was given, not about this one.
        if (QFileInfo::exists(fileName) &&
            frontdialogs::question(nullptr, tr("Specify a save file"),
                                  tr("The file %1 already exists. Do you want to replace it?").arg(fileName),
                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
            return QString();
    }
    return fileName;
}

void OstrelTableView::saveCsvTable(bool includeRowHeaders)
{
    const QString fileName = chooseFile(QStringLiteral(".csv"));
    if (!fileName.isEmpty()) writeCsv(fileName, includeRowHeaders);
}

void OstrelTableView::saveXlsxTable(bool includeRowHeaders)
{
    const QString fileName = chooseFile(QStringLiteral(".xlsx"));
    if (!fileName.isEmpty()) writeXlsx(fileName, includeRowHeaders);
}

bool OstrelTableView::writeCsv(const QString& fileName, bool includeRowHeaders) const
{
    const QAbstractItemModel* m = model();
    if (!m) return false;
    SafeSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        OvLog().error(tr("The table could not be saved to %1: %2").arg(fileName, file.errorString()));
        return false;
    }
    QTextStream out(&file);
    const int rows = m->rowCount();
    const int columns = m->columnCount();
    if (includeRowHeaders) out << ',';
    for (int c = 0; c < columns; ++c)
        out << csvField(headerText(m, c, Qt::Horizontal)) << ',';
    out << '\n';
    for (int r = 0; r < rows; ++r) {
        if (includeRowHeaders) out << csvField(headerText(m, r, Qt::Vertical)) << ',';
        for (int c = 0; c < columns; ++c)
            out << csvField(cellText(m, r, c)) << ',';
        out << '\n';
    }
    out.flush();
    if (out.status() != QTextStream::Ok || !file.commit()) {
        OvLog().error(tr("The table could not be saved to %1: %2").arg(fileName, file.errorString()));
        return false;
    }
    return true;
}

bool OstrelTableView::writeXlsx(const QString& fileName, bool includeRowHeaders) const
{
    const QAbstractItemModel* m = model();
    if (!m) return false;
    const int rows = m->rowCount();
    const int columns = m->columnCount();
    const int firstColumn = includeRowHeaders ? 1 : 0;
    if (rows + 1 > XlsxWorkbook::kMaxRows || columns + firstColumn > XlsxWorkbook::kMaxColumns) {
        OvLog().error(tr("The table has %1 rows and %2 columns; a workbook sheet holds at most %3 rows and %4 "
                         "columns. Nothing was saved to %5.")
                          .arg(rows + 1)
                          .arg(columns + firstColumn)
                          .arg(XlsxWorkbook::kMaxRows)
                          .arg(XlsxWorkbook::kMaxColumns)
                          .arg(fileName));
        return false;
    }
    XlsxWorkbook book(fileName);
    const int sheet = book.addSheet(QStringLiteral("Sheet1"));
    book.setRowFormat(sheet, 1, XlsxWorkbook::Heading);
    for (int c = 0; c < columns; ++c)
        book.writeText(sheet, 1, firstColumn + c + 1, headerText(m, c, Qt::Horizontal), XlsxWorkbook::Heading);
    for (int r = 0; r < rows; ++r) {
        if (includeRowHeaders) book.writeText(sheet, r + 2, 1, headerText(m, r, Qt::Vertical));
        for (int c = 0; c < columns; ++c) {
            const QString text = cellText(m, r, c);
            bool ok = false;
            const double value = text.toDouble(&ok);
            // Only finite numbers are numbers; "inf" and "nan" stay the texts the table shows.
            if (ok && std::isfinite(value))
                book.writeNumber(sheet, r + 2, firstColumn + c + 1, value);
            else
                book.writeText(sheet, r + 2, firstColumn + c + 1, text);
        }
    }
    const QStringList warnings = book.warnings();
    if (!warnings.isEmpty())
        OvLog().warning(tr("Some cells of the table were changed to fit the workbook %1:\n%2")
                            .arg(fileName, warnings.join(QLatin1Char('\n'))));
    if (!book.save()) {
        OvLog().error(tr("The table could not be saved to %1: %2").arg(fileName, book.errorString()));
        return false;
    }
    return true;
}
