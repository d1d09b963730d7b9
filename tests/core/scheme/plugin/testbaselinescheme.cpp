// A scheme plug-in that subtracts baselines and makes one output channel, with settings that make it
// refuse its settings, fail inside its run, let an exception escape, or take its time.
#include "datamanager/datamanager.h"
#include "datareductionscheme/datareductionscheme.h"
#include "log/log.h"
#include "plugins/plugininterface.h"

#include <QThread>

#include <stdexcept>

// The same library also stands in for the host of scripted schemes, under the host's name.
#ifndef TEST_SCHEME_NAME
#define TEST_SCHEME_NAME "Test Baseline"
#endif

// Gives the reduction engine a small scheme whose behaviour is steered through m_settings.
// settingsValid() turns a run down when Invalid is set. runDRS() then reads DelayMs and Escape
// outside its try block, and Fail inside it, so one error leaves the method while the other is
// caught, reported and followed by finished(). On the normal path baselineSubtract makes the
// intermediate channels, the first of which is doubled and registered as the output "Doubled".
class TestBaselineScheme : public DataReductionScheme, public OstrelPlugin::PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    TestBaselineScheme()
        : DataReductionScheme(QStringLiteral(TEST_SCHEME_NAME)),
          PluginInterface(OstrelPlugin::PluginMetaData(
              OstrelPlugin::DRS, QStringLiteral(TEST_SCHEME_NAME), QStringLiteral("Baseline subtraction for tests"),
              QStringLiteral("1.0"), QStringLiteral("Test Author"), QString(), QStringLiteral("None"), QString(),
              QString(), true, false, true))
    {
        setProperty("task_title", QStringLiteral(TEST_SCHEME_NAME));
    }

    QObject* create() override { return OstrelPlugin::newInstance<TestBaselineScheme>(); }
    QWidget* settingsWidget() override { return nullptr; }
    QWidget* PTsettingsWidget() override { return nullptr; }

    bool settingsValid() override
    {
        if (!m_settings.value(QStringLiteral("Invalid")).toBool()) return true;
        setSettingsError(QStringLiteral("No external standards set."));
        return false;
    }

public slots:
    void runDRS() override
    {
        emit message(QStringLiteral("Starting..."));
        emit progress(0.0);
        const int delay = m_settings.value(QStringLiteral("DelayMs")).toInt();
        if (delay > 0) QThread::msleep(ulong(delay));
        // This throw lies outside the try block, so finished() is not emitted here and whoever
        // called runDRS() has to deal with the end of the run.
        if (m_settings.value(QStringLiteral("Escape")).toBool()) throw std::runtime_error("escaped");

        std::exception_ptr error;
        try {
            if (m_settings.value(QStringLiteral("Fail")).toBool()) throw std::runtime_error("bad");
            baselineSubtract(QSharedPointer<SelectionGroup>(), m_data->timeSeriesList(TimeSeriesData::tsInput),
                             QSharedPointer<OstrelArray>(), 0, 90);
            // The first count-rate channel doubled stands for the scheme's result.
            const QSharedPointer<TimeSeriesData> first =
                m_data->timeSeriesList(TimeSeriesData::tsIntermediate, {{QStringLiteral("DRS"), drsName()}}).value(0);
            // value(0) gives a null pointer when the subtraction made no channel for this scheme;
            // the run then ends normally without an output.
            if (first) {
                auto output = QSharedPointer<TimeSeriesData>::create(
                    QStringLiteral("Doubled"), TimeSeriesData::tsOutput, first->time(),
                    QSharedPointer<OstrelArray>::create(*first->data() * 2.0));
                // The DRS property marks the channel as this scheme's, and the lookup above
                // selects by the same property.
                output->setProperty("DRS", drsName());
                m_data->registerTimeSeries(TimeSeriesData::tsOutput, output, true);
            }
        } catch (...) {
            error = std::current_exception();
        }
        checkExceptions(error);
        // checkExceptions reports the error but leaves the success flag alone, so a caught failure
        // has to clear it here, before finished() is emitted.
        if (error) setFinishedSuccessfully(false);
        OvLog().information(QStringLiteral("%1 finished.").arg(drsName()));
        emit message(QStringLiteral("Finished."));
        emit progress(100.0);
        emit finished();
    }
};

#include "testbaselinescheme.moc"
