#include "io/importerframe.h"

#include "datamanager/datamanager.h"
#include "datamanager/ostrelimportedfile.h"
#include "importer/abstractimporter.h"
#include "log/log.h"
#include "ostrellogging.h"
#include "plugins/pluginmanager.h"
#include "records/samplemetadata.h"
#include "sessionmanager.h"
#include "zip/ziparchive.h"

#include <QDir>

#include <atomic>
#include <exception>
#include <memory>
#include <vector>

namespace importerframe {

namespace {

thread_local int t_depth = 0;

// The copies of the running containers of this thread, outermost first: the copy's absolute path and
// the name shown for it (already shown as the outer scopes name it).
struct Copy
{
    QString copy;
    QString shown;
};
thread_local std::vector<Copy> t_copies;

QString reasonOf(std::exception_ptr thrown)
{
    try {
        std::rethrow_exception(thrown);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace

void DeferredDelete::operator()(AbstractImporter* importer) const
{
    if (!importer) return;
    // An inner importer has ended when its importData() returned; on a pool thread, which runs no event
    // loop, a deferred deletion would wait until the thread ends.
    if (importer->isRunning())
        importer->deleteLaterWhenDone();
    else
        delete importer;
}

void guardedRun(AbstractImporter* importer, const QString& origin, const std::function<void()>& markFailed,
                const std::function<void()>& body)
{
    // Counted through a direct connection, so that an emission from any thread is seen at once.
    auto count = std::make_shared<std::atomic<int>>(0);
    const QMetaObject::Connection counter = QObject::connect(
        importer, &AbstractImporter::finished, importer, [count] { ++*count; }, Qt::DirectConnection);
    std::exception_ptr thrown;
    try {
        body();
    } catch (...) {
        thrown = std::current_exception();
    }
    QObject::disconnect(counter);
    if (thrown) {
        OvLog().errorWithOrigin(
            QObject::tr("The import of %1 failed: %2").arg(shownName(importer->fileName()), reasonOf(thrown)),
                                origin);
        if (markFailed) markFailed();
        if (*count == 0) {
            emit importer->progress(100);
            emit importer->message(QObject::tr("Error loading data"));
        }
    }
    if (*count == 0) emit importer->finished();
}

bool readsSessions(AbstractImporter* importer)
{
    const QStringList extensions = importer->acceptedFileExtensions().split(QLatin1Char(';'));
    return extensions.contains(QStringLiteral(".ov4"), Qt::CaseInsensitive);
}

QStringList innerImporterNames(const QStringList& excluded)
{
    QStringList names;
    for (const QString& name : Plugins().importerMetaData().keys()) {
        if (excluded.contains(name)) continue;
        std::unique_ptr<AbstractImporter> probe;
        try {
            probe.reset(Plugins().createImporter(name));
        } catch (const std::exception& e) {
            qCDebug(lcPlugins) << "Could not make the importer" << name << e.what();
            continue;
        }
        if (!probe) continue;
        if (readsSessions(probe.get())) continue;
        names << name;
    }
    return names;
}

ImporterPtr acceptingImporter(const QString& file, const QStringList& names)
{
    for (const QString& name : names) {
        std::unique_ptr<AbstractImporter> candidate;
        try {
            candidate.reset(Plugins().createImporter(name));
        } catch (const std::exception& e) {
            qCDebug(lcPlugins) << "Could not make the importer" << name << e.what();
            continue;
        }
        if (!candidate) continue;
        candidate->setFileName(file);
        bool accepted = false;
        try {
            accepted = candidate->correctFormat();
        } catch (const std::exception& e) {
            qCDebug(lcPlugins) << "The format test of" << name << "failed for" << file << e.what();
        }
        if (accepted) return ImporterPtr(candidate.release());
    }
    return ImporterPtr();
}

bool runInner(AbstractImporter* inner, const QString& origin)
{
    try {
        inner->importData();
    } catch (...) {
        OvLog().errorWithOrigin(QObject::tr("The import of %1 by %2 failed: %3")
                                    .arg(shownName(inner->fileName()),
                                         QString::fromLatin1(inner->metaObject()->className()),
                                         reasonOf(std::current_exception())),
                                origin);
        return false;
    }
    return !inner->failed();
}

bool isArchiveWithEntries(const QString& file, const QString& suffix)
{
    if (file.isEmpty() || !file.endsWith(suffix, Qt::CaseInsensitive)) return false;
    try {
        const ZipArchive archive(file);
        return archive.count() > 0;
    } catch (const std::exception&) {
        return false;
    }
}

NestingScope::NestingScope() : m_depth(++t_depth) {}

NestingScope::~NestingScope()
{
    --t_depth;
}

bool NestingScope::tooDeep(const QString& archive, const QString& origin) const
{
    if (m_depth <= kMaximumArchiveDepth) return false;
    OvLog().warningWithOrigin(
        QObject::tr("The archive %1 lies inside %2 other archives and was not imported: archives "
                    "are extracted at most %3 levels deep.")
            .arg(shownName(archive))
            .arg(m_depth - 1)
            .arg(kMaximumArchiveDepth),
        origin);
    return true;
}

RecordMark markRecords()
{
    DataManager* data = Session().data();
    RecordMark mark;
    data->lockImportedFilesList();
    mark.files = data->importedFilesList().size();
    data->unlockImportedFilesList();
    data->lockImportedSamplesList();
    mark.samples = data->samplesMetaDataList().size();
    data->unlockImportedSamplesList();
    return mark;
}

namespace {

// The path under the source's name, or a null text when the path is not the copy or below it.
QString renamed(const QString& path, const QString& copy, const QString& source)
{
    if (path == copy) return source;
    if (path.startsWith(copy + QLatin1Char('/'))) return source + path.mid(copy.size());
    return QString();
}

} // namespace

void renameRecords(const RecordMark& since, const QString& copyPath, const QString& sourcePath)
{
    DataManager* data = Session().data();
    const QString copy = QDir(copyPath).absolutePath();
    const QString source = QDir(sourcePath).absolutePath();
    data->lockImportedFilesList();
    const QList<QSharedPointer<OstrelImportedFile>> files = data->importedFilesList();
    for (int i = since.files; i < files.size(); ++i) {
        const QString name = files.at(i) ? renamed(files.at(i)->filePath().absolutePath(), copy, source) : QString();
        if (!name.isNull()) files.at(i)->setFilePath(QDir(name));
    }
    data->unlockImportedFilesList();
    data->lockImportedSamplesList();
    const QList<QSharedPointer<OstrelSampleMetaData>> samples = data->samplesMetaDataList();
    for (int i = since.samples; i < samples.size(); ++i) {
        const QString name =
            samples.at(i) ? renamed(samples.at(i)->sourceFilePath().absolutePath(), copy, source) : QString();
        if (!name.isNull()) samples.at(i)->setSourceFilePath(QDir(name));
    }
    data->unlockImportedSamplesList();
}

CopyScope::CopyScope(const QString& copyPath, const QString& sourcePath)
{
    t_copies.push_back({QDir(copyPath).absolutePath(), shownName(sourcePath)});
}

CopyScope::~CopyScope()
{
    t_copies.pop_back();
}

QString shownName(const QString& path)
{
    if (t_copies.empty() || path.isEmpty()) return path;
    const QString absolute = QDir(path).absolutePath();
    for (auto it = t_copies.rbegin(); it != t_copies.rend(); ++it) {
        const QString name = renamed(absolute, it->copy, it->shown);
        if (!name.isNull()) return name;
    }
    return path;
}

} // namespace importerframe
