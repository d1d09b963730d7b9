#pragma once

#include "ostrelui_global.h"

#include <QItemSelection>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QUuid>
#include <QWidget>

class DataManager;
class QFrame;
class QLineEdit;
class QSplitter;
class QToolButton;
class QTreeView;
class ReferenceMaterialManager;
class Selection;
class SelectionGroup;
class SelectionInfoWidget;
class SelectionTreeModel;
class SelectionTreeProxyModel;

// The session's selection groups and selections as a tree: filtered by name or down to the
// selections the last check found fault with, rechecked, copied and moved between groups with
// crops, deleted (each as one undo step), shown on the time-series page, their dynamic properties
// edited, and written to or read from selection-marker files.
class OSTREL_UI_COMMON_EXPORT SelectionBrowser : public QWidget
{
    Q_OBJECT
public:
    SelectionBrowser(DataManager* dataManager, QWidget* parent = nullptr);
    ~SelectionBrowser() override;

    void setRefMatManager(ReferenceMaterialManager* manager);

    QTreeView* treeView() const { return m_tree; }
    SelectionTreeModel* treeModel() const { return m_model; }
    SelectionTreeProxyModel* filterModel() const { return m_proxy; }
    SelectionInfoWidget* infoWidget() const { return m_info; }
    QLineEdit* filterLineEdit() const { return m_filter; }
    QToolButton* newGroupButton() const { return m_newGroupButton; }
    QToolButton* checkSelsButton() const { return m_checkButton; }
    QToolButton* filterErrorsButton() const { return m_errorsButton; }
    QToolButton* exportButton() const { return m_exportButton; }
    QToolButton* importButton() const { return m_importButton; }

    // Writes the groups and selections of the chosen rows to a selection-marker file; false when
    // the file cannot be written. Used by the Export button after its file dialog.
    bool writeSelectionMarkers(const QString& path);
    // Reads a selection-marker file into the session as one undo step; false when nothing was read
    // (unreadable file, no JSON object, Cancel at a question). Used by the Import button.
    bool readSelectionMarkers(const QString& path);

public slots:
    void setSource(QItemSelection selected, QItemSelection deselected);
    void deleteSelections();
    void copySelections();
    void moveSelections();
    void checkSelections();
    void exportSelectionMarkers();
    void importSelectionMarkers();
    void onCustomContextMenu(const QPoint& point);
    void showSelectionInTimeSeries();

protected:
    void changeEvent(QEvent* event) override;
    QMap<QString, QList<QUuid>> getSelectionMap();

private slots:
    QSharedPointer<SelectionGroup> promptUserForGroup(double& startCrop, double& endCrop);

private:
    void retranslate();
    void editDynamicProperties();
    QModelIndexList chosenSourceIndexes() const;

    QPointer<DataManager> m_data;
    QPointer<ReferenceMaterialManager> m_rms;
    SelectionTreeModel* m_model = nullptr;
    SelectionTreeProxyModel* m_proxy = nullptr;

    QSplitter* m_splitter = nullptr;
    QFrame* m_frame = nullptr;
    QLineEdit* m_filter = nullptr;
    QToolButton* m_newGroupButton = nullptr;
    QToolButton* m_checkButton = nullptr;
    QToolButton* m_errorsButton = nullptr;
    QToolButton* m_exportButton = nullptr;
    QToolButton* m_importButton = nullptr;
    QTreeView* m_tree = nullptr;
    SelectionInfoWidget* m_info = nullptr;
};
