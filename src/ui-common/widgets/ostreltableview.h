#pragma once

#include "ostrelui_global.h"

#include <QTableView>

// The table view of every table that can be taken out of the program: the selection is copied as
// tab-separated text (the Copy shortcut) or dragged out as an HTML table (press with Alt), and the
// whole table (hidden rows and columns too) is saved as CSV or workbook from the context menu.
class OSTREL_UI_COMMON_EXPORT OstrelTableView : public QTableView
{
    Q_OBJECT
public:
    explicit OstrelTableView(QWidget* parent = nullptr);

    // The writers behind the save slots, for a file name already chosen. False, with one error
    // entry in the log, when the file could not be written.
    bool writeCsv(const QString& fileName, bool includeRowHeaders) const;
    bool writeXlsx(const QString& fileName, bool includeRowHeaders) const;

public slots:
    void showContextMenu(const QPoint& pos);
    void saveXlsxTable(bool includeRowHeaders = false);
    void saveCsvTable(bool includeRowHeaders = false);
    void copy();
    QString selectionToHtml();
    void keyPressEvent(QKeyEvent* event) override;

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    // The save name with its extension; empty when cancelled or when the user keeps an existing file.
    QString chooseFile(const QString& extension) const;
};
