#pragma once

#include "io/delimitedtextreader.h"
#include "io/importfailure.h"
#include "ostrelcore_global.h"
#include "ostreltypes.h"
#include "records/epochtime.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <functional>
#include <vector>

// Channel names handed out once each: a repeat gets a variant of its name, found in constant time per
// name however often it repeats.
class OSTREL_CORE_EXPORT NameRegister
{
public:
    using Variant = std::function<QString(const QString& base, int k)>;

    bool contains(const QString& name) const { return m_names.contains(name); }
    void insert(const QString& name) { m_names.insert(name); }
    int size() const { return m_names.size(); }
    void clear();

    // The base itself when free, else the first free variant(base, k) for k = 1, 2, …; the search for a
    // base goes on where its last one stopped, so that n repeats of one name cost n steps, not n². The
    // name is not taken until insert().
    QString freeName(const QString& base, const Variant& variant);
    // freeName() and insert().
    QString claim(const QString& base, const Variant& variant);

    // "a" … "z", "aa", "ab", …: the k-th letter suffix (k from 1), short for any k.
    static QString letterSuffix(int k);
    // base + "_" + letterSuffix(k): Li7_a, Li7_b, …
    static QString withLetter(const QString& base, int k);
    // The warning for a repeated channel name and the name it was given instead.
    static QString duplicateWarning(const QString& base, const QString& name);

private:
    QSet<QString> m_names;
    QHash<QString, int> m_next;
};

// The columns of one imported sample: channel names (with their collectors where the format has
// them), a time vector and one value vector per channel, all of one length. Vectors are allocated
// once at the row count the format predicts, and filled by the rows read; finish() cuts them to those
// rows and adds the trailing point, so nothing of the room left unread stays.
class OSTREL_CORE_EXPORT ImportTable
{
public:
    // How the data rows of a delimited file map onto the table.
    struct RowLayout {
        int firstLine = 0;            // line index of the first data row
        int maxRows = 0;              // rows to read at most (the vectors' room before the trailing point)
        int timeColumn = 0;           // field holding the time in seconds from the start
        std::vector<int> valueColumns; // field of each channel, in channel order
        int maxFields = 0;            // a row with more fields is refused; 0 for no limit
        bool stopAtEmptyFirstField = true; // else such lines are skipped
        // Every time (with the offset) must be finite, within the years 1 to 9999 and not earlier than
        // the row before; a row that breaks this is refused.
        bool checkTimes = true;
        // A data row beyond maxRows is refused instead of left unread: the row count the vectors were
        // sized by disagrees with the rows the file holds.
        bool refuseRowsBeyondRoom = false;
        char separator = ',';
        double timeOffset = 0;        // seconds added to every time (the start time since the epoch)
        // The line index of the header whose columns maxFields counts, named when a row has more fields
        // than it (the header more likely lost a name than the row gained a value); -1: not named.
        int headerLine = -1;
    };

    // The range of times (seconds since the epoch) a row may hold: 0001-01-01 to 9999-12-31T23:59:59 UTC.
    static constexpr double earliestTime = epochtime::earliest;
    static constexpr double latestTime = epochtime::latest;

    // Called for every data row before it is stored (line index in the file, row index in the table).
    using RowProgress = std::function<void(int lineIndex, int row)>;

    void addChannel(const QString& name, const QString& collector = QString());
    bool hasChannel(const QString& name) const { return m_nameSet.contains(name); }
    // The candidate itself when free, else extend() applied again and again until the name is free.
    QString uniqueName(QString candidate, const std::function<QString(const QString&)>& extend) const;
    // A free name for a repeat of base (NameRegister::freeName over the table's channels).
    QString freeName(const QString& base, const NameRegister::Variant& variant) { return m_nameSet.freeName(base, variant); }

    const QStringList& channelNames() const { return m_names; }
    const QStringList& collectorNames() const { return m_collectors; }
    int channelCount() const { return m_names.size(); }

    // Vectors of the given row count for the time and every channel, their contents undefined until
    // rows are read into them (filling the memory twice would cost as much as reading the rows).
    void allocate(int rows);
    int rows() const { return int(m_time.n_elem); }

    OstrelArray& time() { return m_time; }
    const OstrelArray& time() const { return m_time; }
    OstrelArray& values(int channel) { return m_values[size_t(channel)]; }
    const OstrelArray& values(int channel) const { return m_values[size_t(channel)]; }

    // The data rows the layout finds from firstLine on (maxRows aside): lines up to the first with an
    // empty first field, or every line but those. Sizing the vectors by this count reads every row.
    static int countRows(const DelimitedTextReader& reader, const RowLayout& layout);
    // The line index of every data row the layout finds from firstLine on (maxRows aside), in order:
    // the rows countRows counts. Found once, they size the vectors and are read by the readRows that
    // takes them, without a second pass over the lines. Many lines are looked at on several threads.
    static std::vector<int> rowLines(const DelimitedTextReader& reader, const RowLayout& layout);

    // Reads the data rows into rows 0, 1, … and returns how many were read. A row that lacks a column
    // the layout reads, has more fields than maxFields, opens a quoted field that does not close on its
    // line (no number holds a line break), or holds a cell that is not a number (the empty cell reads
    // as 0), or a time that is not finite, not a date or earlier than the row before (unless checkTimes
    // is off) throws an ImportFailure naming the file, the line and the cell. One empty last
    // field beyond the fields the layout allows is no field (a row written with a trailing separator).
    // Large tables are read on several threads; progress is then reported from the calling thread
    // while they run, still once per row and in row order.
    int readRows(const DelimitedTextReader& reader, const RowLayout& layout, const QString& fileName,
                 const RowProgress& progress = RowProgress());
    // The same over the rows rowLines found for this reader and layout: with refuseRowsBeyondRoom, a
    // row among them beyond the room is refused as above.
    int readRows(const DelimitedTextReader& reader, const RowLayout& layout, const std::vector<int>& rowLines,
                 const QString& fileName, const RowProgress& progress = RowProgress());

    // Whether a line that a reader does not take as a data row begins as one: its first field, read as
    // RFC 4180 reads it, starts with a number (a row whose cells were quoted as one field, say).
    static bool beginsLikeRow(std::string_view line, char separator = ',');
    // Where data rows that a reader found to end at line `end` did not end: `end` itself when it begins
    // like a row, or when a later line before `limit` is a row by isRow (rows after a stray line would be
    // left unread); -1 when the rows end there.
    static int strayLine(const DelimitedTextReader& reader, int end, int limit,
                         const std::function<bool(std::string_view)>& isRow, char separator = ',');
    // The first line of [first, last] whose key (its text up to the first colon, equals sign, comma or
    // semicolon, quotes and case aside) is at most maxEdits letters added, dropped or changed from key:
    // the line a reader that misses the key names, the key damaged there. -1 when none is.
    static int nearKeyLine(const DelimitedTextReader& reader, int first, int last, const QString& key,
                           int maxEdits = 2);
    // " (line %1, \"%2\", holds no \"%3\" that can be read)" for the nearKeyLine of the key, or empty.
    static QString nearKeyNote(const DelimitedTextReader& reader, int first, int last, const QString& key,
                               const QString& shape);

    // The refusal of a file for a line among its data rows that is none: "Could not load the file \"%1\"
    // because line %2 stands among its data rows but is no data row: \"%3\"." (the line's text).
    static ImportFailure strayLineFailure(const DelimitedTextReader& reader, int lineIndex, const QString& fileName,
                                          const QString& origin = QString());

    // Refuses a line read by its fields (a header, a line of dwell times, a key and its value) whose record,
    // lines first to last, holds a stray quote (DelimitedTextReader::hasStrayQuote): its fields would
    // lose a column or change a name without a word. Throws "Could not load the file \"%1\" because line
    // %2 holds a quote that does not enclose a field (one that closes nowhere, or stands inside a
    // field): \"%3\"." (the line's text).
    static void refuseStrayQuote(const DelimitedTextReader& reader, int first, int last, const QString& fileName,
                                 const QString& origin = QString(), char separator = ',');
    // That refusal for the line of that index and text.
    static ImportFailure strayQuoteFailure(const QString& fileName, int lineIndex, const QString& text,
                                           const QString& origin = QString());

    // The first time of a series that no channel can hold, by the rule every road into the input
    // channels keeps (the readers' rows, the arrays a script hands over): a time that is not a finite
    // number, lies outside the years 1 to 9999, or is earlier than the time before it.
    struct TimeFault {
        enum Kind { None, NotFinite, OutOfRange, Backwards };
        Kind kind = None;
        size_t index = 0; // the time that breaks the rule (the one before it for Backwards is index - 1)
    };
    static TimeFault firstTimeFault(const double* times, size_t count);

    // Keeps the first dataRows rows and appends the trailing point: 1 ms after the last row, NaN in
    // every channel. With no data row (dataRows below 1) the table keeps no row at all, not even the
    // trailing point: the room it was given holds nothing read, and a table without rows is refused at
    // the hand-off.
    void finish(int dataRows);

    // Every name distinct, one vector per name, every vector as long as the time vector, collectors
    // absent or one per channel. Otherwise false and the reason.
    bool isConsistent(QString* problem = nullptr) const;

    // The hand-off form of the columns: name -> vector, pointing into this table.
    QHash<QString, OstrelArray*> dataHash();

    // Frees every vector and forgets the channels.
    void clear();

private:
    QStringList m_names;
    QStringList m_collectors;
    NameRegister m_nameSet;
    OstrelArray m_time;
    std::vector<OstrelArray> m_values;
};
