#pragma once

#include "importer/shippedimporter.h"

// Imports a Neoma run saved as an Excel 2003 XML spreadsheet: one row per measurement with its
// date-time, sample index and label, one column per mass; a change of index starts the next sample.
class NeomaImporter : public ShippedImporter<NeomaImporter>
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    NeomaImporter();

    bool correctFormat() override;

public slots:
    void importData() override;
};
