/*
 * Turns Vitesse line exports into session data, either from one line file or from an archive
 * merged into one time axis. Bytes pass through textOf, which evens out encoding and quotes, then
 * through vitesse::parseFileData, whose FileData feeds the session. In an archive the parsed lines
 * are sorted, cleared of overlaps and joined before the session sees them, so a member that fails
 * to parse stops the import with the session still unchanged. Both import paths look up an earlier
 * record of the same file first, because that decides whether they create a record and samples or
 * only extend the list of channels. Unreadable input is reported by throwing out of the body that
 * importData hands to guardedRun.
 */
#include "vitessetextimporter.h"

#include "datamanager/datamanager.h"
#include "datamanager/importedlaserlogfile.h"
#include "datamanager/importedmsfile.h"
#include "io/delimitedtextreader.h"
#include "io/importerframe.h"
#include "log/log.h"
#include "records/epochtime.h"
#include "records/samplemetadata.h"
#include "records/timeseriesdata.h"
#include "sessionmanager.h"
#include "zip/ziparchive.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QThreadPool>
#include <QVector>
#include <QtConcurrent>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

// The same text goes to the session with the data and comes back as the filter in
// markBackgroundSubtracted, so both uses have to keep one spelling.
const QString kMachine = QStringLiteral("Vitesse");
// These are compared as whole strings with the names in FileData::channels, so they must match the
// normalised column names to the character.
const QString kX = QStringLiteral("x [um]");
const QString kY = QStringLiteral("y [um]");
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The most text of line files one archive may hold, as the zip extractor allows.
constexpr quint64 kMostArchiveBytes = 4ULL * 1024 * 1024 * 1024;

QDateTime dateTimeOf(double seconds)
{
    return epochtime::toDateTime(seconds);
}

// The text of a line file as it is parsed: UTF-16 reads as the same text in UTF-8, a byte-order mark is
// no part of the first line, and a line saved with quotes (as a spreadsheet may save it) reads as the
// same line without them.
std::string textOf(QByteArray bytes)
{
    // Decoding comes first because the steps below look for UTF-8 bytes: in UTF-16 the mark has
    // other bytes, and each quote or comma is a pair of bytes.
    bytes = DelimitedTextReader::utf8OfUtf16(std::move(bytes));
    if (DelimitedTextReader::startsWithByteOrderMark(std::string_view(bytes.constData(), size_t(bytes.size()))))
        bytes.remove(0, int(DelimitedTextReader::byteOrderMark().size()));
    // Text without a quote needs no field handling and is copied as it is, which spares the
    // reader's pass over large files.
    if (!bytes.contains('"'))
        return std::string(bytes.constData(), size_t(bytes.size()));
    DelimitedTextReader reader(bytes, DelimitedTextReader::LineBreak::LineFeed);
    reader.unquoteFields(',');
    // The copy is made with an explicit size, so a zero byte in the text does not cut it short,
    // and it outlives the local reader.
    return std::string(reader.text().constData(), size_t(reader.text().size()));
}

// The ending is tested without its dot and in either case, so "L1.CSV" passes. macOS adds
// "__MACOSX" entries that carry the names of real members but hold only metadata; since one
// unreadable member ends the whole import, they must be kept out here.
bool isLineMember(const QString& name)
{
    return name.endsWith(QLatin1String("csv"), Qt::CaseInsensitive) &&
           !name.contains(QLatin1String("__MACOSX"));
}

// The session's record of a file loaded before, or null.
QSharedPointer<ImportedMassSpecFile> loadedRecord(DataManager* data, const QString& path)
{
    // Records are created from QDir(fileName()), so the path is compared both as given and in the
    // form QDir gives it.
    for (const auto& f : data->importedMassSpecFiles())
        if (f->fileName() == path || f->fileName() == QDir(path).path()) return f;
    return {};
}

// Keeps the order of the names already listed and appends the new ones, so repeating a channel
// changes nothing: U238, Pb206 grown by Pb206, Th232 becomes U238, Pb206, Th232. Call it only once
// the session has accepted the data, or the record would list channels it does not hold.
void growIsotopes(const QSharedPointer<ImportedMassSpecFile>& record, const QStringList& channels)
{
    QList<QString> isotopes = record->listOfIsotopes();
    for (const QString& name : channels)
        if (!isotopes.contains(name)) isotopes << name;
    record->setListOfIsotopes(isotopes);
}

// One parsed member, or why it could not be read.
struct MemberResult
{
    // Valid only while problem is empty. After a failed parse it is still default-constructed and
    // its time pointer is null, so problem has to be tested first.
    FileData line;
    QString problem;
};

} // namespace

VitesseTextImporter::VitesseTextImporter()
    : ShippedImporter({QStringLiteral("VitesseText"), QStringLiteral("Vitesse text importer"),
                       QStringLiteral("1.0"), QStringLiteral("Vitesse Importer"),
                       QStringLiteral("Vitesse Text"), QStringLiteral(".vit")})
{
}

VitesseTextImporter::~VitesseTextImporter() = default;

// An archive is accepted by its name alone, while a csv must also show Vitesse header text, since
// many other programs write that ending.
bool VitesseTextImporter::correctFormat()
{
    if (fileName().isEmpty()) return false;
    if (fileName().endsWith(QLatin1String(".vit"))) return true;
    if (!fileName().endsWith(QLatin1String("csv"))) return false;
    QFile file(fileName());
    if (!file.open(QIODevice::ReadOnly)) return false;
    // In UTF-16 these 300 bytes are only about 150 characters, so the branch below reads 300 more
    // and converts all 600 together.
    QByteArray head = file.read(300);
    // The same 300 characters of a UTF-16 text, read as UTF-8.
    if (DelimitedTextReader::utf16Of(std::string_view(head.constData(), size_t(head.size())))
        != DelimitedTextReader::Utf16::None)
        head = DelimitedTextReader::utf8OfUtf16(head + file.read(300));
    return head.contains("Laser line number") && head.contains("Starting X");
}

QStringList VitesseTextImporter::embeddedFileNames()
{
    QStringList names;
    try {
        const ZipArchive archive(fileName());
        for (const QString& name : archive.names())
            if (name.endsWith(QLatin1String("csv"), Qt::CaseInsensitive)) names << name;
    } catch (const std::exception&) {
    }
    return names;
}

// The member goes through the same textOf as at import, so channels listed from this text match
// those the import will find.
std::string VitesseTextImporter::embeddedFileContent(QString embeddedPath)
{
    try {
        const ZipArchive archive(fileName());
        return textOf(archive.read(embeddedPath));
    } catch (const std::exception&) {
        return std::string();
    }
}

QStringList VitesseTextImporter::channelsForContent(std::string fileContent)
{
    // The header alone: a file whose rows are refused at its import still lists what it offers.
    return vitesse::channelNames(fileContent);
}

void VitesseTextImporter::importData()
{
    const QString origin = QString::fromLatin1(Q_FUNC_INFO);
    // Both import methods emit finished() only when they run to their end; a throw skips it and
    // leaves closing the run to the frame. Code added to them must therefore not emit finished()
    // before something that can throw.
    importerframe::guardedRun(
        this, origin, [this] { setFailed(); },
        [this, &origin] {
            emit task(QStringLiteral("Vitesse Importer"));
            if (fileName().endsWith(QLatin1String("vit")))
                importArchive(origin);
            else
                importLine(origin);
        });
}

// Sets the property on every input channel of this machine, not just the ones added now, so it has
// to run after the data are in the session. With always true (archives) a setting of false is
// written too and clears an earlier true; with always false (single lines) only true is ever
// written.
void VitesseTextImporter::markBackgroundSubtracted(bool always)
{
    DataManager* data = Session().data();
    const bool subtracted = QSettings().value(QStringLiteral("Vitesse/BackgroundSubtracted"), false).toBool();
    if (!subtracted && !always) return;
    for (const auto& channel :
         data->timeSeriesList(TimeSeriesData::tsInput, {{QStringLiteral("Machine Name"), kMachine}}))
        channel->setProperty("BackgroundSubtracted", subtracted);
}

void VitesseTextImporter::importLine(const QString& origin)
{
    QFile file(fileName());
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("The Vitesse file %1 could not be opened: %2")
                                     .arg(fileName(), file.errorString())
                                     .toStdString());
    FileData line;
    // The parser sees only text and cannot name the file, so its reason is wrapped with the path
    // here.
    try {
        line = vitesse::parseFileData(textOf(file.readAll()));
    } catch (const std::exception& e) {
        throw std::runtime_error(QStringLiteral("The Vitesse file %1 could not be read: %2")
                                     .arg(fileName(), QString::fromUtf8(e.what()))
                                     .toStdString());
    }
    for (const QString& warning : line.warnings)
        OvLog().warningWithOrigin(QStringLiteral("The Vitesse file %1: %2.").arg(fileName(), warning), origin);
    DataManager* data = Session().data();
    const QSharedPointer<ImportedMassSpecFile> loaded = loadedRecord(data, fileName());
    QStringList channels = line.channels;
    QHash<QString, OstrelArray*> vectors;
    // Channel i belongs to data vector i. The hash holds bare pointers to vectors owned by line,
    // which must stay alive and unchanged until addRawDataToInputData returns.
    for (int i = 0; i < line.channels.size(); ++i)
        vectors.insert(line.channels.at(i), line.data.at(i).data());
    if (loaded) {
        // Adding channels to a loaded file: the positions are there already.
        channels.removeAll(kX);
        channels.removeAll(kY);
        vectors.remove(kX);
        vectors.remove(kY);
    }
    const OstrelArray& t = *line.time;
    // Indexing is sound because the parser refuses a file without data rows, so there is at least
    // one cycle plus the closing point. For three rows the end is t[3], a microsecond after the
    // last cycle.
    const QDateTime start = dateTimeOf(t[0]);
    const QDateTime end = dateTimeOf(t[t.n_elem - 1]);
    // The list is empty when a loaded file is imported again with nothing but position columns
    // chosen; the session is then not called and the same error is given.
    if (channels.isEmpty() || !data->addRawDataToInputData(line.lineName, channels, vectors, &t, start, end,
                                                           int(t.n_elem), kMachine))
        throw std::runtime_error(
            QStringLiteral("The Vitesse file %1 was not imported: the session refused its data "
                           "(are they loaded already?)")
                .arg(fileName())
                .toStdString());
    markBackgroundSubtracted(false);
    // A loaded file already has its sample and file record, so only the list of channels grows;
    // creating them again would duplicate both.
    if (loaded) {
        growIsotopes(loaded, channels);
    } else {
        auto record = QSharedPointer<ImportedMassSpecFile>::create(
            start, end, QDir(fileName()), QDateTime::currentDateTime(), int(t.n_elem), channels);
        record->setListOfSamples({line.lineName});
        record->setMachineName(kMachine);
        data->appendFileToFileList(record);
        data->appendSampleToSampleList(
            QSharedPointer<OstrelSampleMetaData>::create(line.lineName, start, end, QDir(fileName())));
    }
    emit progress(100);
    emit message(QStringLiteral("Finished loading sample data"));
    emit finished();
}

void VitesseTextImporter::importArchive(const QString& origin)
{
    QElapsedTimer clock;
    clock.start();
    QStringList members;
    {
        // A pointer lets the try cover the opening alone while the archive is used after it. The
        // enclosing block closes this handle before the workers open their own.
        std::unique_ptr<ZipArchive> archive;
        try {
            archive = std::make_unique<ZipArchive>(fileName());
        } catch (const std::exception& e) {
            throw std::runtime_error(QStringLiteral("The Vitesse archive %1 could not be opened: %2")
                                         .arg(fileName(), QString::fromUtf8(e.what()))
                                         .toStdString());
        }
        // The lines are held in memory whole: their declared sizes are checked before any is read.
        quint64 declared = 0;
        const qint64 count = archive->count();
        for (qint64 i = 0; i < count; ++i) {
            const ZipArchive::Entry entry = archive->entry(i);
            if (!isLineMember(entry.name)) continue;
            members << entry.name;
            declared += entry.size;
        }
        // The sum over all line members counts, not the largest one, and a sum equal to the limit
        // still passes. The message divides by 1000000, so the limit of 4294967296 bytes is shown
        // as 4294 MB.
        if (declared > kMostArchiveBytes)
            throw std::runtime_error(
                QStringLiteral("The Vitesse archive %1 declares %2 MB of line files, more than "
                               "the %3 MB an archive may hold.")
                    .arg(fileName())
                    .arg(declared / 1000000)
                    .arg(kMostArchiveBytes / 1000000)
                    .toStdString());
    }
    // Past this check there is at least one member, which the thread count and the later
    // lines.first() rely on.
    if (members.isEmpty())
        throw std::runtime_error(
            QStringLiteral("The Vitesse archive %1 holds no line files (members ending in \"csv\").")
                .arg(fileName())
                .toStdString());

    // The lines, read in parallel by workers of a pool of this run's own (as many threads as the global
    // pool), each taking the next member and opening the archive itself. Progress is reported from this
    // thread while they work, so that nobody receives it on a worker's thread.
    std::atomic<int> next{0};
    // Counts finished members, while next counts those handed out. It is raised after the catch,
    // so failed members move the progress on as well.
    std::atomic<int> done{0};
    const int total = members.size();
    // One step is five percent of the members: 10 for 200 members. Below 20 members it is 0, and
    // the loop that waits must then not divide by it.
    const int step = int(total * 0.05);
    const QString path = fileName();
    // Sized before any worker starts, so each worker writes only its own slot and no lock is
    // needed. The vector must not be copied while they run: QVector shares its data on copy, and
    // the next write would detach it under the other threads.
    QVector<MemberResult> results(total);
    const auto work = [&] {
        // The atomic increment hands out each index once. With three members and two workers, 0, 1
        // and 2 are parsed, and the values 3 and 4 end the two loops.
        for (int i = next++; i < total; i = next++) {
            MemberResult& result = results[i];
            try {
                const ZipArchive archive(path);
                result.line = vitesse::parseFileData(textOf(archive.read(members.at(i))));
                result.line.memberName = members.at(i);
            } catch (const std::exception& e) {
                // The failure is kept as text and raised later on the importing thread, so the
                // other members are still read and the report does not depend on which worker
                // failed first.
                result.problem = QStringLiteral("%1: %2").arg(members.at(i), QString::fromUtf8(e.what()));
            }
            ++done;
        }
    };
    {
        // The workers hold references to locals of this method, so the block may be left only
        // after waitForDone has returned true.
        QThreadPool pool;
        // No more threads than members: three members on a global pool of eight use three. The
        // lower bound keeps at least one worker.
        const int threads = std::max(1, std::min(total, QThreadPool::globalInstance()->maxThreadCount()));
        pool.setMaxThreadCount(threads);
        for (int w = 0; w < threads; ++w)
            QtConcurrent::run(&pool, work);
        int reported = 0;
        // The timeout doubles as the polling interval: about every 50 ms the call returns false
        // and progress is looked at, until all workers have ended.
        while (!pool.waitForDone(50)) {
            const int now = done.load();
            // Reports once per step passed, and once only if several pass between two polls. With
            // 200 members and step 10, 37 done after an earlier report at 2 steps gives 37 / 10 =
            // 3 and a progress of 18.5.
            if (step > 0 && now / step > reported) {
                reported = now / step;
                emit progress(now * 100.0 / total);
            }
        }
    }
    QList<FileData> lines;
    // Results are walked in archive order, so of several failures the first by position in the
    // archive is always the one named.
    for (const MemberResult& r : results) {
        if (!r.problem.isEmpty())
            throw std::runtime_error(QStringLiteral("The Vitesse archive %1 could not be read: %2")
                                         .arg(fileName(), r.problem)
                                         .toStdString());
        for (const QString& warning : r.line.warnings)
            OvLog().warningWithOrigin(
                QStringLiteral("The Vitesse archive %1, %2: %3.").arg(fileName(), r.line.memberName, warning), origin);
        lines << r.line;
    }
    // Lines with equal start times are ordered by line number, and equal pairs keep their archive
    // order. The comparison needs real numbers, which holds because the parser refuses cycle times
    // that are not finite.
    std::stable_sort(lines.begin(), lines.end(), [](const FileData& a, const FileData& b) {
        const double ta = (*a.time)[0], tb = (*b.time)[0];
        return ta < tb || (ta == tb && a.lineNumber < b.lineNumber);
    });
    // Needs the sorted list. The first line is always kept, so the result is not empty.
    lines = withoutOverlaps(lines, origin);
    // Closing points are included: lines of 100 and 50 rows give 101 + 51 = 152.
    arma::uword n = 0;
    for (const FileData& line : lines)
        n += line.time->n_elem;
    qDebug() << "Found full length of" << n;

    // The merged series: every line's span in time order, NaN where a line lacks a channel.
    const FileData& first = lines.first();
    OstrelArray t(n);
    // Holds the channels of the earliest kept line only, so a channel that appears first in a
    // later line is not merged.
    QHash<QString, OstrelArray> merged;
    for (const QString& name : first.channels)
        merged.insert(name, OstrelArray(n));
    // Start of the current line's span in the merged axis. In the case of 101 and 51 points the
    // spans are 0 to 100 and 101 to 151, so every element of the uninitialised arrays gets
    // written.
    arma::uword p = 0;
    for (const FileData& line : lines) {
        const arma::uword m = line.time->n_elem;
        t.subvec(p, p + m - 1) = *line.time;
        for (auto it = merged.begin(); it != merged.end(); ++it) {
            const auto v = line.channel(it.key());
            if (v)
                it.value().subvec(p, p + m - 1) = *v;
            else
                it.value().subvec(p, p + m - 1).fill(kNaN);
        }
        p += m;
    }
    const QDateTime start = dateTimeOf(t[0]);
    const QDateTime end = dateTimeOf(t[n - 1]);

    DataManager* data = Session().data();
    const QSharedPointer<ImportedMassSpecFile> loaded = loadedRecord(data, fileName());
    QStringList channels = first.channels;
    if (loaded) {
        channels.removeAll(kX);
        channels.removeAll(kY);
    }
    QHash<QString, OstrelArray*> vectors;
    // Every name is already a key of merged, so operator[] inserts nothing and the addresses stay
    // valid. Do not add to merged before the session call has returned.
    for (const QString& name : channels)
        vectors.insert(name, &merged[name]);
    const bool accepted =
        !channels.isEmpty() &&
        data->addRawDataToInputData(first.imageName, channels, vectors, &t, start, end, int(n), kMachine);
    if (accepted) {
        markBackgroundSubtracted(true);
        if (loaded) {
            growIsotopes(loaded, channels);
        } else {
            auto record = QSharedPointer<ImportedMassSpecFile>::create(
                start, end, QDir(fileName()), QDateTime::currentDateTime(), int(n), first.channels);
            QStringList sampleNames;
            for (const FileData& line : lines) {
                sampleNames << line.lineName;
                const OstrelArray& lt = *line.time;
                data->appendSampleToSampleList(QSharedPointer<OstrelSampleMetaData>::create(
                    line.lineName, dateTimeOf(lt[0]), dateTimeOf(lt[lt.n_elem - 1]), QDir(fileName())));
            }
            record->setListOfSamples(sampleNames);
            record->setMachineName(kMachine);
            data->appendFileToFileList(record);
            // Made only at the first import: importing again adds channels over the same lines,
            // and a second call would add the laser samples and the log file twice.
            buildLaserLog(lines, t);
        }
        emit progress(100);
        emit message(QStringLiteral("Finished loading sample data"));
    } else {
        // A refusal is reported here instead of thrown, so control still reaches the single
        // finished() below.
        OvLog().errorWithOrigin(
            QStringLiteral("The Vitesse archive %1 was not imported: the session refused its data "
                           "(are they loaded already?)")
                .arg(fileName()),
            origin);
        setFailed();
        emit progress(100);
        emit message(QStringLiteral("Problem importing data"));
    }
    emit finished();
    OvLog().debugWithOrigin(QStringLiteral("%1 ended after %2 ms").arg(origin).arg(clock.elapsed()), origin);
}

// Each line is compared with the last one kept, not with its neighbour in the list. With spans 0
// to 10, 5 to 20 and 12 to 15, the second is left out and the third stays, since it starts after
// 10.
QList<FileData> VitesseTextImporter::withoutOverlaps(const QList<FileData>& sorted, const QString& origin)
{
    // The lines become one time axis, each line's span after the one before: a line that starts before
    // the line before it has ended would make the axis run back, and is left out.
    const auto stamp = [](double seconds) {
        return dateTimeOf(seconds).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    };
    QList<FileData> kept;
    for (const FileData& line : sorted) {
        if (!kept.isEmpty()) {
            const OstrelArray& before = *kept.last().time;
            const double end = before[before.n_elem - 1];
            const double begin = (*line.time)[0];
            // A line that starts exactly at the closing point before it is kept: the axis may
            // repeat a time but not go back.
            if (begin < end) {
                OvLog().warningWithOrigin(
                    QStringLiteral("The line file %1 of the Vitesse archive %2 was left out: it starts at %3, "
                                   "before the line file %4 ends (%5).")
                        .arg(line.memberName, fileName(), stamp(begin), kept.last().memberName, stamp(end)),
                    origin);
                continue;
            }
        }
        kept << line;
    }
    return kept;
}

// Builds the log in one of two shapes: four points per line that outline the laser pulse, or, with
// "Vitesse/UseAllXY", one point per element of the merged axis. The second shape searches that
// axis, so time must be the ascending one joined from these same lines.
void VitesseTextImporter::buildLaserLog(const QList<FileData>& lines, const OstrelArray& time)
{
    DataManager* data = Session().data();
    const bool allCycles = QSettings().value(QStringLiteral("Vitesse/UseAllXY"), false).toBool();
    const arma::uword m = allCycles ? time.n_elem : arma::uword(4 * lines.size());
    // Columns are reached through the ImportedLaserLogFile indexes. The zero fill is what stays in
    // columns written by neither shape, such as "Z_um" and "SpotAngle_deg", and in the stretches
    // of the merged axis where the laser is off.
    std::vector<OstrelArray> arrays(11, OstrelArray(m, arma::fill::zeros));
    if (allCycles) arrays[ImportedLaserLogFile::lasertime] = time;
    QList<QSharedPointer<LaserLogSample>> samples;
    double earliest = std::numeric_limits<double>::infinity();
    double latest = -std::numeric_limits<double>::infinity();
    arma::uword k = 0;
    for (const FileData& line : lines) {
        const OstrelArray& lt = *line.time;
        const double start = lt[0];
        // The last element is the closing point, so the last real cycle is the one before it:
        // index 100 - 1 = 99 for 100 rows and 101 elements.
        const double end = lt[lt.n_elem >= 2 ? lt.n_elem - 2 : 0];
        auto s = QSharedPointer<LaserLogSample>::create(
            line.lineName, start, end, QDir(fileName()), QStringLiteral("square"), line.spotSize,
            line.spotSize, line.repRate, line.scanSpeed, 0.0, 0.0);
        s->setSourceFileName(fileName());
        s->setSourceFileDir(QDir(fileName()));
        s->setStartX(line.startX);
        s->setStartY(line.startY);
        s->setEndX(line.endX);
        s->setEndY(line.endY);
        samples << s;
        data->appendLogSampleToLogSampleList(s);
        earliest = std::min(earliest, start);
        latest = std::max(latest, end);
        if (!allCycles) {
            const arma::uword i = 4 * k;
            // Off, on, on, off: a line from 100 to 160 s gives 99.999999, 100, 160 and 160.000001.
            // Around present epoch seconds a double resolves about a quarter of a microsecond, so
            // a much smaller offset would round away and the edges would fall together.
            const double times[] = {start - 0.000001, start, end, end + 0.000001};
            const double states[] = {0, 1, 1, 0};
            const double xs[] = {line.startX, line.startX, line.endX, line.endX};
            const double ys[] = {line.startY, line.startY, line.endY, line.endY};
            for (int j = 0; j < 4; ++j) {
                arrays[ImportedLaserLogFile::lasertime][i + j] = times[j];
                arrays[ImportedLaserLogFile::laserstate][i + j] = states[j];
                arrays[ImportedLaserLogFile::laserx][i + j] = xs[j];
                arrays[ImportedLaserLogFile::lasery][i + j] = ys[j];
                arrays[ImportedLaserLogFile::laserspotshape][i + j] = 1;
                arrays[ImportedLaserLogFile::laserspotheight][i + j] = line.spotSize;
                arrays[ImportedLaserLogFile::laserspotwidth][i + j] = line.spotSize;
                arrays[ImportedLaserLogFile::laserreprate][i + j] = line.repRate;
            }
        } else {
            const double* begin = time.memptr();
            const arma::uword i0 = arma::uword(std::lower_bound(begin, begin + time.n_elem, start) - begin);
            // One past the last time not greater than end. For 100 rows starting at index 101 this
            // is 201, so the span is 101 to 200 and the closing point at 201 keeps laser state 0.
            const arma::uword past = arma::uword(std::upper_bound(begin, begin + time.n_elem, end) - begin);
            // Indexes are unsigned, so an empty range must not reach the subtraction below.
            if (past > i0) {
                const arma::uword i1 = past - 1;
                arrays[ImportedLaserLogFile::laserstate].subvec(i0, i1).fill(1);
                arrays[ImportedLaserLogFile::laserspotshape].subvec(i0, i1).fill(1);
                arrays[ImportedLaserLogFile::laserspotheight].subvec(i0, i1).fill(line.spotSize);
                arrays[ImportedLaserLogFile::laserspotwidth].subvec(i0, i1).fill(line.spotSize);
                arrays[ImportedLaserLogFile::laserreprate].subvec(i0, i1).fill(line.repRate);
                // Positions only where the line has them for every cycle of its span.
                const auto x = line.channel(kX);
                const auto y = line.channel(kY);
                const arma::uword span = i1 - i0 + 1;
                // The pointers are null when the position columns were not read, and the two
                // columns then stay 0 over this span. Copying only span values leaves out the NaN
                // at the closing point.
                if (x && y && x->n_elem >= span && y->n_elem >= span) {
                    arrays[ImportedLaserLogFile::laserx].subvec(i0, i1) = x->subvec(0, span - 1);
                    arrays[ImportedLaserLogFile::lasery].subvec(i0, i1) = y->subvec(0, span - 1);
                }
            }
        }
        ++k;
    }
    // Entry i titles arrays[i], so this order has to follow the ImportedLaserLogFile indexes, and
    // a new column needs the count of 11 changed in the array and in the loop too.
    const char* names[] = {"laserLogTime",  "LaserState",   "X_um",          "Y_um",
                           "Z_um",          "SpotShape",    "SpotHeight_um", "SpotWidth_um",
                           "SpotAngle_deg", "VertexNumber", "LaserRepRate"};
    QHash<QString, OstrelArray> columns;
    for (int i = 0; i < 11; ++i)
        columns.insert(QLatin1String(names[i]), arrays[size_t(i)]);
    auto file = QSharedPointer<ImportedLaserLogFile>::create(
        earliest, latest, QDir(fileName()), QDateTime::currentDateTime(), samples, 0.0, columns);
    data->appendFileToFileList(file);
    // Sent once, after the samples and the log file are in the session, so that listeners find
    // both.
    emit data->logsChanged();
}
