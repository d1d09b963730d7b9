// A scheme named by HOST_NAME whose template settings panel is a small widget naming it; its
// setting "Factor" shows in the panel, so a hosted panel can be told apart and its scheme's
// settings followed. Running it does nothing and succeeds.
#include "datareductionscheme/datareductionscheme.h"
#include "plugins/plugininterface.h"

#include <limits>

#include <QLabel>
#include <QVBoxLayout>

class HostScheme : public DataReductionScheme, public OstrelPlugin::PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    HostScheme()
        : DataReductionScheme(QStringLiteral(HOST_NAME))
        , PluginInterface(OstrelPlugin::PluginMetaData(OstrelPlugin::DRS, QStringLiteral(HOST_NAME),
                                                       QStringLiteral("Hosts a panel"), QStringLiteral("1.0"),
                                                       QStringLiteral("Test Author"), QString(), QStringLiteral("None"),
                                                       QString(), QString(), true, false, true))
    {
        // Shown in the panel; read by nothing else.
        declareSettings({SettingDeclaration::number(QStringLiteral("Factor"), 1, -std::numeric_limits<double>::infinity(),
                                                    std::numeric_limits<double>::infinity())});
    }

    QObject* create() override { return OstrelPlugin::newInstance<HostScheme>(); }
    QWidget* settingsWidget() override { return nullptr; }
    QWidget* PTsettingsWidget() override
    {
        auto* panel = new QWidget;
        panel->setObjectName(QStringLiteral("hostPanel"));
        auto* layout = new QVBoxLayout(panel);
        layout->addWidget(new QLabel(QStringLiteral("%1 panel, factor %2")
                                         .arg(QStringLiteral(HOST_NAME), settings().value("Factor").toString()),
                                     panel));
        return panel;
    }

public slots:
    void runDRS() override { setFinishedSuccessfully(true); }
};

#include "hostscheme.moc"
