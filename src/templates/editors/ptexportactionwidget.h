#pragma once

#include "pteditorwidget.h"

#include <QMap>

class ExportFavoritesModel;
class PythonEdit;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;
class QToolButton;

// Settings of an export step: a saved favourite, an export to file with its groups, channels and
// report columns, a Python script from a file or typed here, or the online method.
class OSTREL_PT_EXPORT PTExportActionWidget : public PTEditorWidget
{
    Q_OBJECT
public:
    PTExportActionWidget(QVariantMap settings, QWidget* parent = nullptr);
    QStringList reportedKeys() const override;
    QCheckBox* checkBox(const QString& key) const { return m_boxes.value(key); }

public slots:
    void emitSettings() override;
    void updateFromSettings(QVariantMap settings) override;
    void updateGroupsMenu();
    void updateChannelsMenu();
    void groupToggled(bool checked);
    void channelToggled(bool checked);

private:
    void toggleEntry(QLineEdit* edit, bool checked);
    void selectFavorite(const QVariant& stored, int row);

    QComboBox* m_method;
    QStackedWidget* m_stack;
    QListView* m_favorites;
    ExportFavoritesModel* m_favoritesModel;
    QLineEdit* m_exportPath;
    QLineEdit* m_groups;
    QLineEdit* m_channels;
    QToolButton* m_groupsButton;
    QToolButton* m_channelsButton;
    QLineEdit* m_maskLOD;
    QComboBox* m_sort;
    QComboBox* m_source;
    QLabel* m_scriptFileLabel;
    QLineEdit* m_scriptFile;
    QToolButton* m_scriptFileButton;
    QToolButton* m_openScriptButton;
    PythonEdit* m_code;
    QMap<QString, QCheckBox*> m_boxes;
    // A stored favourite that no saved favourite matches: kept, so a save writes it back unchanged.
    QVariant m_keptFavorite;
    bool m_filling = false;
};
