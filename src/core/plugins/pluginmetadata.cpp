/*
 * Builds plug-in descriptions: the full constructor copies its arguments into the fields, and
 * shipped() calls it with the values common to plug-ins that come with the program, leaving kind,
 * name, description and version to the caller.
 */
#include "plugins/pluginmetadata.h"

namespace OstrelPlugin {

PluginMetaData::PluginMetaData(Type type, const QString& name, const QString& description,
                               const QString& version, const QString& authors, const QString& contact,
                               const QString& references, const QString& libraryPath,
                               const QString& scriptPath, bool valid, bool disabled, bool spareFlag)
    : type(type), name(name), description(description), version(version), authors(authors), contact(contact),
      references(references), libraryPath(libraryPath), scriptPath(scriptPath), valid(valid),
      disabled(disabled), spareFlag(spareFlag)
{
}

PluginMetaData PluginMetaData::shipped(Type type, const QString& name, const QString& description,
                                       const QString& version)
{
    // Arguments are matched by position alone: the closing true, false, true are valid, disabled
    // and spareFlag, and swapping them would still compile.
    return PluginMetaData(type, name, description, version, QStringLiteral("Ostrel developers"),
                          QStringLiteral("support@ostrel.org"), QStringLiteral("None"), QString(), QString(), true,
                          false, true);
}

} // namespace OstrelPlugin

#include "moc_pluginmetadata.cpp"
