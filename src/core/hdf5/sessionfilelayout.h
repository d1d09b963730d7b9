#pragma once

#include "ostrelcore_global.h"
#include "ostreltypes.h"
#include "records/timeseriesdata.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <stdexcept>

// The layout of a session file, shared by the session exporter and importer so that both speak one
// format: object names, stored names, text forms, packed vectors and channel properties.
namespace SessionFileLayout {

constexpr int kFormatVersion = 1;

// Root attributes and groups.
inline const QString kFormatVersionAttribute = QStringLiteral("FileFormatVersion");
inline const QString kUuid = QStringLiteral("Uuid");
inline const QString kOverview = QStringLiteral("Overview");
inline const QString kStatsMethods = QStringLiteral("StatsMethods");
inline const QString kResults = QStringLiteral("Results");
inline const QString kResultsData = QStringLiteral("Data");
inline const QString kSelectionGroups = QStringLiteral("SelectionGroups");
inline const QString kFiles = QStringLiteral("Files");
inline const QString kSamples = QStringLiteral("Samples");
inline const QString kLaserLogSamples = QStringLiteral("Laser Log Samples");
inline const QString kMessages = QStringLiteral("Messages");
inline const QString kSpecial = QStringLiteral("Special");
inline const QString kIndexTime = QStringLiteral("IndexTime");
inline const QString kNotes = QStringLiteral("Notes");
inline const QString kDrsSettings = QStringLiteral("DRS Settings");
inline const QString kQaqcState = QStringLiteral("QAQC State");
inline const QString kTimeSeriesState = QStringLiteral("TimeSeries State");
inline const QString kRmData = QStringLiteral("RM Data");
inline const QString kUiPlugins = QStringLiteral("UIPlugins");

// Channel groups and the members of a stored channel.
inline const QString kNames = QStringLiteral("Names");
inline const QString kUsesIndexTime = QStringLiteral("UsesIndexTime");
inline const QString kProperties = QStringLiteral("Properties");
inline const QString kTimeSuffix = QStringLiteral("_time");
// Written for other readers of the file only: a channel's units, and what a time dataset counts.
inline const QString kUnitsAttribute = QStringLiteral("units");
inline const QString kTimeUnitsAttribute = QStringLiteral("time_units");
inline const char* const kTimeUnits = "s since 1970-01-01T00:00:00Z";
inline const QString kPackedSuffix = QStringLiteral("[QVD]");
inline const QString kTotalBeam = QStringLiteral("TotalBeam");

struct ChannelGroup
{
    const char* name;
    TimeSeriesData::TimeSeriesType type;
};
// In the order they are written and read.
constexpr ChannelGroup kChannelGroups[] = {{"Inputs", TimeSeriesData::tsInput},
                                           {"Intermediates", TimeSeriesData::tsIntermediate},
                                           {"Outputs", TimeSeriesData::tsOutput},
                                           {"Splines", TimeSeriesData::tsSpline},
                                           {"Temp", TimeSeriesData::tsTemp}};

// A record that is not what the layout says (text that is no JSON, a malformed packed vector).
class OSTREL_CORE_EXPORT FormatError : public std::runtime_error
{
public:
    explicit FormatError(const QString& what) : std::runtime_error(what.toStdString()) {}
};

// HDF5 takes "/" as its path separator: names of channels and groups are stored with "|" instead.
OSTREL_CORE_EXPORT QString storedName(const QString& name);
OSTREL_CORE_EXPORT QString restoredName(const QString& stored);

// "File %1", "Sample %1", counting from 1.
OSTREL_CORE_EXPORT QString fileRecordName(int n);
OSTREL_CORE_EXPORT QString sampleRecordName(int n);
// The number of a record name of that pattern ("File 12" gives 12), or 0 for any other name.
OSTREL_CORE_EXPORT int recordNumber(const QString& name, const QString& prefix);
// Names of records in the order of their numbers; names of no number follow in the order given.
OSTREL_CORE_EXPORT QStringList inRecordOrder(const QStringList& names, const QString& prefix);

// "yyyy-MM-dd hh:mm:ss.zzz".
OSTREL_CORE_EXPORT QString dateTimeText(const QDateTime& time);

// The indented JSON text of the framework's writer, and the strict reading of it.
OSTREL_CORE_EXPORT QString jsonText(const QJsonObject& object);
OSTREL_CORE_EXPORT QString jsonText(const QJsonArray& array);
OSTREL_CORE_EXPORT QJsonObject parseObject(const QString& text, const QString& what);
OSTREL_CORE_EXPORT QJsonArray parseArray(const QString& text, const QString& what);

// A vector of doubles as Base64 of the compressed data-stream form: a 32-bit big-endian count and
// big-endian doubles, behind a 32-bit big-endian length and the zlib stream of those bytes.
OSTREL_CORE_EXPORT QString packVector(const double* values, quint64 n);
// The vector of such a text; FormatError when the text is not one, without allocating more than the
// text's stated lengths allow.
OSTREL_CORE_EXPORT OstrelArray unpackVector(const QString& text);

// The channel's properties as stored: vectors of doubles and the named arrays packed under their
// name followed by "[QVD]", every other value as the framework's JSON conversion gives it.
OSTREL_CORE_EXPORT QJsonObject channelProperties(TimeSeriesData& channel);

} // namespace SessionFileLayout
