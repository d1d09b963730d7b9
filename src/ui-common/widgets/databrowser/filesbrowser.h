#pragma once

#include "ostrelui_global.h"

#include <QMap>
#include <QSharedPointer>
#include <QStringList>
#include <QWidget>

class DataManager;
class FilesTableModel;
class ImportedMassSpecFile;
class ImportOptionsDialog;
class QDoubleSpinBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QMenu;
class QSortFilterProxyModel;
class QSplitter;
class QTableView;
class QToolButton;

// The "Files" tab of the data page: the imported mass-spectrometer files and laser logs in two
// tables, with the import buttons (press and hold for the import options and the laser-log
// settings), re-synchronisation of logs, unloading, zoom to the chosen files and a search of both
// tables. A data file's context menu offers the import of more channels (time-of-flight files) and
// the relocation of the LIBS files it refers to.
class OSTREL_UI_COMMON_EXPORT FilesBrowser : public QWidget
{
    Q_OBJECT
public:
    FilesBrowser(DataManager* dataManager, QWidget* parent = nullptr);
    ~FilesBrowser() override;

    QTableView* filesView() const { return m_filesView; }
    QTableView* logsView() const { return m_logsView; }
    QMenu* dataColumnsMenu() const { return m_dataColumnsMenu; }
    QMenu* logColumnsMenu() const { return m_logColumnsMenu; }
    QMenu* importOptionsMenu() const { return m_importOptionsMenu; }
    QMenu* logSettingsMenu() const { return m_logSettingsMenu; }

    // The context-menu entries offered for a data file, in their order (no entries for none).
    static QStringList contextEntries(const QSharedPointer<ImportedMassSpecFile>& file);
    // The entries of a "LIBSFileNames" text with their folder part replaced by the paths the map
    // gives for their files: empty parts are dropped, each entry keeps its own device part.
    static QString relocatedLibsNames(const QString& names, const QMap<QString, QString>& newPaths);
    // An entry of "LIBSFileNames" without its trailing device part ("/Avantes" or "/Iccd").
    static QString libsBase(const QString& entry);

public slots:
    void unload();
    void zoom();
    void syncLog();
    void toggleDataColumn();
    void toggleLogColumn();
    void showDataColumnMenu(QPoint p);
    void showLogColumnMenu(QPoint p);
    void searchTextChanged(QString searchText);
    void regexChanged(bool useRegex);

    // The relocation of the LIBS files of one data file, as its context menu runs it.
    void relocateLibsFiles(QSharedPointer<ImportedMassSpecFile> file);

protected:
    void changeEvent(QEvent* event) override;

private:
    void buildForm();
    void retranslate();
    void showFileContextMenu(const QPoint& p);
    void importMoreChannels(QSharedPointer<ImportedMassSpecFile> file);
    QString chooseLibsFile(const QString& missing);
    QTableView* focusedTable() const;

    QToolButton* m_dataButton = nullptr;
    QToolButton* m_logButton = nullptr;
    QToolButton* m_importFileButton = nullptr;
    QToolButton* m_importFolderButton = nullptr;
    QToolButton* m_importLogButton = nullptr;
    QToolButton* m_syncButton = nullptr;
    QToolButton* m_unloadButton = nullptr;
    QToolButton* m_zoomButton = nullptr;
    QLineEdit* m_filterLineEdit = nullptr;
    QToolButton* m_regexButton = nullptr;
    QSplitter* m_splitter = nullptr;
    QGroupBox* m_filesGroupBox = nullptr;
    QGroupBox* m_logsGroupBox = nullptr;
    QTableView* m_filesView = nullptr;
    QTableView* m_logsView = nullptr;

    DataManager* m_dataManager = nullptr;
    FilesTableModel* m_logModel = nullptr;
    QSortFilterProxyModel* m_logProxy = nullptr;
    FilesTableModel* m_dataModel = nullptr;
    QSortFilterProxyModel* m_dataProxy = nullptr;
    QMenu* m_dataColumnsMenu = nullptr;
    QMenu* m_logColumnsMenu = nullptr;
    QMenu* m_importOptionsMenu = nullptr;
    QMenu* m_logSettingsMenu = nullptr;
    ImportOptionsDialog* m_importOptions = nullptr;
    QDoubleSpinBox* m_minimumDuration = nullptr;
    QComboBox* m_eventsToKeep = nullptr;
};
