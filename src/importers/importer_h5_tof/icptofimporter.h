#pragma once

#include "importer/shippedimporter.h"
#include "ostreltypes.h"

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

class H5File;

// Imports the HDF5 files of the icpTOF time-of-flight mass spectrometer: one input channel per chosen
// peak of the peak table ("PeakData/PeakTable"), the integrated peak areas of "PeakData/PeakData" on
// the buffer times of "TimingData/BufTimes" (started at the first entry of "AcquisitionLog/Log"), and,
// for laser acquisitions, one sample and one laser-log sample per row of the scan table with the stage
// positions and laser states of the spot table.
//
// Two layouts of "PeakData/PeakData" (four dimensions): the instrument's own (root attribute
// "OstrelOptimized" missing or not 1) is writes × buffers × segments × peaks, one spectrum per
// segment; the optimized one is writes × buffers × 1 × peaks. Both are read in blocks of whole
// spectra, so every stored chunk is read once whatever the channel choice.
//
// Scan table ("ScanData/Data" of "ImageData", or of "SpotAnalysisData" when there is no "ImageData"):
// one row per scan of at least six values, each truncated to a 32-bit integer:
//   column 0  scan number (kept, not used)
//   column 1  reference flag: nonzero marks a reference-material scan
//   column 2  background flag: 1 marks a background scan (wins over the reference flag)
//   column 3  first index: the scan's first point in the buffer times and the spot table
//   column 4  point count: the points of the scan
//   column 5  reserved (kept, not used)
//
// What a file cannot give is reported once, naming the file and the reason: an unreadable peak table,
// missing or disagreeing peak data, missing buffer times, fewer buffer times than points (the points
// without a time are left out, never placed at 1970), a channel choice larger than memory allows (the
// message says how many channels fit). The run always ends with one finished().
class ICPTOFImporter : public ShippedImporter<ICPTOFImporter>
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    ICPTOFImporter();
    ~ICPTOFImporter() override;

    bool correctFormat() override;

    // The channels to import: the setting "icpTOF/Channels", or every channel when it is empty.
    QStringList selectedChannels() const;

    struct ScanRecord
    {
        qint32 scanNumber = 0;
        qint32 referenceFlag = 0;
        qint32 backgroundFlag = 0;
        qint32 firstIndex = 0;
        qint32 pointCount = 0;
        qint32 reserved = 0;
    };

    // Reads the peak table into the channel names (opening the file when it is not open yet); the
    // channel chooser calls it by name, then allLabels().
    Q_INVOKABLE void readLabels();
    Q_INVOKABLE QStringList allLabels() const;

public slots:
    void importData() override;

private:
    void run(const QString& origin);
    void readMetaData();
    void readTimeStamps();
    void readPeakData(bool optimized);
    void assembleImport();
    void openFile();

    std::shared_ptr<H5File> m_file;
    QString m_sampleName;
    int m_nbrBlocks = 1;
    int m_nbrMemories = 1;
    int m_nbrSegments = 1;
    int m_nbrWaveforms = 1;
    int m_tofPeriod = 1;
    int m_optimized = 0;
    std::vector<QString> m_channelNames;
    QList<ScanRecord> m_scanRecords;
    bool m_hasScanData = false;
    QMap<QString, QVariant> m_imageAttributes;
    QHash<QString, OstrelArray> m_laserArrays;
    OstrelArray m_timeStamps;
    arma::uvec m_incompleteTimes;
    QHash<QString, OstrelArray> m_channelData;
    bool m_segmentTimes = false;

    // Why a phase could not give what the import needs (empty while all is well).
    QString m_problem;
    // Warnings of the phases, logged once the run ends.
    QStringList m_warnings;
    // The peaks whose names were met before and were given a letter, said with the warnings.
    QStringList m_renamed;
    QString m_origin;
};
