#pragma once

#include "ostrelui_global.h"

#include "datamanager/ostrelimportedfile.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QSharedPointer>

class DataManager;

// The imported mass-spectrometer files or the imported laser logs of the session, one file per row.
// Every call reads the current list; the owner announces added and removed rows through the slots.
class OSTREL_UI_COMMON_EXPORT FilesTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    FilesTableModel(DataManager* manager, QObject* parent = nullptr);

    void setFileType(OstrelImportedFile::FileType type) { m_fileType = type; }
    OstrelImportedFile::FileType fileType() const { return m_fileType; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

public slots:
    void refreshData();
    void resetModel();
    void addFile(QSharedPointer<OstrelImportedFile> file, int index);
    void removeFile(QSharedPointer<OstrelImportedFile> file, int index);

private:
    QPointer<DataManager> m_dataManager;
    OstrelImportedFile::FileType m_fileType = OstrelImportedFile::MassSpec;
    // The row count the views were last told; announcements move it, a reset sets it.
    int m_rows = 0;
    int liveRowCount() const;
};
