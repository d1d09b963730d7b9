// A QA/QC module for the page's tests: its settings choose the status it finishes with ("status"),
// the report it writes ("html"), what it finds ("findings") and whether taking settings or running
// throws ("throw", "throwOnRun"). Its metadata holds
// markup, which the page must show as text.
#include "plugins/plugininterface.h"
#include "qaqc/qaqcmodule.h"

#include <QLabel>

#include <stdexcept>

class StatusModule : public QAQCModule, public OstrelPlugin::PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    StatusModule()
        : PluginInterface(OstrelPlugin::PluginMetaData(
              OstrelPlugin::QAQC, QStringLiteral("StatusCheck"), QStringLiteral("Checks <b>x</b> & y"),
              QStringLiteral("1.0"), QStringLiteral("Ann <i>Author</i>"), QString(), QStringLiteral("None"),
              QString(), QString(), true, false, true))
    {
        m_settings.insert(QStringLiteral("status"), int(Success));
    }

    QObject* create() override { return OstrelPlugin::newInstance<StatusModule>(); }
    QWidget* settingsWidget() override
    {
        auto* label = new QLabel(QStringLiteral("Status %1").arg(m_settings.value(QStringLiteral("status")).toInt()));
        label->setObjectName(QStringLiteral("statusSettings"));
        return label;
    }
    QString name() override { return metaData().name; }
    void setSettings(const QVariantMap& s) override
    {
        if (s.value(QStringLiteral("throw")).toBool()) throw std::runtime_error("settings refused");
        QAQCModule::setSettings(s);
    }

public slots:
    void updateReport() override
    {
        clearReport();
        const QString html = m_settings.value(QStringLiteral("html")).toString();
        pushHtml(html.isEmpty() ? QStringLiteral("<h1>Status check</h1><table><tr><td style=\"color:rgb(200,0,0)\">"
                                                 "Low</td><td>fine</td></tr></table>")
                                : html);
        emit reportChanged(this->html());
    }
    void run() override
    {
        if (m_settings.value(QStringLiteral("throwOnRun")).toBool()) throw std::runtime_error("run refused");
        m_status = Status(m_settings.value(QStringLiteral("status")).toInt());
        // "findings": texts reported at the alert level, as an accuracy check names its channels.
        m_messages.clear();
        for (const QString& text : m_settings.value(QStringLiteral("findings")).toStringList()) {
            QAQCMessage m;
            m.text = text;
            m.level = AlertMessage;
            m_messages.append(m);
        }
        updateReport();
        emit finished(m_status);
    }
};

#include "statusmodule.moc"
