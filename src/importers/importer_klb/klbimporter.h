#pragma once

#include "datamanager/importedlaserlogfile.h"
#include "importer/shippedimporter.h"

#include <QSharedPointer>
#include <QStringList>

class KLBFile;

// Imports the experiment archives of the laser software: the chosen data files under "ScanData", each
// copied out and read by the instrument importer that accepts it; then the chosen laser logs under
// "AlmanacData/LaserLog", cut into laser-log samples and shifted in time to line up with the data just
// loaded; then the experiment index's pattern metadata on those samples.
//
// The choice comes from the session properties "KLBImportFiles" and "KLBImportLogs", set for one
// archive by the import action: they are read once and cleared, so that a later archive (from a
// template, a folder or a zip) takes every qualifying entry instead of another archive's choice.
class KLBImporter : public ShippedImporter<KLBImporter>
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    KLBImporter();

    bool correctFormat() override;

    void importDataFiles(KLBFile& archive, const QStringList& entries);
    // The record handed to the data manager; null when the logs hold no data row.
    QSharedPointer<ImportedLaserLogFile> importLaserLogs(KLBFile& archive, const QStringList& entries);
    void applyPatternMetadata(KLBFile& archive, QSharedPointer<ImportedLaserLogFile> record);

public slots:
    void importData() override;

private:
    void run(const QString& origin);
    // Lines the record up with the session's total beam (laserlog::alignToSignal: its laser times,
    // its samples and its recorded offset); the offset, or NaN (nothing changed, a warning) when none
    // can be found.
    double alignToData(const QSharedPointer<ImportedLaserLogFile>& record);

    QString m_origin;
};
