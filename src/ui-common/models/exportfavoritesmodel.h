#pragma once

#include "ostrelui_global.h"
#include "delegates/itemdelegates.h"
#include "exporter/exportconfig.h"

#include <QAbstractListModel>
#include <QList>

// The user's saved export configurations from the setting "export/favorites", the most recently
// used first. Every favourite read is kept, also when two share a last-use time; the stored list is
// written in ascending last-use order (equal times in the order they were read). With no favourites
// the model has one empty row, where the favourites view draws its placeholder.
class OSTREL_UI_COMMON_EXPORT ExportFavoritesModel : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit ExportFavoritesModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Renames the row's favourite (edit role only) and writes the list.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    void readFavorites();
    void writeFavorites();
    ExportConfig configAtIndex(const QModelIndex& index) const;

public slots:
    void updateFavorites();
    // Adds the configuration under a last-use time no other favourite has.
    void appendConfig(ExportConfig config);
    void deleteConfig(ExportConfig config);
    // Replaces the favourite with the same last-use time (to the second), or adds the configuration.
    void updateConfig(ExportConfig config);

private:
    int entryOfRow(int row) const;
    void insertOrReplace(const ExportConfig& config);

    // Ascending by last use; rows run the other way.
    QList<ExportConfig> m_favorites;
};
