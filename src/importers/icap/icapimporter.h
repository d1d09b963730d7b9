#pragma once

#include "importer/shippedimporter.h"

// Imports the comma-separated export of Thermo iCAP ICP-MS instruments, with the mass shifts of its
// column header and the dwell times and XCal factors below it.
class ICAPImporter : public ShippedImporter<ICAPImporter>
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    ICAPImporter();

public slots:
    void importData() override;
    bool correctFormat() override;
};
