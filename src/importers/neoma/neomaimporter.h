#pragma once

#include "importer/abstractimporter.h"
#include "plugins/plugininterface.h"

// Imports a Neoma run saved as an Excel 2003 XML spreadsheet: one row per measurement with its
// date-time, sample index and label, one column per mass; a change of index starts the next sample.
class NeomaImporter : public AbstractImporter, public OstrelPlugin::PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    NeomaImporter();

    bool correctFormat() override;
    QString acceptedFileExtensions() override;
    QObject* create() override;

public slots:
    void importData() override;
};
