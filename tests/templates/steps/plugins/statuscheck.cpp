// A QA/QC module whose outcome is chosen through its settings: "Status" (a QAQCModule::Status
// value), "Messages" (texts, one message each) and "Levels" (their QAQCModule::MessageLevel values,
// in the same order; information where none is given). Its report holds a cell coloured by an rgb text,
// one coloured by a colour name and one figure, so what a step saves of it can be checked.
#include "plugins/plugininterface.h"
#include "qaqc/qaqcmodule.h"

#include <QPixmap>

class StatusCheckModule : public QAQCModule, public OstrelPlugin::PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    StatusCheckModule()
        : PluginInterface(OstrelPlugin::PluginMetaData(
              OstrelPlugin::QAQC, QStringLiteral("Status Check"), QStringLiteral("Ends with the status it is given"),
              QStringLiteral("1.0"), QStringLiteral("Test Author"), QString(), QStringLiteral("None"), QString(),
              QString(), true, false, true))
    {
        declareSettings({
            SettingDeclaration::wholeNumber(QStringLiteral("Status"), int(Success), int(NotRun), int(Error)),
            SettingDeclaration::list(QStringLiteral("Messages"), SettingDeclaration::text(QStringLiteral("message")).orEmpty()),
            SettingDeclaration::list(QStringLiteral("Levels"),
                                     SettingDeclaration::wholeNumber(QStringLiteral("level"), int(InformationMessage),
                                                                     int(InformationMessage), int(ErrorMessage))),
        });
    }

    QObject* create() override { return OstrelPlugin::newInstance<StatusCheckModule>(); }
    QWidget* settingsWidget() override { return nullptr; }
    QString name() override { return metaData().name; }

public slots:
    void updateReport() override
    {
        clearReport();
        pushHtml(QStringLiteral("<table><tr><td style=\"color:rgb(12,34,56)\">plain</td>"
                                "<td style=\"color:orange\">named</td></tr></table>"));
        QPixmap figure(4, 4);
        figure.fill(Qt::blue);
        pushFigure(figure);
        emit reportChanged(html());
    }
    void run() override
    {
        clearMessages();
        const QVariantList levels = listSetting(QStringLiteral("Levels"));
        for (const QVariant& text : listSetting(QStringLiteral("Messages"))) {
            QAQCMessage m;
            m.text = text.toString();
            m.level = static_cast<MessageLevel>(levels.value(m_messages.size(), int(InformationMessage)).toInt());
            m_messages.append(m);
        }
        m_status = static_cast<Status>(wholeNumberSetting(QStringLiteral("Status")));
        setProperty("runs", property("runs").toInt() + 1);
        updateReport();
        emit finished(m_status);
    }
};

#include "statuscheck.moc"
