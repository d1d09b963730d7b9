#pragma once

#include <QMainWindow>
#include <QString>

// One main window of the program: the pages of the session behind a side bar, the menus, the
// session commands and the places of the UI plug-ins.
class OstrelWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit OstrelWindow(QWidget* parent = nullptr);
    ~OstrelWindow() override;

public slots:
    void showDataBrowser();
    void showProcessingTemplates(const QString& path = QString());
    // Builds the menus, pages and docks of the UI plug-ins.
    void refreshPlugins();
    void updateTitle();

signals:
    void initProgress(int percent);
};
