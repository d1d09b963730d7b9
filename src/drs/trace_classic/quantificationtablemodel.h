#pragma once

#include "panels/quantificationmodelbase.h"

#include <QList>
#include <QPair>

class SelectionGroup;

// The internal standards of every selection outside the baseline groups. The rows follow the groups
// at every call, so added and removed selections show at once: the list is taken again whenever the
// groups or their sizes differ from those it was taken from (or after reset()), which keeps a call
// in proportion to the number of groups, not of selections. The element cell names one element: the
// first run of letters of the whole text.
class QuantificationTableModel : public QuantificationModelBase
{
    Q_OBJECT
public:
    QuantificationTableModel(DataManager* dataManager, QObject* parent);
    ~QuantificationTableModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QSharedPointer<Selection> selectionAt(int row) const override;
    QVector<int> referenceMaterialRows() const override;

public slots:
    void refresh() override;
    void reset() override;

protected:
    bool deriveValue(const QSharedPointer<Selection>& selection, const QString& elements, Result::Units units,
                     double* value) const override;
    QString elementsHeader() const override { return tr("Element"); }

private:
    const QList<QSharedPointer<Selection>>& rows() const;

    // The groups and their sizes when the list was taken, and the list.
    mutable QList<QPair<const SelectionGroup*, int>> m_shape;
    mutable QList<QSharedPointer<Selection>> m_rows;
    mutable QVector<int> m_referenceMaterialRows;
    mutable bool m_taken = false;
};
