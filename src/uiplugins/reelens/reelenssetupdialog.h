#pragma once

#include <QDialog>
#include <QVariantMap>

class QComboBox;
class QTableWidget;

// Edits one of the two stored collections of the rare-earth diagram: the element lists or the
// normalisation sets. A working copy holds new and copied sets until Save, which stores the one set
// shown, with the table's rows; deleting a set and restoring the defaults are stored at once.
class ReelensSetupDialog : public QDialog
{
    Q_OBJECT
public:
    enum Kind { ElementLists, NormSets };

    ReelensSetupDialog(Kind kind, const QString& shownSet, QWidget* parent);

    QComboBox* setChooser() const { return m_chooser; }
    QTableWidget* rowsTable() const { return m_table; }
    QVariantMap workingCopy() const { return m_working; }

    void newSet();
    void copySet();
    void deleteSet();
    void restoreDefaults();
    void addRow();
    void removeRow();
    // Stores the shown set from the table's rows (Save).
    void save();

private:
    QVariantMap stored() const;
    void store(const QVariantMap& collection) const;
    QVariantMap defaults() const;
    QString askName(const QString& label);
    void showSet(const QString& name);
    QVariant setFromTable() const;

    Kind m_kind;
    QVariantMap m_working;
    QComboBox* m_chooser = nullptr;
    QTableWidget* m_table = nullptr;
};
