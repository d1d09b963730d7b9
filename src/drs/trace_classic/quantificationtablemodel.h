#pragma once

#include "panels/quantificationmodelbase.h"

// The internal standards of every selection outside the baseline groups. The rows are listed anew at
// every call, so added and removed selections show at once. The element cell names one element: the
// first run of letters of the whole text.
class QuantificationTableModel : public QuantificationModelBase
{
    Q_OBJECT
public:
    QuantificationTableModel(DataManager* dataManager, QObject* parent);
    ~QuantificationTableModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QSharedPointer<Selection> selectionAt(int row) const override;

public slots:
    void refresh() override;

protected:
    bool deriveValue(const QSharedPointer<Selection>& selection, const QString& elements, Result::Units units,
                     double* value) const override;
    QString elementsHeader() const override { return tr("Element"); }

private:
    QList<QSharedPointer<Selection>> rows() const;
};
