// Scripted plug-ins: Python files whose leading comment lines ("#/ Key: value") describe them. Each kind
// has a compiled host plug-in that runs its scripts; the scripts are filed here like libraries.

#include "plugins/pluginmanager.h"

#include "log/log.h"
#include "ostrellogging.h"
#include "plugins/libraryscancache.h"
#include "plugins/pythonpluginheader.h"
#include "plugins/scansettings.h"
#include "python/ostrelpython.h"
#include "python/pythonheaders.h"
#include "system/installlayout.h"

#include <QDir>
#include <QFile>
#include <QDateTime>
#include <QFileInfo>
#include <QMetaEnum>
#include <QSettings>

#include <stdexcept>

using OstrelPlugin::PluginMetaData;
using OstrelPlugin::Type;

namespace {

QString typeKey(Type type)
{
    return QString::fromLatin1(QMetaEnum::fromType<Type>().valueToKey(int(type)));
}

// Reads the header lines of a script into md. Returns whether a "type" line named the expected kind
// before reading ended (a type line of another kind ends it at once).
bool readHeader(const QByteArray& text, pythonpluginheader::Grammar grammar, bool withContact, Type type,
                PluginMetaData& md)
{
    // Both sides are lowered, so "Type: importer" and "Type: Importer" match alike here, while
    // parsePyPluginType() accepts only the enumerator's exact spelling.
    const QString expected = typeKey(type).toLower();
    bool accepted = false;
    // Lines are taken in file order: a repeated key overwrites the earlier value and an unknown
    // key is passed over. Fields read before a mismatching type line stay in md, so callers must
    // drop md when the result is false.
    for (const pythonpluginheader::Line& line : pythonpluginheader::headerLines(text, grammar)) {
        const QString& key = line.key;
        const QString& value = line.value;
        if (key == QLatin1String("name"))
            md.name = value;
        else if (key == QLatin1String("description"))
            md.description = value;
        else if (key == QLatin1String("version"))
            md.version = value;
        else if (key == QLatin1String("authors"))
            md.authors = value;
        else if (key == QLatin1String("references"))
            md.references = value;
        else if (key == QLatin1String("contact") && withContact)
            md.contact = value;
        else if (key == QLatin1String("type")) {
            if (value.toLower() != expected)
                break;
            accepted = true;
        }
    }
    return accepted;
}

} // namespace

// Each thread has its own pointer, null until set there. While it is set, disabledInSettings() and
// pythonSwitchedOn() read through it; otherwise each call builds its own QSettings. Whoever sets
// it must clear it before the settings object dies, or later lookups on that thread would use a
// dangling pointer.
thread_local QSettings* OstrelPlugin::t_scanSettings = nullptr;

bool PluginManager::disabledInSettings(const QString& name)
{
    const QString key = QStringLiteral("Plugins/%1/disabled").arg(name);
    if (OstrelPlugin::t_scanSettings)
        return OstrelPlugin::t_scanSettings->value(key, false).toBool();
    return QSettings().value(key, false).toBool();
}

QString PluginManager::scriptFolder(Type type)
{
    // A path in the settings wins over the kind's subfolder of the data folder. These lookups do
    // not go through t_scanSettings. A value outside the enum gives an empty path, which
    // findPythonPlugins() takes as nothing to scan.
    const QString app = installlayout::dataFolder();
    switch (type) {
    case OstrelPlugin::Importer:
        return QSettings().value(QStringLiteral("Paths/ImportersPath"), app + QStringLiteral("/Importers")).toString();
    case OstrelPlugin::Exporter:
        return QSettings().value(QStringLiteral("Paths/PythonExportersPath"), app + QStringLiteral("/Exporters")).toString();
    case OstrelPlugin::DRS:
        return QSettings().value(QStringLiteral("Paths/DataReductionSchemesPath"), app + QStringLiteral("/DRS")).toString();
    case OstrelPlugin::QAQC:
        return QSettings().value(QStringLiteral("Paths/QAQCModulesPath"), app + QStringLiteral("/QAQC")).toString();
    case OstrelPlugin::UI:
        return QSettings().value(QStringLiteral("Paths/UIPluginsPath"), app + QStringLiteral("/UI")).toString();
    }
    return QString();
}

void PluginManager::findPythonPlugins(const QString& hostPath, const QString& searchPath, Type ptype)
{
    // An empty path must stop here: QDir("") stands for the current directory, so the scan would
    // otherwise pick up whatever scripts lie there.
    if (searchPath.isEmpty()) {
        qCDebug(lcPlugins) << "Empty path sent to PluginManager::findPythonPlugins(). No python plugins will be loaded.";
        return;
    }
    qCDebug(lcPlugins) << "Looking for python plugins for" << hostPath << "in:" << searchPath;
    // Subfolders are not entered, and a missing folder gives an empty list. Files come sorted by
    // name, so of two scripts with the same plug-in name the later file's record replaces the
    // earlier one's.
    const QFileInfoList files = QDir(searchPath).entryInfoList({QStringLiteral("*.py")}, QDir::Files);
    for (const QFileInfo& info : files) {
        PluginMetaData md;
        md.type = ptype;
        md.libraryPath = hostPath;
        md.scriptPath = info.absoluteFilePath();
        md.valid = false;
        md.disabled = false;
        md.spareFlag = true;
        QByteArray text;
        if (!pythonpluginheader::readLeadingBytes(info.absoluteFilePath(), &text)) {
            qCDebug(lcPlugins) << "Couldn't read python plugin: " << info.fileName();
            continue;
        }
        if (!readHeader(text, pythonpluginheader::Grammar::Loose, true, ptype, md)) {
            qCDebug(lcPlugins) << "Could not load python plugin" << info.fileName() << "as type" << typeKey(ptype);
            continue;
        }
        md.valid = !md.name.isEmpty();
        md.disabled = disabledInSettings(md.name);
        // Every import asks every importer whether it reads the file: a script that cannot even be
        // compiled is said once, here, and never offered a file.
        bool offered = !md.disabled;
        // The cheap conditions come first, so a disabled script is filed without paying for the
        // compile check. With Python switched off, a script stays in the importer map unchecked.
        if (ptype == OstrelPlugin::Importer && md.valid && offered && pythonSwitchedOn()) {
            const QString problem = compileProblemOf(md.scriptPath);
            if (!problem.isEmpty()) {
                md.valid = false;
                offered = false;
                OvLog().warningWithOrigin(tr("The Python importer %1 (%2) is left out: its script does not compile "
                                             "(%3).")
                                              .arg(md.name, md.scriptPath, problem),
                                          QString::fromUtf8(Q_FUNC_INFO), QDateTime::currentDateTime());
            }
        }
        // m_allPlugins takes every script whose header was accepted, even a disabled or
        // non-compiling one; the kind map holds those offered for use. The remove matters on a
        // repeated scan: it takes out an entry filed under this name before the plug-in was
        // switched off.
        m_allPlugins.insert(md.name, md);
        QMap<QString, PluginMetaData>* map = kindMap(ptype);
        if (offered)
            map->insert(md.name, md);
        else
            map->remove(md.name);
    }
}

QString PluginManager::compileProblemOf(const QString& scriptPath)
{
    // A scan reads the script and starts Python only when no earlier scan compiled this file with
    // this Python: otherwise a run that uses no Python importer would pay for both every time.
    static const QString python = QString::fromUtf8(Py_GetVersion());
    // The optional separates a file with no usable record from one known to compile: the latter is
    // present with an empty problem, so testing the text instead would compile good scripts again.
    // When m_scanCache is null the script is compiled on each call and nothing is kept.
    if (m_scanCache)
        if (const std::optional<OstrelPlugin::ScriptScanRecord> known = m_scanCache->findScript(scriptPath, python))
            return known->problem;
    const QString problem = OstrelPython::compileProblem(scriptPath);
    if (m_scanCache)
        m_scanCache->rememberScript(scriptPath, python, problem);
    return problem;
}

bool PluginManager::pythonSwitchedOn()
{
    // Python counts as off until this key is set.
    const QString key = QStringLiteral("PythonEnabled");
    if (OstrelPlugin::t_scanSettings)
        return OstrelPlugin::t_scanSettings->value(key, false).toBool();
    return QSettings().value(key, false).toBool();
}

// Reads a single script with a stricter grammar than the folder scan, skips its contact line and
// does not look up the disabled setting. Nothing is filed here: that is a separate call to
// registerPythonPlugin().
PluginMetaData PluginManager::parsePyPluginHeader(const QString& path, Type type)
{
    PluginMetaData md;
    md.type = type;
    md.libraryPath = type == OstrelPlugin::Importer   ? m_importerHostPath
                     : type == OstrelPlugin::Exporter ? m_exporterHostPath
                     : type == OstrelPlugin::DRS      ? m_drsHostPath
                     : type == OstrelPlugin::QAQC     ? m_qaqcHostPath
                                                      : m_uiHostPath;
    md.scriptPath = path;
    md.valid = false;
    md.disabled = false;
    md.spareFlag = true;
    QByteArray text;
    if (!pythonpluginheader::readLeadingBytes(path, &text)) {
        qCDebug(lcPlugins) << "Couldn't read python plugin: " << path;
        return PluginMetaData();
    }
    if (!readHeader(text, pythonpluginheader::Grammar::Strict, false, type, md)) {
        qCDebug(lcPlugins) << "Could not load python plugin" << path << "as type" << typeKey(type);
        throw std::runtime_error(
            tr("Could not load python plugin %1 as type %2").arg(path).arg(int(type)).toStdString());
    }
    // A missing name does not throw; the record comes back with valid false.
    md.valid = !md.name.isEmpty();
    return md;
}

Type PluginManager::parsePyPluginType(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCDebug(lcPlugins) << "Couldn't read python plugin: " << path;
        throw std::runtime_error(tr("Couldn't read python file %1").arg(path).toStdString());
    }
    // The whole file is read, not just its leading bytes, because typeName() also looks for the
    // type line beyond the first twenty lines.
    const QString text = pythonpluginheader::typeName(file.readAll());
    if (text.isEmpty())
        throw std::runtime_error(tr("Couldn't parse plugin type from python file %1").arg(path).toStdString());
    qCDebug(lcPlugins) << "Found a type string of" << text;
    bool ok = false;
    // The lookup is case sensitive: "QAQC" gives 3, while "qaqc" leaves ok false and ends in the
    // throw below.
    const int value = QMetaEnum::fromType<Type>().keyToValue(text.toLatin1().constData(), &ok);
    qCDebug(lcPlugins) << "Type found:" << value << "lookup succeeded:" << ok;
    if (!ok)
        throw std::runtime_error(tr("Couldn't parse plugin type from python file %1").arg(path).toStdString());
    return Type(value);
}

void PluginManager::registerPythonPlugin(PluginMetaData md)
{
    // The record is taken as it is: valid and disabled are not consulted, and a record of the same
    // name is replaced. The signal comes last so that directly connected slots find the new record
    // in both maps.
    if (auto* map = kindMap(md.type))
        map->insert(md.name, md);
    m_allPlugins.insert(md.name, md);
    emit pluginsChanged();
}
