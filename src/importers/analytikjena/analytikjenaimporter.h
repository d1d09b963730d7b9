#pragma once

#include "importer/abstractimporter.h"
#include "plugins/plugininterface.h"

// Imports the ".prn" text exports of Analytik Jena ICP-MS instruments: every block of the file (header
// line, sample line, column header, rows) becomes a sample of its own; the block's time stamp marks
// its last row.
class AnalytikJenaImporter : public AbstractImporter, public OstrelPlugin::PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    AnalytikJenaImporter();

    bool correctFormat() override;
    QString acceptedFileExtensions() override;
    QObject* create() override;

public slots:
    void importData() override;
};
