#pragma once

// The main window of a session holding one export of the Agilent day, and the commands of the File
// menu that must ask before they throw away a changed session: what the edit tests of the road share.

#include "commonui/commonui.h"
#include "datamanager/datamanager.h"
#include "guitest.h"
#include "importer/abstractimporter.h"
#include "io/importfinish.h"
#include "mainwindowfactory.h"
#include "ostrelwindow.h"
#include "plugins/pluginmanager.h"
#include "sessionmanager.h"
#include "testenv.h"

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSettings>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace roadsession {

inline const QString kExport = QStringLiteral("/agilent/csv-2015/STD-1.csv");

inline OstrelWindow* onlyWindow()
{
    return CUI().windowCount() == 1 ? qobject_cast<OstrelWindow*>(CUI().window(0)) : nullptr;
}

inline QAction* entryOf(OstrelWindow* window, const QString& menu, const QString& text)
{
    auto* found = window->menuBar()->findChild<QMenu*>(menu);
    if (!found) return nullptr;
    for (QAction* a : found->actions())
        if (a->text().remove(QLatin1Char('&')) == text) return a;
    return nullptr;
}

// A new session holding one export of the Agilent day, in a shown main window, not modified.
inline OstrelWindow* windowWithOneFile()
{
    Session().setSessionModified(false);
    if (!Session().newSession()) return nullptr;
    if (!ostreltest::waitFor([] { return onlyWindow() != nullptr; }, 10000)) openNewMainWindow();
    QSettings().setValue(QStringLiteral("agilentDateFormat"), QStringLiteral("MMM dd yyyy hh mm ss"));
    std::unique_ptr<AbstractImporter> importer(Plugins().createImporter(QStringLiteral("AgilentImporter")));
    if (!importer) return nullptr;
    importer->setFileName(guitest::outsideData() + kExport);
    if (!importer->correctFormat()) return nullptr;
    importer->importData();
    importfinish::finish(*Session().data());
    OstrelWindow* window = onlyWindow();
    if (!window) return nullptr;
    window->resize(1200, 800);
    window->show();
    ostreltest::processEvents();
    Session().setSessionModified(false);
    return window;
}

// Session › New Session, Open Session and Quit each ask whether to save the changed session; each
// question is answered Cancel and its picture kept as <tag>_<command>. `kept` is checked after each:
// the edit is still there.
inline void expectEveryCommandAsks(OstrelWindow* window, const QString& tag, const std::function<void()>& kept)
{
    for (const char* command : {"New Session", "Open Session", "Quit"}) {
        SCOPED_TRACE(command);
        QAction* action = entryOf(window, QStringLiteral("menuFile"), QString::fromLatin1(command));
        ASSERT_NE(action, nullptr);
        QString asked;
        guitest::onNextModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            asked = box->text();
            EXPECT_EQ(box->objectName(), QStringLiteral("MaybeSaveBox"));
            guitest::screenshot(box, QStringLiteral("%1_%2").arg(tag, QString::fromLatin1(command).remove(QLatin1Char(' ')).toLower()));
            box->button(QMessageBox::Cancel)->click();
        });
        action->trigger();
        ostreltest::processEvents();
        EXPECT_EQ(asked, QStringLiteral("This session has been modified."));
        // Cancelled: the same window and the edit stay.
        EXPECT_EQ(onlyWindow(), window);
        kept();
    }
}

} // namespace roadsession
