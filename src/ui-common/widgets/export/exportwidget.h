#pragma once

#include "exporter/exportconfig.h"
#include "ostrelui_global.h"

#include <QPointer>
#include <QWidget>

class ExportFavoritesWidget;
class ExportFileWidget;
class ExportScriptWidget;
class OstrelTabBar;
#include "widgets/overlaymessage.h"
class QStackedWidget;

// The export page: favourites, export to file and export by script, each describing an export as an
// ExportConfig that exportClicked carries out, through the exporter plug-ins "ExcelExporter" and
// "TextExporter" (type 1) or a Python script in a fresh module (type 2). At construction the stored
// favourites are brought to the current option keys.
class OSTREL_UI_COMMON_EXPORT ExportWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ExportWidget(QWidget* parent = nullptr);
    ~ExportWidget() override;

    ExportFavoritesWidget* favoritesTab() const { return m_favorites; }
    ExportFileWidget* fileTab() const { return m_file; }
    ExportScriptWidget* scriptTab() const { return m_script; }
    OstrelTabBar* tabBar() const { return m_tabBar; }
    QStackedWidget* stackedWidget() const { return m_stack; }
    // The last banner the page showed, while it is open.
    OverlayMessage* lastMessage() const { return m_lastMessage; }

    // Rewrites the stored favourites with the current option keys (legacy "errorType", a missing
    // "reportRMVals"); a stored text that is not a list of favourites is left as it is.
    static void upgradeFavorites();

signals:
    void favoritesChanged();

public slots:
    void exportClicked(ExportConfig config);
    void editConfig(ExportConfig config);

protected:
    void changeEvent(QEvent* event) override;

private:
    // False when a time-series export chooses no channel (silently) or would mix the input channels
    // of two instruments (after telling the user).
    bool timeSeriesCheckPasses(const ExportConfig& config);
    void exportToFiles(const ExportConfig& config, QString path);
    // Runs the code in a fresh module with "OvLog", "data" and "export_filepath"; false after
    // telling the user when it raised.
    bool runScript(const QString& code, const QString& path);
    void showExported(const QString& path);
    void showFailed(const QString& path);
    void exportError(const QString& text);

    OstrelTabBar* m_tabBar = nullptr;
    QStackedWidget* m_stack = nullptr;
    ExportFavoritesWidget* m_favorites = nullptr;
    ExportFileWidget* m_file = nullptr;
    ExportScriptWidget* m_script = nullptr;
    QPointer<OverlayMessage> m_lastMessage;
};
