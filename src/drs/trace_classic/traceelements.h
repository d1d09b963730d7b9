#pragma once

#include "plugins/plugininterface.h"
#include "traceschemebase.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <exception>

// The classic trace-element scheme: count-rate ratios to each internal standard, calibrated against
// their splines through the external standard's group and scaled by the internal-standard values of
// the selections; or, in semi-quantification, count rates against their own splines. Also sums the
// lead isotopes into a total-lead channel.
class TraceElements : public TraceSchemeBase, public OstrelPlugin::PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    // Units offered for internal-standard values; the keys are also keys of Result::Units.
    enum OutputUnits { ppm = 0, ppb = 1, wtpc = 2, wtpc_oxide = 3 };
    Q_ENUM(OutputUnits)

    Q_INVOKABLE TraceElements();

    QObject* create() override;

public slots:
    void runDRS() override;

private:
    QuantificationModelBase* newQuantificationModel(QObject* parent) override;
    // What the stages pass on to one another during one run.
    struct Run;

    void runStages();
    void endRun(std::exception_ptr error);

    void setupIndexTime(Run& run);
    void makeTotalLead();
    void makeRatioChannels(Run& run);
    void collectExternalStandards(Run& run);
    void makeInternalStandardChannels(Run& run);
    void calculateConcentrations(Run& run);
    void calculateSemiQuantConcentrations(Run& run);
};
