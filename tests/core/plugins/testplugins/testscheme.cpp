// A scheme plug-in as far as the plug-in manager sees one: metadata and a factory.
#include "plugins/plugininterface.h"

#include <QObject>

class TestScheme : public QObject, public OstrelPlugin::PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    TestScheme()
        : PluginInterface(OstrelPlugin::PluginMetaData(
              OstrelPlugin::DRS, QStringLiteral("TestScheme"), QStringLiteral("A test scheme"),
              QStringLiteral("1.0"), QStringLiteral("Test Author"), QString(), QStringLiteral("None"),
              QString(), QString(), true, false, true))
    {
    }

    QObject* create() override { return OstrelPlugin::newInstance<TestScheme>(); }
};

#include "testscheme.moc"
