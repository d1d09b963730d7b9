/*
 * Gives the settings keys their value types and default values. A value for a key goes through
 * convertToKeyType, which looks up the type in one table and accepts, converts or refuses the
 * value without storing anything. Two resets write defaults straight into QSettings:
 * writeRestoredDefaults and resetSettings share writeCommonDefaults, then add their own keys. The
 * resets bypass the table, so a new key with a default needs an entry in the table and a line in
 * the reset that should cover it.
 */
#include "settingscatalogue.h"

#include "datamanager/datamanager.h"
#include "python/pythoninstallation.h"
#include "records/statsmethodnames.h"
#include "records/timeseriesdata.h"
#include "sessionmanager.h"
#include "system/installlayout.h"

#include <QFont>
#include <QHash>
#include <QSettings>

#include <algorithm>

namespace catalogue {

// The suffix is appended as it stands, so it must bring its own leading slash, as "/DRS" does.
QString defaultFolder(const QString& suffix)
{
    return installlayout::dataFolder() + suffix;
}

QString defaultPythonPath()
{
    // The leading :: reaches the global function; without it this one would call itself without
    // end.
    return ::defaultPythonPath();
}

namespace {

// The table is built at the first call and shared afterwards. Keys are full paths with their
// group, such as "Paths/PythonPath", and must match exactly, case included.
const QHash<QString, int>& types()
{
    static const QHash<QString, int> table = {
        {QStringLiteral("Language"), QMetaType::QString},
        {QStringLiteral("agilentDateFormat"), QMetaType::QString},
        {QStringLiteral("agilentXMLLabelField"), QMetaType::QString},
        {QStringLiteral("agilentTimeLineOption"), QMetaType::QString},
        {QStringLiteral("xSeriesDateFormat"), QMetaType::QString},
        {QStringLiteral("ImportLocale"), QMetaType::Int},
        {QStringLiteral("PETimeStampOption"), QMetaType::QString},
        {QStringLiteral("icpTOF/Channels"), QMetaType::QStringList},
        {QStringLiteral("icpTOF/ConvertToCPS"), QMetaType::Bool},
        {QStringLiteral("Vitesse/Channels"), QMetaType::QStringList},
        {QStringLiteral("Vitesse/BackgroundSubtracted"), QMetaType::Bool},
        {QStringLiteral("ostrel3importer/noninputs"), QMetaType::Bool},
        {QStringLiteral("ostrel3importer/drs"), QMetaType::Bool},
        {QStringLiteral("ImportSessionRMData"), QMetaType::Bool},
        {QStringLiteral("MinimumLaserLogOnDuration"), QMetaType::Double},
        {QStringLiteral("LogEventsToKeep"), QMetaType::Int},
        {QStringLiteral("Paths/ReferenceMaterialPath"), QMetaType::QString},
        {QStringLiteral("Paths/ImportersPath"), QMetaType::QString},
        {QStringLiteral("Paths/DataReductionSchemesPath"), QMetaType::QString},
        {QStringLiteral("Paths/QAQCModulesPath"), QMetaType::QString},
        {QStringLiteral("Paths/UIPluginsPath"), QMetaType::QString},
        {QStringLiteral("Paths/PythonPath"), QMetaType::QString},
        {QStringLiteral("Stats/BaselineDefault"), QMetaType::Int},
        {QStringLiteral("Stats/NormalDefault"), QMetaType::Int},
        {QStringLiteral("Splines/BaselineDefault"), QMetaType::Int},
        {QStringLiteral("Splines/ReferenceMaterialDefault"), QMetaType::Int},
        {QStringLiteral("Splines/Discontinuities/Mode"), QMetaType::QString},
        {QStringLiteral("Splines/Discontinuities/Gap"), QMetaType::Int},
        {QStringLiteral("Stylesheet"), QMetaType::QString},
        {QStringLiteral("UseColorblindStyleMods"), QMetaType::Bool},
        {QStringLiteral("PythonEditor/ColorScheme"), QMetaType::QString},
        {QStringLiteral("PythonEditor/Font"), QMetaType::QFont},
        {QStringLiteral("Database/BusyTimeout"), QMetaType::Double},
        {QStringLiteral("Multithreading/Importers"), QMetaType::Bool},
        {QStringLiteral("Multithreading/DRS"), QMetaType::Bool},
        {QStringLiteral("Multithreading/Exporters"), QMetaType::Bool},
        {QStringLiteral("PythonEnabled"), QMetaType::Bool},
        {QStringLiteral("PythonImporters/FormatTimeLimit_s"), QMetaType::Double},
        {QStringLiteral("PythonImporters/ImportTimeLimit_s"), QMetaType::Double},
        {QStringLiteral("MinimumAdjustableSelectionDuration_s"), QMetaType::Double},
        {QStringLiteral("Imaging/ImageLongLength"), QMetaType::Int},
        {QStringLiteral("ConvertPPMtoWtPCOutputChannels"), QMetaType::Bool},
        {QStringLiteral("UseIsotopicConcentrations"), QMetaType::Bool},
        {QStringLiteral("FirstRun"), QMetaType::Bool},
    };
    return table;
}

// The result alone can't tell a false value from an unusable one; `ok` does.
bool boolFrom(const QVariant& value, bool* ok)
{
    *ok = true;
    if (value.userType() == QMetaType::Bool)
        return value.toBool();
    if (value.userType() == QMetaType::QString) {
        // Only these four words count, after trimming and ignoring case: " TRUE " gives true,
        // while "yes" and "2" are refused.
        const QString text = value.toString().trimmed().toLower();
        if (text == QLatin1String("true") || text == QLatin1String("1"))
            return true;
        if (text == QLatin1String("false") || text == QLatin1String("0"))
            return false;
    } else if (value.canConvert<double>() && value.userType() != QMetaType::QVariantMap &&
               value.userType() != QMetaType::QVariantList) {
        // For real numbers any value but zero is true, so the number 2 passes where the text "2"
        // does not.
        return value.toDouble() != 0.0;
    }
    *ok = false;
    return false;
}

} // namespace

// A key missing from the table gives UnknownType, which convertToKeyType takes as "no rule for
// this key", not as an error.
int keyType(const QString& key)
{
    return types().value(key, QMetaType::UnknownType);
}

// The return value decides whether `converted` may be used: a refused Bool has already written
// false into it, while the other refusals leave it untouched.
bool convertToKeyType(const QString& key, const QVariant& value, QVariant* converted)
{
    const int type = keyType(key);
    // This comes before the null check, so a key without a known type passes any value through
    // unchanged, even an invalid one.
    if (type == QMetaType::UnknownType) {
        *converted = value;
        return true;
    }
    if (!value.isValid() || value.isNull())
        return false;
    const int from = value.userType();
    const bool container = from == QMetaType::QVariantMap || from == QMetaType::QVariantHash;
    bool ok = false;
    switch (type) {
    case QMetaType::Bool:
        *converted = boolFrom(value, &ok);
        return ok;
    case QMetaType::Int: {
        if (container || from == QMetaType::QVariantList || from == QMetaType::QStringList)
            return false;
        // Going through text treats numbers and strings alike: 60, 60.0 and "60" all give 60. A
        // bool is refused, because its text is "true" or "false".
        const double d = value.toString().toDouble(&ok);
        // The round trip through qint64 finds fractions: 60.5 comes back as 60 and is refused.
        // 3000000000 is whole but above INT_MAX, so the range test refuses it instead of letting
        // the cast below change it.
        if (!ok || d != double(qint64(d)) || d < INT_MIN || d > INT_MAX)
            return false;
        *converted = int(d);
        return true;
    }
    case QMetaType::Double: {
        if (container || from == QMetaType::QVariantList || from == QMetaType::QStringList)
            return false;
        const double d = value.toString().toDouble(&ok);
        if (!ok)
            return false;
        *converted = d;
        return true;
    }
    case QMetaType::QString:
        // Lists are refused by type because QVariant would turn a string list of one item into
        // that item's text.
        if (container || from == QMetaType::QVariantList || from == QMetaType::QStringList)
            return false;
        *converted = value.toString();
        return true;
    case QMetaType::QStringList:
        // A lone string becomes a list of one and is not split: "a,b" stays a single item. An
        // empty string gives an empty list.
        if (from == QMetaType::QString) {
            *converted = value.toString().isEmpty() ? QStringList() : QStringList{value.toString()};
            return true;
        }
        if (from != QMetaType::QVariantList && from != QMetaType::QStringList)
            return false;
        // Checked item by item, since toStringList() would quietly turn a number such as 5 into
        // "5". An empty list passes.
        for (const QVariant& item : value.toList())
            if (item.userType() != QMetaType::QString)
                return false;
        *converted = value.toStringList();
        return true;
    case QMetaType::QFont: {
        if (from == QMetaType::QFont) {
            *converted = value;
            return true;
        }
        if (from != QMetaType::QString)
            return false;
        QFont font;
        // The text must be in the form QFont::toString() writes. Empty text is accepted and gives
        // an invalid QVariant, the value writeRestoredDefaults stores for "PythonEditor/Font".
        if (!value.toString().isEmpty() && !font.fromString(value.toString()))
            return false;
        *converted = value.toString().isEmpty() ? QVariant() : QVariant(font);
        return true;
    }
    // A type newly used in types() needs its own case above, or every value for its keys is
    // refused.
    default:
        return false;
    }
}

std::vector<std::pair<QString, int>> statsMethods()
{
    // The names the log uses too, ordered by text.
    std::vector<std::pair<QString, int>> methods;
    // Walks the enum by number with both ends included, so a method is listed only if its value
    // lies between these two.
    for (int m = TimeSeriesData::smMeanNoOutlierRejection; m <= TimeSeriesData::smGeoMean3SDOutlierRejection; ++m)
        methods.emplace_back(statsMethodName(TimeSeriesData::StatsMethod(m)), m);
    // Pairs compare by name first and by number only for equal names. The position in the list is
    // therefore not the method's number; use the pair's second part.
    std::sort(methods.begin(), methods.end());
    return methods;
}

// The first entry is the one writeCommonDefaults stores for both date format keys.
QStringList dateFormats()
{
    return {QStringLiteral("dd MM yyyy hh mm ss"),   QStringLiteral("MM dd yyyy hh mm ss"),
            QStringLiteral("yyyy MM dd hh mm ss"),   QStringLiteral("yyyy dd MM hh mm ss"),
            QStringLiteral("dd MMMM yyyy hh mm ss"), QStringLiteral("MMMM dd yyyy hh mm ss"),
            QStringLiteral("dd MMM yyyy hh mm ss"),  QStringLiteral("MMM dd yyyy hh mm ss")};
}

namespace {

// The values both resets write: language, date formats, the six folders, the thread-pool switches.
void writeCommonDefaults(QSettings& settings, bool withTimeOptions)
{
    settings.setValue(QStringLiteral("Language"), QStringLiteral("English"));
    settings.setValue(QStringLiteral("agilentDateFormat"), QStringLiteral("dd MM yyyy hh mm ss"));
    settings.setValue(QStringLiteral("xSeriesDateFormat"), QStringLiteral("dd MM yyyy hh mm ss"));
    // True for writeRestoredDefaults, false for resetSettings, which leaves these three keys as
    // they were stored.
    if (withTimeOptions) {
        settings.setValue(QStringLiteral("agilentTimeLineOption"), QStringLiteral("Use 'Acquired' Time"));
        settings.setValue(QStringLiteral("PETimeStampOption"), QStringLiteral("NetCDF File timestamp"));
        settings.setValue(QStringLiteral("ImportSessionRMData"), true);
    }
    // Until endGroup() each key gets the prefix "Paths/". The "Multithreading/..." keys must stay
    // after it, or they would land inside that group.
    settings.beginGroup(QStringLiteral("Paths"));
    settings.setValue(QStringLiteral("DataReductionSchemesPath"), defaultFolder(QStringLiteral("/DRS")));
    settings.setValue(QStringLiteral("ImportersPath"), defaultFolder(QStringLiteral("/Importers")));
    settings.setValue(QStringLiteral("QAQCModulesPath"), defaultFolder(QStringLiteral("/QAQC")));
    settings.setValue(QStringLiteral("UIPluginsPath"), defaultFolder(QStringLiteral("/UI")));
    settings.setValue(QStringLiteral("ReferenceMaterialPath"), defaultFolder(QStringLiteral("/ReferenceMaterials")));
    settings.setValue(QStringLiteral("PythonPath"), defaultPythonPath());
    // Only resetSettings comes here. The two removals act inside the group, so they delete
    // "Paths/ImagingInspectorsPath" and "Paths/DatabaseScriptsPath".
    if (!withTimeOptions) {
        settings.setValue(QStringLiteral("PythonHelpersPath"), QStringLiteral(":/site-packages"));
        settings.remove(QStringLiteral("ImagingInspectorsPath"));
        settings.remove(QStringLiteral("DatabaseScriptsPath"));
    }
    settings.endGroup();
    settings.setValue(QStringLiteral("Multithreading/Importers"), false);
    settings.setValue(QStringLiteral("Multithreading/DRS"), false);
    settings.setValue(QStringLiteral("Multithreading/Exporters"), false);
}

} // namespace

// Leaves "PythonEnabled" and "FirstRun" alone, unlike resetSettings. Keys of the table that are
// not written here, such as "Database/BusyTimeout", keep their stored values.
void writeRestoredDefaults()
{
    QSettings settings;
    writeCommonDefaults(settings, true);
    // The session's data manager, when there is one, gets the same numbers as the two Stats keys
    // below, 0 and 2. Change both places together.
    if (DataManager* data = Session().data()) {
        data->setBaselineStatsMethod(TimeSeriesData::StatsMethod(0));
        data->setNormalStatsMethod(TimeSeriesData::StatsMethod(2));
    }
    settings.setValue(QStringLiteral("Stats/BaselineDefault"), 0);
    settings.setValue(QStringLiteral("Stats/NormalDefault"), 2);
    settings.setValue(QStringLiteral("Splines/BaselineDefault"), 23);
    settings.setValue(QStringLiteral("Splines/ReferenceMaterialDefault"), 23);
    settings.setValue(QStringLiteral("Splines/Discontinuities/Mode"), QStringLiteral("None"));
    settings.setValue(QStringLiteral("Splines/Discontinuities/Gap"), 60);
    settings.setValue(QStringLiteral("PythonEditor/Font"), QVariant());
    settings.setValue(QStringLiteral("PythonEditor/ColorScheme"), QStringLiteral("Default"));
    settings.setValue(QStringLiteral("Stylesheet"), QStringLiteral("dark.css"));
    settings.setValue(QStringLiteral("UseColorblindStyleMods"), false);
    settings.setValue(QStringLiteral("UseIsotopicConcentrations"), false);
    settings.setValue(QStringLiteral("ConvertPPMtoWtPCOutputChannels"), false);
    settings.setValue(QStringLiteral("Vitesse/Channels"), QVariant());
    settings.setValue(QStringLiteral("Vitesse/BackgroundSubtracted"), false);
    settings.setValue(QStringLiteral("icpTOF/Channels"), QVariant());
    settings.setValue(QStringLiteral("icpTOF/ConvertToCPS"), true);
    settings.setValue(QStringLiteral("MinimumLaserLogOnDuration"), 0);
    settings.setValue(QStringLiteral("LogEventsToKeep"), 0);
}

} // namespace catalogue

void resetSettings()
{
    QSettings settings;
    // Only the common values and the two keys below are written; others, such as "Stylesheet" and
    // the Splines keys, stay as stored.
    catalogue::writeCommonDefaults(settings, false);
    settings.setValue(QStringLiteral("PythonEnabled"), true);
    // ostrelMain reads this key after the Shift prompt that calls this reset, so the first-run
    // dialog appears in the same start.
    settings.setValue(QStringLiteral("FirstRun"), true);
}
