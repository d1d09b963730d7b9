#pragma once

#include "importer/abstractimporter.h"
#include "plugins/plugininterface.h"

// Imports the comma-separated export of Nu Plasma II/III multi-collector instruments.
class NuPlasma2Importer : public AbstractImporter, public OstrelPlugin::PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    NuPlasma2Importer();

    bool correctFormat() override;
    QString acceptedFileExtensions() override;
    QObject* create() override;

public slots:
    void importData() override;
};
