// The scheme's settings map: its operations, the session's copy, the JSON form, the stored defaults
// and the settings that schemes keep as properties of channels and selections.

#include "datareductionscheme/datareductionscheme.h"

#include "datamanager/datamanager.h"
#include "log/log.h"
#include "ostrellogging.h"
#include "sessionmanager.h"

#include <QSettings>
#include <QVector>

namespace {

// These strings are the keys under which values are stored and looked up again. With a changed
// key, defaults or maps saved earlier are no longer found, and reading falls back without an
// error.
const QString kDefaultSettings = QStringLiteral("DefaultSettings");
const QString kChannelSettings = QStringLiteral("ChannelSettings");
const QString kDefaultChannelSettings = QStringLiteral("DefaultChannelSettings");
const QString kSelectionSettings = QStringLiteral("SelectionSettings");
const QString kDefaultSelectionSettings = QStringLiteral("DefaultSelectionSettings");

// The kind matters only when values are counted for the most common one. The per-channel maps keep
// each property's value as the channel holds it.
enum class Kind { Text, Bool, Double };

struct ObjectSetting
{
    // Serves both as the property's name on the object and as its key in the collected maps, so
    // the two must stay the same text.
    const char* name;
    Kind kind;
};

// Properties of input channels that schemes use as per-channel settings.
const ObjectSetting kChannelProperties[] = {
    {"External standard", Kind::Text}, {"FitThroughZero", Kind::Bool},          {"Model", Kind::Text},
    {"FractionationCorrection", Kind::Bool}, {"FractionationFitType", Kind::Text},
};

// Properties of selections that schemes use as per-group settings.
const ObjectSetting kSelectionProperties[] = {
    {"Internal value", Kind::Double},
    {"Internal units", Kind::Text},
    {"Internal element", Kind::Text},
    {"Affinity elements", Kind::Text},
};

// A value as the kind; what does not convert (a missing value included) is the kind's empty value.
QVariant asKind(const QVariant& value, Kind kind)
{
    switch (kind) {
    case Kind::Text:
        return value.toString();
    case Kind::Bool:
        return value.toBool();
    case Kind::Double:
        return value.toDouble();
    }
    // Reached only by a Kind outside the three enumerators, since each of those returns above.
    return QVariant();
}

// The value of the property met most often over the maps held by entries (entries in key order, the
// first value to reach the highest count wins a tie); the kind's empty value when entries is empty.
QVariant mostCommonValue(const QVariantMap& entries, const QString& property, Kind kind)
{
    QVector<QPair<QVariant, int>> counts;
    for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) {
        // An entry without the property still votes, with the empty value: "Linear", missing,
        // missing gives the empty text with two votes against one.
        const QVariant value = asKind(it.value().toMap().value(property), kind);
        auto found = std::find_if(counts.begin(), counts.end(),
                                  [&value](const QPair<QVariant, int>& c) { return c.first == value; });
        if (found == counts.end())
            counts.append(qMakePair(value, 1));
        else
            ++found->second;
    }
    // max_element on an empty range would give the end iterator, which must not be dereferenced,
    // so this case leaves first.
    if (counts.isEmpty()) return asKind(QVariant(), kind);
    // Values stand in order of first appearance and max_element keeps the first of equal counts,
    // so A, B, B, A gives A.
    const auto best = std::max_element(counts.cbegin(), counts.cend(),
                                       [](const QPair<QVariant, int>& a, const QPair<QVariant, int>& b) {
                                           return a.second < b.second;
                                       });
    return best->first;
}

// N is deduced from the table passed in, so a row added to a table is picked up here. The result
// has every name of the table, even one that no entry holds.
template <size_t N>
QVariantMap mostCommonValues(const QVariantMap& entries, const ObjectSetting (&properties)[N])
{
    QVariantMap result;
    for (const ObjectSetting& p : properties) {
        const QString name = QString::fromLatin1(p.name);
        result.insert(name, mostCommonValue(entries, name, p.kind));
    }
    return result;
}

bool hasElement(const QSharedPointer<TimeSeriesData>& channel)
{
    return channel->properties().contains(QStringLiteral("Element"));
}

} // namespace

QVariantMap DataReductionScheme::settings()
{
    // A key the map lacks reads as its declared default, as the scheme reads it.
    return settingDeclarations().withDefaults(m_settings);
}

void DataReductionScheme::setSetting(QString name, QVariant value)
{
    m_settings.insert(name, value);
    Session().setDRSSettings(m_drsName, m_settings);
}

void DataReductionScheme::giveSettings(const QVariantMap& values)
{
    // Kept in a local because the loop uses pointers obtained from it while setSetting() may run
    // an override.
    const SettingDeclarations declarations = settingDeclarations();
    QVariantMap wholes;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        const SettingDeclaration* d = declarations.find(it.key());
        // A key without a declaration gives a null d and goes through setSetting() like a plain
        // value.
        if (d && d->kind() == SettingDeclaration::Dictionary)
            wholes.insert(it.key(), it.value());
        else
            setSetting(it.key(), it.value());
    }
    // Without dictionaries, everything has already gone through setSetting().
    if (wholes.isEmpty()) return;
    // The settings as held, with the sets given in place of theirs.
    QVariantMap held = settings();
    for (auto it = wholes.constBegin(); it != wholes.constEnd(); ++it) held.insert(it.key(), it.value());
    // restoreSettings() replaces the whole map, which is why it gets the held settings with the
    // new sets laid over them and not the sets alone. An override may take entries out of the map
    // here.
    restoreSettings(held);
    // restoreSettings() does not inform the session. What is handed over is m_settings, not held,
    // so that entries an override took out stay out.
    Session().setDRSSettings(m_drsName, m_settings);
}

void DataReductionScheme::restoreSettings(const QVariantMap& settings)
{
    m_settings = settings;
}

void DataReductionScheme::setDefaultSetting(QString name, QVariant value)
{
    // A script declares its settings by giving them defaults: of the default's kind.
    if (!m_declarations.contains(name)) m_declarations.declare(SettingDeclaration::ofDefault(name, value));
    // A value already held wins, so calling this again or after a restore changes nothing in the
    // map.
    if (!m_settings.contains(name)) m_settings.insert(name, value);
}

void DataReductionScheme::saveSettingsAsDefault()
{
    QSettings store;
    store.beginGroup(m_drsName);
    // Stores the map as held; declared defaults that settings() would fill in for absent keys are
    // not written.
    store.setValue(kDefaultSettings, m_settings);
}

bool DataReductionScheme::restoreDefaultSettings()
{
    QSettings store;
    store.beginGroup(m_drsName);
    // Tested before the assignment, since a missing key would read as an empty map and wipe the
    // settings.
    if (!store.contains(kDefaultSettings)) return false;
    m_settings = store.value(kDefaultSettings).toMap();
    return true;
}

void DataReductionScheme::printSettingsToDebug()
{
    QString text = QStringLiteral("%1 settings:\n").arg(m_drsName);
    // Nested maps have no text form in QVariant and print as an empty value after their key.
    for (auto it = m_settings.constBegin(); it != m_settings.constEnd(); ++it)
        text += it.key() + QStringLiteral(": ") + it.value().toString() + QLatin1Char('\n');
    OvLog().debug(text);
}

void DataReductionScheme::write(QJsonObject& json) const
{
    // Replaces the whole object, so anything the caller had put in json before is gone.
    json = QJsonObject::fromVariantMap(m_settings);
}

void DataReductionScheme::read(const QJsonObject& json)
{
    // JSON has fewer types than QVariant, so a value can come back as another type than the one
    // written. The session's copy is not updated.
    m_settings = json.toVariantMap();
    qCDebug(lcData) << Q_FUNC_INFO << m_settings << json;
}

QVariantMap DataReductionScheme::extraSettingsFromObjectProperties()
{
    QVariantMap channelSettings;
    for (const QSharedPointer<TimeSeriesData>& channel : m_data->timeSeriesList(TimeSeriesData::tsInput)) {
        const QVariantMap properties = channel->properties();
        if (!properties.contains(QStringLiteral("Element"))) continue;
        QVariantMap own;
        for (const ObjectSetting& p : kChannelProperties) {
            const QString name = QString::fromLatin1(p.name);
            // Absent properties are left out, so restoring this channel's own entry does not
            // create them.
            if (properties.contains(name)) own.insert(name, properties.value(name));
        }
        channelSettings.insert(channel->name(), own);
    }

    QVariantMap selectionSettings;
    for (const QSharedPointer<SelectionGroup>& group :
         m_data->selectionGroups(SelectionGroup::sgReferenceMaterial | SelectionGroup::sgSample)) {
        QVariantMap bySelection;
        for (const QSharedPointer<Selection>& selection : group->selections()) {
            const QVariantMap properties = selection->properties();
            QVariantMap own;
            for (const ObjectSetting& p : kSelectionProperties) {
                const QString name = QString::fromLatin1(p.name);
                if (properties.contains(name)) own.insert(name, properties.value(name));
            }
            bySelection.insert(selection->name(), own);
        }
        // A group is reduced to one value per property: selections with "Internal value" 43, 43
        // and 40 are kept as 43.
        selectionSettings.insert(group->name(), mostCommonValues(bySelection, kSelectionProperties));
    }

    // The selection defaults are counted over groups, not selections, so a group of fifty
    // selections has the same one vote as a group of one.
    return QVariantMap{
        {kChannelSettings, channelSettings},
        {kDefaultChannelSettings, mostCommonValues(channelSettings, kChannelProperties)},
        {kSelectionSettings, selectionSettings},
        {kDefaultSelectionSettings, mostCommonValues(selectionSettings, kSelectionProperties)},
    };
}

void DataReductionScheme::restoreExtraSettingsFromObjectProperties(const QVariantMap& settings)
{
    const QVariantMap channelSettings = settings.value(kChannelSettings).toMap();
    const QVariantMap defaultChannelSettings = settings.value(kDefaultChannelSettings).toMap();
    for (const QSharedPointer<TimeSeriesData>& channel : m_data->timeSeriesList(TimeSeriesData::tsInput)) {
        if (!hasElement(channel)) continue;
        // The defaults are used only for a channel without an entry. An entry that exists but is
        // empty counts as found and sets nothing.
        const QVariantMap values = channelSettings.contains(channel->name())
                                       ? channelSettings.value(channel->name()).toMap()
                                       : defaultChannelSettings;
        for (auto it = values.constBegin(); it != values.constEnd(); ++it)
            channel->setProperty(it.key().toLocal8Bit().constData(), it.value());
    }

    const QVariantMap selectionSettings = settings.value(kSelectionSettings).toMap();
    const QVariantMap defaultSelectionSettings = settings.value(kDefaultSelectionSettings).toMap();
    for (const QSharedPointer<SelectionGroup>& group :
         m_data->selectionGroups(SelectionGroup::sgReferenceMaterial | SelectionGroup::sgSample)) {
        const QVariantMap values = selectionSettings.contains(group->name())
                                       ? selectionSettings.value(group->name()).toMap()
                                       : defaultSelectionSettings;
        // Every selection of the group gets the same values, so one that held 40 among 43s holds
        // 43 afterwards. Properties not named in the map are left alone.
        for (const QSharedPointer<Selection>& selection : group->selections())
            for (auto it = values.constBegin(); it != values.constEnd(); ++it)
                selection->setProperty(it.key(), it.value());
    }
}
