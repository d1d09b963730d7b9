// A stand-in for the outside "LIBS Importer" tool: it records every call of importFilesWithPreset
// in its dynamic property "calls" (one entry per call: the preset, then the files).
#include "plugins/plugininterface.h"
#include "plugins/uiplugin.h"

#include <QStringList>
#include <QVariantList>

class LibsRecorder : public UIPlugin, public OstrelPlugin::PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    LibsRecorder()
        : PluginInterface(OstrelPlugin::PluginMetaData(
              OstrelPlugin::UI, QStringLiteral("LIBS Importer"), QStringLiteral("Records LIBS imports"),
              QStringLiteral("1.0"), QStringLiteral("Test Author"), QString(), QStringLiteral("None"), QString(),
              QString(), true, false, true))
    {
    }

    QObject* create() override { return OstrelPlugin::newInstance<LibsRecorder>(); }
    UIElements createUIElements() override { return UIElements(); }

public slots:
    void importFilesWithPreset(QStringList files, QString preset)
    {
        QVariantList calls = property("calls").toList();
        calls.append(QStringList{preset} + files);
        setProperty("calls", calls);
    }
};

#include "libsrecorder.moc"
