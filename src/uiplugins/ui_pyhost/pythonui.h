#pragma once

#include "plugins/plugininterface.h"
#include "plugins/uiplugin.h"
#include "python/ostrelpyobject.h"

#include <QList>
#include <QPointer>
#include <QStringList>

#include <memory>

class OstrelPythonInterface;
class QAction;
class QDockWidget;
class QWidget;

// The host of a UI tool written as a Python script: the plug-in manager makes one instance per script
// of the UI plug-in folder and passes the script's path in the property "pythonPath". Each
// installation runs the script in the instance's own module (with "ui" — this host, also reachable as
// "widget" — "data" and "OvLog") and calls its createUIElements(), which reports a menu path, an
// action, a page widget or a dock window through ui.setMenuName / setAction / setWidget / setDock.
class PythonUI : public UIPlugin, public OstrelPlugin::PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    PythonUI();
    ~PythonUI() override;
    Q_INVOKABLE QObject* create() override;
    UIElements createUIElements() override;
    void uninstallUIHooks() override;

    OstrelPyObject module() const { return m_module; }

    // What the script reports; the Python form of each object is kept with it, so that the object
    // stays alive (whatever Python collects) until the host deletes it at the next uninstallation.
    void setMenuName(const QStringList& name) { m_menuName = name; }
    void setAction(QAction* action, OstrelPyObject pythonForm);
    void setWidget(QWidget* widget, OstrelPyObject pythonForm);
    void setDock(QDockWidget* dock, OstrelPyObject pythonForm);

private:
    void ensureModule();

    std::unique_ptr<OstrelPythonInterface> m_scriptData;
    OstrelPyObject m_module;
    QStringList m_menuName;
    QPointer<QAction> m_action;
    QPointer<QWidget> m_widget;
    QPointer<QDockWidget> m_dock;
    QList<OstrelPyObject> m_pythonForms;
};
