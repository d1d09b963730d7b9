/*
 * Supplies the styling and the removal question for property tables; the caller says which kind of
 * row a cell belongs to, so nothing here depends on a model.
 */
#include "models/propertyrows.h"

#include "commonui/commonui.h"

#include <QFont>
#include <QMessageBox>

namespace propertyrows {

namespace {

QIcon rowIcon(int codePoint, const char* optionKey)
{
    return CUI().icon(codePoint, {{"theme-color", QLatin1String(optionKey)}});
}

} // namespace

// The add row's name is bold but keeps the plain background.
QVariant look(int role, int column, bool addRow, bool propertyRow)
{
    switch (role) {
    case Qt::FontRole:
        if (column == 0) {
            QFont font;
            font.setWeight(75);
            return font;
        }
        return {};
    case Qt::BackgroundRole:
        if (column == 0 && !addRow) return CUI().palette().brush(QPalette::Current, QPalette::AlternateBase);
        return {};
    case Qt::DecorationRole:
        if (addRow && column == 0) return rowIcon(0xF055, "add");
        if (propertyRow && column == 2) return rowIcon(0xF056, "remove");
        return {};
    default:
        return {};
    }
}

// Blocks until answered while events go on being handled, so row numbers taken before the call may
// be out of date after it. Closing the box counts as Cancel and returns false.
bool confirmRemoval(const QString& question)
{
    QMessageBox box;
    CommonUI::putInFront(&box);
    box.setText(question);
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok;
}

} // namespace propertyrows
