#pragma once

#include "ostrelui_global.h"

#include <QModelIndex>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

class DataManager;
class QFrame;
class QLineEdit;
class QSplitter;
class QToolButton;
class QTreeView;
class RMTreeProxyModel;
class ReferenceMaterial;
class ReferenceMaterialInfoWidget;
class ReferenceMaterialManager;
class ReferenceMaterialTreeModel;

// The session's reference materials as a tree grouped by matrix, with a search field and the
// editor beside it. Its Add menu writes new reference-material files into the reference-material
// folder: an empty one, or one filled from GeoReM's preferred or published values (read by the
// script ":/lib/GeoReM.py"). The manager's folder watch then lists them.
class OSTREL_UI_COMMON_EXPORT ReferenceMaterialBrowser : public QWidget
{
    Q_OBJECT
public:
    ReferenceMaterialBrowser(DataManager* dataManager, ReferenceMaterialManager* rmManager, QWidget* parent = nullptr);
    ~ReferenceMaterialBrowser() override;

    QTreeView* treeView() const { return m_tree; }
    QLineEdit* filterLineEdit() const { return m_filter; }
    QToolButton* newButton() const { return m_newButton; }
    ReferenceMaterialInfoWidget* infoWidget() const { return m_info; }
    RMTreeProxyModel* filterModel() const { return m_proxy; }

    // A typed name that can be a file name in the folder: not empty, not "." or "..", without "/"
    // and "\".
    static bool isUsableFileName(const QString& name);
    // Adds GeoReM's items (item name -> {"value", "uncert", "uncert_type", "units"}) to the material
    // by the units rule: "µg/g" ppm, "%m/m" wt% (an element's oxide becomes the element, divided by
    // the oxide factor), other units unknown, none a ratio.
    static void addGeoReMValues(ReferenceMaterial& material, const QVariantMap& items);

public slots:
    void setSource(QModelIndex index);
    void changeRMname(QModelIndex index);

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void newEmptyReferenceMaterial();
    void importGeoReMPreferred();
    void importGeoReMPublished();
    void importGeoReM(bool preferred);
    // True for a usable file name; otherwise says why not and returns false.
    bool acceptFileName(const QString& name);
    // Writes the material into the folder as "<name>.json" after checking the name and, for an
    // existing file, asking first.
    bool writeNewFile(const QString& name, const ReferenceMaterial& material);

    QPointer<DataManager> m_data;
    QPointer<ReferenceMaterialManager> m_rms;
    ReferenceMaterialTreeModel* m_model = nullptr;
    RMTreeProxyModel* m_proxy = nullptr;

    QSplitter* m_splitter = nullptr;
    QFrame* m_frame = nullptr;
    QLineEdit* m_filter = nullptr;
    QToolButton* m_newButton = nullptr;
    QTreeView* m_tree = nullptr;
    ReferenceMaterialInfoWidget* m_info = nullptr;
};
