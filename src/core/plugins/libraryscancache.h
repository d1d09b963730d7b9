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
};

// The records of the libraries, in a file of the user's cache folder. The file holds the identity
// of the program that wrote it (its own libraries' files and the Qt version): records written by
// another build count for nothing. It is written whole through a temporary file renamed over it, and
// read defensively: a file that is not exactly what this class writes, in every field and in its
// check sum, is ignored as a whole (the libraries are then probed again), never half trusted.
class OSTREL_CORE_EXPORT LibraryScanCache
{
public:
    // "plugin-libraries.json" in the application's cache folder.
    static QString defaultPath();

    explicit LibraryScanCache(const QString& path = defaultPath());

    // Reads the file; false (and no record) when there is none or it is damaged or of another program.
    bool load();
    // The record of the library when the file at the path is still the one it describes.
    std::optional<LibraryScanRecord> find(const QString& libraryPath) const;
    // Keeps the record for the library as the file is now (its size and time are taken here); a
    // library whose file is gone is not kept.
    void remember(const QString& libraryPath, LibraryScanRecord record);
    // Drops the records of libraries whose files are gone.
    void forgetMissingFiles();
    // Writes the file when a record changed since it was read; false when that failed (the next
    // start then probes again).
    bool save();

    // Whether the file at the path is the one the record describes.
    static bool describesFile(const LibraryScanRecord& record, const QString& libraryPath);
    // The identity of the running program as the file records it.
    static QString programIdentity();

private:
    QString m_path;
    QHash<QString, LibraryScanRecord> m_records;
    bool m_changed = false;
};

// The libraries of the list that the cache has no record of as their files are now (new or changed
// since): the ones a scan must probe.
OSTREL_CORE_EXPORT QStringList librariesToProbe(const QStringList& libraries, const LibraryScanCache& cache);

} // namespace OstrelPlugin
