#pragma once

#include "importer/shippedimporter.h"

// Imports the comma-separated export of Thermo X Series II ICP-MS instruments: every run of the file
// becomes a sample of its own.
class XSeriesImporter : public ShippedImporter<XSeriesImporter>
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    XSeriesImporter();

    bool correctFormat() override;
    // The file's first run line ("(Run: 1)" and its date), which the date layout the user chooses reads;
    // empty when the file has none. The import actions show it with their question about the layout.
    Q_INVOKABLE QString dateStampLine() const;
    // The time stamp of that line as the import converts it with the layout, by which the question
    // preselects a layout that reads it; empty when the line has none.
    Q_INVOKABLE QString dateStamp() const;

public slots:
    void importData() override;
};
