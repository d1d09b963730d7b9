#pragma once

#include "datamanager/datamanager.h"
#include "exporter/exportconfig.h"
#include "ostrelui_global.h"

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <initializer_list>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;

// The "Export To File" tab of the export page: what a workbook or delimited-text export holds (kind,
// format, groups, channels, report options, sorting), turned into a file configuration (type 1) and
// read back from one. Groups and channels are chosen from menus that follow the session.
class OSTREL_UI_COMMON_EXPORT ExportFileWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ExportFileWidget(QWidget* parent = nullptr);
    ~ExportFileWidget() override;

    // The tab's own configuration with options from the controls; stays owned by the tab.
    ExportConfig* configForFile();
    void setupFromConfig(ExportConfig config);

    // The option keys the tab writes, in the order of the options table: 34 flags, then 4 texts.
    static QStringList booleanKeys();
    static QStringList textKeys();
    // The untranslated sort entries, index 0 to 3, as they are stored under "sorting".
    static QStringList sortingTexts();
    // The entry a stored "sorting" text stands for (English, Spanish, Chinese or the shown text);
    // -1 for any other text.
    int sortingIndex(const QString& text) const;

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void exportClicked(ExportConfig config);
    void makeFavourite(ExportConfig config);

public slots:
    void sendExportInfo();
    void sendFavouriteInfo();
    void updateGroupsMenu();
    void updateChannelsMenu();
    void groupToggled(bool checked);
    void channelToggled(bool checked);

protected:
    void changeEvent(QEvent* event) override;

private:
    void buildForm();
    void followDataManager();
    void retranslate();
    void setErrorTypesEnabled(bool enabled);
    QCheckBox* box(const QString& key) const { return m_boxes.value(key); }
    void toggleEntry(QLineEdit* edit, const QString& text, bool checked);
    // The entry of the action whose toggle is being delivered, added to or taken from the field.
    void toggleSenderEntry(QLineEdit* edit, bool checked);
    void addNameEntry(QMenu* menu, QMenu* owner, const QString& text, const QStringList& chosen, bool channels);
    void addClearAll(QMenu* menu, QLineEdit* edit);
    // A new menu of names for the groups or the channels field, starting with its fixed words.
    QMenu* newNamesMenu(const QString& objectName, std::initializer_list<const char*> words,
                        const QStringList& chosen, bool channels);
    // Ends the menu with "Clear all" and puts it on the button in place of the field's menu before.
    void installNamesMenu(QMenu* menu, QLineEdit* edit, QToolButton* button, QPointer<QMenu>& current);

    ExportConfig m_config;
    QPointer<DataManager> m_data;
    QHash<QString, QCheckBox*> m_boxes;
    QLineEdit* m_groupsEdit = nullptr;
    QLineEdit* m_channelsEdit = nullptr;
    QLineEdit* m_maskEdit = nullptr;
    QToolButton* m_groupsButton = nullptr;
    QToolButton* m_channelsButton = nullptr;
    QComboBox* m_sortBox = nullptr;
    QPushButton* m_favButton = nullptr;
    QPushButton* m_exportButton = nullptr;
    QList<QLabel*> m_rowLabels;
    QLabel* m_lodLabel = nullptr;
    QPointer<QMenu> m_groupsMenu;
    QPointer<QMenu> m_channelsMenu;
};
