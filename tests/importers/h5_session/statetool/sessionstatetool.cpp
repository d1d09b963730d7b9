// A UI plug-in that keeps a small dataset in the session file; built with STATE_TOOL_PLAIN, one that
// keeps the base behaviour (stores and restores nothing). What it does is steered by dynamic
// properties of the application object:
//   "stateToolThrows"  - storeState() and restoreState() throw
// It records on itself, as dynamic properties, the thread each call ran on ("storeThread",
// "restoreThread", as pointers in text) and the values restored ("restoredValues").
#include "hdf5/h5group.h"
#include "plugins/plugininterface.h"
#include "plugins/uiplugin.h"

#include <QCoreApplication>
#include <QThread>
#include <QVariantList>

#include <stdexcept>

class SessionStateTool : public UIPlugin, public OstrelPlugin::PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    SessionStateTool()
        : PluginInterface(OstrelPlugin::PluginMetaData(
#ifdef STATE_TOOL_PLAIN
              OstrelPlugin::UI, QStringLiteral("SessionPlainTool"), QStringLiteral("Keeps nothing in sessions"),
#else
              OstrelPlugin::UI, QStringLiteral("SessionStateTool"), QStringLiteral("Keeps a dataset in sessions"),
#endif
              QStringLiteral("1.0"), QStringLiteral("Test Author"), QString(), QStringLiteral("None"), QString(),
              QString(), true, false, true))
    {
    }

    QObject* create() override { return new SessionStateTool; }
    UIElements createUIElements() override { return {}; }

#ifndef STATE_TOOL_PLAIN
    bool storeState(H5Group& group) const override
    {
        const_cast<SessionStateTool*>(this)->setProperty("storeThread", threadText());
        if (qApp->property("stateToolThrows").toBool()) throw std::runtime_error("state tool exploded");
        group.writeDataSet(QStringLiteral("Values"), OstrelArray{3.0, 1.0, 4.0, 1.0, 5.0});
        return true;
    }

    bool restoreState(const H5Group& group) override
    {
        setProperty("restoreThread", threadText());
        if (qApp->property("stateToolThrows").toBool()) throw std::runtime_error("state tool exploded");
        OstrelArray values;
        group.dataSet(QStringLiteral("Values")).read(values);
        QVariantList list;
        for (double v : values)
            list << v;
        setProperty("restoredValues", list);
        return true;
    }
#endif

private:
    static QString threadText() { return QString::number(quintptr(QThread::currentThread())); }
};

#include "sessionstatetool.moc"
