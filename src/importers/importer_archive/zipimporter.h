#pragma once

#include "importer/shippedimporter.h"

class ZipArchive;

// Imports the instrument files packed in a zip archive: extracts it into a temporary folder (safely,
// within the extractor's limits), picks the archive's top-level folder when it names one, and hands
// that folder to the folder importer, whose progress and messages it passes on. The temporary folder
// goes when the run ends. A zip inside a zip is imported again, up to a fixed depth. A damaged entry
// is left out with one warning; the others are imported.
class ZipImporter : public ShippedImporter<ZipImporter>
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    ZipImporter();

    bool correctFormat() override;

    // The archive's root folder: the one top-level folder that holds every entry; empty when there is
    // none, or when the archive holds more than one top-level folder or files beside it (then the
    // whole archive is imported). Entries the extraction refuses ("..", absolute names) never count.
    static QString rootFolder(const ZipArchive& archive);

public slots:
    void importData() override;

private:
    void run(const QString& origin);
};
