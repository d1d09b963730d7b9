#include "pythonui.h"

#include "log/log.h"
#include "python/ostrelpygil.h"
#include "python/ostrelpython.h"
#include "python/ostrelpythoninterface.h"

#include <QAction>
#include <QDebug>
#include <QDockWidget>
#include <QWidget>

// Registers the Python form of the host (pythonuibindings.cpp); safe to call more than once.
void registerPythonUIBindings();

namespace {

OstrelPlugin::PluginMetaData hostMetaData()
{
    return OstrelPlugin::PluginMetaData(OstrelPlugin::UI, QStringLiteral("PythonUI"),
                                        QStringLiteral("Wrapper for python based UI plugins."), QStringLiteral("1.0"),
                                        QStringLiteral("Ostrel developers"), QStringLiteral("ostrel-software"),
                                        QStringLiteral("None"), QString(), QString(), true, false, true);
}

} // namespace

PythonUI::PythonUI()
    : PluginInterface(hostMetaData())
{
    registerPythonUIBindings();
}

PythonUI::~PythonUI()
{
    if (m_module) {
        // The module outlives the instance in the interpreter's list: nothing the script kept may
        // reach this host afterwards.
        for (const char* name : {"ui", "widget", "data", "OvLog"})
            m_module.removeVariable(QString::fromLatin1(name));
    }
    // A host that never ran a script (the one the plug-in manager makes for the metadata) holds no
    // Python object and must not start the interpreter on its way out.
    if (m_pythonForms.isEmpty())
        return;
    OstrelPyGil gil;
    m_pythonForms.clear();
}

QObject* PythonUI::create()
{
    return OstrelPlugin::newInstance<PythonUI>();
}

void PythonUI::ensureModule()
{
    if (m_module)
        return;
    m_scriptData = std::make_unique<OstrelPythonInterface>();
    m_module = OvPy().createUniqueModule();
    if (!m_module)
        return;
    m_module.addObject(QStringLiteral("ui"), this);
    m_module.addObject(QStringLiteral("widget"), this);
    m_module.addObject(QStringLiteral("data"), m_scriptData.get());
    m_module.addObject(QStringLiteral("OvLog"), &OvLog());
    OvPy().evalStringInline(QStringLiteral("import ostrel_helpers\n"), m_module, 257);
}

void PythonUI::setAction(QAction* action, OstrelPyObject pythonForm)
{
    m_action = action;
    m_pythonForms << pythonForm;
}

void PythonUI::setWidget(QWidget* widget, OstrelPyObject pythonForm)
{
    m_widget = widget;
    m_pythonForms << pythonForm;
}

void PythonUI::setDock(QDockWidget* dock, OstrelPyObject pythonForm)
{
    m_dock = dock;
    m_pythonForms << pythonForm;
}

UIElements PythonUI::createUIElements()
{
    const QString path = property("pythonPath").toString();
    if (path.isEmpty())
        return UIElements();
    ensureModule();
    if (!m_module)
        return UIElements();
    // An earlier failure elsewhere (a console typo) must not count as this script's.
    OvPy().clearError();
    const bool ran = OvPy().evalFileInline(path, m_module);
    if (!ran || OvPy().hasError()) {
        qDebug() << "OvPy had an error...";
        OvPy().clearError();
        return UIElements();
    }
    m_menuName.clear();
    m_action = nullptr;
    m_widget = nullptr;
    m_dock = nullptr;
    OvPy().call(QStringLiteral("createUIElements"), m_module);
    OvPy().clearError();

    UIElements elements;
    elements.menuPath = m_menuName;
    elements.action = m_action;
    elements.widget = m_widget;
    elements.dock = m_dock;
    if (elements.menuPath.isEmpty() && m_action) {
        // Scripts made from the shipped template name their menu in the action's property.
        const QString menu = m_action->property("ostrel_menu").toString();
        if (!menu.isEmpty())
            elements.menuPath = QStringList{menu};
    }
    if (m_dock) {
        QAction* toggle = m_dock->toggleViewAction();
        toggle->setParent(nullptr);
        elements.action = toggle;
    }
    if (elements.action)
        appendObject(elements.action);
    if (elements.widget)
        appendObject(elements.widget);
    if (elements.dock)
        appendObject(elements.dock);
    return elements;
}

void PythonUI::uninstallUIHooks()
{
    UIPlugin::uninstallUIHooks();
    // An action the script made besides its dock is not installed: it goes too.
    if (m_action && !installedObjects().contains(m_action.data()))
        delete m_action.data();
    // The objects are gone: their Python forms may go now (they no longer own anything).
    // A host that never ran a script (the one the plug-in manager makes for the metadata) holds no
    // Python object and must not start the interpreter on its way out.
    if (m_pythonForms.isEmpty())
        return;
    OstrelPyGil gil;
    m_pythonForms.clear();
}
