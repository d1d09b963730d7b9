#pragma once

#include "importer/shippedimporter.h"

// Imports every instrument file of a folder and its subfolders: the files whose names match the
// patterns of the importers, without session files, empty files and files the session already holds,
// each handed to the first importer that accepts it, one after another inside this run.
class FolderImporter : public ShippedImporter<FolderImporter>
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    FolderImporter();

    bool correctFormat() override;

public slots:
    void importData() override;

private:
    void run(const QString& origin);
};
