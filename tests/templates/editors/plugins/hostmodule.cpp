// A QA/QC module named by HOST_NAME whose settings panel is a small widget naming it; its setting
// "Limit" travels through the module state a template stores. It always succeeds.
#include "plugins/plugininterface.h"
#include "qaqc/qaqcmodule.h"

#include <limits>

#include <QLabel>

// The constructor hands the plug-in's metadata to the interface base and declares the one setting,
// which settingsWidget() reads when it builds a panel. A run records its status and then goes
// through updateReport(), which rebuilds the HTML and signals the change. HOST_NAME must be a
// string literal at compile time, since QStringLiteral accepts nothing else.
class HostModule : public QAQCModule, public OstrelPlugin::PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    HostModule()
        : PluginInterface(OstrelPlugin::PluginMetaData(OstrelPlugin::QAQC, QStringLiteral(HOST_NAME),
                                                       QStringLiteral("Hosts a panel"), QStringLiteral("1.0"),
                                                       QStringLiteral("Test Author"), QString(), QStringLiteral("None"),
                                                       QString(), QString(), true, false, true))
    {
        declareSettings({SettingDeclaration::number(QStringLiteral("Limit"), 1, -std::numeric_limits<double>::infinity(),
                                                    std::numeric_limits<double>::infinity())});
    }

    QObject* create() override { return OstrelPlugin::newInstance<HostModule>(); }
    QWidget* settingsWidget() override
    {
        // The text is fixed here: a Limit of 1 gives "limit 1", and a later change shows only in a
        // newly built panel. The label has no parent, so the caller must take ownership.
        auto* label = new QLabel(
            QStringLiteral("%1 panel, limit %2").arg(QStringLiteral(HOST_NAME), QString::number(numberSetting(QStringLiteral("Limit")))));
        label->setObjectName(QStringLiteral("hostPanel"));
        return label;
    }
    QString name() override { return metaData().name; }

public slots:
    void updateReport() override
    {
        // Clearing first keeps a repeated run from adding a second paragraph.
        clearReport();
        pushHtml(QStringLiteral("<p>%1 report</p>").arg(QStringLiteral(HOST_NAME)));
        emit reportChanged(html());
    }
    void run() override
    {
        // Set before the report is rebuilt, so a slot called directly by reportChanged already
        // finds Success.
        m_status = Success;
        updateReport();
    }
};

#include "hostmodule.moc"
