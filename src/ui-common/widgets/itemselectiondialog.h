#pragma once

#include "ostrelui_global.h"

#include <QDialog>
#include <QList>
#include <QStringList>
#include <QVariant>

class QDialogButtonBox;
class QListWidget;

// A modal list of names of which the user selects any number; each name carries a value of the
// caller's. Both read-outs follow the order in which the list reports its selection.
class OSTREL_UI_COMMON_EXPORT ItemSelectionDialog : public QDialog
{
    Q_OBJECT
public:
    // values holds one entry per name, in the same order.
    ItemSelectionDialog(const QStringList& names, const QList<QVariant>& values, QWidget* parent = nullptr);

    QList<QVariant> selectedItems() const;
    QStringList selectedNames() const;
    QListWidget* list() const { return m_list; }

private:
    QListWidget* m_list;
    QDialogButtonBox* m_buttons;
};
