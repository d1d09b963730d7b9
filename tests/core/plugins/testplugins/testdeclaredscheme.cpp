// A library named like an importer that declares itself a scheme and does not claim to work: it is
// loaded with the importers and filed with the schemes, its own validity kept.
#include "plugins/plugininterface.h"

#include <QObject>

class TestDeclaredScheme : public QObject, public OstrelPlugin::PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    TestDeclaredScheme()
        : PluginInterface(OstrelPlugin::PluginMetaData(
              OstrelPlugin::DRS, QStringLiteral("TestDeclaredScheme"), QStringLiteral("Declared scheme"),
              QStringLiteral("0.1"), QStringLiteral("Test Author"), QString(), QStringLiteral("None"),
              QString(), QString(), false, false, true))
    {
    }

    QObject* create() override { return OstrelPlugin::newInstance<TestDeclaredScheme>(); }
};

#include "testdeclaredscheme.moc"
