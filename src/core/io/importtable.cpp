#include "io/importtable.h"

#include "io/importahead.h"
#include "io/importfailure.h"

#include "system/largepages.h"
#include "system/usablecores.h"

#include <QObject>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

void NameRegister::clear()
{
    m_names.clear();
    m_next.clear();
}

QString NameRegister::freeName(const QString& base, const Variant& variant)
{
    if (!contains(base))
        return base;
    int& k = m_next[base];
    k = std::max(k, 1);
    QString name = variant(base, k);
    while (contains(name))
        name = variant(base, ++k);
    return name;
}

QString NameRegister::claim(const QString& base, const Variant& variant)
{
    const QString name = freeName(base, variant);
    insert(name);
    return name;
}

QString NameRegister::letterSuffix(int k)
{
    // Bijective base 26: 1 → a, 26 → z, 27 → aa.
    QString letters;
    for (k = std::max(k, 1); k > 0; k = (k - 1) / 26)
        letters.prepend(QChar(char16_t(u'a' + (k - 1) % 26)));
    return letters;
}

QString NameRegister::withLetter(const QString& base, int k)
{
    return base + QLatin1Char('_') + letterSuffix(k);
}

QString NameRegister::duplicateWarning(const QString& base, const QString& name)
{
    return QObject::tr("ostrel found a duplicate channel name \"%1\". Renaming the second found to \"%2\".")
        .arg(base, name);
}

void ImportTable::addChannel(const QString& name, const QString& collector)
{
    m_names.append(name);
    m_nameSet.insert(name);
    if (!collector.isNull() || !m_collectors.isEmpty())
        m_collectors.append(collector);
    m_values.emplace_back(size_t(m_time.n_elem), arma::fill::none);
}

QString ImportTable::uniqueName(QString candidate, const std::function<QString(const QString&)>& extend) const
{
    while (hasChannel(candidate)) {
        const QString next = extend(candidate);
        if (next == candidate)
            break;
        candidate = next;
    }
    return candidate;
}

void ImportTable::allocate(int rows)
{
    const size_t n = size_t(std::max(rows, 0));
    m_time.set_size(n);
    preferLargePages(m_time.memptr(), n * sizeof(double));
    for (OstrelArray& v : m_values) {
        v.set_size(n);
        preferLargePages(v.memptr(), n * sizeof(double));
    }
}

namespace {

// A line as a refusal quotes it: on one line, cut after 80 characters.
QString shownLine(const QString& text)
{
    constexpr int shown = 80;
    const QString line = text.simplified();
    return line.size() > shown ? line.left(shown) + QStringLiteral("…") : line;
}

// The first fault of a run of rows: which row, and what was wrong with it.
struct RowFault {
    enum Kind {
        None,
        TooFewFields,
        TooManyFields,
        QuoteRunsOn,
        NotANumber,
        TimeNotFinite,
        TimeOutOfRange,
        TimeBackwards
    };
    Kind kind = None;
    int row = std::numeric_limits<int>::max();
    int fields = 0;
    int column = 0;
    std::string_view cell;
};

QString cellText(std::string_view cell)
{
    return DelimitedTextReader::decode(DelimitedTextReader::trimmed(cell), DelimitedTextReader::Encoding::Utf8);
}

// Below this many cells one thread reads faster than several can start (a file of a few megabytes
// already reads in half the time on several). A file parsed ahead of its turn shares the cores with
// the other files parsed beside it: it starts threads of its own only from the larger count.
constexpr size_t parallelCells = 250'000;
constexpr size_t parallelCellsAhead = 2'000'000;
// Below this many lines one thread finds the rows faster than several can start.
constexpr int parallelLines = 100'000;

// Powers of ten that a double holds exactly.
constexpr double exactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// What a scan of one cell found.
enum class CellKind { Number, Empty, Other };

// Reads the cell that starts at p up to the separator or the end, when it is the common cell of
// instrument exports: an optional minus, digits and at most one point, nothing around them. The digits
// are gathered as an integer with the count of decimals; below 2^53 (and with at most 22 decimals) one
// division by an exact power of ten gives the correctly rounded double, the very value
// DelimitedTextReader::toDouble gives. p is left on the separator (or the end) for a Number or an
// Empty cell; anything else (blanks, a plus, an exponent, more digits, text) is Other, p unspecified,
// for the caller to read the general way. With stopAtEnd false the caller vouches that the byte at end
// is readable and no digit (the line break after a line): the runs of digits then stop by themselves,
// without a bounds test per byte.
template <bool stopAtEnd>
inline CellKind scanCell(const char*& p, const char* end, char separator, double& value)
{
    const char* q = p;
    if (q == end || *q == separator)
        return CellKind::Empty;
    const bool negative = *q == '-';
    q += negative;
    const char* const first = q;
    // The whole digits, then the decimals, each in a loop of its own; the digits are counted at the end.
    quint64 mantissa = 0;
    unsigned d = 0;
    while ((!stopAtEnd || q < end) && (d = unsigned(static_cast<unsigned char>(*q)) - unsigned('0')) < 10) {
        mantissa = mantissa * 10 + d;
        ++q;
    }
    const bool point = (!stopAtEnd || q < end) && *q == '.';
    int scale = 0;
    if (point) {
        const char* const decimals = ++q;
        while ((!stopAtEnd || q < end) && (d = unsigned(static_cast<unsigned char>(*q)) - unsigned('0')) < 10) {
            mantissa = mantissa * 10 + d;
            ++q;
        }
        scale = int(q - decimals);
    }
    if (q > end || (q < end && *q != separator))
        return CellKind::Other;
    // More than 19 digits may have wrapped the integer: such a cell is left to the general reading.
    const int digits = int(q - first) - (point ? 1 : 0);
    if (digits == 0 || digits > 19 || mantissa > (quint64(1) << 53) || scale > 22)
        return CellKind::Other;
    const double v = double(mantissa) / exactPowersOfTen[scale];
    value = negative ? -v : v;
    p = q;
    return CellKind::Number;
}

// Whether a line is a data row of the layout, and whether the rows end before it.
enum class LineKind { Row, Skipped, End };

LineKind lineKind(const DelimitedTextReader& reader, int lineIndex, const ImportTable::RowLayout& layout)
{
    // Most lines start with their first field's first character: a row without looking further.
    const std::string_view raw = reader.rawLine(lineIndex);
    if (!raw.empty()) {
        const char c = raw.front();
        if (c != layout.separator && c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\v' && c != '\f')
            return LineKind::Row;
    }
    const std::string_view line = reader.line(lineIndex);
    const std::string_view first = line.substr(0, line.find(layout.separator));
    if (!DelimitedTextReader::isBlank(first))
        return LineKind::Row;
    return layout.stopAtEmptyFirstField ? LineKind::End : LineKind::Skipped;
}

} // namespace

int ImportTable::countRows(const DelimitedTextReader& reader, const RowLayout& layout)
{
    int rows = 0;
    for (int lineIndex = std::max(layout.firstLine, 0); lineIndex < reader.lineCount(); ++lineIndex) {
        const LineKind kind = lineKind(reader, lineIndex, layout);
        if (kind == LineKind::End)
            break;
        if (kind == LineKind::Row)
            ++rows;
    }
    return rows;
}

std::vector<int> ImportTable::rowLines(const DelimitedTextReader& reader, const RowLayout& layout)
{
    const int first = std::max(layout.firstLine, 0);
    const int lines = reader.lineCount();
    // The lines of [from, to) that are rows, up to the first that ends them (its index in `end`, or -1).
    // The first byte of each line lies in a cache line of its own, far from the one before: the lines
    // a few ahead are asked for while this one is looked at.
    constexpr int lookAhead = 16;
    const auto scan = [&](int from, int to, std::vector<int>& rows, int& end) {
        end = -1;
        for (int lineIndex = from; lineIndex < to; ++lineIndex) {
            if (lineIndex + lookAhead < to)
                __builtin_prefetch(reader.rawLine(lineIndex + lookAhead).data());
            const LineKind kind = lineKind(reader, lineIndex, layout);
            if (kind == LineKind::End) {
                end = lineIndex;
                return;
            }
            if (kind == LineKind::Row)
                rows.push_back(lineIndex);
        }
    };
    std::vector<int> found;
    const int count = std::max(lines - first, 0);
    const size_t threads = count >= parallelLines ? std::min<size_t>(usableCores(), 8) : 1;
    if (threads < 2) {
        found.reserve(size_t(count));
        int end = -1;
        scan(first, lines, found, end);
        return found;
    }
    // Pieces of the lines on several threads; joined in order up to the first line that ends the rows.
    const int piece = int((size_t(count) + threads - 1) / threads);
    std::vector<std::vector<int>> rows(threads);
    std::vector<int> ends(threads, -1);
    // Room for every line of a piece, made here on the calling thread: memory allocated by short-lived
    // threads stays in their heaps after it is freed.
    for (std::vector<int>& r : rows)
        r.reserve(size_t(piece));
    const auto work = [&](size_t t) {
        const int from = first + int(t) * piece;
        const int to = std::min(lines, from + piece);
        if (from < to)
            scan(from, to, rows[t], ends[t]);
    };
    runOnThreads(threads, work);
    size_t total = 0;
    for (size_t t = 0; t < threads; ++t) {
        total += rows[t].size();
        if (ends[t] >= 0)
            break;
    }
    found.reserve(total);
    for (size_t t = 0; t < threads; ++t) {
        found.insert(found.end(), rows[t].begin(), rows[t].end());
        if (ends[t] >= 0)
            break;
    }
    return found;
}

int ImportTable::readRows(const DelimitedTextReader& reader, const RowLayout& layout, const QString& fileName,
                          const RowProgress& progress)
{
    const int room = std::min(layout.maxRows, rows());
    // Which line each row comes from: lines with an empty first field end the rows or are skipped.
    std::vector<int> lines;
    lines.reserve(size_t(std::max(room, 0)));
    int lineIndex = std::max(layout.firstLine, 0);
    for (; int(lines.size()) < room && lineIndex < reader.lineCount(); ++lineIndex) {
        const LineKind kind = lineKind(reader, lineIndex, layout);
        if (kind == LineKind::End)
            break;
        if (kind == LineKind::Row)
            lines.push_back(lineIndex);
    }
    if (layout.refuseRowsBeyondRoom && int(lines.size()) == room) {
        for (; lineIndex < reader.lineCount(); ++lineIndex) {
            const LineKind kind = lineKind(reader, lineIndex, layout);
            if (kind == LineKind::End)
                break;
            if (kind == LineKind::Row) {
                // One row more than the room is enough for the refusal.
                lines.push_back(lineIndex);
                break;
            }
        }
    }
    return readRows(reader, layout, lines, fileName, progress);
}

int ImportTable::readRows(const DelimitedTextReader& reader, const RowLayout& layout,
                          const std::vector<int>& foundRows, const QString& fileName, const RowProgress& progress)
{
    const int room = std::min(layout.maxRows, rows());
    int needed = layout.timeColumn;
    for (int c : layout.valueColumns)
        needed = std::max(needed, c);
    ++needed;
    const int allowed = std::max(needed, layout.maxFields);

    if (layout.refuseRowsBeyondRoom && int(foundRows.size()) > room)
        throw ImportFailure(ImportFailure::Error,
                            QObject::tr("Could not load the file \"%1\" because line %2 is a data row beyond "
                                        "the %3 rows counted in the file.")
                                .arg(fileName)
                                .arg(foundRows[size_t(std::max(room, 0))] + 1)
                                .arg(room));
    const int rowCount = std::max(0, std::min(room, int(foundRows.size())));
    const std::vector<int>& rowLines = foundRows;

    const size_t channels = std::min(layout.valueColumns.size(), m_values.size());
    std::vector<double*> columns(channels);
    for (size_t j = 0; j < channels; ++j)
        columns[j] = m_values[j].memptr();
    double* time = m_time.memptr();

    const size_t widest = size_t(allowed) + 1;

    // What each field of a row holds: the time (-1), channel j (j), or nothing read (-2). A field read
    // twice (by two channels, or by a channel and the time) leaves every row to the general reading.
    constexpr int timeTarget = -1;
    constexpr int unread = -2;
    std::vector<int> fieldTarget(widest, unread);
    const char sep = layout.separator;
    bool direct = !(sep == '-' || sep == '.' || (sep >= '0' && sep <= '9'));
    if (layout.timeColumn >= 0 && size_t(layout.timeColumn) < widest)
        fieldTarget[size_t(layout.timeColumn)] = timeTarget;
    else
        direct = false;
    for (size_t j = 0; j < channels && direct; ++j) {
        const int c = layout.valueColumns[j];
        if (c < 0 || size_t(c) >= widest || fieldTarget[size_t(c)] != unread)
            direct = false;
        else
            fieldTarget[size_t(c)] = int(j);
    }

    // Where each field's value goes: the time vector, a channel's vector, or nowhere; the time is
    // stored as read and made whole (offset, checks) once the row is read.
    std::vector<double*> fieldSink(widest, nullptr);
    for (size_t k = 0; k < widest; ++k) {
        if (fieldTarget[k] == timeTarget)
            fieldSink[k] = time;
        else if (fieldTarget[k] >= 0)
            fieldSink[k] = columns[size_t(fieldTarget[k])];
    }

    // Reads one row straight from its bytes, every cell where it goes, in one pass over the line: true
    // when the row is whole and sound. Anything else (a field count out of bounds, a cell that is no
    // number, a time that fails its checks) is false, and the row is read again the general way below,
    // which finds the same values and names the fault.
    auto readDirectUpTo = [&](auto stopAtEnd, int row, std::string_view line, int first) {
        const char* p = line.data();
        const char* const end = p + line.size();
        int k = 0;
        bool lastBlank = false;
        while (true) {
            if (size_t(k) >= widest)
                return false;
            const char* const cellStart = p;
            double v = 0;
            const CellKind kind = scanCell<decltype(stopAtEnd)::value>(p, end, sep, v);
            lastBlank = kind == CellKind::Empty;
            if (kind != CellKind::Number) {
                const int target = fieldTarget[size_t(k)];
                if (kind == CellKind::Other) {
                    const void* hit = std::memchr(cellStart, sep, size_t(end - cellStart));
                    p = hit ? static_cast<const char*>(hit) : end;
                    // A quoted cell may hold the separator: the general reading splits it.
                    if (std::memchr(cellStart, '"', size_t(p - cellStart)))
                        return false;
                    if (target != unread) {
                        const std::string_view cell(cellStart, size_t(p - cellStart));
                        if (!DelimitedTextReader::toDouble(cell, v)) {
                            if (target == timeTarget || !DelimitedTextReader::isBlank(cell))
                                return false;
                            lastBlank = true;
                        }
                    } else {
                        lastBlank = DelimitedTextReader::isBlank(std::string_view(cellStart, size_t(p - cellStart)));
                    }
                } else if (target == timeTarget) {
                    return false;
                }
            }
            if (double* const sink = fieldSink[size_t(k)])
                sink[row] = v;
            ++k;
            if (p == end)
                break;
            ++p; // the separator
        }
        int count = k;
        if (count > allowed && lastBlank)
            --count;
        if (count < needed || (layout.maxFields > 0 && count > layout.maxFields))
            return false;
        // The time field lies within the fields needed: it was read.
        const double t = time[row] + layout.timeOffset;
        if (layout.checkTimes
            && (!std::isfinite(t) || t < ImportTable::earliestTime || t > ImportTable::latestTime
                || (row > first && t < time[row - 1])))
            return false;
        time[row] = t;
        return true;
    };

    // A line that ends before the end of the text is followed by its line break, where the runs of
    // digits of its cells stop by themselves; the last line of a text without a final break is read
    // with a bounds test per byte.
    const char* const textEnd = reader.view().data() + reader.view().size();
    auto readDirect = [&](int row, std::string_view line, int first) {
        const char* const end = line.data() + line.size();
        const bool breakFollows = end < textEnd && (*end == '\n' || *end == '\r');
        return breakFollows ? readDirectUpTo(std::false_type(), row, line, first)
                            : readDirectUpTo(std::true_type(), row, line, first);
    };

    // Reads rows [begin, end) into the vectors and returns the first fault among them; times are
    // compared with the row before from row `first` on (the rows before it may not be read yet).
    auto readRange = [&](int begin, int end, std::vector<std::string_view>& fields, int first) {
        RowFault fault;
        for (int row = begin; row < end; ++row) {
            if (direct && readDirect(row, reader.line(rowLines[size_t(row)]), first))
                continue;
            const std::string_view line = reader.line(rowLines[size_t(row)]);
            DelimitedTextReader::splitFields(line, layout.separator, fields);
            int count = int(fields.size());
            // A quote that goes on to the next line would take that line into this row's cell.
            if (line.find('"') != std::string_view::npos
                && DelimitedTextReader::endsInsideQuotes(line, layout.separator)) {
                fault.kind = RowFault::QuoteRunsOn;
                fault.row = row;
                return fault;
            }
            // A trailing separator leaves one empty field more than the row holds.
            if (count > allowed && DelimitedTextReader::isBlank(fields.back()))
                --count;
            if (count < needed || (layout.maxFields > 0 && count > layout.maxFields)) {
                fault.kind = count < needed ? RowFault::TooFewFields : RowFault::TooManyFields;
                fault.row = row;
                fault.fields = count;
                return fault;
            }
            double t = 0;
            if (!DelimitedTextReader::toDouble(fields[size_t(layout.timeColumn)], t)) {
                fault = {RowFault::NotANumber, row, count, layout.timeColumn, fields[size_t(layout.timeColumn)]};
                return fault;
            }
            t += layout.timeOffset;
            if (layout.checkTimes) {
                // Times are what every later step searches and converts: they must be finite, dates,
                // and never go back.
                RowFault::Kind wrong = RowFault::None;
                if (!std::isfinite(t))
                    wrong = RowFault::TimeNotFinite;
                else if (t < ImportTable::earliestTime || t > ImportTable::latestTime)
                    wrong = RowFault::TimeOutOfRange;
                else if (row > first && t < time[row - 1])
                    wrong = RowFault::TimeBackwards;
                if (wrong != RowFault::None) {
                    fault = {wrong, row, count, layout.timeColumn, fields[size_t(layout.timeColumn)]};
                    return fault;
                }
            }
            time[row] = t;
            for (size_t j = 0; j < channels; ++j) {
                const int c = layout.valueColumns[j];
                const std::string_view cell = fields[size_t(c)];
                double v = 0;
                if (!DelimitedTextReader::toDouble(cell, v) && !DelimitedTextReader::isBlank(cell)) {
                    fault = {RowFault::NotANumber, row, count, c, cell};
                    return fault;
                }
                columns[j][row] = v;
            }
        }
        return fault;
    };

    // The rows [begin, end) of every vector mapped at once before they are written. One thread gains by
    // it; several threads meeting their page faults side by side come out faster without it.
    auto prefault = [&](int begin, int end) {
        if (end <= begin)
            return;
        const size_t bytes = size_t(end - begin) * sizeof(double);
        prefaultPages(time + begin, bytes);
        for (size_t j = 0; j < channels; ++j)
            prefaultPages(columns[j] + begin, bytes);
    };

    // Progress of rows [reported, upTo), one call per row in row order.
    int reported = 0;
    auto reportUpTo = [&](int upTo) {
        if (!progress)
            return;
        for (upTo = std::min(upTo, rowCount); reported < upTo; ++reported)
            progress(rowLines[size_t(reported)], reported);
    };

    RowFault fault;
    const size_t threads = std::min<size_t>(usableCores(), 8);
    const size_t cells = size_t(rowCount) * (channels + 1);
    if (threads > 1 && cells >= (ImportJournal::current() ? parallelCellsAhead : parallelCells)) {
        // Rows are independent: each thread reads one block, in chunks, counting the rows it has read;
        // the calling thread reads the first block and reports the count between its chunks and while
        // it waits for the others. The earliest fault is the one reported; blocks after it stop early.
        std::vector<RowFault> faults(threads);
        std::atomic<int> done{0};
        std::atomic<int> earliestFault{std::numeric_limits<int>::max()};
        std::atomic<size_t> running{threads - 1};
        std::mutex waitMutex;
        std::condition_variable allDone;
        const int block = int((size_t(rowCount) + threads - 1) / threads);
        const int chunk = std::max(256, block / 32);

        auto readBlock = [&](size_t t, int begin, int end, const std::function<void()>& betweenChunks) {
            std::vector<std::string_view> fields;
            fields.reserve(widest);
            for (int from = begin; from < end; from += chunk) {
                if (from > earliestFault.load(std::memory_order_relaxed))
                    break;
                const int to = std::min(end, from + chunk);
                const RowFault f = readRange(from, to, fields, begin);
                if (f.kind != RowFault::None) {
                    faults[t] = f;
                    int seen = earliestFault.load();
                    while (f.row < seen && !earliestFault.compare_exchange_weak(seen, f.row)) {
                    }
                    done.fetch_add(f.row - from, std::memory_order_relaxed);
                    break;
                }
                done.fetch_add(to - from, std::memory_order_relaxed);
                if (betweenChunks)
                    betweenChunks();
            }
        };

        std::vector<std::thread> workers;
        for (size_t t = 1; t < threads; ++t) {
            const int begin = std::min(rowCount, int(t) * block);
            const int end = std::min(rowCount, begin + block);
            workers.emplace_back([&, t, begin, end] {
                readBlock(t, begin, end, {});
                std::lock_guard<std::mutex> lock(waitMutex);
                if (--running == 0)
                    allDone.notify_all();
            });
        }
        readBlock(0, 0, std::min(rowCount, block), [&] { reportUpTo(done.load(std::memory_order_relaxed)); });
        {
            std::unique_lock<std::mutex> lock(waitMutex);
            while (running > 0) {
                allDone.wait_for(lock, std::chrono::milliseconds(10));
                lock.unlock();
                reportUpTo(done.load(std::memory_order_relaxed));
                lock.lock();
            }
        }
        for (std::thread& w : workers)
            w.join();
        for (const RowFault& f : faults) {
            if (f.kind != RowFault::None && f.row < fault.row)
                fault = f;
        }
        // Each block compared its times with its own earlier rows; the first row of a block still needs
        // the last of the block before (both were read when no fault came before them).
        if (layout.checkTimes) {
            for (int b = block; b < rowCount && b < fault.row; b += block) {
                if (time[b] < time[b - 1]) {
                    std::vector<std::string_view> fields;
                    DelimitedTextReader::splitFields(reader.line(rowLines[size_t(b)]), layout.separator, fields);
                    fault = {RowFault::TimeBackwards, b, int(fields.size()), layout.timeColumn,
                             fields[size_t(layout.timeColumn)]};
                    break;
                }
            }
        }
        reportUpTo(fault.kind == RowFault::None ? rowCount : fault.row + 1);
    } else {
        prefault(0, rowCount);
        std::vector<std::string_view> fields;
        fields.reserve(widest);
        for (int row = 0; row < rowCount && fault.kind == RowFault::None; ++row) {
            reportUpTo(row + 1);
            fault = readRange(row, row + 1, fields, 0);
        }
    }

    // A channel the layout gives no column reads as zero.
    for (size_t j = channels; j < m_values.size(); ++j)
        m_values[j].head(size_t(rowCount)).zeros();
    if (fault.kind == RowFault::None)
        return rowCount;
    const int line = rowLines[size_t(fault.row)] + 1;
    switch (fault.kind) {
    case RowFault::TooFewFields:
        throw ImportFailure(ImportFailure::Error,
                            QObject::tr("Could not load the file \"%1\" because line %2 has %3 fields where %4 are "
                                        "needed.")
                                .arg(fileName)
                                .arg(line)
                                .arg(fault.fields)
                                .arg(needed));
    case RowFault::QuoteRunsOn:
        throw ImportFailure(ImportFailure::Error,
                            QObject::tr("Could not load the file \"%1\" because a quoted field in line %2 does not "
                                        "close on that line, and no cell of a data row holds a line break.")
                                .arg(fileName)
                                .arg(line));
    case RowFault::TooManyFields:
        if (layout.headerLine >= 0)
            throw ImportFailure(ImportFailure::Error,
                                QObject::tr("Could not load the file \"%1\" because line %2 has %3 fields, more than "
                                            "the %4 columns of its header (line %5, \"%6\").")
                                    .arg(fileName)
                                    .arg(line)
                                    .arg(fault.fields)
                                    .arg(layout.maxFields)
                                    .arg(layout.headerLine + 1)
                                    .arg(shownLine(reader.lineText(layout.headerLine))));
        throw ImportFailure(ImportFailure::Error,
                            QObject::tr("Could not load the file \"%1\" because line %2 has %3 fields, more than the "
                                        "%4 columns of its header.")
                                .arg(fileName)
                                .arg(line)
                                .arg(fault.fields)
                                .arg(layout.maxFields));
    case RowFault::TimeNotFinite:
        throw ImportFailure(ImportFailure::Error,
                            QObject::tr("Could not load the file \"%1\" because the time \"%2\" in line %3 is not a "
                                        "finite number.")
                                .arg(fileName, cellText(fault.cell))
                                .arg(line));
    case RowFault::TimeOutOfRange:
        throw ImportFailure(ImportFailure::Error,
                            QObject::tr("Could not load the file \"%1\" because the time \"%2\" in line %3 lies "
                                        "outside the years 1 to 9999.")
                                .arg(fileName, cellText(fault.cell))
                                .arg(line));
    case RowFault::TimeBackwards:
        throw ImportFailure(ImportFailure::Error,
                            QObject::tr("Could not load the file \"%1\" because the time \"%2\" in line %3 is "
                                        "earlier than the time of the row before it (line %4).")
                                .arg(fileName, cellText(fault.cell))
                                .arg(line)
                                .arg(rowLines[size_t(fault.row) - 1] + 1));
    default:
        throw ImportFailure(ImportFailure::Error,
                            QObject::tr("Could not load the file \"%1\" because the cell \"%2\" in line %3, column %4 "
                                        "is not a number.")
                                .arg(fileName,
                                     DelimitedTextReader::decode(DelimitedTextReader::trimmed(fault.cell),
                                                                 DelimitedTextReader::Encoding::Utf8))
                                .arg(line)
                                .arg(fault.column + 1));
    }
}

bool ImportTable::beginsLikeRow(std::string_view line, char separator)
{
    std::vector<std::string_view> fields;
    std::string unquoted;
    DelimitedTextReader::splitFields(line, separator, fields, unquoted);
    const std::string_view first = DelimitedTextReader::trimmed(fields.empty() ? std::string_view() : fields.front());
    size_t at = 0;
    if (at < first.size() && (first[at] == '-' || first[at] == '+'))
        ++at;
    if (at < first.size() && first[at] == '.')
        ++at;
    return at < first.size() && first[at] >= '0' && first[at] <= '9';
}

int ImportTable::strayLine(const DelimitedTextReader& reader, int end, int limit,
                           const std::function<bool(std::string_view)>& isRow, char separator)
{
    limit = std::min(limit, reader.lineCount());
    if (end < 0 || end >= limit)
        return -1;
    if (beginsLikeRow(reader.line(end), separator))
        return end;
    for (int i = end + 1; i < limit; ++i) {
        if (isRow(reader.line(i)))
            return end;
    }
    return -1;
}

ImportFailure ImportTable::strayLineFailure(const DelimitedTextReader& reader, int lineIndex, const QString& fileName,
                                            const QString& origin)
{
    const QString text = shownLine(reader.lineText(lineIndex));
    return ImportFailure(ImportFailure::Error,
                         QObject::tr("Could not load the file \"%1\" because line %2 stands among its data rows but "
                                     "is no data row: \"%3\".")
                             .arg(fileName)
                             .arg(lineIndex + 1)
                             .arg(text),
                         origin);
}

void ImportTable::refuseStrayQuote(const DelimitedTextReader& reader, int first, int last, const QString& fileName,
                                   const QString& origin, char separator)
{
    if (DelimitedTextReader::hasStrayQuote(reader.record(first, last), separator))
        throw strayQuoteFailure(fileName, first, reader.recordText(first, last), origin);
}

ImportFailure ImportTable::strayQuoteFailure(const QString& fileName, int lineIndex, const QString& text,
                                             const QString& origin)
{
    const QString shownText = shownLine(text);
    return ImportFailure(ImportFailure::Error,
                         QObject::tr("Could not load the file \"%1\" because line %2 holds a quote that does not "
                                     "enclose a field (one that closes nowhere, or stands inside a field): \"%3\".")
                             .arg(fileName)
                             .arg(lineIndex + 1)
                             .arg(shownText),
                         origin);
}

void ImportTable::finish(int dataRows)
{
    if (dataRows < 1 || rows() < 1) {
        allocate(0);
        return;
    }
    dataRows = std::min(dataRows, rows());
    const size_t n = size_t(dataRows) + 1;
    if (m_time.n_elem != n)
        m_time.resize(n);
    m_time[n - 1] = m_time[n - 2] + 0.001;
    for (OstrelArray& v : m_values) {
        if (v.n_elem != n)
            v.resize(n);
        v[n - 1] = std::numeric_limits<double>::quiet_NaN();
    }
}

bool ImportTable::isConsistent(QString* problem) const
{
    auto fail = [problem](const QString& why) {
        if (problem)
            *problem = why;
        return false;
    };
    if (m_nameSet.size() != m_names.size())
        return fail(QStringLiteral("channel names repeat: %1").arg(m_names.join(QLatin1Char(';'))));
    if (m_values.size() != size_t(m_names.size()))
        return fail(QStringLiteral("%1 vectors for %2 channel names").arg(m_values.size()).arg(m_names.size()));
    if (!m_collectors.isEmpty() && m_collectors.size() != m_names.size())
        return fail(QStringLiteral("%1 collectors for %2 channel names").arg(m_collectors.size()).arg(m_names.size()));
    for (size_t j = 0; j < m_values.size(); ++j) {
        if (m_values[j].n_elem != m_time.n_elem)
            return fail(QStringLiteral("channel %1 has %2 points, the time %3")
                            .arg(m_names.at(int(j)))
                            .arg(m_values[j].n_elem)
                            .arg(m_time.n_elem));
    }
    return true;
}

QHash<QString, OstrelArray*> ImportTable::dataHash()
{
    QHash<QString, OstrelArray*> hash;
    hash.reserve(m_names.size());
    for (int j = 0; j < m_names.size(); ++j)
        hash.insert(m_names.at(j), &m_values[size_t(j)]);
    return hash;
}

void ImportTable::clear()
{
    m_names.clear();
    m_collectors.clear();
    m_nameSet.clear();
    m_time.reset();
    std::vector<OstrelArray>().swap(m_values);
}

namespace {

// The number of letters to add, drop or change to turn a into b (both short).
int editDistance(const QString& a, const QString& b)
{
    std::vector<int> row(size_t(b.size()) + 1);
    for (int j = 0; j <= b.size(); ++j)
        row[size_t(j)] = j;
    for (int i = 1; i <= a.size(); ++i) {
        int diagonal = row[0];
        row[0] = i;
        for (int j = 1; j <= b.size(); ++j) {
            const int above = row[size_t(j)];
            row[size_t(j)] = std::min({above + 1, row[size_t(j) - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[size_t(b.size())];
}

} // namespace

int ImportTable::nearKeyLine(const DelimitedTextReader& reader, int first, int last, const QString& key, int maxEdits)
{
    const QString wanted = key.toLower();
    last = std::min(last, reader.lineCount() - 1);
    for (int i = std::max(first, 0); i <= last; ++i) {
        QString text = reader.lineText(i);
        text.remove(QLatin1Char('"'));
        int end = 0;
        while (end < text.size() && !QStringLiteral(":=,;").contains(text.at(end)))
            ++end;
        const QString found = text.left(end).trimmed().toLower();
        // A key longer than the one wanted (a line whose separator was lost) is compared by its start.
        if (!found.isEmpty()
            && (editDistance(found, wanted) <= maxEdits || editDistance(found.left(wanted.size()), wanted) <= maxEdits))
            return i;
    }
    return -1;
}

QString ImportTable::nearKeyNote(const DelimitedTextReader& reader, int first, int last, const QString& key,
                                 const QString& shape)
{
    const int line = nearKeyLine(reader, first, last, key);
    if (line < 0)
        return QString();
    return QObject::tr(" (line %1, \"%2\", holds no \"%3\" that can be read)")
        .arg(line + 1)
        .arg(shownLine(reader.lineText(line)), shape);
}

ImportTable::TimeFault ImportTable::firstTimeFault(const double* times, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const double t = times[i];
        if (!std::isfinite(t))
            return {TimeFault::NotFinite, i};
        if (t < earliestTime || t > latestTime)
            return {TimeFault::OutOfRange, i};
        if (i > 0 && t < times[i - 1])
            return {TimeFault::Backwards, i};
    }
    return {};
}
