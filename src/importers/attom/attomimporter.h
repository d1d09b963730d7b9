#pragma once

#include "importer/shippedimporter.h"

// Imports the comma-separated export of Attom ICP-MS instruments with the masses, dwell times and
// settings of each isotope taken from the run's analysis file.
class AttomImporter : public ShippedImporter<AttomImporter>
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    AttomImporter();

    bool correctFormat() override;

public slots:
    void importData() override;
};
