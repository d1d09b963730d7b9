#pragma once

#include "importer/shippedimporter.h"
#include "vitesselinefile.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <string>

// Imports the text exports of the Vitesse time-of-flight instrument: one laser line's file ("csv"),
// or a ".vit" zip archive of the line files of a laser image. The lines of an archive are read in
// parallel, ordered by their first time, merged into one series per channel of the earliest line (NaN
// over lines that lack it; each line ends with a NaN closing point; a line that starts before the line
// before it ends is left out with a warning), with one sample per line and a
// laser log made from the lines' positions. Importing a loaded file again adds only the channels chosen
// now ("Vitesse/Channels") to it. A file that cannot be read gives one error naming it and the reason,
// and the run always ends with one finished().
class VitesseTextImporter : public ShippedImporter<VitesseTextImporter>
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    VitesseTextImporter();
    ~VitesseTextImporter() override;

    bool correctFormat() override;

    // The line files of the archive (every member ending in "csv"), in archive order; empty for a
    // file that is no zip archive.
    Q_INVOKABLE QStringList embeddedFileNames();
    // The text of one member; empty when the archive or the member cannot be read.
    Q_INVOKABLE std::string embeddedFileContent(QString embeddedPath);
    // The channels a line file offers.
    Q_INVOKABLE QStringList channelsForContent(std::string fileContent);

public slots:
    void importData() override;

private:
    void importLine(const QString& origin);
    void importArchive(const QString& origin);
    // The lines in time order without those that start before the line before them has ended, each
    // left out with a warning.
    QList<FileData> withoutOverlaps(const QList<FileData>& sorted, const QString& origin);
    void buildLaserLog(const QList<FileData>& lines, const OstrelArray& time);
    void markBackgroundSubtracted(bool always);
};
