#pragma once

#include "importer/abstractimporter.h"
#include "plugins/plugininterface.h"

#include <QDateTime>

class IgorFolder;

// Opens an experiment saved by the previous generation of the program (an Igor Pro packed
// experiment, ".pxp"): its input channels with element, mass and dwell time, one selection group per
// integration matrix, its laser log and sample records, and, as the settings "ostrel3importer/noninputs"
// and "ostrel3importer/drs" ask, the channels and settings of its current data reduction scheme.
//
// Everything is read and checked before the session is changed: an experiment that cannot be read, or
// whose channels or groups the session holds already, imports nothing and ends as a failed import.
class Ostrel3Importer : public AbstractImporter, public OstrelPlugin::PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    Ostrel3Importer();

    Q_INVOKABLE bool correctFormat() override;
    QString acceptedFileExtensions() override;
    QObject* create() override;

    // Seconds from 1904-01-01 to 1970-01-01, both taken in one time zone.
    static constexpr double kIgorEpochOffset = 2082844800.0;
    // The experiment's times are the local wall clock of the machine that recorded them, counted from
    // 1904. They become instants with one offset from universal time for the whole experiment: the
    // local zone's offset at `reference` (a 1904-based time; the current offset when it is not finite),
    // so that every channel, selection and laser-log point keeps its distance to the others. The
    // result is subtracted from every 1904-based time.
    static double timeShift(double reference);
    // NaN times take the next time that is not NaN less 1 µs (the last position: the previous one plus
    // 1 µs); infinities stay, and a NaN with no time to take stays NaN.
    static void repairMissingTimes(arma::vec& time);

public slots:
    Q_INVOKABLE void importData() override;

private:
    void run(const QString& origin);
};
