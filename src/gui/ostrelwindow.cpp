#include "ostrelwindow.h"

#include "commonui/commonui.h"
#include "mainwindowfactory.h"
#include "sessionmanager.h"

#include <QFileInfo>

OstrelWindow::OstrelWindow(QWidget* parent)
    : QMainWindow(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    connect(&Session(), &SessionManager::sessionFileNameChanged, this, &OstrelWindow::updateTitle);
    updateTitle();
    resize(1200, 800);
}

OstrelWindow::~OstrelWindow() = default;

void OstrelWindow::showDataBrowser() {}

void OstrelWindow::showProcessingTemplates(const QString& path) { Q_UNUSED(path); }

void OstrelWindow::refreshPlugins()
{
    emit initProgress(100);
}

void OstrelWindow::updateTitle()
{
    const QString name = QFileInfo(Session().sessionFileName()).fileName();
    setWindowTitle(name.isEmpty() ? tr("ostrel 4") : tr("ostrel 4: %1").arg(name));
}

OstrelWindow* openNewMainWindow()
{
    auto* window = new OstrelWindow();
    CUI().appendWindow(window);
    window->show();
    window->refreshPlugins();
    return window;
}

void closeAllMainWindows()
{
    CUI().closeAllWindows();
}
