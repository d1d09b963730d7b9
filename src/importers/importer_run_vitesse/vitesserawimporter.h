#pragma once

#include "importer/shippedimporter.h"
#include "vitesserunfiles.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

// Imports the raw runs of the Vitesse time-of-flight instrument: the user picks "run.info" (one
// acquisition; its result files beside it) or "laser.info" (a laser-ablation run; one result folder per
// laser line, "00001", "00002", ...). Every result folder becomes input channels, one per nominal mass,
// on an axis of one point per cycle (start + k × cycle duration); the laser lines follow one another in
// time, each starting one cycle after the previous line's last point. Channels and the file record
// carry the one machine name "Vitesse", so that the session's overlap check sees a run loaded before.
// A run that cannot be read gives one error naming the file and the reason, and the run always ends
// with one finished().
class VitesseRawImporter : public ShippedImporter<VitesseRawImporter>
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    VitesseRawImporter();

    bool correctFormat() override;

public slots:
    void importData() override;

private:
    // What one import shares with every result folder it reads.
    struct Context
    {
        VitesseRunInfo run;
        double start = 0; // time of the next folder's first point, seconds since the epoch
        double cycle = 0; // seconds
        int points = 0;
        double earliest = 0;
        double latest = 0;
        bool loaded = false; // whether any folder's data were taken
    };
    void run(const QString& origin);
    QStringList readResultFolder(Context& context, const QString& folder, const QString& origin);
};
