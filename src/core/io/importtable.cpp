#include "io/importtable.h"

#include "io/importfailure.h"

#include <QObject>

#include <algorithm>
#include <limits>

void ImportTable::addChannel(const QString& name, const QString& collector)
{
    m_names.append(name);
    m_nameSet.insert(name);
    if (!collector.isNull() || !m_collectors.isEmpty())
        m_collectors.append(collector);
    m_values.emplace_back(size_t(m_time.n_elem), arma::fill::zeros);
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
    m_time.zeros(n);
    for (OstrelArray& v : m_values)
        v.zeros(n);
}

int ImportTable::readRows(const DelimitedTextReader& reader, const RowLayout& layout, const QString& fileName,
                          const RowProgress& progress)
{
    const int room = std::min(layout.maxRows, rows());
    int needed = layout.timeColumn;
    for (int c : layout.valueColumns)
        needed = std::max(needed, c);
    ++needed;

    const size_t channels = std::min(layout.valueColumns.size(), m_values.size());
    std::vector<double*> columns(channels);
    for (size_t j = 0; j < channels; ++j)
        columns[j] = m_values[j].memptr();
    double* time = m_time.memptr();

    std::vector<std::string_view> fields;
    fields.reserve(size_t(std::max(needed, layout.maxFields)) + 1);

    auto notNumber = [&](std::string_view cell, int lineIndex, int column) {
        return ImportFailure(ImportFailure::Error,
                             QObject::tr("Could not load the file \"%1\" because the cell \"%2\" in line %3, "
                                         "column %4 is not a number.")
                                 .arg(fileName,
                                      DelimitedTextReader::decode(DelimitedTextReader::trimmed(cell),
                                                                  DelimitedTextReader::Encoding::Utf8))
                                 .arg(lineIndex + 1)
                                 .arg(column + 1));
    };

    int row = 0;
    for (int lineIndex = layout.firstLine; row < room && lineIndex < reader.lineCount(); ++lineIndex) {
        const std::string_view line = reader.line(lineIndex);
        DelimitedTextReader::splitFields(line, layout.separator, fields);
        if (DelimitedTextReader::isBlank(fields.front())) {
            if (layout.stopAtEmptyFirstField)
                break;
            continue;
        }
        const int count = int(fields.size());
        if (count < needed)
            throw ImportFailure(ImportFailure::Error,
                                QObject::tr("Could not load the file \"%1\" because line %2 has %3 fields where "
                                            "%4 are needed.")
                                    .arg(fileName)
                                    .arg(lineIndex + 1)
                                    .arg(count)
                                    .arg(needed));
        if (layout.maxFields > 0 && count > layout.maxFields)
            throw ImportFailure(ImportFailure::Error,
                                QObject::tr("Could not load the file \"%1\" because line %2 has %3 fields, more "
                                            "than the %4 columns of its header.")
                                    .arg(fileName)
                                    .arg(lineIndex + 1)
                                    .arg(count)
                                    .arg(layout.maxFields));
        if (progress)
            progress(lineIndex, row);

        double t = 0;
        if (!DelimitedTextReader::toDouble(fields[size_t(layout.timeColumn)], t))
            throw notNumber(fields[size_t(layout.timeColumn)], lineIndex, layout.timeColumn);
        time[row] = t + layout.timeOffset;
        for (size_t j = 0; j < channels; ++j) {
            const int c = layout.valueColumns[j];
            const std::string_view cell = fields[size_t(c)];
            double v = 0;
            if (!DelimitedTextReader::toDouble(cell, v) && !DelimitedTextReader::isBlank(cell))
                throw notNumber(cell, lineIndex, c);
            columns[j][row] = v;
        }
        ++row;
    }
    return row;
}

void ImportTable::finish(int dataRows)
{
    dataRows = std::clamp(dataRows, 1, std::max(rows(), 1));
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
