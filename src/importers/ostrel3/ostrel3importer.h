#pragma once

#include "importer/shippedimporter.h"

#include <QDateTime>

class IgorFolder;

// Opens an experiment saved by the previous generation of the program (an Igor Pro packed
// experiment, ".pxp"): its input channels with element, mass and dwell time, one selection group per
// integration matrix, its laser log and sample records, and, as the settings "ostrel3importer/noninputs"
// and "ostrel3importer/drs" ask, the channels and settings of its current data reduction scheme.
//
// Everything is read and checked before the session is changed: an experiment that cannot be read, or
// whose channels or groups the session holds already, imports nothing and ends as a failed import.
class Ostrel3Importer : public ShippedImporter<Ostrel3Importer>
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    Ostrel3Importer();

    Q_INVOKABLE bool correctFormat() override;

public slots:
    Q_INVOKABLE void importData() override;

private:
    void run(const QString& origin);
};
