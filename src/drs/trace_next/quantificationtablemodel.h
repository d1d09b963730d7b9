#pragma once

#include "panels/quantificationmodelbase.h"

#include <QList>

// The internal standards of the reference-material and sample selections, one row per selection in
// group order. The row list is taken when the model is made and again by reset(); the values are read
// live. The elements text may name several channels ("Ca43,Mg24"): their values are summed.
class QuantificationTableModel : public QuantificationModelBase
{
    Q_OBJECT
public:
    QuantificationTableModel(DataManager* dataManager, QObject* parent);
    ~QuantificationTableModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QSharedPointer<Selection> selectionAt(int row) const override;
    QVector<int> referenceMaterialRows() const override { return m_referenceMaterialRows; }

public slots:
    void reset() override;

protected:
    bool deriveValue(const QSharedPointer<Selection>& selection, const QString& elements, Result::Units units,
                     double* value) const override;
    QString elementsHeader() const override { return tr("Elements"); }
    bool answersSelectionRole() const override { return true; }

private:
    void buildRows();

    QList<QSharedPointer<Selection>> m_rows;
    QVector<int> m_referenceMaterialRows;
};
