// One tool opened in a main window of the program, then that window closed as a user closes it: the
// process has to end by itself. Arguments: the menu path of the tool's entry ("Tools/Dwell Times") and
// an instrument file imported first, so that the tools have channels to show. Prints "opened <what>"
// once the tool is open and "ended" once the event loop has returned.
#include "appinfo.h"
#include "commonui/commonui.h"
#include "datamanager/datamanager.h"
#include "importer/abstractimporter.h"
#include "mainwindowfactory.h"
#include "ostrelapplication.h"
#include "ostrelwindow.h"
#include "plugins/pluginmanager.h"
#include "sessionmanager.h"
#include "startup.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

void say(const QString& text)
{
    std::printf("%s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

void spin(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

QString plain(QString text)
{
    return text.remove(QLatin1Char('&'));
}

// The entry at the end of the menu path, looked up as a user reads the menus.
QAction* entry(OstrelWindow* window, const QStringList& path)
{
    QMenu* menu = window->menuBar()->findChild<QMenu*>(QStringLiteral("menu") + path.first());
    for (int i = 1; menu && i < path.size(); ++i) {
        QAction* found = nullptr;
        for (QAction* a : menu->actions())
            if (plain(a->text()) == path.at(i)) found = a;
        if (!found) return nullptr;
        if (i + 1 == path.size()) return found;
        menu = found->menu();
    }
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fputs("usage: ostrel_road_child <menu/path/of/entry> <instrument file>\n", stderr);
        return 2;
    }
    appinfo::setApplicationIdentity();
    OstrelApplication app(argc, argv);
    const QStringList path = QString::fromLocal8Bit(argv[1]).split(QLatin1Char('/'));
    QSettings().setValue(QStringLiteral("agilentDateFormat"), QStringLiteral("MMM dd yyyy hh mm ss"));
    QSettings().setValue(QStringLiteral("FirstRun"), false);
    CUI().parseStyle(QStringLiteral(":/themes/dark.css"), true);
    CUI().applyStyleToApp();
    Plugins().findPlugins();

    std::unique_ptr<AbstractImporter> importer(Plugins().createImporter(QStringLiteral("AgilentImporter")));
    if (!importer) {
        say(QStringLiteral("no importer"));
        return 3;
    }
    importer->setFileName(QString::fromLocal8Bit(argv[2]));
    importer->importData();
    Session().data()->calculateTotalBeam();
    spin(200);

    OstrelWindow* window = openNewMainWindow();
    spin(200);
    QAction* action = entry(window, path);
    if (!action) {
        say(QStringLiteral("no entry ") + path.join(QLatin1Char('/')));
        return 4;
    }
    const QList<QWidget*> before = QApplication::topLevelWidgets();
    action->trigger();
    spin(500);
    QString opened;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (!before.contains(w) && w->isVisible() && w->isWindow()) opened = w->objectName();
    for (QDockWidget* dock : window->findChildren<QDockWidget*>())
        if (dock->toggleViewAction() == action && dock->isVisible()) opened = QStringLiteral("dock ") + dock->objectName();
    say(QStringLiteral("opened ") + opened);

    // Nothing to save: the question would wait for an answer nobody gives.
    Session().setSessionModified(false);
    QTimer::singleShot(0, window, &QWidget::close);
    const int code = app.exec();
    say(QStringLiteral("ended"));
    deleteWindowsLeftAtExit();
    return code;
}
