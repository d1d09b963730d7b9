#pragma once

#include "exporter/exportconfig.h"
#include "ostrelui_global.h"

#include <QModelIndex>
#include <QWidget>

class ExportFavoriteDelegate;
class ExportFavoritesModel;
class QAction;
class QListView;
class QMenu;
class QPushButton;
class QToolButton;

// The "Favourites" tab of the export page: the saved export configurations as cards, to export
// with, edit, rename or delete; new favourites stored under a chosen name; all favourites written
// to a file, and favourites merged in from one.
class OSTREL_UI_COMMON_EXPORT ExportFavoritesWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ExportFavoritesWidget(QWidget* parent = nullptr);
    ~ExportFavoritesWidget() override;

    ExportFavoritesModel* model() const { return m_model; }

    // The favourites file forms: a JSON array of favourite objects.
    void exportFavoritesToFile(const QString& path);
    void importFavoritesFromFile(const QString& path);

signals:
    void exportClicked(ExportConfig config);
    void editConfig(ExportConfig config);

public slots:
    void renameConfig(ExportConfig config, const QModelIndex& index);
    void makeFavorite(ExportConfig config);
    void sendExportInfo();

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void askAndExport();
    void askAndImport();

    ExportFavoritesModel* m_model = nullptr;
    ExportFavoriteDelegate* m_delegate = nullptr;
    QListView* m_list = nullptr;
    QToolButton* m_toolButton = nullptr;
    QPushButton* m_exportButton = nullptr;
    QMenu* m_menu = nullptr;
    QAction* m_section = nullptr;
    QAction* m_importAction = nullptr;
    QAction* m_exportAction = nullptr;
};
