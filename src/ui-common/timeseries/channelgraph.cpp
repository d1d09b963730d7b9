#include "timeseries/channelgraph.h"

#include <QtConcurrent>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace {

// Neighbouring points this many usual sampling steps apart have a gap between them.
constexpr double kGapSteps = 10;

double medianStep(const QCPGraphDataContainer& data)
{
    std::vector<double> steps;
    steps.reserve(size_t(qMax(0, data.size() - 1)));
    for (auto it = data.constBegin(); it != data.constEnd() && it + 1 != data.constEnd(); ++it) {
        const double step = (it + 1)->key - it->key;
        if (std::isfinite(step) && step > 0) steps.push_back(step);
    }
    if (steps.empty()) return 0;
    const auto middle = steps.begin() + steps.size() / 2;
    std::nth_element(steps.begin(), middle, steps.end());
    return *middle;
}

void take(MinMaxSummary::Block& into, double v)
{
    if (std::isnan(v)) return;
    if (into.empty || v < into.low) into.low = v;
    if (into.empty || v > into.high) into.high = v;
    into.empty = false;
}

} // namespace

MinMaxSummary::MinMaxSummary(const QCPGraphDataContainer& data) : m_points(data.size())
{
    m_typicalStep = medianStep(data);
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
            if (block.empty || v < block.low) { block.low = v; lowAt = i; }
            if (block.empty || v > block.high) { block.high = v; highAt = i; }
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

MinMaxSummary::Block MinMaxSummary::extremes(const QCPGraphDataContainer& data, int from, int to) const
{
    Block found;
    const auto at = data.constBegin();
    to = qMin(to, qMin(m_points, data.size()));
    int i = qMax(0, from);
    while (i < to) {
        // The largest whole block that starts here and ends inside the stretch; single points
        // where none does.
        int l = -1;
        while (l + 1 < m_levels.size()) {
            const int size = 1 << (kFirstLevelShift + l + 1);
            if (i % size != 0 || i + size > to) break;
            ++l;
        }
        if (l < 0) {
            take(found, (at + i)->value);
            ++i;
            continue;
        }
        const Block& block = m_levels.at(l).at(i >> (kFirstLevelShift + l));
        if (!block.empty) {
            take(found, block.low);
            take(found, block.high);
        }
        i += 1 << (kFirstLevelShift + l);
    }
    return found;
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

bool ChannelGraph::isDense() const
{
    if (!mKeyAxis || mDataContainer->isEmpty()) return false;
    const QCPRange keys = mKeyAxis->range();
    const int visible = int(mDataContainer->findEnd(keys.upper) - mDataContainer->findBegin(keys.lower));
    return visible > 4 * qMax(1, mKeyAxis->axisRect()->width());
}

bool ChannelGraph::drawsAsPixels(const QCPPainter* painter) const
{
    if (!m_pixelDrawing || !mKeyAxis || !mValueAxis || !painter) return false;
    // Only what the screen shows: exports and vector output (PDF, SVG, printing) keep their
    // strokes exactly.
    if (painter->modes().testFlag(QCPPainter::pmVectorized) || painter->modes().testFlag(QCPPainter::pmNoCaching))
        return false;
    const QPaintDevice* device = painter->device();
    if (!device || (device->devType() != QInternal::Image && device->devType() != QInternal::Pixmap)) return false;
    if (painter->deviceTransform().type() > QTransform::TxScale) return false;
    if (mKeyAxis->orientation() != Qt::Horizontal) return false;
    // Only what is a plain line: no fill, markers, selection decoration, dashes or gradient pen.
    if (mLineStyle != lsLine || !mScatterStyle.isNone() || mBrush.style() != Qt::NoBrush || mChannelFillGraph) return false;
    if (!mSelection.isEmpty()) return false;
    if (mPen.style() != Qt::SolidLine || mPen.brush().style() != Qt::SolidPattern) return false;
    return isDense();
}

bool ChannelGraph::sharesPixelsWith(const ChannelGraph* other, const QCPPainter* painter) const
{
    return other && other->keyAxis() == keyAxis() && other->clipRect() == clipRect() && other->drawsAsPixels(painter);
}

QList<ChannelGraph*> ChannelGraph::pixelRun(const QCPPainter* painter) const
{
    // The layer draws its children in order; a run of neighbours that all draw as pixels is drawn
    // by its first member, so the traces keep their stacking order.
    auto* self = const_cast<ChannelGraph*>(this);
    QList<ChannelGraph*> run;
    const QList<QCPLayerable*> children = layer() ? layer()->children() : QList<QCPLayerable*>();
    const int at = children.indexOf(self);
    if (at < 0) return {self};
    for (int i = at - 1; i >= 0; --i) {
        if (!children.at(i)->realVisibility()) continue;
        if (sharesPixelsWith(qobject_cast<ChannelGraph*>(children.at(i)), painter)) return run;
        break;
    }
    run << self;
    for (int i = at + 1; i < children.size(); ++i) {
        if (!children.at(i)->realVisibility()) continue;
        auto* next = qobject_cast<ChannelGraph*>(children.at(i));
        if (!sharesPixelsWith(next, painter)) break;
        run << next;
    }
    return run;
}

namespace {

// The rows a trace covers in each pixel column of the drawn area; lo > hi where it covers none.
struct ColumnSpans
{
    QVector<int> lo;
    QVector<int> hi;
    QRgb color = 0;  // premultiplied
};

inline void cover(ColumnSpans& spans, int c, int top, int bottom)
{
    if (c < 0 || c >= spans.lo.size() || top > bottom) return;
    if (top < spans.lo[c]) spans.lo[c] = top;
    if (bottom > spans.hi[c]) spans.hi[c] = bottom;
}

// A line segment in area pixels, covering the pixels the painter's aliased line covers: both end
// pixels; a steep segment one pixel a row, in the column its row centre falls in; a shallow one
// one pixel a column, in the row its column centre falls in. Keys never run backwards, so the rows
// a trace covers in one column are one interval.
void addSegment(ColumnSpans& spans, double x0, double y0, double x1, double y1)
{
    if (x1 < x0) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    const int columns = spans.lo.size();
    if (x1 < 0 || x0 >= columns) return;
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    const int first = int(std::floor(x0));
    const int last = int(std::floor(x1));
    if (std::abs(dx) >= std::abs(dy)) {
        // Shallow: each column from the first to the last, at its centre.
        const double slope = dx > 0 ? dy / dx : 0.0;
        for (int c = qMax(first, 0); c <= qMin(last, columns - 1); ++c) {
            const double xc = qBound(x0, c + 0.5, x1);
            const int row = int(std::floor(y0 + (xc - x0) * slope));
            cover(spans, c, row, row);
        }
        return;
    }
    // Steep: the rows from one end to the other, split where the segment crosses a column edge.
    const double inverse = dx / dy;
    if (first == last) {
        cover(spans, first, int(std::floor(qMin(y0, y1))), int(std::floor(qMax(y0, y1))));
        return;
    }
    const auto rowAtEdge = [&](int edge) { return y0 + (edge - x0) / inverse; };
    const int from = qMax(first, 0);
    const int to = qMin(last, columns - 1);
    if (dy > 0) {
        // Downwards: a row lies left of edge b while its centre lies above the crossing of b.
        int top = from == first ? int(std::floor(y0)) : int(std::ceil(rowAtEdge(from) - 0.5));
        for (int c = from; c <= to; ++c) {
            const int bottom = c == last ? int(std::floor(y1)) : int(std::ceil(rowAtEdge(c + 1) - 0.5)) - 1;
            cover(spans, c, top, bottom);
            top = qMax(top, bottom + 1);
        }
    } else {
        int bottom = from == first ? int(std::floor(y0)) : int(std::floor(rowAtEdge(from) - 0.5));
        for (int c = from; c <= to; ++c) {
            const int top = c == last ? int(std::floor(y1)) : int(std::floor(rowAtEdge(c + 1) - 0.5)) + 1;
            cover(spans, c, top, bottom);
            bottom = qMin(bottom, top - 1);
        }
    }
}

// A pen `width` pixels wide: a column takes the rows of its neighbours within half the width, and
// its own rows grow by half the width up and down (the pen's square end on a steep stroke, its
// thickness on a shallow one).
void widen(ColumnSpans& spans, int width)
{
    if (width <= 1) return;
    const int before = (width - 1) / 2;
    const int after = width - 1 - before;
    const QVector<int> lo = spans.lo;
    const QVector<int> hi = spans.hi;
    const int columns = lo.size();
    for (int c = 0; c < columns; ++c) {
        int top = lo[c] <= hi[c] ? lo[c] - before : std::numeric_limits<int>::max();
        int bottom = lo[c] <= hi[c] ? hi[c] + after : std::numeric_limits<int>::min();
        for (int j = qMax(0, c - after); j <= qMin(columns - 1, c + before); ++j) {
            if (j == c || lo[j] > hi[j]) continue;
            top = qMin(top, lo[j]);
            bottom = qMax(bottom, hi[j]);
        }
        spans.lo[c] = top;
        spans.hi[c] = bottom;
    }
}

// Source over destination, both premultiplied.
inline QRgb over(QRgb src, QRgb dst)
{
    const uint keep = 255 - qAlpha(src);
    const auto channel = [&](int shift) { return (((dst >> shift) & 0xffu) * keep + 127) / 255; };
    return src + ((channel(24) << 24) | (channel(16) << 16) | (channel(8) << 8) | channel(0));
}

// One pixel column from the topmost trace down: each trace fills only the rows no trace above it
// has, so every pixel is written once however many opaque traces overlap. Gives up (false) when
// the column's covered rows break into too many runs to follow.
bool fillColumnTopDown(uchar* bits, int stride, int rows, const QVector<ColumnSpans>& traces, int c)
{
    struct Interval { int a; int b; };
    constexpr int kMost = 32;
    Interval covered[kMost];
    Interval merged[kMost + 2];
    int count = 0;
    const auto pixel = [&](int r) { return reinterpret_cast<QRgb*>(bits + qsizetype(r) * stride) + c; };
    for (int i = traces.size() - 1; i >= 0; --i) {
        const ColumnSpans& t = traces.at(i);
        const int lo = qMax(t.lo[c], 0);
        const int hi = qMin(t.hi[c], rows - 1);
        if (lo > hi) continue;
        // The uncovered stretches of [lo, hi].
        int r = lo;
        for (int k = 0; k < count && r <= hi; ++k) {
            if (covered[k].b < r) continue;
            if (covered[k].a > hi) break;
            for (int q = r; q < covered[k].a; ++q) *pixel(q) = t.color;
            r = qMax(r, covered[k].b + 1);
        }
        for (int q = r; q <= hi; ++q) *pixel(q) = t.color;
        // [lo, hi] joins the covered rows, touching intervals merged.
        Interval joined{lo, hi};
        int m = 0;
        bool placed = false;
        for (int k = 0; k < count; ++k) {
            if (covered[k].b < joined.a - 1) {
                merged[m++] = covered[k];
            } else if (covered[k].a > joined.b + 1) {
                if (!placed) merged[m++] = joined;
                placed = true;
                merged[m++] = covered[k];
            } else {
                joined.a = qMin(joined.a, covered[k].a);
                joined.b = qMax(joined.b, covered[k].b);
            }
            if (m > kMost) return false;
        }
        if (!placed) merged[m++] = joined;
        if (m > kMost) return false;
        std::copy(merged, merged + m, covered);
        count = m;
    }
    // What no trace covers is cleared.
    int r = 0;
    for (int k = 0; k < count; ++k) {
        for (int q = r; q < covered[k].a; ++q) *pixel(q) = 0;
        r = covered[k].b + 1;
    }
    for (int q = r; q < rows; ++q) *pixel(q) = 0;
    return true;
}

// One pixel column in the painter's order: cleared, then every trace's rows, blended.
void fillColumnInOrder(uchar* bits, int stride, int rows, const QVector<ColumnSpans>& traces, int c)
{
    const auto pixel = [&](int r) { return reinterpret_cast<QRgb*>(bits + qsizetype(r) * stride) + c; };
    for (int r = 0; r < rows; ++r) *pixel(r) = 0;
    for (const ColumnSpans& t : traces) {
        const bool opaque = qAlpha(t.color) == 255;
        const int lo = qMax(t.lo[c], 0);
        const int hi = qMin(t.hi[c], rows - 1);
        for (int r = lo; r <= hi; ++r) *pixel(r) = opaque ? t.color : over(t.color, *pixel(r));
    }
}

} // namespace

void ChannelGraph::drawAsPixels(QCPPainter* painter, const QList<ChannelGraph*>& run)
{
    // The painter shifts antialiased drawing by half a pixel; the pixels are placed as the plain
    // (aliased) drawing places them.
    painter->save();
    painter->setAntialiasing(false);
    fillPixels(painter, run);
    painter->restore();
}

void ChannelGraph::fillPixels(QCPPainter* painter, const QList<ChannelGraph*>& run)
{
    const QTransform toDevice = painter->deviceTransform();
    const QRect area = toDevice.mapRect(QRectF(clipRect())).toAlignedRect();
    if (area.isEmpty()) return;
    const int columns = area.width();
    const int rows = area.height();
    if (qint64(columns) * rows > (qint64(1) << 26)) {
        // Larger than any screen: not worth an image of its own.
        for (ChannelGraph* g : run) g->drawStrokes(painter);
        return;
    }
    const double sx = toDevice.m11();
    const double sy = toDevice.m22();
    const double tx = toDevice.dx() - area.left();
    const double ty = toDevice.dy() - area.top();
    constexpr double kFar = 1e7;  // pixels far outside any area, kept finite for the integer rows

    // With fast polylines the plain drawing strokes each segment between whole-pixel ends.
    const bool wholePixels = mParentPlot && mParentPlot->plottingHints().testFlag(QCP::phFastPolylines);
    // Each trace's spans on its own: the line data and the pixel mapping only read the graph, its
    // data and its axes.
    QVector<ColumnSpans> traces(run.size());
    QVector<int> order(run.size());
    std::iota(order.begin(), order.end(), 0);
    QtConcurrent::blockingMap(order, [&](int& i) {
        const ChannelGraph* g = run.at(i);
        QVector<QPointF> lines;
        g->getLines(&lines, QCPDataRange(0, g->dataCount()));
        ColumnSpans& spans = traces[i];
        spans.lo.fill(std::numeric_limits<int>::max(), columns);
        spans.hi.fill(std::numeric_limits<int>::min(), columns);
        const QPen pen = g->pen();
        spans.color = qPremultiply(pen.color().rgba());
        // The plain drawing makes a 1-pixel pen cosmetic: one device pixel at any scale.
        const double width = pen.widthF();
        const int pixels = pen.isCosmetic() || width <= 1.0 ? 1 : qMax(1, qRound(width * std::abs(sx)));
        bool joined = false;
        double px = 0;
        double py = 0;
        for (const QPointF& p : lines) {
            if (!std::isfinite(p.x()) || !std::isfinite(p.y())) {
                joined = false;  // a gap, as the plain drawing leaves it
                continue;
            }
            double lx = qBound(-kFar, p.x(), kFar);
            double ly = qBound(-kFar, p.y(), kFar);
            if (wholePixels) {
                lx = std::round(lx);
                ly = std::round(ly);
            }
            const double x = sx * lx + tx;
            const double y = sy * ly + ty;
            if (joined) addSegment(spans, px, py, x, y);
            px = x;
            py = y;
            joined = true;
        }
        widen(spans, pixels);
    });

    if (m_pixels.size() != area.size() || m_pixels.format() != QImage::Format_ARGB32_Premultiplied)
        m_pixels = QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
    if (m_pixels.isNull()) return;
    uchar* bits = m_pixels.bits();
    const int stride = m_pixels.bytesPerLine();
    // Columns are independent: each worker fills its own band of columns, every trace in it.
    bool opaque = true;
    for (const ColumnSpans& t : traces) opaque = opaque && qAlpha(t.color) == 255;
    constexpr int kBandColumns = 32;  // wide enough that two workers seldom write one cache line
    QVector<QPair<int, int>> bands;
    for (int c = 0; c < columns; c += kBandColumns) bands.append({c, qMin(columns, c + kBandColumns)});
    QtConcurrent::blockingMap(bands, [&](QPair<int, int>& band) {
        for (int c = band.first; c < band.second; ++c) {
            if (opaque && fillColumnTopDown(bits, stride, rows, traces, c)) continue;
            fillColumnInOrder(bits, stride, rows, traces, c);
        }
    });

    bool invertible = false;
    const QTransform undo = toDevice.inverted(&invertible) * painter->worldTransform();
    if (!invertible) return;
    // Device pixels one to one; the layer's clip stays as it was set.
    painter->setWorldTransform(undo);
    painter->drawImage(area.topLeft(), m_pixels);
}

void ChannelGraph::drawStrokes(QCPPainter* painter)
{
    // A span of many more points than pixel columns is drawn as an envelope of near-vertical
    // strokes; smoothing their edges costs several times the drawing and shows nothing more.
    const bool dense = isDense();
    const bool smooth = antialiased();
    if (dense) setAntialiased(false);
    QCPGraph::draw(painter);
    if (dense) setAntialiased(smooth);
}

void ChannelGraph::draw(QCPPainter* painter)
{
    if (drawsAsPixels(painter)) {
        const QList<ChannelGraph*> run = pixelRun(painter);
        if (!run.isEmpty()) {
            drawAsPixels(painter, run);
            return;
        }
        // Drawn with an earlier neighbour: only the first of a run keeps an image.
        m_pixels = QImage();
        return;
    }
    m_pixels = QImage();
    drawStrokes(painter);
}

double ChannelGraph::gapSpan() const
{
    if (!m_summary || m_summary->pointCount() != mDataContainer->size() || m_summary->typicalStep() <= 0)
        return std::numeric_limits<double>::infinity();
    return kGapSteps * m_summary->typicalStep();
}

namespace {

// A NaN point between every two neighbours farther apart than `span`, so the line stops there.
void breakAtGaps(QVector<QCPGraphData>* line, double span)
{
    if (!std::isfinite(span) || line->size() < 2) return;
    QVector<QCPGraphData> broken;
    broken.reserve(line->size() + 16);
    broken.append(line->first());
    for (int i = 1; i < line->size(); ++i) {
        const QCPGraphData& before = line->at(i - 1);
        const QCPGraphData& here = line->at(i);
        if (here.key - before.key > span && !std::isnan(before.value) && !std::isnan(here.value))
            broken.append(QCPGraphData((before.key + here.key) / 2, std::numeric_limits<double>::quiet_NaN()));
        broken.append(here);
    }
    if (broken.size() != line->size()) line->swap(broken);
}

} // namespace

void ChannelGraph::getOptimizedLineData(QVector<QCPGraphData>* lineData, const QCPGraphDataContainer::const_iterator& begin,
                                        const QCPGraphDataContainer::const_iterator& end) const
{
    if (!lineData) return;
    const int count = int(end - begin);
    const QCPAxis* keyAxis = mKeyAxis.data();
    const int columns = keyAxis ? qMax(1, keyAxis->axisRect()->width()) : 1;
    const double gap = gapSpan();
    const bool summarised = m_summary && m_summary->pointCount() == mDataContainer->size();
    const bool byColumn = summarised && count > 4 * columns && keyAxis && keyAxis->orientation() == Qt::Horizontal
                          && keyAxis->scaleType() == QCPAxis::stLinear && !keyAxis->rangeReversed()
                          && keyAxis->range().size() > 0;
    if (!byColumn) {
        QCPGraph::getOptimizedLineData(lineData, begin, end);
        breakAtGaps(lineData, gap);
        return;
    }
    // Pixel column c of the axis rectangle holds the keys the drawing puts there: those from
    // edge(c) up to edge(c + 1) as the axis maps keys to pixels, half a column earlier where fast
    // polylines round every point to a whole pixel. Each column is drawn from its points' extremes.
    const double lower = keyAxis->range().lower;
    const double perColumn = keyAxis->range().size() / columns;
    const double shift = mParentPlot && mParentPlot->plottingHints().testFlag(QCP::phFastPolylines) ? 0.5 : 0.0;
    const auto columnOf = [&](double key) { return std::floor((key - lower) / perColumn + shift); };
    const auto dataBegin = mDataContainer->constBegin();
    const int first = int(begin - dataBegin);
    const int last = first + count;  // one past the last point
    lineData->clear();
    lineData->reserve(2 * columns + 8);
    lineData->append(*begin);
    bool rising = true;
    int i = first;
    while (i < last) {
        const double key = (dataBegin + i)->key;
        if (!std::isfinite(key)) {
            ++i;
            continue;
        }
        const double column = columnOf(key);
        // The first point of the next column: keys never run backwards.
        const double nextEdge = lower + (column + 1 - shift) * perColumn;
        const auto next = std::lower_bound(dataBegin + i + 1, dataBegin + last, nextEdge,
                                           [](const QCPGraphData& p, double k) { return p.key < k; });
        int j = int(next - dataBegin);
        if (j <= i) j = i + 1;
        if (i > first && key - (dataBegin + i - 1)->key > gap)
            lineData->append(QCPGraphData(key, std::numeric_limits<double>::quiet_NaN()));
        const MinMaxSummary::Block block = m_summary->extremes(*mDataContainer, i, j);
        const double keyFrom = key;
        const double keyTo = (dataBegin + j - 1)->key;
        if (block.empty) {
            lineData->append(QCPGraphData(keyFrom, std::numeric_limits<double>::quiet_NaN()));
        } else {
            // Columns go low-to-high and high-to-low by turns, so the stroke joining two columns is
            // short and each column's own stroke spans its smallest to its largest value.
            lineData->append(QCPGraphData(keyFrom, rising ? block.low : block.high));
            lineData->append(QCPGraphData(keyTo, rising ? block.high : block.low));
            rising = !rising;
        }
        i = j;
    }
    lineData->append(*(end - 1));
}
