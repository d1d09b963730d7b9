#pragma once

#include "importer/shippedimporter.h"

// Imports the ".FIN2" export of Thermo Element and Neptune instruments, with the dwell times of the
// ".FIN" method file beside it.
class ThermoElementImporter : public ShippedImporter<ThermoElementImporter>
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    ThermoElementImporter();

    bool correctFormat() override;

public slots:
    void importData() override;

private:
    void loadDwellTimes(const QString& dataFile);
};
