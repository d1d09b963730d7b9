#pragma once

#include "ostrelcore_global.h"
#include "plugins/pluginmetadata.h"

#include <QHash>
#include <QString>

#include <optional>

namespace OstrelPlugin {

// What the scan learnt of one plug-in library file, kept between starts so that a start neither
// probes nor loads a library it has seen before: the probe's verdict and, for a library that loaded
// cleanly, what loading it gave.
struct LibraryScanRecord
{
    enum class Verdict { Clean, Refused };
    enum class Outcome {
        Unknown,    // the scan has not loaded it yet
        Plugin,     // a plug-in of this program: its description is in metaData
        NotLoaded,  // the loader gave no root object: its text is in reason
        NotAPlugin, // a root object of another program
    };

    // The file as it was when its verdict was found.
    qint64 size = -1;
    qint64 modified = -1; // milliseconds since the epoch
    Verdict verdict = Verdict::Clean;
    // Refused: why, and whether the dynamic linker would not load it at all.
    QString reason;
    bool notLoadable = false;
    Outcome outcome = Outcome::Unknown;
    // Plugin: the description the library gave, its validity decided (library path and the
    // "disabled" setting are filled in by each scan).
    PluginMetaData metaData;
    // An importer whose factory made an instance: the file endings that instance accepts, as
    // acceptedFileExtensions() gave them (the import file dialog's pattern is made from them without
    // loading the library). Not known for other libraries.
    bool extensionsKnown = false;
    QString extensions;
};

// What a scan found of the script of a Python importer: why it does not compile (empty when it does),
// as its file was then, for the Python that compiled it. A later scan files the script the same way
// without reading it or starting Python, until its file or the Python is another.
struct ScriptScanRecord
{
    qint64 size = -1;
    qint64 modified = -1; // milliseconds since the epoch
    QString python;       // the version text of the Python that compiled it
    QString problem;
};

// The records of the libraries, in a file of the user's cache folder. The file holds the identity
// of the program that wrote it (its own libraries' files and the Qt version): records written by
// another build count for nothing. It is written whole through a temporary file renamed over it, and
// read defensively: a file that is not exactly what this class writes, in every field and in its
// check sum, is ignored as a whole (the libraries are then probed again), never half trusted.
//
// The build writes the same records for the plug-ins it ships into the plug-in folder (shippedPath(),
// the program ostrel_plugincache), so that a home no scan has seen yet neither probes nor loads them.
// That file names each library and each of the program's own libraries by its file name alone
// (Placement::BesideFile: the libraries beside the file, the program's beside its core library), so a
// tree moved whole keeps it; a library whose size or time differs is probed and loaded as ever.
class OSTREL_CORE_EXPORT LibraryScanCache
{
public:
    // How the file names the libraries: by absolute path (the user's cache) or by file name in the
    // folder of the file (the shipped one).
    enum class Placement { Absolute, BesideFile };

    // "plugin-libraries.json" in the application's cache folder.
    static QString defaultPath();
    // "plugin-libraries.json" in the plug-in folder: the records the build wrote of the shipped plug-ins.
    static QString shippedPath();

    explicit LibraryScanCache(const QString& path = defaultPath(), Placement placement = Placement::Absolute);

    // Reads the file; false (and no record) when there is none or it is damaged or of another program.
    bool load();
    // The record of the library when the file at the path is still the one it describes.
    std::optional<LibraryScanRecord> find(const QString& libraryPath) const;
    // Keeps the record for the library as the file is now (its size and time are taken here); a
    // library whose file is gone is not kept.
    void remember(const QString& libraryPath, LibraryScanRecord record);
    // The record of the script when its file is still the one it describes and the Python the same.
    std::optional<ScriptScanRecord> findScript(const QString& scriptPath, const QString& python) const;
    // Keeps what compiling the script gave, as its file is now; a script whose file is gone is not kept.
    void rememberScript(const QString& scriptPath, const QString& python, const QString& problem);
    // Drops the records of libraries and scripts whose files are gone.
    void forgetMissingFiles();
    // Every record, by library path (whether or not its file is still the one it describes).
    QHash<QString, LibraryScanRecord> records() const { return m_records; }
    // Writes the file when a record changed since it was read; false when that failed (the next
    // start then probes again).
    bool save();

    // Whether the file at the path is the one the record describes.
    static bool describesFile(const LibraryScanRecord& record, const QString& libraryPath);
    // The identity of the running program as the file records it: with absolute paths, or by file
    // names alone (Placement::BesideFile).
    static QString programIdentity(Placement placement = Placement::Absolute);

private:
    // The library's path as the file names it, and back.
    QString writtenPath(const QString& libraryPath) const;
    QString readPath(const QString& written) const;

    QString m_path;
    Placement m_placement;
    QHash<QString, LibraryScanRecord> m_records;
    QHash<QString, ScriptScanRecord> m_scripts;
    bool m_changed = false;
};

// The libraries of the list that the cache has no record of as their files are now (new or changed
// since): the ones a scan must probe. With a second cache (the shipped records), a library either
// knows is not probed.
OSTREL_CORE_EXPORT QStringList librariesToProbe(const QStringList& libraries, const LibraryScanCache& cache,
                                                const LibraryScanCache* shipped = nullptr);

} // namespace OstrelPlugin
