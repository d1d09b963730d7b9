#pragma once

#include "editors/calculation.h"
#include "ostrelui_global.h"

#include <QAbstractTableModel>

// The rows of the channel calculator: Name, Expression, Type (edited through the enumeration
// delegate) and State (a tick or a cross; the failure message is every cell's tool-tip).
class OSTREL_UI_COMMON_EXPORT CalculatorModel : public QAbstractTableModel
{
public:
    explicit CalculatorModel(QObject* parent = nullptr);
    ~CalculatorModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool moveRows(const QModelIndex& sourceParent, int sourceRow, int count, const QModelIndex& destinationParent,
                  int destinationChild) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // A default row at that place (clamped to the table).
    void insertCalculation(int row);
    void removeCalculation(int row);
    void setCalculations(const QList<Calculation>& rows);
    const QList<Calculation>& calculationList() const { return calculations; }
    // Takes the states and messages of an evaluation of the current rows, announcing each row.
    void applyEvaluation(const QList<Calculation>& evaluated);

private:
    QList<Calculation> calculations;
};
