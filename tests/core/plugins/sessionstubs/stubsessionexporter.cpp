// Stands in for the session-file exporter: writes a marker file. What it does is set by the test
// through dynamic properties of the application object:
//   "stubExportFails"  - report failure without writing
//   "stubExportThrows" - throw from exportData()
#include "exporter/abstractexporter.h"
#include "plugins/plugininterface.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <atomic>
#include <stdexcept>

class StubSessionExporter : public AbstractExporter, public OstrelPlugin::PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    StubSessionExporter()
        : PluginInterface(
              OstrelPlugin::PluginMetaData(OstrelPlugin::Exporter, QStringLiteral("HDFSessionExporter"),
                                           QStringLiteral("Stand-in session exporter"), QStringLiteral("1.0"),
                                           QStringLiteral("Test Author"), QString(), QStringLiteral("None"),
                                           QString(), QString(), true, false, true))
    {
        setProperty("task_title", QStringLiteral("Session Exporter"));
    }

    // Owners must not delete the plug-in while its run is still on the pool thread.
    ~StubSessionExporter() override
    {
        if (m_running) qApp->setProperty("stubDestroyedWhileRunning", true);
    }

    QObject* create() override { return OstrelPlugin::newInstance<StubSessionExporter>(); }

public slots:
    void exportData() override
    {
        m_running = true;
        emit task(property("task_title").toString());
        emit message(QStringLiteral("Writing %1").arg(fileName()));
        emit progress(50);
        if (qApp->property("stubExportThrows").toBool()) {
            m_running = false;
            throw std::runtime_error("stub export exploded");
        }
        QFile file(fileName());
        if (qApp->property("stubExportFails").toBool() || !file.open(QIODevice::WriteOnly)) {
            setFailed();
        } else {
            file.write("stub session\n");
            file.close();
        }
        emit progress(100);
        emit finished();
        if (QThread::currentThread() != qApp->thread()) QThread::msleep(20);
        m_running = false;
    }

private:
    std::atomic<bool> m_running{false};
};

#include "stubsessionexporter.moc"
