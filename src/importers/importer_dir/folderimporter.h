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

    // The files of a folder the run offers to the importers, in the order the folder is walked.
    static QStringList candidateFiles(const QString& folder);

public slots:
    void importData() override;

private:
    void run(const QString& origin);
};
