#include "baselinesubtract.h"

#include "datamanager/datamanager.h"
#include "log/log.h"

#include <stdexcept>

namespace {

const QString kSchemeName = QStringLiteral("Baseline Subtract");

OstrelPlugin::PluginMetaData schemeMetaData()
{
    return OstrelPlugin::PluginMetaData(OstrelPlugin::DRS, kSchemeName, QStringLiteral("Basic baseline subtraction"),
                                        QStringLiteral("1.0"), QStringLiteral("The Ostrel developers"),
                                        QStringLiteral("support@ostrel-software.org"), QStringLiteral("None"), QString(),
                                        QString(), true, false, true);
}

} // namespace

BaselineSubtract::BaselineSubtract() : DataReductionScheme(kSchemeName), PluginInterface(schemeMetaData())
{
    setProperty("task_title", kSchemeName);
    m_settings.insert(QStringLiteral("IndexChannel"), QStringLiteral("TotalBeam"));
    m_settings.insert(QStringLiteral("MaskResults"), true);
    m_settings.insert(QStringLiteral("MaskMethod"), QStringLiteral("Cutoff"));
    m_settings.insert(QStringLiteral("MaskChannel"), QStringLiteral("TotalBeam"));
    m_settings.insert(QStringLiteral("MaskCutoff"), 1000.0);
    m_settings.insert(QStringLiteral("MaskTrim"), 0);
}

QObject* BaselineSubtract::create()
{
    return OstrelPlugin::newInstance<BaselineSubtract>();
}

QWidget* BaselineSubtract::settingsWidget()
{
    return nullptr;
}

QWidget* BaselineSubtract::PTsettingsWidget()
{
    return nullptr;
}

void BaselineSubtract::runDRS()
{
    OvLog().debugWithOrigin(tr("Attempting to run BaselineSubtract DRS"),
                            ovOrigin(__FILE__, __LINE__, "BaselineSubtract::runDRS"), QDateTime::currentDateTime());

    std::exception_ptr error;
    try {
        emit message(tr("Starting..."));
        emit progress(0.0);
        setupIndexChannel();
        const QSharedPointer<OstrelArray> mask = createMask();
        baselineSubtract(QSharedPointer<SelectionGroup>(), m_data->timeSeriesList(TimeSeriesData::tsInput), mask, 0,
                         100);
    } catch (const std::exception&) {
        error = std::current_exception();
    } catch (...) {
        error = std::make_exception_ptr(std::runtime_error(tr("An unknown error ended the run.").toStdString()));
    }
    if (error) {
        // A run that ended with an error did not succeed, whatever the flag said before.
        setFinishedSuccessfully(false);
        checkExceptions(error);
    }

    OvLog().information(tr("Baseline Subtract DRS finished."), QDateTime::currentDateTime());
    emit message(tr("Finished."));
    emit progress(100.0);
    // The base hands finished() on to the data manager's drsFinishedSuccessfully().
    emit finished();
    emit m_data->dataChanged();
}
