#pragma once

#include "importer/shippedimporter.h"

// Imports the ".prn" text exports of Analytik Jena ICP-MS instruments: every block of the file (header
// line, sample line, column header, rows) becomes a sample of its own; the block's time stamp marks
// its last row.
class AnalytikJenaImporter : public ShippedImporter<AnalytikJenaImporter>
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    AnalytikJenaImporter();

    bool correctFormat() override;

public slots:
    void importData() override;
};
