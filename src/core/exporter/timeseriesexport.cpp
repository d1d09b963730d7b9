#include "exporter/timeseriesexport.h"

#include "records/selection.h"
#include "records/timeseriesdata.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace TimeSeriesExport {

QVector<QPair<arma::uword, arma::uword>> sampleRanges(const QSharedPointer<Selection>& selection,
                                                      const OstrelArray& indexTime)
{
    QList<QSharedPointer<Selection>> parts;
    if (selection->isLinked())
        parts = selection->linkedSelections();
    if (parts.isEmpty())
        parts << selection;
    std::stable_sort(parts.begin(), parts.end(), Selection::lessThanForSortByStart);
    QVector<QPair<arma::uword, arma::uword>> ranges;
    for (const QSharedPointer<Selection>& part : parts) {
        if (!part)
            continue;
        const double start = part->startTimestamp();
        const double end = part->endTimestamp();
        const double* first = std::lower_bound(indexTime.begin(), indexTime.end(), start);
        const double* after = std::upper_bound(indexTime.begin(), indexTime.end(), end);
        if (first >= after)
            throw std::runtime_error(QCoreApplication::translate("TimeSeriesExport",
                                                                 "no sample of the index time lies inside %1")
                                         .arg(part->name())
                                         .toStdString());
        ranges.append({arma::uword(first - indexTime.begin()), arma::uword(after - indexTime.begin()) - 1});
    }
    if (ranges.isEmpty())
        throw std::runtime_error("the selection has no parts");
    return ranges;
}

ChannelSampler::ChannelSampler(const QSharedPointer<TimeSeriesData>& channel,
                               const QSharedPointer<OstrelArray>& indexTime)
    : m_index(indexTime), m_time(channel->time()), m_data(channel->data())
{
    m_sameTime = m_time && m_index &&
                 (m_time.data() == m_index.data() ||
                  (m_time->n_elem == m_index->n_elem &&
                   (m_time->is_empty() || ((*m_time)(0) == (*m_index)(0) &&
                                           (*m_time)(m_time->n_elem - 1) == (*m_index)(m_index->n_elem - 1)))));
}

double ChannelSampler::at(arma::uword index) const
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    if (!m_data || !m_time || !m_index || index >= m_index->n_elem)
        return nan;
    if (m_sameTime)
        return index < m_data->n_elem ? (*m_data)(index) : nan;
    const double t = (*m_index)(index);
    const double* hit = std::lower_bound(m_time->begin(), m_time->end(), t);
    if (hit == m_time->end())
        return nan;
    const arma::uword j = arma::uword(hit - m_time->begin());
    // Samples of one instrument file lie on the same times; allow for rounding in the copies.
    if (std::abs(*hit - t) > 1e-6 || j >= m_data->n_elem)
        return nan;
    return (*m_data)(j);
}

QString UniqueNames::fitted(const QString& name, int length)
{
    if (name.size() <= length)
        return name;
    static const QRegularExpression ending(QStringLiteral("-\\d+$"));
    const QRegularExpressionMatch m = ending.match(name);
    QString tail = m.hasMatch() ? m.captured(0) : QString();
    if (tail.size() >= length)
        tail.clear();
    int keep = length - tail.size();
    if (keep > 0 && name.at(keep - 1).isHighSurrogate())
        --keep;
    return name.left(keep) + tail;
}

QString UniqueNames::take(const QString& name, const std::function<QString(const QString&)>& fit)
{
    static const QRegularExpression counter(QStringLiteral("-\\d+"));
    const auto shaped = [&fit](const QString& n) { return fit ? fit(n) : n; };
    QString candidate = name;
    int r = 1;
    while (m_used.contains(shaped(candidate).toCaseFolded())) {
        if (candidate.contains(counter))
            candidate.replace(counter, QStringLiteral("-%1").arg(r));
        else
            candidate += QStringLiteral("-%1").arg(r);
        ++r;
    }
    const QString final = shaped(candidate);
    m_used.insert(final.toCaseFolded());
    return final;
}

QString safeFileName(const QString& name, const QString& extension)
{
    QString safe;
    safe.reserve(name.size());
    for (const QChar c : name) {
        const ushort u = c.unicode();
        const bool bad = u < 0x20 || u == 0x7f || QStringLiteral("/\\<>:\"|?*").contains(c);
        safe.append(bad ? QLatin1Char('_') : c);
    }
    if (safe.isEmpty() || safe.startsWith(QLatin1Char('.')))
        safe.replace(0, safe.isEmpty() ? 0 : 1, QLatin1Char('_'));
    // 255 bytes with the extension, cut at a whole character.
    const int room = 255 - extension.toUtf8().size();
    int bytes = 0;
    int keep = 0;
    for (int i = 0; i < safe.size(); ++i) {
        const QChar c = safe.at(i);
        int n = c.unicode() < 0x80 ? 1 : c.unicode() < 0x800 ? 2 : 3;
        int width = 1;
        if (c.isHighSurrogate() && i + 1 < safe.size() && safe.at(i + 1).isLowSurrogate()) {
            n = 4;
            width = 2;
        }
        if (bytes + n > room)
            break;
        bytes += n;
        i += width - 1;
        keep = i + 1;
    }
    safe.truncate(keep);
    if (safe.isEmpty())
        safe = QStringLiteral("_");
    return safe + extension;
}

} // namespace TimeSeriesExport
