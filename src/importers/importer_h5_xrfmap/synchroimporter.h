#pragma once

#include "importer/shippedimporter.h"

// Imports a synchrotron X-ray fluorescence map (HDF5, group "xrmmap"): every region of interest of
// "xrmmap/roimap/sum_cor" (lines × pixels × ROIs) becomes one input channel named by
// "xrmmap/roimap/sum_name", the map unrolled line after line onto a time axis of three hours from the
// moment of the import, and every map line one sample "Line n". A map the session does not take gets
// no samples; a map that cannot be read (no cube, an empty one, names that do not match its depth)
// gives one error naming the file and the reason. The run always ends with one finished().
class SynchroImporter : public ShippedImporter<SynchroImporter>
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    SynchroImporter();

    Q_INVOKABLE bool correctFormat() override;

public slots:
    void importData() override;

private:
    void run(const QString& origin);
};
