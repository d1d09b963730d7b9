/*
 * Draws a graph whose lines and symbols take their colours from one value per data point. For each
 * segment draw() has the library's getLines() call back into getOptimizedLineData(), and
 * getScatters() calls getOptimizedScatterData(); both reductions record in an index map which
 * container point stands behind each reduced point. The drawing steps look colours up through
 * these maps, so a map fits only the positions of its own pass and must be reversed whenever they
 * are. Without a gradient, colour data or a map of matching length, the pen colour is used.
 */
#include "plotting/gradientgraph.h"

#include "plotting/qcpadditions.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <limits>

// The two maps are created here and must never be null: const drawing steps write through the
// pointers, and the accessors dereference them unchecked.
GradientGraph::GradientGraph(QCPAxis* keyAxis, QCPAxis* valueAxis)
    : QCPGraph(keyAxis, valueAxis)
    , m_scatterIndexMap(QSharedPointer<IndexMap>::create())
    , m_lineIndexMap(QSharedPointer<IndexMap>::create())
{
    // The default gradient of the library has no colour stops: no colouring until one is set.
    m_gradient.setColorStops({});
    // The base constructor has already registered this graph with the plot, so the count includes
    // it and the first graph becomes "Graph 1".
    if (mParentPlot) setName(QStringLiteral("Graph %1").arg(mParentPlot->graphCount()));
}

GradientGraph::~GradientGraph() = default;

void GradientGraph::setGradient(QCPColorGradient::GradientPreset preset)
{
    // The program's preset table, which also knows the presets the library lacks.
    m_gradient = gradientpresets::gradient(int(preset));
    m_preset = preset;
}

void GradientGraph::clearGradient()
{
    // Empty stops are what colouringApplies() tests to switch colouring off. m_preset is kept, so
    // gradientPreset() still returns the last preset chosen.
    m_gradient.setColorStops({});
}

void GradientGraph::setGradientData(QSharedPointer<arma::Col<double>> data, const QCPRange& range)
{
    // The vector stays shared with the caller, so later changes to its values show at the next
    // replot. A null pointer turns colouring off.
    m_gradientData = std::move(data);
    m_colorRange = range;
}

// True when keys grow against the pixel direction. Pixels count downwards, so a vertical axis is
// in this state when it is not reversed, and a horizontal one when it is.
bool GradientGraph::keyAxisReversed() const
{
    const QCPAxis* key = mKeyAxis.data();
    return key && key->rangeReversed() != (key->orientation() == Qt::Vertical);
}

QColor GradientGraph::valueColour(double value) const
{
    // A point without a colour value keeps the pen colour.
    if (std::isnan(value)) return mPen.color();
    // Sorted because std::clamp() below requires its lower bound not to exceed the upper one.
    const double lower = std::min(m_colorRange.lower, m_colorRange.upper);
    const double upper = std::max(m_colorRange.lower, m_colorRange.upper);
    if (!std::isfinite(lower) || !std::isfinite(upper)) return mPen.color();
    // An empty range cannot scale: values at or below it take the first colour, others the last.
    if (!(upper > lower)) return QColor::fromRgba(m_gradient.color(value <= lower ? 0.0 : 1.0, QCPRange(0, 1)));
    // Outside the range the colour of the nearer end, clamped first so the lookup never overflows.
    return QColor::fromRgba(m_gradient.color(std::clamp(value, lower, upper), m_colorRange));
}

// The length test also sorts out the step line styles: the library makes two positions from each
// reduced point there, so 10 map entries meet 20 positions and the line keeps the pen colour.
bool GradientGraph::colouringApplies(const IndexMap& map, int pointCount) const
{
    return !m_gradient.colorStops().isEmpty() && m_gradientData && map.n_elem == arma::uword(pointCount);
}

// Copies the graph's pen and changes just its colour, so width and dash pattern stay. The map is
// read only when colouring is true; otherwise j may lie outside it.
QPen GradientGraph::pointPen(const IndexMap& map, int j, bool colouring) const
{
    QColor colour = mPen.color();
    if (colouring) {
        const arma::u64 index = map(arma::uword(j));
        // Colour data shorter than the graph's data: the points beyond it keep the pen colour.
        if (index < m_gradientData->n_elem) colour = valueColour((*m_gradientData)(arma::uword(index)));
    }
    // Replaces the alpha of the pen colour and of the gradient colour alike, with or without
    // colouring.
    colour.setAlphaF(m_alpha);
    QPen pen = mPen;
    pen.setColor(colour);
    return pen;
}

void GradientGraph::draw(QCPPainter* painter)
{
    // The library's drawing steps, with the line and scatter steps of this graph.
    if (!mKeyAxis || !mValueAxis) {
        qDebug() << Q_FUNC_INFO << "invalid key or value axis";
        return;
    }
    // An empty key range has no pixel scale to reduce the data against, and an empty container has
    // no points to place.
    if (mKeyAxis.data()->range().size() <= 0 || mDataContainer->isEmpty()) return;
    if (mLineStyle == lsNone && mScatterStyle.isNone()) return;

    QVector<QPointF> lines, scatters;
    QList<QCPDataRange> selectedSegments, unselectedSegments, allSegments;
    getDataSegments(selectedSegments, unselectedSegments);
    // Unselected segments come first, so selected ones are painted over them. The position in the
    // list also tells them apart: with two unselected segments, index 2 is the first selected one.
    allSegments << unselectedSegments << selectedSegments;
    for (int i = 0; i < allSegments.size(); ++i) {
        const bool selectedSegment = i >= unselectedSegments.size();
        // Unselected segments reach to the neighbouring selected point, so the line stays joined.
        const QCPDataRange lineRange = selectedSegment ? allSegments.at(i) : allSegments.at(i).adjusted(-1, 1);
        // This refills m_lineIndexMap for the current segment alone, so the line has to be drawn
        // before the loop moves on.
        getColouredLines(&lines, lineRange);

        if (selectedSegment && mSelectionDecorator)
            mSelectionDecorator->applyBrush(painter);
        else
            painter->setBrush(mBrush);
        // The fill is painted without an outline, and before the line so that the line stays on
        // top.
        painter->setPen(Qt::NoPen);
        drawFill(painter, &lines);

        if (mLineStyle != lsNone) {
            if (selectedSegment && mSelectionDecorator)
                mSelectionDecorator->applyPen(painter);
            else
                painter->setPen(mPen);
            painter->setBrush(Qt::NoBrush);
            if (mLineStyle == lsImpulse)
                drawImpulsePlot(painter, lines);
            else
                drawLinePlot(painter, lines);
        }

        // A fresh copy for each segment, so the decorator's style for a selected segment does not
        // carry over to the next one.
        QCPScatterStyle scatterStyle = mScatterStyle;
        if (selectedSegment && mSelectionDecorator) scatterStyle = mSelectionDecorator->getFinalScatterStyle(mScatterStyle);
        if (!scatterStyle.isNone()) {
            getScatters(&scatters, allSegments.at(i));
            drawScatterPlot(painter, scatters, scatterStyle);
        }
    }
    if (mSelectionDecorator) mSelectionDecorator->drawDecoration(painter, selection());
}

void GradientGraph::getColouredLines(QVector<QPointF>* lines, const QCPDataRange& dataRange) const
{
    // getLines() skips the reduction when no point is visible or the line style is lsNone. The
    // flag then stays false, and the map left from an earlier pass is not reversed again.
    m_lineMapWritten = false;
    getLines(lines, dataRange);
    // The library reverses its reduced points for a reversed key axis; the map follows them.
    if (m_lineMapWritten && keyAxisReversed()) *m_lineIndexMap = arma::reverse(*m_lineIndexMap);
}

void GradientGraph::drawLinePlot(QCPPainter* painter, const QVector<QPointF>& lines) const
{
    if (painter->pen().style() == Qt::NoPen) return;
    const int n = lines.size();
    if (n == 0) return;
    const IndexMap& map = *m_lineIndexMap;
    const bool colouring = colouringApplies(map, n);
    // Sets antialiasing for the whole line; the pen changes that follow do not affect it.
    applyDefaultAntialiasingHint(painter);

    const auto gap = [&](int i) {
        const QPointF& p = lines.at(i);
        return std::isnan(p.x()) || std::isnan(p.y());
    };
    // Single drawLine() calls give each line segment its own colour. Vector output, painters that
    // must not cache and dashed pens take the polylines further down, where a whole run has one
    // colour and a dash pattern runs on across its points.
    const bool fast = mParentPlot && mParentPlot->plottingHints().testFlag(QCP::phFastPolylines)
                      && painter->pen().style() == Qt::SolidLine && !painter->modes().testFlag(QCPPainter::pmVectorized)
                      && !painter->modes().testFlag(QCPPainter::pmNoCaching);
    if (fast) {
        // Leading gaps are skipped so that the loop starts with a valid point behind it.
        int i = 0;
        while (i < n && gap(i))
            ++i;
        bool afterGap = false;
        for (++i; i < n; ++i) {
            // The segment from point i - 1 to point i takes the colour of point i, its end.
            painter->setPen(pointPen(map, i, colouring));
            if (gap(i))
                afterGap = true;
            else if (!afterGap)
                painter->drawLine(lines.at(i - 1), lines.at(i));
            else
                afterGap = false;
        }
        return;
    }

    // One polyline per run of valid points, in the colour of the point that ends the run.
    int runStart = 0;
    for (int i = 0; i < n; ++i) {
        const QPointF& p = lines.at(i);
        if (std::isnan(p.x()) || std::isnan(p.y()) || std::isinf(p.y())) {
            // False for neighbouring gaps, which have no points between them.
            if (i > runStart) {
                // The index is that of the gap: when point 5 breaks a run starting at 0, points 0
                // to 4 are drawn in the colour recorded for point 5. The last run below has no gap
                // behind it and uses its own last point.
                painter->setPen(pointPen(map, i, colouring));
                painter->drawPolyline(lines.constData() + runStart, i - runStart);
            }
            runStart = i + 1;
        }
    }
    if (runStart < n) {
        painter->setPen(pointPen(map, n - 1, colouring));
        painter->drawPolyline(lines.constData() + runStart, n - runStart);
    }
}

void GradientGraph::drawScatterPlot(QCPPainter* painter, const QVector<QPointF>& scatters,
                                    const QCPScatterStyle& style) const
{
    applyScattersAntialiasingHint(painter);
    const IndexMap& map = *m_scatterIndexMap;
    const bool colouring = colouringApplies(map, scatters.size());
    // Without colouring one pen serves all symbols, so it is set once before the loop.
    if (!colouring) style.applyTo(painter, pointPen(map, 0, false));
    for (int j = 0; j < scatters.size(); ++j) {
        const QPointF& p = scatters.at(j);
        if (std::isnan(p.x()) || std::isnan(p.y())) continue; // a point without a value
        // applyTo() uses the passed pen only if the scatter style defines none of its own, so a
        // style with its own pen hides the gradient.
        if (colouring) style.applyTo(painter, pointPen(map, j, true));
        style.drawShape(painter, p);
    }
}

// Called by the library from getLines(). It fills lineData and m_lineIndexMap in step, one index
// per point, with keys still ascending; the library and getColouredLines() do the reversing
// afterwards.
void GradientGraph::getOptimizedLineData(QVector<QCPGraphData>* lineData,
                                         const QCPGraphDataContainer::const_iterator& begin,
                                         const QCPGraphDataContainer::const_iterator& end) const
{
    if (!lineData) return;
    QCPAxis* keyAxis = mKeyAxis.data();
    QCPAxis* valueAxis = mValueAxis.data();
    if (!keyAxis || !valueAxis) {
        qDebug() << Q_FUNC_INFO << "invalid key or value axis";
        return;
    }
    if (begin == end) return;

    const auto first = mDataContainer->constBegin();
    const auto indexOf = [&](QCPGraphDataContainer::const_iterator it) { return arma::u64(it - first); };
    const int dataCount = int(end - begin);
    int limit = std::numeric_limits<int>::max();
    if (mAdaptiveSampling) {
        const double keyPixelSpan = std::abs(keyAxis->coordToPixel(begin->key) - keyAxis->coordToPixel((end - 1)->key));
        // Two points per pixel plus two: a span of 500 pixels gives 1002, so 1001 points are
        // copied and 1002 are reduced. Deep zoom can make the span exceed an int; the limit then
        // stays at its maximum and the points are copied as they are.
        if (2 * keyPixelSpan + 2 < double(std::numeric_limits<int>::max())) limit = int(2 * keyPixelSpan + 2);
    }

    m_lineMapWritten = true;
    IndexMap& map = *m_lineIndexMap;
    if (!mAdaptiveSampling || dataCount < limit) {
        lineData->resize(dataCount);
        std::copy(begin, end, lineData->begin());
        map.set_size(arma::uword(dataCount));
        // Container index of the first visible point: if it is 40, three points get the entries
        // 40, 41 and 42.
        const arma::u64 start = indexOf(begin);
        for (int k = 0; k < dataCount; ++k)
            map(arma::uword(k)) = start + arma::u64(k);
        return;
    }

    // Several points per pixel column: each column becomes at most four points (its first value,
    // its minimum, its maximum and its last value), all coloured by the column's last point.
    std::vector<arma::u64> indices;
    indices.reserve(size_t(limit) * 2);
    lineData->reserve(limit * 2);
    const int reversedFactor = keyAxis->pixelOrientation();
    const int reversedRound = reversedFactor == -1 ? 1 : 0;
    const bool logKey = keyAxis->scaleType() == QCPAxis::stLogarithmic;
    // Snaps a key to the edge of its pixel column where the keys begin. Pixel 100.7 becomes 100
    // when keys grow with the pixels, and 101 when they grow against them.
    const auto pixelKey = [&](double key) { return keyAxis->pixelToCoord(int(keyAxis->coordToPixel(key) + reversedRound)); };
    // Width of one pixel in key units at this place.
    const auto epsilonAt = [&](double start) {
        return std::abs(start - keyAxis->pixelToCoord(keyAxis->coordToPixel(start) + 1.0 * reversedFactor));
    };

    double intervalStart = pixelKey(begin->key);
    double lastIntervalEnd = intervalStart;
    double epsilon = epsilonAt(intervalStart);
    double minValue = begin->value;
    double maxValue = begin->value;
    auto intervalFirst = begin;
    int intervalCount = 1;

    const auto push = [&](double key, double value, arma::u64 index) {
        lineData->append(QCPGraphData(key, value));
        indices.push_back(index);
    };
    auto it = begin + 1;
    for (; it != end; ++it) {
        if (it->key < intervalStart + epsilon) {
            if (it->value < minValue)
                minValue = it->value;
            else if (it->value > maxValue)
                maxValue = it->value;
            ++intervalCount;
            continue;
        }
        const arma::u64 lastIndex = indexOf(it - 1);
        if (intervalCount >= 2) {
            // The previous point lies more than a pixel back, so the line coming from it must meet
            // this column at its real first value, not at the minimum.
            if (lastIntervalEnd < intervalStart - epsilon)
                push(intervalStart + 0.2 * epsilon, intervalFirst->value, lastIndex);
            // The fractions keep the keys ascending inside the column. For a start of 10, a width
            // of 1 and the values 3, 7, 1, 4 this gives 1 at 10.25 and 7 at 10.75; with distant
            // neighbours also 3 at 10.2 and 4 at 10.8.
            push(intervalStart + 0.25 * epsilon, minValue, lastIndex);
            push(intervalStart + 0.75 * epsilon, maxValue, lastIndex);
            if (it->key > intervalStart + 2 * epsilon) push(intervalStart + 0.8 * epsilon, (it - 1)->value, lastIndex);
        } else {
            // A point alone in its column keeps its exact key and value.
            push(intervalFirst->key, intervalFirst->value, lastIndex);
        }
        lastIntervalEnd = (it - 1)->key;
        minValue = maxValue = it->value;
        intervalFirst = it;
        intervalStart = pixelKey(it->key);
        // On a logarithmic axis a pixel covers a different key width at each place; on a linear
        // one the first width holds throughout.
        if (logKey) epsilon = epsilonAt(intervalStart);
        intervalCount = 1;
    }
    // No later point closes the last column, so it is emitted here. It needs no leaving point at
    // 0.8, as nothing follows.
    const arma::u64 lastIndex = indexOf(end - 1);
    if (intervalCount >= 2) {
        if (lastIntervalEnd < intervalStart - epsilon) push(intervalStart + 0.2 * epsilon, intervalFirst->value, lastIndex);
        push(intervalStart + 0.25 * epsilon, minValue, lastIndex);
        push(intervalStart + 0.75 * epsilon, maxValue, lastIndex);
    } else {
        push(intervalFirst->key, intervalFirst->value, lastIndex);
    }
    map = IndexMap(indices);
}

void GradientGraph::getOptimizedScatterData(QVector<QCPGraphData>* scatterData,
                                            QCPGraphDataContainer::const_iterator begin,
                                            QCPGraphDataContainer::const_iterator end) const
{
    if (!scatterData) return;
    QCPAxis* keyAxis = mKeyAxis.data();
    QCPAxis* valueAxis = mValueAxis.data();
    if (!keyAxis || !valueAxis) {
        qDebug() << Q_FUNC_INFO << "invalid key or value axis";
        return;
    }

    const auto first = mDataContainer->constBegin();
    // With skipping, symbols sit at container indices divisible by modulo, so panning does not
    // change which points are chosen. For a skip of 2 and a first visible index of 7, the chosen
    // points are 9, 12, 15 and so on.
    const int modulo = mScatterSkip + 1;
    const bool skipping = mScatterSkip > 0;
    int beginIndex = int(begin - first);
    const int endIndex = int(end - first);
    while (skipping && beginIndex < endIndex && beginIndex % modulo != 0)
        ++beginIndex;
    begin = first + beginIndex;
    if (begin == end) return;

    // Counts skipped points too, so it is an upper bound for the symbols.
    const int dataCount = endIndex - beginIndex;
    int limit = std::numeric_limits<int>::max();
    if (mAdaptiveSampling) {
        const int keyPixelSpan = int(std::abs(keyAxis->coordToPixel(begin->key) - keyAxis->coordToPixel((end - 1)->key)));
        limit = 2 * keyPixelSpan + 2;
    }
    // The next index after i, never past the end.
    const auto next = [&](int i) { return std::min(i + (skipping ? modulo : 1), endIndex); };

    std::vector<arma::u64> indices;
    const auto push = [&](int i) {
        scatterData->append(*(first + i));
        indices.push_back(arma::u64(i));
    };

    if (!mAdaptiveSampling || dataCount < limit) {
        scatterData->reserve(dataCount);
        indices.reserve(size_t(dataCount));
        for (int i = beginIndex; i < endIndex; i = next(i))
            push(i);
        *m_scatterIndexMap = IndexMap(indices);
        return;
    }

    const double valueMin = valueAxis->range().lower;
    const double valueMax = valueAxis->range().upper;
    // Both ends are excluded, and NaN compares false, so points without a value drop out of the
    // reduced set.
    const auto inRange = [&](double v) { return valueMin < v && v < valueMax; };
    const int reversedFactor = keyAxis->pixelOrientation();
    const int reversedRound = reversedFactor == -1 ? 1 : 0;
    const bool logKey = keyAxis->scaleType() == QCPAxis::stLogarithmic;
    const auto pixelKey = [&](double key) { return keyAxis->pixelToCoord(int(keyAxis->coordToPixel(key) + reversedRound)); };
    const auto epsilonAt = [&](double start) {
        return std::abs(start - keyAxis->pixelToCoord(keyAxis->coordToPixel(start) + 1.0 * reversedFactor));
    };

    double intervalStart = pixelKey(begin->key);
    double epsilon = epsilonAt(intervalStart);
    double minValue = begin->value;
    double maxValue = begin->value;
    int minPoint = beginIndex;
    int maxPoint = beginIndex;
    int intervalFirst = beginIndex;
    int intervalCount = 1;

    // Emits the points of a column, thinned to about one every four pixels of its value span,
    // always with its lowest and highest point.
    const auto emitInterval = [&](int stop) {
        if (intervalCount >= 2) {
            const double valuePixelSpan = std::abs(valueAxis->coordToPixel(minValue) - valueAxis->coordToPixel(maxValue));
            // 100 points over 40 pixels of height give 100 / (40 / 4) = 10, so every tenth point
            // is kept besides the extremes. The lower bound of 1 keeps the modulo below valid.
            const int dataModulo = std::max(1, qRound(intervalCount / (valuePixelSpan / 4.0)));
            int c = 0;
            for (int i = intervalFirst; i < stop; i = std::min(next(i), stop), ++c) {
                const double v = (first + i)->value;
                if (inRange(v) && (c % dataModulo == 0 || i == minPoint || i == maxPoint)) push(i);
            }
        } else if (inRange((first + intervalFirst)->value)) {
            push(intervalFirst);
        }
    };

    for (int i = next(beginIndex); i < endIndex; i = next(i)) {
        const QCPGraphData& p = *(first + i);
        if (p.key < intervalStart + epsilon) {
            // Values outside the axis range do not widen the extremes, as their symbols would not
            // be emitted.
            if (p.value < minValue && inRange(p.value)) {
                minValue = p.value;
                minPoint = i;
            } else if (p.value > maxValue && inRange(p.value)) {
                maxValue = p.value;
                maxPoint = i;
            }
            ++intervalCount;
            continue;
        }
        emitInterval(i);
        minValue = maxValue = p.value;
        intervalFirst = i;
        intervalStart = pixelKey(p.key);
        if (logKey) epsilon = epsilonAt(intervalStart);
        intervalCount = 1;
    }
    // The last column has no following point to trigger it.
    emitInterval(endIndex);
    *m_scatterIndexMap = IndexMap(indices);
}

void GradientGraph::getScatters(QVector<QPointF>* scatters, const QCPDataRange& dataRange) const
{
    Q_UNUSED(dataRange)
    if (!scatters) return;
    QCPAxis* keyAxis = mKeyAxis.data();
    QCPAxis* valueAxis = mValueAxis.data();
    if (!keyAxis || !valueAxis) {
        qDebug() << Q_FUNC_INFO << "invalid key or value axis";
        scatters->clear();
        return;
    }
    // Every pass places the symbols of all points (not only those of its segment), limited to
    // those in view: points off screen would draw nothing.
    QCPGraphDataContainer::const_iterator begin, end;
    getVisibleDataBounds(begin, end, QCPDataRange(0, mDataContainer->size()));
    if (begin == end) {
        scatters->clear();
        m_scatterIndexMap->reset();
        return;
    }
    QVector<QCPGraphData> data;
    getOptimizedScatterData(&data, begin, end);
    // Points and map are reversed together, so that position j and map entry j go on describing
    // the same data point.
    if (keyAxisReversed()) {
        std::reverse(data.begin(), data.end());
        *m_scatterIndexMap = arma::reverse(*m_scatterIndexMap);
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    scatters->resize(data.size());
    const bool vertical = keyAxis->orientation() == Qt::Vertical;
    for (int i = 0; i < data.size(); ++i) {
        const QCPGraphData& d = data.at(i);
        // The point keeps its place as a NaN position, which drawScatterPlot() skips; dropping it
        // would shift the later positions against the map.
        if (std::isnan(d.value)) {
            (*scatters)[i] = QPointF(nan, nan);
        } else if (vertical) {
            (*scatters)[i] = QPointF(valueAxis->coordToPixel(d.value), keyAxis->coordToPixel(d.key));
        } else {
            (*scatters)[i] = QPointF(keyAxis->coordToPixel(d.key), valueAxis->coordToPixel(d.value));
        }
    }
}
