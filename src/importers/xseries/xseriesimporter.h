#pragma once

#include "importer/shippedimporter.h"

// Imports the comma-separated export of Thermo X Series II ICP-MS instruments: every run of the file
// becomes a sample of its own.
class XSeriesImporter : public ShippedImporter<XSeriesImporter>
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    XSeriesImporter();

    bool correctFormat() override;

public slots:
    void importData() override;
};
