/*
 * Serves one ReferenceMaterial to item views as two tables, its list of results and its
 * descriptive properties. Both models keep a guarded pointer to a material they do not own, so
 * rows appear only after setReferenceMaterial(), and a destroyed material reads as none. Views
 * read through data() and write through setData(), which changes the material directly and then
 * emits dataChanged. Adding or removing a result happens between the begin and end calls Qt
 * requires. The two tables share one stored setting that silences their change warnings.
 */
#include "models/referencematerialmodels.h"

#include "commonui/commonui.h"
#include "log/log.h"
#include "referencematerialmanager/referencematerial.h"

#include <QCheckBox>
#include <QDebug>
#include <QMessageBox>
#include <QMetaEnum>
#include <QSettings>

namespace {

// The order here is the row order of the property table, and each text is also the key given to
// property() and setProperty(). "File Path" has index 5, which flags() and setData() test by
// number, so moving an entry means changing those tests too.
const QStringList metaKeys{"Name", "Matrix", "Description", "Data Source", "URL", "File Path", "Notes"};
const QString warningKey = QStringLiteral("ostrelwarnings/changerefmatwarning");

// Shows a modal notice unless the stored setting is 1; an unset key reads as 0, so the notice
// appears by default. exec() runs a nested event loop, so a caller should look up rows and results
// after this returns, not before.
void changeWarning(const QString& closingNote)
{
    if (QSettings().value(warningKey).toInt() == 1) return;
    QMessageBox box;
    CommonUI::putInFront(&box);
    box.setText(QObject::tr("Changes saved for this experiment only"));
    box.setDetailedText(QObject::tr("Your changes will not be saved for other experiments until you click the Save button at the top right"));
    box.setStandardButtons(QMessageBox::Ok);
    auto* dontShow = new QCheckBox(QObject::tr("Do not show this warning again"));
    // The message box takes ownership of the check box, which is therefore still alive when it is
    // read after exec().
    box.setCheckBox(dontShow);
    box.exec();
    if (!dontShow->isChecked()) return;
    QSettings().setValue(warningKey, 1);
    QMessageBox note;
    CommonUI::putInFront(&note);
    note.setText(closingNote);
    note.setStandardButtons(QMessageBox::Ok);
    note.exec();
}

} // namespace

ReferenceMaterialTableModel::ReferenceMaterialTableModel(QObject* parent) : QAbstractTableModel(parent) {}

// Swaps the source inside a reset, so that views drop the indexes they hold for the previous
// material. Null is accepted and leaves the table empty.
void ReferenceMaterialTableModel::setReferenceMaterial(ReferenceMaterial* material)
{
    beginResetModel();
    m_material = material;
    endResetModel();
}

// Detaches the material and so empties the table; it does not reload. setReferenceMaterial() has
// to be called again to show values.
void ReferenceMaterialTableModel::refresh()
{
    setReferenceMaterial(nullptr);
}

// Maps a table row to its result. With 3 results, rows 0 to 2 give a result and row 3, the add
// row, gives null. The other methods rely on that null to tell the add row apart.
Result* ReferenceMaterialTableModel::resultAt(int row) const
{
    if (!m_material || row < 0 || row >= m_material->results()->size()) return nullptr;
    return m_material->results()->at(row);
}

int ReferenceMaterialTableModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !m_material) return 0;
    // The extra row is the add row, so a material without results still shows one row.
    return m_material->results()->size() + 1;
}

int ReferenceMaterialTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 5;
}

QVariant ReferenceMaterialTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // Four titles for five columns: section 4, the remove icon, fails the size test below and gets
    // no text.
    static const QStringList titles{"Measurement", "Units", "Value", "Uncertainty"};
    return section >= 0 && section < titles.size() ? QVariant(titles.at(section)) : QVariant();
}

Qt::ItemFlags ReferenceMaterialTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    const Qt::ItemFlags base = QAbstractTableModel::flags(index);
    // Keeps the add row and the icon column out of editing; columns 0 to 3 of a row with a result
    // can be edited.
    if (!resultAt(index.row()) || index.column() >= 4) return base;
    return base | Qt::ItemIsEditable;
}

QVariant ReferenceMaterialTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !m_material || index.row() >= rowCount()) return {};
    const Result* r = resultAt(index.row());
    if (!r) {
        // The add row.
        if (index.column() != 0) return {};
        if (role == Qt::DecorationRole) return CUI().icon(0xF055);
        if (role == Qt::ToolTipRole) return tr("Add new value");
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        switch (index.column()) {
        case 0: return r->name();
        case 1: return r->units() == Result::ratio ? QString() : r->unitsAsString();
        case 2: return r->value();
        case 3: return r->uncertainty();
        case 4: return QString();
        default: return {};
        }
    case Qt::DecorationRole:
        return index.column() == 4 ? QVariant(CUI().icon(0xF056)) : QVariant();
    case Qt::ToolTipRole:
        return index.column() == 4 ? QVariant(tr("Remove this value")) : QVariant();
    default:
        return {};
    }
}

bool ReferenceMaterialTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.model() != this) return false;
    rmValueChangedWarning();
    if (role != Qt::EditRole) return false;
    // Looked up only after the warning, whose event loop may have let the material or its list
    // change. Null also rejects the add row.
    Result* r = resultAt(index.row());
    if (!r) return false;
    switch (index.column()) {
    case 0:
        r->setName(value.toString());
        break;
    case 1: {
        bool ok = false;
        // The text has to be the name of a Result::Units enumerator. An unknown name clears ok,
        // and the result then keeps its units.
        const int units = QMetaEnum::fromType<Result::Units>().keyToValue(value.toString().toLatin1().constData(), &ok);
        if (!ok) {
            OvLog().errorWithOrigin(QStringLiteral("Could not convert \"%1\" to a Result Unit. Ref Mat data not set.").arg(value.toString()),
                                    Q_FUNC_INFO);
            return false;
        }
        r->setUnits(Result::Units(units));
        break;
    }
    case 2:
        r->setValue(value.toDouble());
        break;
    case 3:
        r->setUncertainty(value.toDouble());
        break;
    default:
        return false;
    }
    emit dataChanged(index, index);
    return true;
}

// The row argument is ignored, since a new value is appended. Without a material only the reset
// runs, and the return value is still true.
bool ReferenceMaterialTableModel::insertRow(int, const QModelIndex& parent)
{
    if (parent.isValid()) return false;
    if (m_material) {
        // The value goes to the end of the list: that is the row announced.
        const int at = m_material->results()->size();
        // With 3 results the new one becomes row 3 and the add row moves down to row 4.
        beginInsertRows(parent, at, at);
        auto* r = new Result(1.0, 1.0);
        r->setName(QStringLiteral("Parameter Name.."));
        m_material->results()->append(r);
        endInsertRows();
    }
    beginResetModel();
    endResetModel();
    return true;
}

// The row is only checked to lie inside the table, add row included (0 to 3 with 3 results). It
// does not choose the position.
bool ReferenceMaterialTableModel::insertRow(int row, QString name, Result::Units units, double value, double uncertainty,
                                            const QModelIndex& parent)
{
    if (parent.isValid() || !m_material || row < 0 || row >= rowCount()) return false;
    const int at = m_material->results()->size();
    beginInsertRows(parent, at, at);
    auto* r = new Result(value, uncertainty);
    r->setName(name);
    r->setUnits(units);
    m_material->results()->append(r);
    endInsertRows();
    return true;
}

bool ReferenceMaterialTableModel::removeRow(int row, const QModelIndex& parent)
{
    qDebug() << "Removing row in RM table at RowNo: " << row;
    Result* r = parent.isValid() ? nullptr : resultAt(row);
    if (!r) return false;
    QMessageBox box;
    CommonUI::putInFront(&box);
    box.setText(tr("Are you sure you want to delete this result"));
    box.setDetailedText(tr("This change will not be saved for other experiments until you click the Save button at the top right"));
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Cancel);
    // While the dialog was open the material may have gone or its list changed, so the row must
    // still hold the same result before it is removed.
    if (box.exec() != QMessageBox::Ok || !m_material || resultAt(row) != r) return false;
    beginRemoveRows(parent, row, row);
    // Logged before the removal because the message reads the fields of the result deleted below.
    OvLog().information(QStringLiteral("Removed the %1 result (%2 \u00B1 %3 %4) from Reference Material %5")
                            .arg(r->name())
                            .arg(r->value())
                            .arg(r->uncertainty())
                            .arg(r->unitsAsString(), m_material->property(QStringLiteral("Name")).toString()));
    m_material->results()->removeAll(r);
    // The material owns its values.
    delete r;
    endRemoveRows();
    beginResetModel();
    endResetModel();
    return true;
}

void ReferenceMaterialTableModel::rmValueChangedWarning()
{
    changeWarning(tr("You can reset warnings in ostrel's preferences"));
}

// ---------------------------------------------------------------------------------------------------

RefMatMetaTableModel::RefMatMetaTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void RefMatMetaTableModel::setReferenceMaterial(ReferenceMaterial* material)
{
    beginResetModel();
    m_material = material;
    endResetModel();
}

void RefMatMetaTableModel::refresh()
{
    setReferenceMaterial(nullptr);
}

int RefMatMetaTableModel::rowCount(const QModelIndex& parent) const
{
    // The row count is fixed by the key list and does not depend on which properties the material
    // has set.
    return parent.isValid() || !m_material ? 0 : metaKeys.size();
}

int RefMatMetaTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 1;
}

QVariant RefMatMetaTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Vertical || role != Qt::DisplayRole || section < 0 || section >= metaKeys.size()) return {};
    return metaKeys.at(section);
}

QVariant RefMatMetaTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !m_material || index.row() >= metaKeys.size()) return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    return m_material->property(metaKeys.at(index.row()));
}

Qt::ItemFlags RefMatMetaTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    const Qt::ItemFlags base = QAbstractTableModel::flags(index) | Qt::ItemIsEnabled;
    // Read from the material on each call, so a change of the lock shows the next time a view asks
    // for flags.
    const bool locked = m_material && m_material->property(QStringLiteral("Locked")).toBool();
    if (locked || index.row() == 5) return base;
    return base | Qt::ItemIsEditable;
}

bool RefMatMetaTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.model() != this || !m_material || index.column() != 0) return false;
    // Repeats the "File Path" rule of flags(), because setData() can also be called without going
    // through a view's editor.
    if (index.row() == 5 || index.row() >= metaKeys.size()) return false;
    m_material->setProperty(metaKeys.at(index.row()), value);
    emit dataChanged(index, index);
    return true;
}

// Not called by setData() in this class, so the code that starts an edit has to call it. It uses
// the same setting as the results table and differs only in the closing note.
void RefMatMetaTableModel::rmValueChangedWarning()
{
    changeWarning(tr("You can reset all warnings in the preferences."));
}
