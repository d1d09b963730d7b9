#include "klblaserlog.h"

#include "klb/klblogtable.h"
#include "records/samplemetadata.h"

#include <QDateTime>
#include <QDir>
#include <QObject>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <numeric>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Columns 0 to 13 (time stamp to spot size) are the least a row must hold.
constexpr int kMinimumCells = 14;
constexpr int kZColumn = 18;
// The half width of a state step.
constexpr double kStepWidth = 5e-7;

// The numeric columns of a log table and the arrays they fill.
struct NumericColumn
{
    int column;
    KLBLaserLog::Array array;
};
const NumericColumn kNumericColumns[] = {
    {1, KLBLaserLog::SequenceNumber}, {2, KLBLaserLog::SubpointNumber}, {3, KLBLaserLog::VertexNumber},
    {5, KLBLaserLog::X},              {6, KLBLaserLog::Y},              {7, KLBLaserLog::IntendedX},
    {8, KLBLaserLog::IntendedY},      {9, KLBLaserLog::ScanSpeed},      {11, KLBLaserLog::RepRate},
};

const char* const kNames[KLBLaserLog::ArrayCount] = {
    "laserLogTime",  "SequenceNumber", "SubpointNumber", "VertexNumber", "X_um",          "Y_um",
    "Intended_X_um", "Intended_Y_um",  "ScanSpeed_um/s", "LaserState",   "LaserRepRate",  "SpotWidth_um",
    "SpotHeight_um", "Z_um",           "SpotShape",      "SpotAngle_deg",
};

} // namespace

const char* KLBLaserLog::arrayName(Array array)
{
    return kNames[array];
}

bool KLBLaserLog::parseTime(const std::string& text, double* seconds)
{
    static const QString format = QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz");
    const QDateTime time = QDateTime::fromString(QString::fromUtf8(text.data(), int(text.size())), format);
    if (!time.isValid()) return false;
    *seconds = double(time.toMSecsSinceEpoch()) / 1000.0;
    return true;
}

double KLBLaserLog::number(const std::string& text)
{
    const char* begin = text.data();
    const char* end = begin + text.size();
    while (begin < end && (*begin == ' ' || *begin == '\t'))
        ++begin;
    if (begin < end && *begin == '+') ++begin;
    double value = kNaN;
    const auto result = std::from_chars(begin, end, value, std::chars_format::general);
    return result.ec == std::errc() ? value : kNaN;
}

std::pair<double, double> KLBLaserLog::spotSize(const std::string& text)
{
    // Here the whole part must be a number (blanks around it aside): "50X30" is none and gives 0.
    const auto orZero = [](const std::string& part) {
        const char* begin = part.data();
        const char* end = begin + part.size();
        while (begin < end && (*begin == ' ' || *begin == '\t'))
            ++begin;
        while (end > begin && (end[-1] == ' ' || end[-1] == '\t'))
            --end;
        double v = 0.0;
        const auto result = std::from_chars(begin, end, v, std::chars_format::general);
        return result.ec == std::errc() && result.ptr == end && std::isfinite(v) ? v : 0.0;
    };
    const size_t x = text.find('x');
    if (x == std::string::npos) {
        const double both = orZero(text);
        return {both, both};
    }
    const size_t second = text.find('x', x + 1);
    const std::string height = text.substr(x + 1, second == std::string::npos ? std::string::npos : second - x - 1);
    return {orZero(text.substr(0, x)), orZero(height)};
}

QStringList KLBLaserLog::append(const QByteArray& csv, const QString& entryName)
{
    QStringList warnings;
    QByteArray text = csv;
    if (text.startsWith("\xEF\xBB\xBF")) text.remove(0, 3);
    const KLBLogTable table(text);
    std::vector<std::string> cells;
    std::array<std::vector<double>, ArrayCount> rows;
    QStringList names;
    bool everyRowHasZ = true;
    QString name = QStringLiteral("-");
    int shortRows = 0;
    int badTimes = 0;
    int firstSkipped = -1;
    for (int r = 0; r < table.rowCount(); ++r) {
        table.readRow(r, cells);
        double time = 0.0;
        const bool isShort = int(cells.size()) < kMinimumCells;
        if (isShort || !parseTime(cells[0], &time)) {
            ++(isShort ? shortRows : badTimes);
            if (firstSkipped < 0) firstSkipped = r;
            continue;
        }
        rows[Time].push_back(time);
        for (const NumericColumn& c : kNumericColumns)
            rows[c.array].push_back(number(cells[size_t(c.column)]));
        rows[LaserState].push_back(cells[10] == "On" ? 1.0 : 0.0);
        const auto spot = spotSize(cells[13]);
        rows[SpotWidth].push_back(spot.first);
        rows[SpotHeight].push_back(spot.second);
        const bool hasZ = int(cells.size()) > kZColumn;
        everyRowHasZ = everyRowHasZ && hasZ;
        rows[Z].push_back(hasZ ? number(cells[kZColumn]) : 0.0);
        rows[SpotShape].push_back(1.0);
        rows[SpotAngle].push_back(0.0);
        if (!cells[4].empty()) name = QString::fromUtf8(cells[4].data(), int(cells[4].size()));
        names << name;
    }
    // Stage Z counts only when every row of the table has it.
    if (!everyRowHasZ) std::fill(rows[Z].begin(), rows[Z].end(), 0.0);
    if (shortRows > 0)
        warnings << QObject::tr("Skipped %1 rows of the laser log %2 that hold fewer than %3 cells (the first is "
                                "data row %4).")
                        .arg(shortRows)
                        .arg(entryName)
                        .arg(kMinimumCells)
                        .arg(firstSkipped + 1);
    if (badTimes > 0)
        warnings << QObject::tr("Skipped %1 rows of the laser log %2 whose time stamp is not of the form "
                                "yyyy-MM-dd hh:mm:ss.zzz.")
                        .arg(badTimes)
                        .arg(entryName);
    for (int a = 0; a < ArrayCount; ++a)
        m_arrays[size_t(a)].insert(m_arrays[size_t(a)].end(), rows[size_t(a)].begin(), rows[size_t(a)].end());
    m_names += names;
    return warnings;
}

int KLBLaserLog::filterEvents(const Settings& settings)
{
    const int n = rowCount();
    // Stable: rows of equal times keep their order (file, then row).
    std::vector<size_t> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), size_t(0));
    const std::vector<double>& t0 = m_arrays[Time];
    std::stable_sort(order.begin(), order.end(), [&t0](size_t a, size_t b) { return t0[a] < t0[b]; });
    for (std::vector<double>& a : m_arrays) {
        std::vector<double> sorted(a.size());
        for (size_t i = 0; i < order.size(); ++i)
            sorted[i] = a[order[i]];
        a.swap(sorted);
    }
    QStringList names;
    names.reserve(n);
    for (size_t i : order)
        names << m_names.at(int(i));
    m_names = names;

    std::vector<double>& state = m_arrays[LaserState];
    const std::vector<double>& t = m_arrays[Time];
    const auto switchOff = [&state](int first, int last) {
        for (int r = first; r <= last; ++r)
            state[size_t(r)] = 0.0;
    };
    std::vector<std::pair<int, int>> events;
    const auto keepRule = [&] {
        if (events.size() >= 2 && (settings.eventsToKeep == 1 || settings.eventsToKeep == 2)) {
            for (size_t e = 0; e < events.size(); ++e) {
                const bool keep = settings.eventsToKeep == 1 ? e == 0 : e + 1 == events.size();
                if (!keep) switchOff(events[e].first, events[e].second);
            }
        }
        events.clear();
    };
    bool open = false;
    int startRow = 0;
    double startTime = 0.0;
    int skipped = 0;
    QString previous = QStringLiteral("---");
    for (int j = 0; j < n; ++j) {
        if (m_names.at(j) != previous) keepRule();
        previous = m_names.at(j);
        if (state[size_t(j)] > 0.5 && !open) {
            open = true;
            startRow = j;
            startTime = t[size_t(j)];
        }
        if (!open) continue;
        double endTime = 0.0;
        if (j == n - 1)
            endTime = t[size_t(n - 1)];
        else if (state[size_t(j + 1)] < 0.5)
            endTime = t[size_t(j + 1)];
        else
            continue;
        events.emplace_back(startRow, j);
        if (endTime - startTime < settings.minimumOnDuration) {
            switchOff(startRow, j);
            ++skipped;
        }
        open = false;
    }
    keepRule();
    return skipped;
}

QList<QSharedPointer<LaserLogSample>> KLBLaserLog::samples(const QString& archivePath) const
{
    QList<QSharedPointer<LaserLogSample>> result;
    const std::vector<double>& s = m_arrays[LaserState];
    const auto at = [this](Array a, int row) { return m_arrays[a][size_t(row)]; };
    for (int j = 1; j < rowCount(); ++j) {
        if (!(s[size_t(j - 1)] - s[size_t(j)] > 0.5)) continue;
        const int on = j - 1;
        auto sample = QSharedPointer<LaserLogSample>::create(
            m_names.at(on), at(Time, on), at(Time, j), QDir(archivePath), QStringLiteral("circle"), at(SpotHeight, on),
            at(SpotWidth, on), at(RepRate, on), at(ScanSpeed, on), at(SpotAngle, on), 0.0);
        sample->setStartX(at(X, on));
        sample->setStartY(at(Y, on));
        sample->setStartZ(at(Z, on));
        sample->setEndX(at(X, j));
        sample->setEndY(at(Y, j));
        sample->setEndZ(at(Z, j));
        sample->setSourceFileName(archivePath);
        result << sample;
    }
    return result;
}

QHash<QString, OstrelArray> KLBLaserLog::steppedArrays() const
{
    const int n = rowCount();
    const std::vector<double>& s = m_arrays[LaserState];
    std::vector<int> changes; // rows in front of which a step row goes
    for (int r = 1; r < n; ++r)
        if (std::abs(s[size_t(r)] - s[size_t(r - 1)]) > 0.5) changes.push_back(r);
    const size_t total = size_t(n) + changes.size();
    QHash<QString, OstrelArray> arrays;
    for (int a = 0; a < ArrayCount; ++a) {
        const std::vector<double>& source = m_arrays[size_t(a)];
        OstrelArray out(total);
        size_t o = 0;
        size_t c = 0;
        for (int r = 0; r < n; ++r) {
            if (c < changes.size() && changes[c] == r) {
                const bool rising = s[size_t(r)] - s[size_t(r - 1)] > 0;
                out[o++] = a == Time ? source[size_t(r)] - kStepWidth
                           : a == LaserState ? (rising ? 0.0 : 1.0)
                                             : source[size_t(r)];
                ++c;
            }
            out[o++] = source[size_t(r)];
        }
        arrays.insert(QString::fromLatin1(kNames[a]), out);
    }
    return arrays;
}
