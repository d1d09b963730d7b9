/*
 * Keeps what a plug-in scan learnt in a JSON file and gives it back at a later start only while
 * each library or script file has the size and time it had then. load() fills the two tables from
 * the file or leaves them empty; find() and findScript() answer from them; remember(),
 * rememberScript() and forgetMissingFiles() change them in memory and set m_changed; save() writes
 * them out when that flag is set. Reading and writing share one check sum text, so a field has to
 * be treated alike in canonicalText(), in the functions that build the JSON objects and in those
 * that read them. A caller loads first and saves last, since load() discards whatever was
 * remembered before it.
 */
#include "plugins/libraryscancache.h"

#include "system/installlayout.h"
#include "writers/outputfile.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibrary>
#include <QMetaEnum>
#include <QSet>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>
#include <cmath>

#ifdef Q_OS_UNIX
#include <dlfcn.h>
#endif

namespace OstrelPlugin {

namespace {

// load() ignores a file with any other number as a whole, so raising it makes existing files count
// for nothing. That is needed when a field is added, dropped or read differently.
constexpr int kFormat = 2;
// A file larger than this is not one the cache wrote (a few hundred bytes per library).
constexpr qint64 kMaximumFileBytes = qint64(8) << 20;

// These words go into the file and into the check sum, and readRecord() compares against them.
// Changing one makes files already written unreadable.
const char* verdictText(LibraryScanRecord::Verdict verdict)
{
    return verdict == LibraryScanRecord::Verdict::Clean ? "clean" : "refused";
}

const char* outcomeText(LibraryScanRecord::Outcome outcome)
{
    // There is no default branch, so a compiler can warn of an enumerator left out here. A new one
    // also has to join the list in readRecord(), or every file that holds it is refused.
    switch (outcome) {
    case LibraryScanRecord::Outcome::Unknown:
        return "unknown";
    case LibraryScanRecord::Outcome::Plugin:
        return "plugin";
    case LibraryScanRecord::Outcome::NotLoaded:
        return "notLoaded";
    case LibraryScanRecord::Outcome::NotAPlugin:
        return "notAPlugin";
    }
    // Reached only by a value that is none of the enumerators.
    return "unknown";
}

// "size:modified" of a file as the records keep it, or nothing for a file that is not there.
std::optional<std::pair<qint64, qint64>> fileState(const QString& path)
{
    // Size and time are those of the file a symbolic link points to, and a link whose target is
    // gone counts as no file.
    const QFileInfo info(path);
    if (!info.exists())
        return std::nullopt;
    return std::make_pair(info.size(), info.lastModified().toMSecsSinceEpoch());
}

// Every field of every record and the program, in one text: what the check sum covers.
QByteArray canonicalText(const QString& program, const QHash<QString, LibraryScanRecord>& records,
                         const QHash<QString, ScriptScanRecord>& scripts)
{
    // QHash promises no iteration order, and it can differ from one run to the next. Sorting the
    // keys gives save() and a later load() the same text for the same records.
    QStringList paths = records.keys();
    std::sort(paths.begin(), paths.end());
    QStringList parts{program};
    for (const QString& path : qAsConst(paths)) {
        const LibraryScanRecord& r = records.value(path);
        const PluginMetaData& md = r.metaData;
        parts << path << QString::number(r.size) << QString::number(r.modified)
              << QString::fromLatin1(verdictText(r.verdict)) << r.reason << QString::number(int(r.notLoadable))
              << QString::fromLatin1(outcomeText(r.outcome)) << QString::number(int(md.type)) << md.name
              << md.description << md.version << md.authors << md.contact << md.references
              << QString::number(int(md.valid)) << QString::number(int(md.spareFlag))
              << QString::number(int(r.extensionsKnown)) << r.extensions;
    }
    QStringList scriptPaths = scripts.keys();
    std::sort(scriptPaths.begin(), scriptPaths.end());
    // Marks where the libraries end and the scripts begin. It is there even when either list is
    // empty.
    parts << QStringLiteral("scripts");
    for (const QString& path : qAsConst(scriptPaths)) {
        const ScriptScanRecord& r = scripts.value(path);
        parts << path << QString::number(r.size) << QString::number(r.modified) << r.python << r.problem;
    }
    // Separators no field of a library or of its description can be mistaken for.
    return parts.join(QChar(0x1f)).toUtf8();
}

QString checksumOf(const QString& program, const QHash<QString, LibraryScanRecord>& records,
                   const QHash<QString, ScriptScanRecord>& scripts)
{
    // The paths in both tables must be the ones written in the file, not the full paths the
    // members are keyed by. The result is 64 lower-case hexadecimal digits, compared as text by
    // load().
    return QString::fromLatin1(
        QCryptographicHash::hash(canonicalText(program, records, scripts), QCryptographicHash::Sha256).toHex());
}

// The readers below accept exactly what save() writes: a missing field or one of another type makes
// the whole file count as damaged.
bool readText(const QJsonObject& object, const char* key, QString& out)
{
    // A missing key yields an undefined value, which is not a string and so fails like a wrong
    // type. An empty string is accepted, and out is left alone on failure.
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString())
        return false;
    out = value.toString();
    return true;
}

bool readBool(const QJsonObject& object, const char* key, bool& out)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isBool())
        return false;
    out = value.toBool();
    return true;
}

bool readInteger(const QJsonObject& object, const char* key, qint64& out)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isDouble())
        return false;
    // JSON numbers arrive as doubles. The checks come before the cast because converting a double
    // outside the range of qint64 is undefined: 1500 passes, 1500.5 fails on the floor test, and
    // 1e300 fails on the limit of 2^53.
    const double number = value.toDouble();
    // Whole numbers a double holds exactly.
    if (!std::isfinite(number) || std::floor(number) != number || std::fabs(number) > 9007199254740992.0)
        return false;
    out = qint64(number);
    return true;
}

// On false, path and r may be partly filled, so the caller must drop both. load() does so by
// giving up on the whole file.
bool readRecord(const QJsonObject& object, QString& path, LibraryScanRecord& r)
{
    QString verdict;
    QString outcome;
    if (!readText(object, "path", path) || path.isEmpty() || !readInteger(object, "size", r.size) ||
        !readInteger(object, "modified", r.modified) || !readText(object, "verdict", verdict) ||
        !readText(object, "reason", r.reason) || !readBool(object, "notLoadable", r.notLoadable) ||
        !readText(object, "outcome", outcome))
        return false;
    // The word is compared with what verdictText() gives, so reading and writing cannot drift
    // apart. An unknown word refuses the record instead of falling back to the default, which is
    // Clean.
    if (verdict == QLatin1String(verdictText(LibraryScanRecord::Verdict::Clean)))
        r.verdict = LibraryScanRecord::Verdict::Clean;
    else if (verdict == QLatin1String(verdictText(LibraryScanRecord::Verdict::Refused)))
        r.verdict = LibraryScanRecord::Verdict::Refused;
    else
        return false;
    bool known = false;
    for (const auto kind : {LibraryScanRecord::Outcome::Unknown, LibraryScanRecord::Outcome::Plugin,
                            LibraryScanRecord::Outcome::NotLoaded, LibraryScanRecord::Outcome::NotAPlugin})
        if (outcome == QLatin1String(outcomeText(kind))) {
            r.outcome = kind;
            known = true;
        }
    if (!known)
        return false;
    // A refused library was never loaded here, so nothing came of loading it.
    if (r.verdict == LibraryScanRecord::Verdict::Refused && r.outcome != LibraryScanRecord::Outcome::Unknown)
        return false;

    const QJsonValue mdValue = object.value(QLatin1String("metaData"));
    if (!mdValue.isObject())
        return false;
    const QJsonObject mdObject = mdValue.toObject();
    PluginMetaData& md = r.metaData;
    // Read as 64 bits and compared with its 32-bit form, so that a large number cannot pass as a
    // small one: 4294967297 cut to an int is 1, which might name a valid type, but the two differ
    // and the record is refused. valueToKey() gives null for a number that is no enumerator.
    qint64 type = 0;
    if (!readInteger(mdObject, "type", type) || !QMetaEnum::fromType<Type>().valueToKey(int(type)) ||
        type != qint64(int(type)))
        return false;
    md.type = Type(type);
    if (!readText(mdObject, "name", md.name) || !readText(mdObject, "description", md.description) ||
        !readText(mdObject, "version", md.version) || !readText(mdObject, "authors", md.authors) ||
        !readText(mdObject, "contact", md.contact) || !readText(mdObject, "references", md.references) ||
        !readBool(mdObject, "valid", md.valid) || !readBool(mdObject, "spareFlag", md.spareFlag))
        return false;
    if (!readBool(object, "extensionsKnown", r.extensionsKnown) || !readText(object, "extensions", r.extensions))
        return false;
    // Only a plug-in that loaded gave its file endings.
    return !r.extensionsKnown || r.outcome == LibraryScanRecord::Outcome::Plugin;
}

bool readScript(const QJsonObject& object, QString& path, ScriptScanRecord& r)
{
    return readText(object, "path", path) && !path.isEmpty() && readInteger(object, "size", r.size) &&
           readInteger(object, "modified", r.modified) && readText(object, "python", r.python) &&
           readText(object, "problem", r.problem);
}

QJsonObject scriptObject(const QString& path, const ScriptScanRecord& r)
{
    QJsonObject object;
    object.insert(QStringLiteral("path"), path);
    // A double holds whole numbers exactly up to 2^53, the same limit readInteger() accepts, so
    // sizes and times come back unchanged.
    object.insert(QStringLiteral("size"), double(r.size));
    object.insert(QStringLiteral("modified"), double(r.modified));
    object.insert(QStringLiteral("python"), r.python);
    object.insert(QStringLiteral("problem"), r.problem);
    return object;
}

QJsonObject recordObject(const QString& path, const LibraryScanRecord& r)
{
    // The library path, the script path and the disabled setting of the description are left out
    // here and in the check sum, because remember() clears them and each scan sets them anew.
    const PluginMetaData& md = r.metaData;
    QJsonObject mdObject;
    mdObject.insert(QStringLiteral("type"), int(md.type));
    mdObject.insert(QStringLiteral("name"), md.name);
    mdObject.insert(QStringLiteral("description"), md.description);
    mdObject.insert(QStringLiteral("version"), md.version);
    mdObject.insert(QStringLiteral("authors"), md.authors);
    mdObject.insert(QStringLiteral("contact"), md.contact);
    mdObject.insert(QStringLiteral("references"), md.references);
    mdObject.insert(QStringLiteral("valid"), md.valid);
    mdObject.insert(QStringLiteral("spareFlag"), md.spareFlag);
    QJsonObject object;
    object.insert(QStringLiteral("path"), path);
    object.insert(QStringLiteral("size"), double(r.size));
    object.insert(QStringLiteral("modified"), double(r.modified));
    object.insert(QStringLiteral("verdict"), QLatin1String(verdictText(r.verdict)));
    object.insert(QStringLiteral("reason"), r.reason);
    object.insert(QStringLiteral("notLoadable"), r.notLoadable);
    object.insert(QStringLiteral("outcome"), QLatin1String(outcomeText(r.outcome)));
    object.insert(QStringLiteral("metaData"), mdObject);
    object.insert(QStringLiteral("extensionsKnown"), r.extensionsKnown);
    object.insert(QStringLiteral("extensions"), r.extensions);
    return object;
}

// The files of the program's own libraries beside the core library (the core, the user-interface
// and template libraries): a plug-in that was probed against other builds of them may now miss a
// symbol.
QStringList programLibraries()
{
    QString core;
#ifdef Q_OS_UNIX
    // dladdr() names the file that holds the given address, so a function of this class leads to
    // the library it was loaded from, wherever that is installed.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&LibraryScanCache::programIdentity), &info) && info.dli_fname)
        core = QFile::decodeName(info.dli_fname);
#endif
    // Without a known core file the list is empty, and the program's identity then consists of the
    // Qt version alone.
    if (core.isEmpty())
        return {};
    const QFileInfo coreFile(core);
    QStringList files;
    for (const QFileInfo& file :
         coreFile.absoluteDir().entryInfoList({QStringLiteral("libostrel_*")}, QDir::Files, QDir::Name)) {
        // Shared libraries only: a static archive beside them (a build tree's) is never loaded.
        if (!QLibrary::isLibrary(file.fileName()))
            continue;
        // Resolving links counts a library once when several names lead to it: if libostrel_x.so
        // and libostrel_x.so.1 both point to libostrel_x.so.1.0, only the last is listed. The
        // listing is sorted by name, which keeps the identity text the same from run to run.
        const QString real = file.canonicalFilePath();
        if (!real.isEmpty() && !files.contains(real))
            files << real;
    }
    // The core file itself stands in when nothing beside it matches the name pattern, so that a
    // rebuild still changes the identity.
    if (files.isEmpty())
        files << coreFile.absoluteFilePath();
    return files;
}

} // namespace

QString LibraryScanCache::defaultPath()
{
    // An empty result means that the platform offers no cache folder. load() then finds nothing,
    // and save() fails once there is something to write.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/plugin-libraries.json");
}

QString LibraryScanCache::shippedPath()
{
    return installlayout::pluginFolder() + QStringLiteral("/plugin-libraries.json");
}

LibraryScanCache::LibraryScanCache(const QString& path, Placement placement)
    : m_path(path)
    , m_placement(placement)
{
}

QString LibraryScanCache::programIdentity(Placement placement)
{
    // Gives the version of Qt in use at run time, then name, size and time of each library, for
    // example "libostrel_x.so 1000 5000" for 1000 bytes modified 5000 ms after the epoch. A file
    // that vanished since it was listed gets -1 for both numbers.
    const auto identity = [](bool byName) {
        QStringList parts{QStringLiteral("Qt %1").arg(QString::fromLatin1(qVersion()))};
        for (const QString& file : programLibraries()) {
            const auto state = fileState(file);
            parts << QStringLiteral("%1 %2 %3")
                         .arg(byName ? QFileInfo(file).fileName() : file)
                         .arg(state ? state->first : -1)
                         .arg(state ? state->second : -1);
        }
        return parts.join(QStringLiteral("; "));
    };
    // Both texts are made once, on the first call, whichever placement it asks for. Libraries
    // replaced while the program runs do not change its identity, so load() and save() in one run
    // agree on it.
    static const QString absolute = identity(false);
    static const QString byName = identity(true);
    return placement == Placement::Absolute ? absolute : byName;
}

// An empty result means that the file cannot name this library, and save() leaves its record out.
// With the file in /p, /p/a.so is written as "a.so", while /q/a.so gives nothing.
QString LibraryScanCache::writtenPath(const QString& libraryPath) const
{
    if (m_placement == Placement::Absolute)
        return libraryPath;
    // Folders are compared as text with links unresolved, so a library reached through a linked
    // folder counts as lying elsewhere.
    const QFileInfo library(libraryPath);
    // Only libraries beside the file can be named by their file names.
    if (library.absolutePath() != QFileInfo(m_path).absolutePath())
        return QString();
    return library.fileName();
}

QString LibraryScanCache::readPath(const QString& written) const
{
    if (m_placement == Placement::Absolute)
        return written;
    // A name must stand for an entry directly in the file's folder. A separator or a dot name
    // would lead elsewhere, and the empty result makes load() refuse the whole file.
    if (written.contains(QLatin1Char('/')) || written.contains(QLatin1Char('\\')) || written == QLatin1String(".") ||
        written == QLatin1String(".."))
        return QString();
    return QFileInfo(m_path).absolutePath() + QLatin1Char('/') + written;
}

bool LibraryScanCache::load()
{
    // The members are emptied first and filled only at the very end, so any early return leaves a
    // cache without records rather than one with old or partial ones.
    m_records.clear();
    m_scripts.clear();
    m_changed = false;
    if (m_path.isEmpty())
        return false;
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaximumFileBytes)
        return false;
    // Asks for one byte more than allowed, so a file that grew after its size was checked, or that
    // reports no true size, is noticed: 8388609 bytes read means it is over the limit of 8388608.
    const QByteArray bytes = file.read(kMaximumFileBytes + 1);
    if (bytes.size() > kMaximumFileBytes)
        return false;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonObject root = document.object();
    qint64 format = 0;
    QString program;
    QString checksum;
    // Compared before any record is parsed, so the file of another build costs no further work.
    // Both arrays must be present, though they may be empty.
    if (!readInteger(root, "format", format) || format != kFormat || !readText(root, "program", program) ||
        program != programIdentity(m_placement) || !readText(root, "checksum", checksum) ||
        !root.value(QLatin1String("libraries")).isArray() || !root.value(QLatin1String("scripts")).isArray())
        return false;
    // Keyed as written, for the check sum; then by the libraries' paths.
    QHash<QString, LibraryScanRecord> written;
    // A path that occurs twice refuses the file. save() writes from a table with unique keys and
    // so cannot produce one.
    for (const QJsonValue& entry : root.value(QLatin1String("libraries")).toArray()) {
        QString path;
        LibraryScanRecord record;
        if (!entry.isObject() || !readRecord(entry.toObject(), path, record) || written.contains(path))
            return false;
        written.insert(path, record);
    }
    QHash<QString, ScriptScanRecord> writtenScripts;
    for (const QJsonValue& entry : root.value(QLatin1String("scripts")).toArray()) {
        QString path;
        ScriptScanRecord record;
        if (!entry.isObject() || !readScript(entry.toObject(), path, record) || writtenScripts.contains(path))
            return false;
        writtenScripts.insert(path, record);
    }
    // Has to come before the names are turned into full paths. With Placement::BesideFile those
    // depend on where the tree lies now, and a tree that was moved would no longer match its check
    // sum.
    if (checksumOf(program, written, writtenScripts) != checksum)
        return false;
    QHash<QString, LibraryScanRecord> records;
    for (auto it = written.constBegin(); it != written.constEnd(); ++it) {
        const QString path = readPath(it.key());
        if (path.isEmpty())
            return false;
        records.insert(path, it.value());
    }
    QHash<QString, ScriptScanRecord> scripts;
    for (auto it = writtenScripts.constBegin(); it != writtenScripts.constEnd(); ++it) {
        const QString path = readPath(it.key());
        if (path.isEmpty())
            return false;
        scripts.insert(path, it.value());
    }
    m_records = std::move(records);
    m_scripts = std::move(scripts);
    return true;
}

bool LibraryScanCache::describesFile(const LibraryScanRecord& record, const QString& libraryPath)
{
    // Only size and time are compared; the contents are not read. A missing file matches no
    // record, not even a fresh one whose fields are both -1.
    const auto state = fileState(libraryPath);
    return state && state->first == record.size && state->second == record.modified;
}

std::optional<LibraryScanRecord> LibraryScanCache::find(const QString& libraryPath) const
{
    // A record that no longer fits its file is not returned but stays in the table until
    // remember() replaces it or its file is gone when forgetMissingFiles() runs.
    const auto it = m_records.constFind(libraryPath);
    if (it == m_records.constEnd() || !describesFile(it.value(), libraryPath))
        return std::nullopt;
    return it.value();
}

void LibraryScanCache::remember(const QString& libraryPath, LibraryScanRecord record)
{
    // Size and time are taken now, not when the library was probed or loaded, and replace whatever
    // the caller put into the record. When the file is gone, an earlier record of the same path
    // stays as it was.
    const auto state = fileState(libraryPath);
    if (!state)
        return;
    record.size = state->first;
    record.modified = state->second;
    // The scan fills these in from the library's place and the settings each time.
    record.metaData.libraryPath.clear();
    record.metaData.scriptPath.clear();
    record.metaData.disabled = false;
    m_records.insert(libraryPath, std::move(record));
    m_changed = true;
}

std::optional<ScriptScanRecord> LibraryScanCache::findScript(const QString& scriptPath, const QString& python) const
{
    // The Python text is compared first, so a record made by another Python is turned down without
    // asking the file system.
    const auto it = m_scripts.constFind(scriptPath);
    if (it == m_scripts.constEnd() || it.value().python != python)
        return std::nullopt;
    const auto state = fileState(scriptPath);
    if (!state || state->first != it.value().size || state->second != it.value().modified)
        return std::nullopt;
    return it.value();
}

void LibraryScanCache::rememberScript(const QString& scriptPath, const QString& python, const QString& problem)
{
    const auto state = fileState(scriptPath);
    if (!state)
        return;
    ScriptScanRecord record;
    record.size = state->first;
    record.modified = state->second;
    record.python = python;
    record.problem = problem;
    // Replaces any record of the same script, including one made for another Python: a script has
    // one record, for the Python that compiled it last.
    m_scripts.insert(scriptPath, record);
    m_changed = true;
}

void LibraryScanCache::forgetMissingFiles()
{
    // erase() gives the iterator after the removed entry, so the loop steps forward only when it
    // keeps one. Only existence is tested: a file that changed keeps its record, which find() then
    // declines to return.
    for (auto it = m_records.begin(); it != m_records.end();) {
        if (QFileInfo::exists(it.key())) {
            ++it;
        } else {
            it = m_records.erase(it);
            m_changed = true;
        }
    }
    for (auto it = m_scripts.begin(); it != m_scripts.end();) {
        if (QFileInfo::exists(it.key())) {
            ++it;
        } else {
            it = m_scripts.erase(it);
            m_changed = true;
        }
    }
}

bool LibraryScanCache::save()
{
    // Success without touching the disk. This also holds after a load() that failed: a damaged
    // file stays where it is until a record changes.
    if (!m_changed)
        return true;
    if (m_path.isEmpty() || !QDir().mkpath(QFileInfo(m_path).absolutePath()))
        return false;
    // Only records the file can name go in, under their written names. The check sum is made from
    // these same tables, since load() sees no others.
    QHash<QString, LibraryScanRecord> written;
    for (auto it = m_records.constBegin(); it != m_records.constEnd(); ++it) {
        const QString path = writtenPath(it.key());
        if (!path.isEmpty())
            written.insert(path, it.value());
    }
    QHash<QString, ScriptScanRecord> writtenScripts;
    for (auto it = m_scripts.constBegin(); it != m_scripts.constEnd(); ++it) {
        const QString path = writtenPath(it.key());
        if (!path.isEmpty())
            writtenScripts.insert(path, it.value());
    }
    // Sorted so that the same records give the same file, whatever order the hash holds them in.
    QStringList paths = written.keys();
    std::sort(paths.begin(), paths.end());
    QJsonArray libraries;
    for (const QString& path : qAsConst(paths))
        libraries.append(recordObject(path, written.value(path)));
    QStringList scriptPaths = writtenScripts.keys();
    std::sort(scriptPaths.begin(), scriptPaths.end());
    QJsonArray scripts;
    for (const QString& path : qAsConst(scriptPaths))
        scripts.append(scriptObject(path, writtenScripts.value(path)));
    const QString program = programIdentity(m_placement);
    QJsonObject root;
    root.insert(QStringLiteral("format"), kFormat);
    root.insert(QStringLiteral("program"), program);
    root.insert(QStringLiteral("libraries"), libraries);
    root.insert(QStringLiteral("scripts"), scripts);
    root.insert(QStringLiteral("checksum"), checksumOf(program, written, writtenScripts));
    SafeSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // A short write or a failed commit returns with m_changed still set, so a later save() tries
    // again.
    const QByteArray text = QJsonDocument(root).toJson(QJsonDocument::Indented);
    if (file.write(text) != text.size() || !file.commit())
        return false;
    m_changed = false;
    return true;
}

QStringList librariesToProbe(const QStringList& libraries, const LibraryScanCache& cache, const LibraryScanCache* shipped)
{
    QStringList unknown;
    // A refused library with a fitting record counts as known too and is not probed again. The
    // shipped records are asked only when the first cache has no answer. The order of the list is
    // kept, which matters to takeEarlyProbe(), as it accepts only the same libraries in the same
    // order.
    for (const QString& path : libraries)
        if (!cache.find(path) && !(shipped && shipped->find(path)))
            unknown.append(path);
    return unknown;
}

} // namespace OstrelPlugin
