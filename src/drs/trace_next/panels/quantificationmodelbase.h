#pragma once

#include "results/result.h"

#include <QAbstractTableModel>
#include <QSharedPointer>
#include <QStringList>
#include <QVector>

class DataManager;
class ReferenceMaterialManager;
class Selection;

// What the internal-standards tables of both trace-element schemes share: the five columns (group,
// selection, elements, value, units) over the reference-material and sample selections, with the
// value derived from the elements and converted with the units. The schemes differ in how they list
// their rows and in how the elements text gives a value.
class QuantificationModelBase : public QAbstractTableModel
{
    Q_OBJECT
public:
    QuantificationModelBase(DataManager* dataManager, QObject* parent);
    ~QuantificationModelBase() override;

    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Derives the row's value again from its elements (after an import of element values); a row
    // whose derivation fails keeps its value. False when nothing was written.
    Q_INVOKABLE bool rederive(int row);

    // The selection of a row; null for a row outside the list.
    virtual QSharedPointer<Selection> selectionAt(int row) const = 0;
    // The rows whose selections belong to reference-material groups, ascending. The models keep them
    // with their row lists: a paste into a sample row looks for reference-material rows to fill, and
    // walking every row for each pasted line made a paste take minutes on a large table.
    virtual QVector<int> referenceMaterialRows() const = 0;

public slots:
    // Tells the views to read every row again (the classic model lists its rows live).
    virtual void reset();
    virtual void refresh() {}

public:
    // The name a units key is shown by ("wt%" for "wtpc"); other keys are their own names.
    static QString unitsName(const QString& key);
    // Whether a concentration fits the units: from 0 to all of the material (100 wt%, 10^6 ppm, ...);
    // a text that names no units limits nothing.
    static bool withinUnits(double value, const QString& key);

    // The element symbol of one item of an elements text: its first run of one to three letters.
    static QString elementOfItem(const QString& item);

protected:
    // The value of the elements text for the selection in the units, or false when it cannot be
    // derived (the reference material or one of its elements is missing).
    virtual bool deriveValue(const QSharedPointer<Selection>& selection, const QString& elements,
                             Result::Units units, double* value) const = 0;
    virtual QString elementsHeader() const = 0;
    virtual bool answersSelectionRole() const { return false; }

    // Sums the reference material's values of the elements (those items that name one) in the units;
    // false when the material or an element is missing.
    bool sumReferenceMaterialValues(const QString& material, const QStringList& items, Result::Units units,
                                    double* value) const;
    // Sums the selection's own element properties (wt%, from an internal-standard file) in the units;
    // items without a number add nothing.
    static double sumSelectionElementValues(const QSharedPointer<Selection>& selection, const QStringList& items,
                                            Result::Units units);

    DataManager* m_data;
    ReferenceMaterialManager* m_rms;

private:
    // The reference-material rows that have no elements yet take the elements chosen for a sample
    // row, with the value their material gives (as the template's "RMs" choice does).
    void fillReferenceMaterialRows(const QString& elements);
    bool writeDerived(const QSharedPointer<Selection>& selection, const QString& elements);
};
