// Stands in for the session-file importer (and, built with STUB_PREVIOUS_GENERATION, for the
// importer of the previous generation's sessions). What it does is set by the test through
// dynamic properties of the application object:
//   "stubImportFails"  - leave part of a session behind and report failure
//   "stubImportThrows" - throw from importData()
#include "datamanager/datamanager.h"
#include "importer/abstractimporter.h"
#include "plugins/plugininterface.h"
#include "sessionmanager.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <stdexcept>

#ifdef STUB_PREVIOUS_GENERATION
#define STUB_NAME "Ostrel 3 Importer"
#define STUB_TITLE "Ostrel 3 Importer"
#else
#define STUB_NAME "HDFSessionImporter"
#define STUB_TITLE "Session Importer"
#endif

class StubSessionImporter : public AbstractImporter, public OstrelPlugin::PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    StubSessionImporter()
        : PluginInterface(OstrelPlugin::PluginMetaData(
              OstrelPlugin::Importer, QStringLiteral(STUB_NAME), QStringLiteral("Stand-in session importer"),
              QStringLiteral("1.0"), QStringLiteral("Test Author"), QString(), QStringLiteral("None"),
              QString(), QString(), true, false, true))
    {
        setProperty("task_title", QStringLiteral(STUB_TITLE));
    }

    // Owners must not delete the plug-in while its run is still on the pool thread.
    ~StubSessionImporter() override
    {
        if (m_running) qApp->setProperty("stubDestroyedWhileRunning", true);
    }

    QObject* create() override { return OstrelPlugin::newInstance<StubSessionImporter>(); }
    bool correctFormat() override { return true; }
    QString acceptedFileExtensions() override { return QStringLiteral(".ov4"); }

public slots:
    void importData() override
    {
        m_running = true;
        emit task(property("task_title").toString());
        emit message(QStringLiteral("Reading %1").arg(fileName()));
        emit progress(50.0);
        // What a real import restores: here one group, which a failed load must not leave behind.
        Session().data()->createSelectionGroup(QStringLiteral("StubGroup"), SelectionGroup::sgSample);
        if (qApp->property("stubImportThrows").toBool()) {
            m_running = false;
            throw std::runtime_error("stub import exploded");
        }
        if (qApp->property("stubImportFails").toBool()) setFailed();
        // Work that goes on after finished(): the owner must not delete the importer meanwhile.
        emit progress(100.0);
        emit finished();
        if (QThread::currentThread() != qApp->thread()) QThread::msleep(20);
        m_running = false;
    }

private:
    std::atomic<bool> m_running{false};
};

#include "stubsessionimporter.moc"
