#pragma once

#include "importer/shippedimporter.h"

// Imports the comma-separated export of Nu Plasma II/III multi-collector instruments.
class NuPlasma2Importer : public ShippedImporter<NuPlasma2Importer>
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    NuPlasma2Importer();

    bool correctFormat() override;

public slots:
    void importData() override;
};
