#pragma once

#include "ostrelcore_global.h"

#include <QMetaType>
#include <QObject>
#include <QString>

namespace OstrelPlugin {
Q_NAMESPACE_EXPORT(OSTREL_CORE_EXPORT)

// The kinds of plug-in; the key names are used as text (settings, script headers, start-up options).
enum Type { Importer = 0, Exporter = 1, DRS = 2, QAQC = 3, UI = 4 };
Q_ENUM_NS(Type)

// The description of one plug-in: what it is, who made it, where it lives, whether it works and is on.
struct OSTREL_CORE_EXPORT PluginMetaData
{
    PluginMetaData() = default;
    PluginMetaData(Type type, const QString& name, const QString& description, const QString& version,
                   const QString& authors, const QString& contact, const QString& references,
                   const QString& libraryPath, const QString& scriptPath, bool valid, bool disabled,
                   bool spareFlag);
    PluginMetaData(const PluginMetaData&) = default;
    PluginMetaData(PluginMetaData&&) noexcept = default;
    PluginMetaData& operator=(const PluginMetaData&) = default;
    PluginMetaData& operator=(PluginMetaData&&) noexcept = default;
    ~PluginMetaData() = default;

    // A plug-in that comes with the program: its developers as authors with their support address,
    // references "None", no library or script path (the plug-in manager fills in the library's),
    // valid and enabled.
    static PluginMetaData shipped(Type type, const QString& name, const QString& description,
                                  const QString& version);

    // Every producer sets the kind; a default record says Importer only so that it is never garbage.
    Type type = Importer;
    QString name;
    QString description;
    QString version;
    QString authors;
    QString contact;
    QString references;
    QString libraryPath;
    QString scriptPath;
    bool valid = true;
    bool disabled = false;
    // Carried and copied unchanged; nothing acts on it.
    bool spareFlag = true;
};

} // namespace OstrelPlugin

Q_DECLARE_METATYPE(OstrelPlugin::PluginMetaData)
