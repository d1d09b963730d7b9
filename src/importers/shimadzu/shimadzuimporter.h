#pragma once

#include "importer/shippedimporter.h"

// Imports the comma-separated export of Shimadzu ICP-MS instruments, with the dwell times of its header.
class ShimadzuImporter : public ShippedImporter<ShimadzuImporter>
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    ShimadzuImporter();

    bool correctFormat() override;

public slots:
    void importData() override;
};
