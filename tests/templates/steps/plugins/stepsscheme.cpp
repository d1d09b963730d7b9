// A scheme that makes one Output channel, "Doubled" (twice the first input channel), and ends as its
// setting "Fail" says, so a step can be seen taking the outcome of this run only.
#include "datamanager/datamanager.h"
#include "datareductionscheme/datareductionscheme.h"
#include "plugins/plugininterface.h"
#include "records/timeseriesdata.h"
#include "sessionmanager.h"

#include <limits>

class StepsScheme : public DataReductionScheme, public OstrelPlugin::PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    StepsScheme()
        : DataReductionScheme(QStringLiteral("Steps Scheme"))
        , PluginInterface(OstrelPlugin::PluginMetaData(
              OstrelPlugin::DRS, QStringLiteral("Steps Scheme"), QStringLiteral("Doubles a channel"), QStringLiteral("1.0"),
              QStringLiteral("Test Author"), QString(), QStringLiteral("None"), QString(), QString(), true, false, true))
    {
        // "Factor" is kept with the settings, for a step to carry over.
        declareSettings({SettingDeclaration::yesNo(QStringLiteral("Fail"), false),
                         SettingDeclaration::number(QStringLiteral("Factor"), 2, 0, std::numeric_limits<double>::infinity())});
    }

    QObject* create() override { return OstrelPlugin::newInstance<StepsScheme>(); }
    QWidget* settingsWidget() override { return nullptr; }
    QWidget* PTsettingsWidget() override { return nullptr; }

public slots:
    void runDRS() override
    {
        DataManager* dm = Session().data();
        const auto inputs = dm->timeSeriesList(TimeSeriesData::tsInput);
        if (yesNoSetting(QStringLiteral("Fail")) || inputs.isEmpty()) {
            setFinishedSuccessfully(false);
            return;
        }
        const auto first = inputs.first();
        auto values = QSharedPointer<OstrelArray>::create(2.0 * *first->data());
        dm->registerTimeSeries(TimeSeriesData::tsOutput,
                               QSharedPointer<TimeSeriesData>::create(QStringLiteral("Doubled"), TimeSeriesData::tsOutput,
                                                                      first->time(), values),
                               true);
    }
};

#include "stepsscheme.moc"
