#pragma once

#include "importer/shippedimporter.h"

#include <vector>

// Imports a NetCDF file written by a PerkinElmer ICP-MS: one intensity per measured mass per scan,
// the masses, their dwell times and the scan times as variables, the sample name and the time stamp
// as global attributes. The file becomes one sample with one channel per mass.
class PENetCDFImporter : public ShippedImporter<PENetCDFImporter>
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    PENetCDFImporter();

    bool correctFormat() override;

public slots:
    void importData() override;

private:
    // A global attribute: text up to the first NUL, or a single float or double; any other type or
    // count gives an invalid value. A failing call throws the library's error text.
    static QVariant readGlobalAttribute(int ncid, const QString& name);
    // A variable as doubles: the whole of a one-dimensional one, the first row of a two-dimensional
    // one. Throws the library's error text, or a refusal of more dimensions or too many values.
    static std::vector<double> readVariable(int ncid, const QString& name);
    // A global attribute that must hold one number (float or double); throws otherwise.
    static double numberAttribute(int ncid, const QString& name);
};
