/*
 * Pairs names with the caller's values by storing each value in the list item of its name, so both
 * read-outs walk the same selection and match index by index.
 */
#include "widgets/itemselectiondialog.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QVBoxLayout>

ItemSelectionDialog::ItemSelectionDialog(const QStringList& names, const QList<QVariant>& values, QWidget* parent)
    : QDialog(parent), m_list(new QListWidget(this)), m_buttons(new QDialogButtonBox(QDialogButtonBox::Ok |
                                                                                     QDialogButtonBox::Cancel, this))
{
    setWindowTitle(tr("Select Items"));
    for (int i = 0; i < names.size(); ++i) {
        auto* item = new QListWidgetItem(names.at(i), m_list);
        // With three names and two values the third item gets an invalid QVariant instead of a
        // read past the end.
        item->setData(Qt::UserRole, i < values.size() ? values.at(i) : QVariant());
    }
    m_list->setSelectionMode(QAbstractItemView::MultiSelection);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addWidget(m_buttons);
}

// Cancel does not clear the selection, so callers have to look at the dialog's result before using
// it.
QList<QVariant> ItemSelectionDialog::selectedItems() const
{
    QList<QVariant> values;
    for (QListWidgetItem* item : m_list->selectedItems())
        values.append(item->data(Qt::UserRole));
    return values;
}

QStringList ItemSelectionDialog::selectedNames() const
{
    QStringList names;
    for (QListWidgetItem* item : m_list->selectedItems())
        names.append(item->text());
    return names;
}
