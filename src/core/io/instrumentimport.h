#pragma once

#include "io/delimitedtextreader.h"
#include "io/importtable.h"
#include "ostrelcore_global.h"

#include <QByteArrayList>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QPair>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class AbstractImporter;
class TimeSeriesData;

// The shared run of an instrument importer: the format test frame, reading the file, the header
// search, the trailing point, the machine-name rule, the hand-off to the data manager with the file and
// sample records, progress, and the one finished() at the end of every run, failed or not. An importer
// supplies the texts that name it and the parsing of its format.
class OSTREL_CORE_EXPORT InstrumentImport
{
public:
    // The texts and the few choices by which importers differ.
    struct Identity {
        QString importSignature;  // the import operation's full signature, for origins and timing
        QString defaultMachineName; // "Nu Plasma II/III"
        QString taskTitle;        // emitted with task()
        QString instrumentText;   // information origin "<text> import module"; empty: the default machine name
        QString loadFailureText;  // debug text when the data manager refuses, "%1" the file name
        QString finishingMessage; // message() at the normal end
        QString openFailureMessage; // message() after progress(100) when the file cannot be opened
        bool startFromFirstRow = true;      // the start time becomes the first row's time
        bool settingReplacesFoundName = true; // "importMachineName" also replaces a name read from the file
        bool logLoaded = true;    // information entry "Loaded %1 data points from %2."
        bool logElapsed = true;   // debug entry "%1 ended after %2 ms"
        bool finishingMessageFirst = false; // message() before progress(100) at the normal end
        // Marks the importer failed before finished() is emitted; empty: the importer's own
        // AbstractImporter::setFailed.
        std::function<void()> markFailed;
        // The data manager is given the sample's name instead of the file's (it names the data by it).
        bool handOffSampleName = false;
        // The separator of the file's fields. Before the parse the text is rewritten with no more quotes
        // than its fields need (DelimitedTextReader::unquoteFields): a row, a header or a line above it
        // that a spreadsheet saved with quotes reads as the same line without them. 0 leaves the quotes
        // to the parse.
        char fieldSeparator = ',';
    };

    using PostSteps = std::function<void(InstrumentImport&)>;

    // One sample of a file read by the several-samples form: its own channels, vectors, times and
    // dwell times, complete with the trailing point.
    struct Sample {
        QString name;
        QDateTime start;
        QDateTime end; // invalid: the time of the trailing point
        ImportTable table;
        QList<float> dwellSeconds;
        QList<QPair<QString, QString>> massShifts;
        int filePoints = -1; // what the sample adds to the file record's point count; -1: all its points
    };
    using SamplesParse = std::function<std::vector<Sample>(InstrumentImport&)>;

    // How the several-samples form splits the file into lines: the line break, and a rewrite of the
    // bytes before they are split (it receives the only copy, so it can change them in place).
    struct FileText {
        DelimitedTextReader::LineBreak lineBreak = DelimitedTextReader::LineBreak::Auto;
        std::function<QByteArray(QByteArray)> rewrite;
    };

    // Format test frame: false for an empty name or a folder (a folder's import asks every importer
    // about it: no entry is logged); a file that cannot be opened logs the debug entry "Couldn't open
    // file %1" with the origin; else the first lines (at most maxLines, each cut at 64 KiB) are handed to
    // the test. With a separator each line is handed over with no more quotes than its fields need, as
    // the import reads it (DelimitedTextReader::plainLine).
    static bool testFormat(const QString& fileName, int maxLines, const QString& origin,
                           const std::function<bool(const QByteArrayList&)>& test, char separator = 0);
    // The same frame for a test that one line passes: true as soon as one of the first lines does;
    // the lines after it are not read.
    static bool testFormatAnyLine(const QString& fileName, int maxLines, const QString& origin,
                                  const std::function<bool(const QByteArray&)>& lineTest, char separator = 0);
    // The same frame for a test of the file's first bytes (at most maxBytes), read at once.
    static bool testFormatHead(const QString& fileName, qint64 maxBytes, const QString& origin,
                               const std::function<bool(const QByteArray&)>& test, char separator = 0);

    InstrumentImport(AbstractImporter* importer, Identity identity);

    // One import: parse fills the table (channels, allocation, rows) and the sample's header values and
    // returns the number of data rows read; it reports a failure by throwing (ImportFailure or any
    // exception). postSteps run on the registered channels after the records are appended; a failure
    // there is logged as a warning and the import stands. While an import journal records on the
    // thread (a parse ahead of its turn), the run reads and parses the file, keeps its log entries and
    // signals in the journal and leaves the hand-off, the post-steps and the end to the journal's rest;
    // the post-steps are then copied and must not refer to the importer's locals.
    void run(const std::function<int(InstrumentImport&)>& parse, const PostSteps& postSteps = PostSteps());

    // One import of a file that holds several samples (or one): parse reads every sample before any is
    // handed over, so a failure anywhere registers nothing. The samples then go to the data manager in
    // order, each with its sample record; one file record covers those it accepted, post-steps run
    // once after it, and the run ends with one finished(). A run in which no sample was accepted has
    // failed. Inside an import journal it waits for its hand-off as run() does; acceptedSamples() and
    // acceptedPoints() are then read in the post-steps.
    void runSamples(const SamplesParse& parse, const PostSteps& postSteps, const FileText& text);
    void runSamples(const SamplesParse& parse, const PostSteps& postSteps = PostSteps());
    // After a hand-off of the several-samples form: the names of the samples accepted, in order, and
    // the file record's point count.
    const QStringList& acceptedSamples() const { return m_acceptedSamples; }
    int acceptedPoints() const { return m_acceptedPoints; }

    AbstractImporter* importer() const { return m_importer; }
    QString fileName() const { return m_fileName; }
    const DelimitedTextReader& reader() const { return m_reader; }
    ImportTable& table() { return m_table; }

    void setSampleName(const QString& name) { m_sampleName = name; }
    QString sampleName() const { return m_sampleName; }
    void setStartTime(const QDateTime& start) { m_startTime = start; }
    QDateTime startTime() const { return m_startTime; }
    double startSeconds() const { return double(m_startTime.toMSecsSinceEpoch()) / 1000.0; }
    void setDwellTimes(const QList<float>& seconds) { m_dwellSeconds = seconds; }
    void setMassShifts(const QList<QPair<QString, QString>>& shifts) { m_massShifts = shifts; }

    // Converts a time stamp (AbstractImporter::convertTimeStamp) and checks it against the earliest
    // plausible time; an invalid or too early time throws the warning failureText makes of it, with the
    // origin and the task message "A problem occurred. Check messages.".
    static QDateTime convertStartTime(const QString& text, const QString& format, const QDateTime& earliest,
                                      const QString& origin,
                                      const std::function<QString(const QDateTime&)>& failureText);

    // The data header: the first of lines 0 to 99 holding needle, not line 0; else the missing-headers
    // error is thrown.
    int findHeaderLine(std::string_view needle) const;
    // "Could not load the file \"%1\" because ostrel could not find any lines of data within the file."
    [[noreturn]] void throwNoDataRows() const;

    // Progress of the row loop by line index in the file (n / 20 steps) or by row index (Agilent).
    void lineProgress(int lineIndex);
    void rowProgress(int row);

    // The channels handed to the data manager, by their names in the file.
    const QStringList& channelNames() const { return m_channelNames; }
    // The registered channel of that name (any type), or null when there is none.
    static QSharedPointer<TimeSeriesData> registeredChannel(const QString& name);
    // Every registered channel by its name, the one registeredChannel() finds for each: one pass over
    // the channels, for post-steps over many names.
    static QHash<QString, QSharedPointer<TimeSeriesData>> registeredChannelsByName();
    // registeredChannel(name, machine) over a hash of registeredChannelsByName().
    static QSharedPointer<TimeSeriesData> registeredChannel(const QHash<QString, QSharedPointer<TimeSeriesData>>& byName,
                                                            const QString& name, const QString& machine);
    // The registered channel that the data manager made of this name for this machine: the name itself,
    // or the name extended by the machine when another instrument already had it; null when neither.
    static QSharedPointer<TimeSeriesData> registeredChannel(const QString& name, const QString& machine);

private:
    // The importer's signals: sent now, or kept in the journal of a parse ahead of its turn.
    void emitMessage(const QString& text);
    void emitProgress(double percent);
    void emitTask();
    void emitFinished();
    // The hand-off and the end of a run whose table (or samples) are read.
    void finishRun(const PostSteps& postSteps);
    void finishSamples(std::vector<Sample>& samples, const PostSteps& postSteps);
    bool handOff(const PostSteps& postSteps);
    // A file larger than the reader can hold is refused before anything is read.
    void checkFileSize() const;
    // Why a sample's times cannot be handed over (not finite, no date, going back), or empty.
    static QString timesProblem(const OstrelArray& time);
    // The post-steps of a run whose data were taken; a failure in them is a warning.
    void runPostSteps(const PostSteps& postSteps);
    void fail(const QString& taskMessage);
    void end(const QString& taskMessage, bool messageFirst);
    // Runs an import's body: a failure thrown from it is logged and ends the run.
    void guarded(const std::function<void()>& body);
    // Reads the file; when it cannot be read, logs it and ends the run (false).
    bool readFile(const FileText& text);
    // Throws the import's failure when the file, read mapped, became shorter while it was held.
    void refuseIfCutShort() const;
    // The machine name of the data: the importer's, or the "importMachineName" setting's.
    QString applyMachineSetting();
    bool handOffSamples(std::vector<Sample>& samples, const PostSteps& postSteps);

    AbstractImporter* m_importer;
    Identity m_id;
    QString m_fileName;
    DelimitedTextReader m_reader;
    ImportTable m_table;
    QString m_sampleName;
    QStringList m_channelNames;
    QDateTime m_startTime;
    QList<float> m_dwellSeconds;
    QList<QPair<QString, QString>> m_massShifts;
    QElapsedTimer m_timer;
    bool m_finished = false;
    QStringList m_acceptedSamples;
    int m_acceptedPoints = 0;
};
