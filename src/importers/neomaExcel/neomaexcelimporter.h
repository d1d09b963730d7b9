#pragma once

#include "importer/shippedimporter.h"

// Imports a Neoma run saved as an .xlsx workbook: a sheet "Raw Intensities" with one row per
// measurement from row 4 on (date-time in column E, one intensity per channel from column F, the
// channel headers in row 2); a cell in column A marks the first row of each sample, whose label is in
// column D.
class NeomaExcelImporter : public ShippedImporter<NeomaExcelImporter>
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    NeomaExcelImporter();

    bool correctFormat() override;

public slots:
    void importData() override;
};
