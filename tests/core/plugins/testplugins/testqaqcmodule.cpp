// A QA/QC module whose report holds a heading and one figure.
#include "plugins/plugininterface.h"
#include "qaqc/qaqcmodule.h"

#include <QPixmap>

// Builds a fixed report and gives a success status without looking at any data. A run clears the
// messages, sets the status, rebuilds the report and then signals its end; the report can also be
// rebuilt alone through its own slot, which emits no finished signal.
class TestQAQCModule : public QAQCModule, public OstrelPlugin::PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    TestQAQCModule()
        : PluginInterface(OstrelPlugin::PluginMetaData(
              OstrelPlugin::QAQC, QStringLiteral("TestQAQCModule"), QStringLiteral("A test check"),
              QStringLiteral("1.0"), QStringLiteral("Test Author"), QString(), QStringLiteral("None"),
              QString(), QString(), true, false, true))
    {
    }

    QObject* create() override { return OstrelPlugin::newInstance<TestQAQCModule>(); }
    QWidget* settingsWidget() override { return nullptr; }
    QString name() override { return metaData().name; }

public slots:
    void updateReport() override
    {
        clearReport();
        pushHtml(QStringLiteral("<h1>Test</h1>"));
        QPixmap figure(2, 2);
        // A new QPixmap starts with uninitialised pixels, so it is filled before it goes into the
        // report.
        figure.fill(Qt::blue);
        pushFigure(figure);
        emit reportChanged(html());
    }
    void run() override
    {
        clearMessages();
        // Set before updateReport(), so a directly connected receiver of reportChanged runs after
        // the status is assigned.
        m_status = Success;
        updateReport();
        emit finished(m_status);
    }
};

#include "testqaqcmodule.moc"
