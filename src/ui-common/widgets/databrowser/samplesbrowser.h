#pragma once

#include "ostrelui_global.h"

#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

class DataManager;
class InvertableSortFilterProxyModel;
class LaserLogSamplesModel;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QMenu;
class QSplitter;
class QTableView;
class QTableWidget;
class QToolButton;
class ReferenceMaterialManager;
class SampleMetadataModel;

// The "Samples" tab of the data page: the samples of imported data files and of laser logs in two
// tables, with searches (text, regular expression, source paths, property criteria), copying, zoom
// to the chosen samples, selections from the chosen samples and automatic selections for all
// samples of a table.
class OSTREL_UI_COMMON_EXPORT SamplesBrowser : public QWidget
{
    Q_OBJECT
public:
    SamplesBrowser(DataManager* dataManager, ReferenceMaterialManager* rmManager, QWidget* parent = nullptr);
    ~SamplesBrowser() override;

    QTableView* dataSamplesView() const { return m_dataSamplesView; }
    QTableView* logSamplesView() const { return m_logSamplesView; }
    QTableWidget* advancedSearchTable() const { return m_advancedSearchTable; }
    QMenu* advancedSearchMenu() const { return m_advancedSearchMenu; }

    // One row of the automatic-selection table: the sample's cleaned name and the proposed group.
    struct GroupProposal
    {
        QString text;
        QString group;
        bool referenceMaterial = false;
    };
    // The proposed groups of samples in order: each name, without its run number when asked, is
    // matched against the reference materials and the names of the samples before it that matched
    // nothing; above the cut-off the best candidate is its group, else the name itself.
    static QList<GroupProposal> groupProposals(const QStringList& sampleNames, const QStringList& rmNames,
                                               double cutoff, bool removeRunNumber);
    // Puts the proposals into the two-column group table of the automatic-selection dialog; the
    // groups that are reference materials get the trophy.
    static void fillGroupTable(QTableWidget* table, const QList<GroupProposal>& proposals);
    // A name without its trailing run number ("_3", "-r2", " (4)").
    static QString withoutRunNumber(const QString& name);

public slots:
    void searchTextChanged(QString searchText);
    void regexChanged(bool useRegex);
    void zoomButtonClicked();
    void zoomSamples();
    void createSelections();
    void autoSetupSelections();
    void showDataSamplesContextMenu(QPoint p);
    void showLogSamplesContextMenu(QPoint p);
    void toggleDataPathsColumn(bool b);
    void toggleLogsPathsColumn(bool b);
    void filterByPaths(bool filterPaths);

private slots:
    void selectionChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    // The tables would copy only their current cell; Copy goes to the browser's own handler.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildForm();
    void retranslate();
    void criteriaChanged();
    QTableView* focusedTable() const;

    QToolButton* m_dataButton = nullptr;
    QToolButton* m_logsButton = nullptr;
    QToolButton* m_createSelectionButton = nullptr;
    QToolButton* m_autoToolButton = nullptr;
    QToolButton* m_zoomSampleButton = nullptr;
    QCheckBox* m_autoZoomCheckBox = nullptr;
    QLineEdit* m_searchLineEdit = nullptr;
    QToolButton* m_regexButton = nullptr;
    QToolButton* m_pathsButton = nullptr;
    QToolButton* m_advancedSearchButton = nullptr;
    QSplitter* m_splitter = nullptr;
    QGroupBox* m_dataGroupBox = nullptr;
    QGroupBox* m_logsGroupBox = nullptr;
    QTableView* m_dataSamplesView = nullptr;
    QTableView* m_logSamplesView = nullptr;
    QTableWidget* m_advancedSearchTable = nullptr;
    QMenu* m_advancedSearchMenu = nullptr;

    DataManager* m_dataManager = nullptr;
    ReferenceMaterialManager* m_refMatManager = nullptr;
    SampleMetadataModel* m_samplesModel = nullptr;
    LaserLogSamplesModel* m_logSamplesModel = nullptr;
    InvertableSortFilterProxyModel* m_samplesProxy = nullptr;
    InvertableSortFilterProxyModel* m_logSamplesProxy = nullptr;
    QMenu* m_samplesHeaderMenu = nullptr;
    QMenu* m_logSamplesHeaderMenu = nullptr;
};
