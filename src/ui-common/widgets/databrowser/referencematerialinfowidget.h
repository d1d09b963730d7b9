#pragma once

#include "ostrelui_global.h"

#include <QPointer>
#include <QTableView>
#include <QWidget>

class QLightBoxWidget;
class QTabWidget;
class QToolButton;
class RefMatMetaTableModel;
class ReferenceMaterial;
class ReferenceMaterialManager;
class ReferenceMaterialTableModel;

// The value table of the reference-material editor: pastes tab-separated lines (name, units key,
// value, uncertainty) and copies the chosen cells as such lines.
class OSTREL_UI_COMMON_EXPORT RefMatDataTableView : public QTableView
{
    Q_OBJECT
public:
    explicit RefMatDataTableView(QWidget* parent = nullptr);

    // Adds the values of the pasted lines; a name the material holds already has its value
    // replaced. Returns the lines that could not be read.
    QStringList pasteText(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// Shows one reference material in two tables, its meta-data and its values, edited in place, with
// Save (to a file of the user's choice), Rename, Copy (a file beside its own) and Delete (its file).
// While none is shown a light box covers it.
class OSTREL_UI_COMMON_EXPORT ReferenceMaterialInfoWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ReferenceMaterialInfoWidget(QWidget* parent = nullptr);
    ~ReferenceMaterialInfoWidget() override;

    void refresh();
    void setRefMatManager(ReferenceMaterialManager* manager);
    void showLightBox();

    ReferenceMaterial* referenceMaterial() const;
    QLightBoxWidget* lightBox() const { return m_lightBox; }
    QTableView* metaTable() const { return m_metaTable; }
    RefMatDataTableView* dataTable() const { return m_dataTable; }
    QToolButton* saveButton() const { return m_saveButton; }
    QToolButton* renameButton() const { return m_renameButton; }
    QToolButton* copyButton() const { return m_copyButton; }
    QToolButton* deleteButton() const { return m_deleteButton; }

    // Writes the shown material to the path (".json" appended unless it ends so); false, with a
    // logged error, when the file cannot be written.
    bool saveTo(const QString& path);

public slots:
    void setReferenceMaterial(ReferenceMaterial* rm);
    void rmChangedWarning();

private slots:
    void on_saveButton_clicked();
    void refMat_table_clicked(const QModelIndex& index);
    void on_deleteButton_clicked();
    void on_copyButton_clicked();
    void on_renameButton_clicked();

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();

    QPointer<ReferenceMaterialManager> m_manager;
    ReferenceMaterialTableModel* m_valuesModel = nullptr;
    RefMatMetaTableModel* m_metaModel = nullptr;
    QPointer<ReferenceMaterial> m_material;
    QLightBoxWidget* m_lightBox = nullptr;

    QToolButton* m_saveButton = nullptr;
    QToolButton* m_renameButton = nullptr;
    QToolButton* m_copyButton = nullptr;
    QToolButton* m_deleteButton = nullptr;
    QTabWidget* m_tabs = nullptr;
    QWidget* m_infoTab = nullptr;
    QWidget* m_dataTab = nullptr;
    QTableView* m_metaTable = nullptr;
    RefMatDataTableView* m_dataTable = nullptr;
};
