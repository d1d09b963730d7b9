#pragma once

#include "importer/abstractimporter.h"
#include "plugins/plugininterface.h"

// Imports the comma-separated export of Shimadzu ICP-MS instruments, with the dwell times of its header.
class ShimadzuImporter : public AbstractImporter, public OstrelPlugin::PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    ShimadzuImporter();

    bool correctFormat() override;
    QString acceptedFileExtensions() override;
    QObject* create() override;

public slots:
    void importData() override;
};
