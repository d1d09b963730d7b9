#pragma once

#include "models/abstractmetadatamodel.h"

// The sample records of the imported mass-spectrometer files: name, start and end time, duration
// and source file, one row per record of the data manager, with optional ticks.
class OSTREL_UI_COMMON_EXPORT SampleMetadataModel : public AbstractMetadataModel
{
    Q_OBJECT
public:
    SampleMetadataModel(DataManager* dataManager, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

public slots:
    void showFullPath(bool fullPath);
    void deselectSample(int row) override { untick(row); }
    void selectSample(int row) override { tick(row); }

protected:
    QSharedPointer<SampleMetaData> sampleAt(int row) const override;

private:
    bool m_fullPath = false;
};
