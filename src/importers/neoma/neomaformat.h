#pragma once

#include "ostreltypes.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>
#include <vector>

class AbstractImporter;

// A refusal of a Neoma file: the task message and the detail added to the log entry.
struct NeomaFailure : std::runtime_error {
    NeomaFailure(const QString& task, const QString& detail)
        : std::runtime_error(detail.toStdString()), taskMessage(task), detailText(detail)
    {
    }
    QString taskMessage;
    QString detailText;
};

// The run of a Neoma import, the same for the XML spreadsheet and the workbook: the task, the end, and
// the refusal of a file, each refusal one error entry that begins "There was a problem loading a Neoma
// file.".
class NeomaRun
{
public:
    // Emits the task and starts the clock; signature is the import's origin in the log, markFailed marks
    // the importer failed.
    NeomaRun(AbstractImporter* importer, QString signature, const QString& taskTitle,
             std::function<void()> markFailed);

    // The start of every refusal's error entry.
    static QString problemText() { return QStringLiteral("There was a problem loading a Neoma file."); }
    const QString& signature() const { return m_signature; }
    // progress(100), the task message, finished(), and a debug entry with the time the run took.
    void end(const QString& taskMessage);
    // A refused file: the error entry with the reason and the file's name after it, the import failed,
    // the run ended with the task message.
    void refuse(const QString& reason, const QString& taskMessage);
    // A file that cannot be opened: the error entry logText, the import failed, the run ended with
    // "Could not open file".
    void unopened(const QString& logText);
    // Runs the import's body. A NeomaFailure it throws is refused with its texts, a lack of memory and any
    // other exception with the reason and "A problem occurred. Check messages."; a body that returns ends
    // the run with "Finished loading sample data".
    void run(const std::function<void()>& body);

private:
    AbstractImporter* m_importer;
    QString m_signature;
    std::function<void()> m_markFailed;
    QElapsedTimer m_timer;
};

// What the Neoma run exports (the XML spreadsheet and the workbook) share: the meaning of a column
// header, the order of the channels, their mass pairs, and the cutting of the run into samples with a
// separator point after each.
class NeomaFormat
{
public:
    enum class Role { None, Channel, Time };
    // The role of a numeric column's header and, for a channel, its name: ":88SrValue" gives Sr88,
    // ":88Sr.FValue" Sr.F88, a "++" header of mass 87 m43.5, ":87.5 m/zValue" m87.5; "Timestamp" the
    // time column.
    static Role classify(const QString& header, QString* channelName);

    // The channels sorted by mass (the first run of digits and points), then by name; names without a
    // mass follow in text order.
    static QStringList sortedByMass(const QStringList& names);
    // The pair (analyte mass, measured mass) of a channel; false when the name gives none. "m" names
    // give (mass, mass), "Sr.F88" (88, 88 + the rounded weight of F), "Sr88" (88, 88).
    static bool massPair(const QString& name, QPair<QString, QString>* pair);

    // A run's sample blocks from its index values (truncated to integers): a change of index starts a
    // block; rows before the first non-zero index belong to none.
    struct Block {
        int index = 0;
        int firstRow = 0;
        int lastRow = 0;
    };
    static std::vector<Block> blocks(const std::vector<double>& indices);

    // Inserts one point after every block's last row into the time vector (1 µs after the row before)
    // and every channel (NaN).
    static void insertSeparators(const std::vector<Block>& blocks, std::vector<double>& time,
                                 std::vector<std::vector<double>>& channels);

    // One sample of a run: its label and the times of its first and last row.
    struct Sample {
        QString label;
        QDateTime start;
        QDateTime end;
    };
    // Hands a run to the session: the channels (named in names' order, each emptied once copied) on the
    // time vector, filed under channelMachine, then its samples and the record of the file, which
    // carries recordMachine; the channels registered get their bounds. False when the session refused
    // the data (nothing else is added then).
    static bool handOver(const QString& file, const QStringList& names, std::vector<std::vector<double>>& channels,
                         const std::vector<double>& time, const QDateTime& start, const QDateTime& stop,
                         const QString& channelMachine, const QString& recordMachine,
                         const QList<QPair<QString, QString>>& pairs, const QList<Sample>& samples);
};
