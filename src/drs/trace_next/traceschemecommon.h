#pragma once

// What the two trace-element schemes share: their plug-in description, the default settings, the
// channel exceptions, the check of the settings before a run, the element of a channel name, the units
// of an internal standard, the conversion of their concentration channels to weight percent and the
// small channel helpers of their runs.

#include "helpers/settingdeclaration.h"
#include "plugins/pluginmetadata.h"
#include "results/result.h"

#include <QLoggingCategory>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

// Developer diagnostics of the trace-element schemes ("ostrel.drs.trace").
Q_DECLARE_LOGGING_CATEGORY(lcTraceSchemes)

class DataManager;
class ReferenceMaterialManager;
class TimeSeriesData;

namespace TraceSchemeCommon {

// The key under which the channel exceptions travel with the settings.
inline const QString kExceptions = QStringLiteral("exceptions");

// The plug-in description of a trace-element scheme of the given name (both describe the same method
// and cite the same paper).
OstrelPlugin::PluginMetaData schemeMetaData(const QString& name);

// A channel's property as text; empty when the channel does not carry it.
QString text(const QSharedPointer<TimeSeriesData>& channel, const char* property);

// Channels made on a pool thread belong to the application's thread once registered, like all others:
// moves the channel there (nothing without an application object).
void adopt(const QSharedPointer<TimeSeriesData>& channel);

// The name of the first input channel, or "TotalBeam" in a session without input channels: the
// default index and mask channel.
QString firstInputChannelName(DataManager* data);

// The settings that both schemes hold as they are made, as they store them: index channel, mask and
// full quantification.
QVariantMap defaultSettings(DataManager* data);

// Every setting both schemes read, with the defaults of defaultSettings: the index channel, the mask
// (the shared step's), "Full-Quant", the default external standard "DefaultRefMat" (none by default),
// the channel exceptions (a channel name to the reference material that calibrates it) and the
// standard of the yield step, "MasterExternal".
SettingDeclarations sharedDeclarations(DataManager* data);

// The settings whose default is the session's first input channel, "IndexChannel" and "MaskChannel",
// declared as sharedDeclarations declares them for the session as it is now. A scheme holds them only
// once they are chosen: until then a run reads them from the session it runs on.
const QStringList& sessionChannelKeys();
SettingDeclarations sessionChannelDeclarations(DataManager* data);

// The entries of a channel-exceptions value (a map, or anything Qt iterates as an associative
// container), each value as text. Anything else gives no entries.
QVariantMap exceptionEntries(const QVariant& value);

// The channel property that records the external standard a run gave a channel from the scheme's
// settings (the default material, a channel exception), where the channel had none: the material's
// name. While the channel's "External standard" is still that name, the standard follows the
// settings: every run gives it anew, from the settings it has then, as a fresh run would. A standard
// chosen for the channel since (in the table, by a script) differs from it and stays.
inline const char* const kStandardFromSettings = "External standard from settings";

// Whether the channel's "External standard" is one a run gave it from the settings (see above).
bool standardFromSettings(const QSharedPointer<TimeSeriesData>& channel);
// Gives the channel its external standard from the settings, marked as such.
void giveStandardFromSettings(const QSharedPointer<TimeSeriesData>& channel, const QVariant& standard);
// Makes the channel's "External standard" the one chosen for it: no longer follows the settings.
void chooseStandard(const QSharedPointer<TimeSeriesData>& channel, const QVariant& standard);
// At a run's start: the channels whose standard an earlier run gave from the settings lose it (and
// the mark), so that this run gives them one from its own settings, as a fresh run does.
void forgetStandardsFromSettings(const QList<QSharedPointer<TimeSeriesData>>& channels);

// Whether a session allows a run: some input channel carries "External standard" that was chosen
// for it (one an earlier run gave from the settings is given anew by this run), or "DefaultRefMat"
// names a material, which the run gives every channel without one; and, in full quantification,
// some selection carries all three internal-standard properties. On false, error is set to the
// reason.
bool settingsValid(DataManager* data, bool fullQuant, const QString& defaultRefMat, QString* error);

// The element of a channel name: its first run of characters that are not decimal digits ("Ca43" and
// "43Ca" give "Ca"); empty for a name of digits only.
QString elementOfName(const QString& name);

// The units whose key is the text exactly (case-sensitive); false in ok when no key matches.
Result::Units unitsFromKey(const QString& key, bool* ok);

// Why a selection's internal standard cannot be used, in the words that follow "1 selection of
// Sample" (has) and "2 selections of Sample" (have): "has no internal standard", "has the internal
// standard value "abc", which is not a number, and no concentrations". Both empty when it can be
// used. The names are the "Internal element" entries; a value must be a number (not a yes/no value)
// that Result::concentrationProblem takes in its units (above 0 and no more than a whole sample);
// units must be a units key, and may be left out where emptyUnitsAllowed (they are then wt %).
struct InternalStandardProblem
{
    QString has;
    QString have;
    bool isProblem() const { return !has.isEmpty(); }
};
InternalStandardProblem internalStandardProblem(const QStringList& names, const QVariant& value, const QVariant& units,
                                                bool emptyUnitsAllowed);

// Whether the application setting asks for concentration channels in weight percent.
bool convertToWeightPercentRequested();

// Converts the scheme's own output channels (property "DRS" equal to drsName) whose reference material
// holds their element in wtpc to weight percent: values divided by 10^4, "Units" "wt%", every "ppm" of
// the name replaced by "wtpc". An unknown material or element throws.
void convertOwnOutputsToWeightPercent(DataManager* data, ReferenceMaterialManager* rms, const QString& drsName);

// The relative uncertainty of a reference material's value of an element: its uncertainty over its
// value, both in the units the material stores them in; NaN when the material has no uncertainty.
double relativeUncertainty(const Result& value);

} // namespace TraceSchemeCommon
