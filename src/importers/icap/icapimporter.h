#pragma once

#include "importer/abstractimporter.h"
#include "plugins/plugininterface.h"

// Imports the comma-separated export of Thermo iCAP ICP-MS instruments, with the mass shifts of its
// column header and the dwell times and XCal factors below it.
class ICAPImporter : public AbstractImporter, public OstrelPlugin::PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    ICAPImporter();

    QString acceptedFileExtensions() override;
    QObject* create() override;

public slots:
    void importData() override;
    bool correctFormat() override;
};
