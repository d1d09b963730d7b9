#include "timeseries/channelgraph.h"

#include <cmath>
#include <limits>

MinMaxSummary::MinMaxSummary(const QCPGraphDataContainer& data) : m_points(data.size())
{
    const int blockSize = 1 << kFirstLevelShift;
    if (m_points < 2 * blockSize) return;
    // The finest level straight from the points.
    QVector<Block> finest((m_points + blockSize - 1) / blockSize);
    auto it = data.constBegin();
    for (int b = 0; b < finest.size(); ++b) {
        Block block;
        int lowAt = -1;
        int highAt = -1;
        for (int i = 0; i < blockSize && it != data.constEnd(); ++i, ++it) {
            const double v = it->value;
            if (std::isnan(v)) continue;
            if (block.empty || v < block.low) { block.low = float(v); lowAt = i; }
            if (block.empty || v > block.high) { block.high = float(v); highAt = i; }
            block.empty = false;
        }
        block.lowFirst = lowAt <= highAt;
        finest[b] = block;
    }
    m_levels.append(finest);
    // Each coarser level joins pairs of the level below.
    while (m_levels.last().size() > 2) {
        const QVector<Block>& below = m_levels.last();
        QVector<Block> level((below.size() + 1) / 2);
        for (int b = 0; b < level.size(); ++b) {
            const Block& a = below.at(2 * b);
            if (2 * b + 1 >= below.size()) { level[b] = a; continue; }
            const Block& c = below.at(2 * b + 1);
            if (a.empty) { level[b] = c; continue; }
            if (c.empty) { level[b] = a; continue; }
            Block joined;
            joined.empty = false;
            // Where each extreme comes from decides which of the two comes first.
            const bool lowFromA = a.low <= c.low;
            const bool highFromA = a.high >= c.high;
            joined.low = lowFromA ? a.low : c.low;
            joined.high = highFromA ? a.high : c.high;
            if (lowFromA == highFromA) joined.lowFirst = lowFromA ? a.lowFirst : c.lowFirst;
            else joined.lowFirst = lowFromA;
            level[b] = joined;
        }
        m_levels.append(level);
    }
}

ChannelGraph::ChannelGraph(QCPAxis* keyAxis, QCPAxis* valueAxis) : QCPGraph(keyAxis, valueAxis)
{
    // The summary does what adaptive sampling would, without walking every visible point.
    setAdaptiveSampling(false);
}

void ChannelGraph::setChannelData(QSharedPointer<QCPGraphDataContainer> data, QSharedPointer<const MinMaxSummary> summary)
{
    setData(data);
    m_summary = summary;
}

void ChannelGraph::draw(QCPPainter* painter)
{
    // A span of many more points than pixel columns is drawn as an envelope of near-vertical
    // strokes; smoothing their edges costs several times the drawing and shows nothing more.
    bool dense = false;
    if (mKeyAxis && !mDataContainer->isEmpty()) {
        const QCPRange keys = mKeyAxis->range();
        const int visible = int(mDataContainer->findEnd(keys.upper) - mDataContainer->findBegin(keys.lower));
        dense = visible > 4 * qMax(1, mKeyAxis->axisRect()->width());
    }
    const bool smooth = antialiased();
    if (dense) setAntialiased(false);
    QCPGraph::draw(painter);
    if (dense) setAntialiased(smooth);
}

void ChannelGraph::getOptimizedLineData(QVector<QCPGraphData>* lineData, const QCPGraphDataContainer::const_iterator& begin,
                                        const QCPGraphDataContainer::const_iterator& end) const
{
    if (!lineData) return;
    const int count = int(end - begin);
    const QCPAxis* keyAxis = mKeyAxis.data();
    const int columns = keyAxis ? qMax(1, keyAxis->axisRect()->width()) : 1;
    if (!m_summary || m_summary->levelCount() == 0 || count <= 4 * columns
        || m_summary->pointCount() != mDataContainer->size()) {
        QCPGraph::getOptimizedLineData(lineData, begin, end);
        return;
    }
    // The coarsest level that still gives at least one block a pixel column.
    int level = 0;
    while (level + 1 < m_summary->levelCount()
           && (count >> (MinMaxSummary::kFirstLevelShift + level + 1)) >= columns)
        ++level;
    const int shift = MinMaxSummary::kFirstLevelShift + level;
    const int first = int(begin - mDataContainer->constBegin());
    const int last = first + count - 1;
    const QVector<MinMaxSummary::Block>& blocks = m_summary->level(level);
    const int firstBlock = first >> shift;
    const int lastBlock = qMin(blocks.size() - 1, last >> shift);
    const auto dataBegin = mDataContainer->constBegin();
    const int size = mDataContainer->size();
    lineData->clear();
    lineData->reserve(2 * (lastBlock - firstBlock + 1) + 2);
    // The exact first and last points keep the trace's ends where the plain drawing puts them.
    lineData->append(*begin);
    bool rising = true;
    for (int b = firstBlock; b <= lastBlock; ++b) {
        const MinMaxSummary::Block& block = blocks.at(b);
        const int from = qMax(first, b << shift);
        const int to = qMin(qMin(last, size - 1), ((b + 1) << shift) - 1);
        const double keyFrom = (dataBegin + from)->key;
        const double keyTo = (dataBegin + to)->key;
        if (block.empty) {
            lineData->append(QCPGraphData(keyFrom, std::numeric_limits<double>::quiet_NaN()));
            continue;
        }
        // Blocks go low-to-high and high-to-low by turns, so the stroke joining two blocks is short
        // and every pixel column is crossed once instead of twice; the first keeps its own order.
        if (b == firstBlock) rising = block.lowFirst;
        const double a = rising ? block.low : block.high;
        const double c = rising ? block.high : block.low;
        lineData->append(QCPGraphData(keyFrom, a));
        lineData->append(QCPGraphData(keyTo, c));
        rising = !rising;
    }
    lineData->append(*(end - 1));
}
