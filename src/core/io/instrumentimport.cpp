#include "io/instrumentimport.h"

#include "datamanager/datamanager.h"
#include "datamanager/importedmsfile.h"
#include "records/epochtime.h"
#include "records/samplemetadata.h"
#include "records/timeseriesdata.h"
#include "importer/abstractimporter.h"
#include "io/importahead.h"
#include "io/importfailure.h"
#include "io/importsettings.h"
#include "log/log.h"
#include "ostrellogging.h"
#include "sessionmanager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr qint64 maxTestLineLength = 1 << 16;

// A time in seconds since the epoch as a date-time, truncated to the millisecond. A time that is a
// whole millisecond can come out of the multiplication a hair below it (1552387692.351 × 1000 gives
// …350.9998): a microsecond's allowance keeps such a point's own millisecond, so that a record's end
// is its last point's time and a search up to that end finds the point.
QDateTime dateTimeOf(double seconds)
{
    return epochtime::toDateTimeKeepingMilliseconds(seconds);
}

// Opens a file for a format test: false for an empty name, and false with a debug entry when it cannot
// be opened.
bool openForTest(QFile& file, const QString& fileName, const QString& origin,
                 QIODevice::OpenMode mode = QIODevice::ReadOnly)
{
    if (fileName.isEmpty() || QFileInfo(fileName).isDir())
        return false;
    file.setFileName(fileName);
    if (!file.open(mode)) {
        OvLog().debugWithOrigin(QObject::tr("Couldn't open file %1").arg(fileName), origin);
        return false;
    }
    return true;
}

} // namespace

namespace {

// Reads the first lines of a file for a format test, one by one (at most maxLines), and hands each to
// `take` until it returns false. Lines are cut at a length no text header reaches, so a large file
// without line breaks (a binary scan) costs one short read. A line handed over lives in a buffer the
// next line overwrites.
bool readTestLines(const QString& fileName, int maxLines, const QString& origin,
                   const std::function<bool(const QByteArray&)>& take)
{
    QFile file;
    // Read in blocks of its own and split here: the file's own line reading reads a line's bytes one
    // call at a time.
    if (!openForTest(file, fileName, origin, QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    // UTF-16 text is tested as the same text in UTF-8: the head that the lines can fill, converted.
    const QByteArray mark = file.read(64);
    if (DelimitedTextReader::utf16Of(std::string_view(mark.constData(), size_t(mark.size())))
        != DelimitedTextReader::Utf16::None) {
        const qint64 most = std::min<qint64>(qint64(maxLines) * maxTestLineLength * 2, qint64(8) << 20);
        const QByteArray utf8 = DelimitedTextReader::utf8OfUtf16(mark + file.read(most - mark.size()));
        file.close();
        const std::string_view text =
            std::string_view(utf8.constData(), size_t(utf8.size())).substr(DelimitedTextReader::byteOrderMark().size());
        size_t at = 0;
        for (int lines = 0; lines < maxLines && at < text.size(); ++lines) {
            const size_t feed = text.find('\n', at);
            const size_t length =
                std::min(feed == std::string_view::npos ? text.size() - at : feed - at + 1, size_t(maxTestLineLength) - 1);
            if (!take(QByteArray::fromRawData(text.data() + at, int(length))))
                break;
            at += length;
        }
        return true;
    }
    file.seek(0);
    // A line is at most this long, as a line read into a buffer of maxTestLineLength bytes.
    constexpr size_t longest = size_t(maxTestLineLength) - 1;
    constexpr size_t block = size_t(16) << 10;
    // One buffer for all lines of all tests on a thread: room for the longest line and one more block.
    thread_local std::vector<char> buffer(longest + block);
    char* const text = buffer.data();
    size_t at = 0;
    size_t have = 0;
    bool end = false;
    for (int lines = 0; lines < maxLines; ++lines) {
        const char* lineEnd = nullptr;
        for (;;) {
            lineEnd = static_cast<const char*>(std::memchr(text + at, '\n', std::min(have - at, longest)));
            if (lineEnd || have - at >= longest || end)
                break;
            std::memmove(text, text + at, have - at);
            have -= at;
            at = 0;
            const qint64 read = file.read(text + have, qint64(std::min(block, buffer.size() - have)));
            if (read <= 0)
                end = true;
            else
                have += size_t(read);
        }
        const size_t length = lineEnd ? size_t(lineEnd - (text + at)) + 1 : std::min(have - at, longest);
        if (length == 0)
            break;
        QByteArray line = QByteArray::fromRawData(text + at, int(length));
        // The byte-order mark before the first line is no part of it, as the import reads the file.
        if (lines == 0 && DelimitedTextReader::startsWithByteOrderMark(std::string_view(line.constData(), size_t(length))))
            line = QByteArray::fromRawData(text + at + 3, int(length) - 3);
        at += length;
        // A line cut at the longest length ends the test: the file is not text of a header.
        if (!take(line) || (length >= longest && !lineEnd))
            break;
    }
    file.close();
    return true;
}

} // namespace

bool InstrumentImport::testFormat(const QString& fileName, int maxLines, const QString& origin,
                                  const std::function<bool(const QByteArrayList&)>& test, char separator)
{
    QByteArrayList lines;
    if (!readTestLines(fileName, maxLines, origin, [&lines, separator](const QByteArray& line) {
            const QByteArray copy(line.constData(), line.size());
            lines.append(separator ? DelimitedTextReader::plainLine(copy, separator) : copy);
            return true;
        }))
        return false;
    return test(lines);
}

bool InstrumentImport::testFormatAnyLine(const QString& fileName, int maxLines, const QString& origin,
                                         const std::function<bool(const QByteArray&)>& lineTest, char separator)
{
    bool found = false;
    readTestLines(fileName, maxLines, origin, [&](const QByteArray& line) {
        found = lineTest(separator ? DelimitedTextReader::plainLine(line, separator) : line);
        return !found;
    });
    return found;
}

bool InstrumentImport::testFormatHead(const QString& fileName, qint64 maxBytes, const QString& origin,
                                      const std::function<bool(const QByteArray&)>& test, char separator)
{
    QFile file;
    if (!openForTest(file, fileName, origin))
        return false;
    QByteArray head = file.read(maxBytes);
    file.close();
    // UTF-16 text is tested as the same text in UTF-8.
    head = DelimitedTextReader::utf8OfUtf16(std::move(head));
    if (DelimitedTextReader::startsWithByteOrderMark(std::string_view(head.constData(), size_t(head.size()))))
        head.remove(0, 3);
    if (separator && head.contains('"')) {
        DelimitedTextReader reader(head);
        if (reader.unquoteFields(separator))
            head = reader.text();
    }
    return test(head);
}

InstrumentImport::InstrumentImport(AbstractImporter* importer, Identity identity)
    : m_importer(importer)
    , m_id(std::move(identity))
    , m_fileName(importer->fileName())
{
    if (m_id.instrumentText.isEmpty())
        m_id.instrumentText = m_id.defaultMachineName;
    if (!m_id.markFailed)
        m_id.markFailed = [importer] { importer->setFailed(); };
}

void InstrumentImport::emitMessage(const QString& text)
{
    AbstractImporter* importer = m_importer;
    if (ImportJournal* journal = ImportJournal::current())
        journal->addSignal([importer, text] { emit importer->message(text); });
    else
        emit importer->message(text);
}

void InstrumentImport::emitProgress(double percent)
{
    AbstractImporter* importer = m_importer;
    if (ImportJournal* journal = ImportJournal::current())
        journal->addSignal([importer, percent] { emit importer->progress(percent); });
    else
        emit importer->progress(percent);
}

void InstrumentImport::emitTask()
{
    AbstractImporter* importer = m_importer;
    const QString title = m_id.taskTitle;
    if (ImportJournal* journal = ImportJournal::current())
        journal->addSignal([importer, title] { emit importer->task(title); });
    else
        emit importer->task(title);
}

void InstrumentImport::emitFinished()
{
    AbstractImporter* importer = m_importer;
    if (ImportJournal* journal = ImportJournal::current())
        journal->addSignal([importer] { emit importer->finished(); });
    else
        emit importer->finished();
}

void InstrumentImport::run(const std::function<int(InstrumentImport&)>& parse, const PostSteps& postSteps)
{
    emitTask();
    m_timer.start();
    // Parsed ahead of its turn, the file waits in the journal for its hand-off on the thread whose
    // turn it is.
    ImportJournal* const journal = ImportJournal::current();
    bool parsed = false;
    guarded([&] {
        if (!readFile(FileText()))
            return;
        const int rows = parse(*this);
        refuseIfCutShort();
        if (rows < 1)
            throwNoDataRows();
        m_table.finish(rows);
        parsed = true;
        if (!journal)
            finishRun(postSteps);
    });
    if (parsed && journal) {
        auto rest = std::make_shared<InstrumentImport>(std::move(*this));
        journal->setRest([rest, postSteps] { rest->guarded([&] { rest->finishRun(postSteps); }); });
    }
}

void InstrumentImport::finishRun(const PostSteps& postSteps)
{
    const bool taken = handOff(postSteps);
    if (!taken && m_id.markFailed)
        m_id.markFailed();
    end(m_id.finishingMessage, m_id.finishingMessageFirst);
}

bool InstrumentImport::readFile(const FileText& text)
{
    // A file too large to read is refused before any byte of it is held.
    checkFileSize();
    QString error;
    // A text rewritten before parsing is a copy of its own; any other may be the file mapped.
    const DelimitedTextReader::Storage storage =
        text.rewrite ? DelimitedTextReader::Storage::Read : DelimitedTextReader::Storage::MayMap;
    if (!m_reader.readFile(m_fileName, &error, text.lineBreak, storage)) {
        qCDebug(lcData) << error;
        OvLog().warning(QObject::tr("Could not load the file %1 for the following reason: %2").arg(m_fileName, error));
        emitProgress(100);
        if (!m_id.openFailureMessage.isEmpty())
            emitMessage(m_id.openFailureMessage);
        if (m_id.markFailed)
            m_id.markFailed();
        m_finished = true;
        emitFinished();
        return false;
    }
    // UTF-16 text is read as the same text in UTF-8: every line keeps its index.
    if (DelimitedTextReader::utf16Of(m_reader.view()) != DelimitedTextReader::Utf16::None) {
        QByteArray utf8 = DelimitedTextReader::utf8OfUtf16(m_reader.text());
        m_reader.clear();
        m_reader.setText(std::move(utf8), text.lineBreak);
    }
    // A byte-order mark at the start of a later line (a file appended to another) is no part of it.
    m_reader.dropInnerByteOrderMarks();
    if (text.rewrite) {
        // Dropping the reader's reference leaves the bytes with one owner: the rewrite works in place.
        QByteArray bytes = m_reader.text();
        m_reader.clear();
        m_reader.setText(text.rewrite(std::move(bytes)), text.lineBreak);
    }
    // A byte-order mark is no part of the first line: a quoted first field after it is read as one.
    m_reader.dropByteOrderMark();
    if (m_id.fieldSeparator)
        m_reader.unquoteFields(m_id.fieldSeparator);
    emitProgress(10);
    emitMessage(QObject::tr("Reading file headers..."));
    return true;
}

void InstrumentImport::refuseIfCutShort() const
{
    if (m_reader.cutShort())
        throw ImportFailure(ImportFailure::Error,
                            QObject::tr("Could not load the file \"%1\" because it became shorter while it was read "
                                        "(another program changed it); nothing of it was imported.")
                                .arg(m_fileName));
}

QString InstrumentImport::applyMachineSetting()
{
    const QString setting =
        ImportSettings::value(QStringLiteral("importMachineName"), QStringLiteral("default")).toString();
    if (setting != QLatin1String("default")) {
        const QString current = m_importer->machineName();
        if (m_id.settingReplacesFoundName || current.isEmpty() || current == m_id.defaultMachineName)
            m_importer->setMachineName(setting);
    }
    return m_importer->machineName();
}

void InstrumentImport::runPostSteps(const PostSteps& postSteps)
{
    // The data are in the session now: a post-step that fails (units, dwell times) must not turn the
    // import into a failure, or failed() would say the file was refused while its channels stay.
    if (!postSteps)
        return;
    try {
        postSteps(*this);
    } catch (const std::exception& e) {
        OvLog().warningWithOrigin(QObject::tr("The file \"%1\" was loaded, but a step after loading failed: %2")
                                      .arg(m_fileName, QString::fromUtf8(e.what())),
                                  m_id.importSignature);
    } catch (...) {
        OvLog().warningWithOrigin(QObject::tr("The file \"%1\" was loaded, but a step after loading failed.")
                                      .arg(m_fileName),
                                  m_id.importSignature);
    }
}

void InstrumentImport::fail(const QString& taskMessage)
{
    if (m_id.markFailed)
        m_id.markFailed();
    end(taskMessage, true);
}

QString InstrumentImport::timesProblem(const OstrelArray& time)
{
    for (arma::uword i = 0; i < time.n_elem; ++i) {
        if (!(time[i] >= ImportTable::earliestTime && time[i] <= ImportTable::latestTime))
            return QObject::tr("its time %1 of row %2 is no date of the years 1 to 9999")
                .arg(time[i], 0, 'g', 17)
                .arg(i + 1);
        if (i > 0 && time[i] < time[i - 1])
            return QObject::tr("its time %1 of row %2 is earlier than the row before").arg(time[i], 0, 'g', 17).arg(i + 1);
    }
    return QString();
}

void InstrumentImport::checkFileSize() const
{
    const qint64 size = QFileInfo(m_fileName).size();
    if (size > DelimitedTextReader::maxFileSize())
        throw ImportFailure(ImportFailure::Error,
                            QObject::tr("Could not load the file \"%1\" because it is %2 bytes long; files of more "
                                        "than %3 bytes cannot be read.")
                                .arg(m_fileName)
                                .arg(size)
                                .arg(DelimitedTextReader::maxFileSize()));
}

bool InstrumentImport::handOff(const PostSteps& postSteps)
{
    const int n = m_table.rows();
    const OstrelArray& time = m_table.time();
    // The times become date-times and are searched by the channels: whatever filled the table, they
    // must be finite dates in ascending order.
    const QString timeProblem = timesProblem(time);
    if (!timeProblem.isEmpty())
        throw ImportFailure(ImportFailure::Error,
                            QObject::tr("Could not load the file \"%1\" because %2.").arg(m_fileName, timeProblem));
    if (m_id.startFromFirstRow)
        m_startTime = dateTimeOf(time[0]);
    const QDateTime endTime = dateTimeOf(time[time.n_elem - 1]);

    const QString machine = applyMachineSetting();

    // What is left of the file is no longer needed; freeing it keeps the peak below file plus vectors.
    refuseIfCutShort();
    m_reader.clear();

    QString problem;
    if (!m_table.isConsistent(&problem))
        throw ImportFailure(ImportFailure::Error,
                            QObject::tr("Could not load the file \"%1\" because its channels do not fit its data (%2).")
                                .arg(m_fileName, problem));
    if (!m_massShifts.isEmpty() && m_massShifts.size() != m_table.channelCount())
        throw ImportFailure(ImportFailure::Error,
                            QObject::tr("Could not load the file \"%1\" because it has %2 mass-shift pairs for %3 "
                                        "channels.")
                                .arg(m_fileName)
                                .arg(m_massShifts.size())
                                .arg(m_table.channelCount()));

    DataManager* data = Session().data();
    const QStringList names = m_table.channelNames();
    m_channelNames = names;
    const bool taken = data->moveRawDataToInputData(m_fileName, names, m_table.dataHash(), &m_table.time(),
                                                    m_startTime, endTime, n, machine, m_dwellSeconds, m_massShifts,
                                                    m_table.collectorNames());
    m_table.clear();
    if (!taken) {
        qCDebug(lcData).noquote() << m_id.loadFailureText.arg(m_fileName);
        return false;
    }

    auto file = QSharedPointer<ImportedMassSpecFile>::create(m_startTime, endTime, QDir(m_fileName),
                                                             QDateTime::currentDateTime(), n, names);
    file->setListOfSamples({m_sampleName});
    file->setMachineName(machine);
    data->appendFileToFileList(file);
    data->appendSampleToSampleList(
        QSharedPointer<OstrelSampleMetaData>::create(m_sampleName, m_startTime, endTime, QDir(m_fileName)));

    runPostSteps(postSteps);
    if (m_id.logLoaded)
        OvLog().informationWithOrigin(QObject::tr("Loaded %1 data points from %2.").arg(n).arg(m_fileName),
                                      m_id.instrumentText + QStringLiteral(" import module"));
    return true;
}

void InstrumentImport::end(const QString& taskMessage, bool messageFirst)
{
    if (m_finished)
        return;
    m_finished = true;
    m_table.clear();
    m_reader.clear();
    if (messageFirst && !taskMessage.isEmpty())
        emitMessage(taskMessage);
    emitProgress(100);
    if (!messageFirst && !taskMessage.isEmpty())
        emitMessage(taskMessage);
    emitFinished();
    if (m_id.logElapsed)
        OvLog().debug(QStringLiteral("%1 ended after %2 ms").arg(m_id.importSignature).arg(m_timer.elapsed()));
}

QDateTime InstrumentImport::convertStartTime(const QString& text, const QString& format, const QDateTime& earliest,
                                             const QString& origin,
                                             const std::function<QString(const QDateTime&)>& failureText)
{
    const QDateTime start = AbstractImporter::convertTimeStamp(text, format);
    if (!start.isValid() || start < earliest)
        throw ImportFailure(ImportFailure::Warning, failureText(start), origin,
                            QObject::tr("A problem occurred. Check messages."));
    return start;
}

int InstrumentImport::findHeaderLine(std::string_view needle) const
{
    const int line = m_reader.findLine(needle, 0, 99);
    if (line <= 0) {
        // The line that should hold the header: the one above the first line that begins like a row.
        QString where;
        if (line == 0)
            where = QObject::tr(" Line 1 holds \"%1\", but the header cannot stand on the first line.")
                        .arg(QString::fromUtf8(needle.data(), int(needle.size())));
        for (int i = 1; i < std::min(m_reader.lineCount(), 100) && where.isEmpty(); ++i) {
            if (DelimitedTextReader::firstFieldIsNumber(m_reader.line(i), ',')
                && !DelimitedTextReader::isBlank(m_reader.line(i - 1)))
                where = QObject::tr(" The rows begin on line %1; line %2 above them (\"%3\") holds no \"%4\".")
                            .arg(i + 1)
                            .arg(i)
                            .arg(m_reader.lineText(i - 1).simplified().left(80),
                                 QString::fromUtf8(needle.data(), int(needle.size())));
        }
        throw ImportFailure(ImportFailure::Error,
                            QObject::tr("Could not find the data headers in file \"%1\" in the first 100 lines of "
                                        "data.")
                                    .arg(m_fileName)
                                + where);
    }
    return line;
}

void InstrumentImport::throwNoDataRows() const
{
    throw ImportFailure(ImportFailure::Error,
                        QObject::tr("Could not load the file \"%1\" because ostrel could not find any lines of data "
                                    "within the file.")
                            .arg(m_fileName));
}

void InstrumentImport::lineProgress(int lineIndex)
{
    const int n = m_table.rows();
    const int step = n / 20;
    if (step != 0 && lineIndex % step == 0) {
        emitProgress(double(lineIndex) / n * 80 + 10);
        emitMessage(QObject::tr("Reading data..."));
    }
}

void InstrumentImport::rowProgress(int row)
{
    const int n = m_table.rows();
    if (n > 20 && row % (n / 20) == 0) {
        emitProgress(double(row) / n * 80 + 10);
        emitMessage(QObject::tr("Reading data..."));
    }
}

QSharedPointer<TimeSeriesData> InstrumentImport::registeredChannel(const QString& name)
{
    try {
        return Session().data()->timeSeries(name, TimeSeriesData::AllTimeSeriesTypes);
    } catch (const std::exception&) {
        return {};
    }
}

QHash<QString, QSharedPointer<TimeSeriesData>> InstrumentImport::registeredChannelsByName()
{
    QHash<QString, QSharedPointer<TimeSeriesData>> byName;
    for (const auto& channel : Session().data()->timeSeriesList(TimeSeriesData::AllTimeSeriesTypes)) {
        const QString name = channel->name();
        if (!byName.contains(name))
            byName.insert(name, channel);
    }
    return byName;
}

QSharedPointer<TimeSeriesData>
InstrumentImport::registeredChannel(const QHash<QString, QSharedPointer<TimeSeriesData>>& byName, const QString& name,
                                    const QString& machine)
{
    for (const QString& candidate : {name, name + QLatin1Char(' ') + machine}) {
        const QSharedPointer<TimeSeriesData> channel = byName.value(candidate);
        if (channel && channel->machineName() == machine)
            return channel;
    }
    return {};
}

QSharedPointer<TimeSeriesData> InstrumentImport::registeredChannel(const QString& name, const QString& machine)
{
    for (const QString& candidate : {name, name + QLatin1Char(' ') + machine}) {
        const QSharedPointer<TimeSeriesData> channel = registeredChannel(candidate);
        if (channel && channel->machineName() == machine)
            return channel;
    }
    return {};
}

void InstrumentImport::guarded(const std::function<void()>& body)
{
    const QString operation = m_id.importSignature;
    try {
        body();
    } catch (const ImportFailure& failure) {
        // A failure that names no origin is the importer's own, on every road (not this helper's).
        const QString origin = failure.origin().isEmpty() ? operation : failure.origin();
        switch (failure.level()) {
        case ImportFailure::Error:
            OvLog().errorWithOrigin(failure.message(), origin);
            break;
        case ImportFailure::Warning:
            OvLog().warningWithOrigin(failure.message(), origin);
            break;
        case ImportFailure::Debug:
            OvLog().debugWithOrigin(failure.message(), origin);
            break;
        }
        fail(failure.taskMessage());
    } catch (const std::exception& e) {
        OvLog().errorWithOrigin(QObject::tr("Could not load the file \"%1\": %2").arg(m_fileName, QString::fromUtf8(e.what())),
                                operation);
        fail(QObject::tr("A problem occurred. Check messages."));
    } catch (...) {
        OvLog().errorWithOrigin(QObject::tr("Could not load the file \"%1\" because of an unknown error.").arg(m_fileName),
                                operation);
        fail(QObject::tr("A problem occurred. Check messages."));
    }
}

void InstrumentImport::runSamples(const SamplesParse& parse, const PostSteps& postSteps)
{
    runSamples(parse, postSteps, FileText());
}

void InstrumentImport::runSamples(const SamplesParse& parse, const PostSteps& postSteps, const FileText& text)
{
    emitTask();
    m_timer.start();
    m_acceptedSamples.clear();
    m_acceptedPoints = 0;
    // As run(): parsed ahead of its turn, the samples wait in the journal for their hand-off.
    ImportJournal* const journal = ImportJournal::current();
    std::vector<Sample> samples;
    bool parsed = false;
    guarded([&] {
        if (!readFile(text))
            return;
        samples = parse(*this);
        refuseIfCutShort();
        if (samples.empty())
            throwNoDataRows();
        parsed = true;
        if (!journal)
            finishSamples(samples, postSteps);
    });
    if (parsed && journal) {
        auto rest = std::make_shared<InstrumentImport>(std::move(*this));
        auto held = std::make_shared<std::vector<Sample>>(std::move(samples));
        journal->setRest([rest, held, postSteps] { rest->guarded([&] { rest->finishSamples(*held, postSteps); }); });
    }
}

void InstrumentImport::finishSamples(std::vector<Sample>& samples, const PostSteps& postSteps)
{
    const bool taken = handOffSamples(samples, postSteps);
    if (!taken && m_id.markFailed)
        m_id.markFailed();
    end(m_id.finishingMessage, m_id.finishingMessageFirst);
}

bool InstrumentImport::handOffSamples(std::vector<Sample>& samples, const PostSteps& postSteps)
{
    const QString machine = applyMachineSetting();
    refuseIfCutShort();
    m_reader.clear();

    // Every sample is checked before the first is handed over, so that a bad one registers nothing.
    const auto problemOf = [](const Sample& s) {
        QString problem;
        if (s.table.rows() < 2)
            return QStringLiteral("no data row");
        if (!s.table.isConsistent(&problem))
            return problem;
        if (!s.massShifts.isEmpty() && s.massShifts.size() != s.table.channelCount())
            return QStringLiteral("%1 mass-shift pairs for %2 channels")
                .arg(s.massShifts.size())
                .arg(s.table.channelCount());
        if (!s.start.isValid())
            return QStringLiteral("no start time");
        return timesProblem(s.table.time());
    };
    for (size_t i = 0; i < samples.size(); ++i) {
        // A sample whose reader found no row holds nothing read: its file is refused as one without rows.
        if (samples[i].table.rows() < 2 && samples.size() == 1)
            throwNoDataRows();
        const QString problem = problemOf(samples[i]);
        if (!problem.isEmpty())
            throw ImportFailure(ImportFailure::Error,
                                QObject::tr("Could not load the file \"%1\" because its sample %2 (\"%3\") cannot be "
                                            "handed over (%4).")
                                    .arg(m_fileName)
                                    .arg(i + 1)
                                    .arg(samples[i].name, problem));
    }

    DataManager* data = Session().data();
    QDateTime fileStart;
    QDateTime fileEnd;
    QStringList channels;
    // The samples after the first extend the channels the first made: inside one ingestion batch they
    // are joined once at its end, instead of each copying the whole channel again.
    struct Batch {
        DataManager* data;
        bool open;
        Batch(DataManager* d, bool on) : data(d), open(on)
        {
            if (open)
                data->beginIngestionBatch();
        }
        ~Batch() { close(); }
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
        void close()
        {
            if (open)
                data->endIngestionBatch();
            open = false;
        }
    };
    Batch batch(data, samples.size() > 1);
    for (Sample& s : samples) {
        const OstrelArray& time = s.table.time();
        const QDateTime end =
            s.end.isValid() ? s.end : dateTimeOf(time[time.n_elem - 1]);
        const QStringList names = s.table.channelNames();
        const int n = s.table.rows();
        const bool taken = data->moveRawDataToInputData(m_id.handOffSampleName ? s.name : m_fileName, names,
                                                        s.table.dataHash(), &s.table.time(), s.start, end, n, machine,
                                                        s.dwellSeconds, s.massShifts, s.table.collectorNames());
        s.table.clear();
        if (!taken) {
            qCDebug(lcData).noquote() << m_id.loadFailureText.arg(m_fileName);
            continue;
        }
        data->appendSampleToSampleList(
            QSharedPointer<OstrelSampleMetaData>::create(s.name, s.start, end, QDir(m_fileName)));
        m_acceptedSamples << s.name;
        m_acceptedPoints += s.filePoints < 0 ? n : s.filePoints;
        if (!fileStart.isValid() || s.start < fileStart)
            fileStart = s.start;
        if (!fileEnd.isValid() || end > fileEnd)
            fileEnd = end;
        for (const QString& name : names) {
            if (!channels.contains(name))
                channels << name;
        }
    }
    batch.close();
    if (m_acceptedSamples.isEmpty())
        return false;

    m_channelNames = channels;
    auto file = QSharedPointer<ImportedMassSpecFile>::create(fileStart, fileEnd, QDir(m_fileName),
                                                             QDateTime::currentDateTime(), m_acceptedPoints, channels);
    file->setListOfSamples(m_acceptedSamples);
    file->setMachineName(machine);
    data->appendFileToFileList(file);

    runPostSteps(postSteps);
    if (m_id.logLoaded)
        OvLog().informationWithOrigin(
            QObject::tr("Loaded %1 data points from %2.").arg(m_acceptedPoints).arg(m_fileName),
            m_id.instrumentText + QStringLiteral(" import module"));
    return true;
}
