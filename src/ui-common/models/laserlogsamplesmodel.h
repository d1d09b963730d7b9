#pragma once

#include "models/abstractmetadatamodel.h"

// The session's laser-log samples: name, times, duration, spot and stage settings and source file,
// with the sample's image as a tool-tip thumbnail and optional ticks.
class OSTREL_UI_COMMON_EXPORT LaserLogSamplesModel : public AbstractMetadataModel
{
    Q_OBJECT
public:
    LaserLogSamplesModel(DataManager* dataManager, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The thumbnail tag of an image file: read at 200 pixels high without decoding it at full size;
    // images of more than 100 megapixels, and files that are no image, give an empty picture.
    static QString thumbnailTag(const QString& imageFileName);

public slots:
    void deselectSample(int row) override { untick(row); }
    void selectSample(int row) override { tick(row); }
    void showFullPath(bool b);

protected:
    QSharedPointer<SampleMetaData> sampleAt(int row) const override;

private:
    bool m_fullPath = false;
};
