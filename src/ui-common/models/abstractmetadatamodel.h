#pragma once

#include "ostrelui_global.h"

#include <QAbstractTableModel>
#include <QList>
#include <QPointer>
#include <QSharedPointer>

class DataManager;
class SampleMetaData;

Q_DECLARE_METATYPE(QSharedPointer<SampleMetaData>)

// The common base of the sample tables: the data manager they read (the table resets at every change
// of its data and empties when it goes), an optional check box per row and the samples the user has
// ticked, in the order they were ticked (records compare by address).
class OSTREL_UI_COMMON_EXPORT AbstractMetadataModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    AbstractMetadataModel(DataManager* dataManager, QObject* parent = nullptr);

    QList<QSharedPointer<SampleMetaData>> selectedSamples() const { return m_selectedSamples; }

    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

public slots:
    void resetModel();
    void refreshData();
    virtual void deselectSample(int row) = 0;
    virtual void selectSample(int row) = 0;
    void setCheckable(bool checkable = true) { m_checkable = checkable; }
    bool checkable() const { return m_checkable; }

protected:
    // The record of a row; null outside the rows.
    virtual QSharedPointer<SampleMetaData> sampleAt(int row) const = 0;
    // The check state of column 0 while checkable, else an invalid value.
    QVariant checkState(const QModelIndex& index) const;
    void tick(int row);
    void untick(int row);

    QPointer<DataManager> m_dataManager;
    QList<QSharedPointer<SampleMetaData>> m_selectedSamples;

private:
    bool m_checkable = false;
};
