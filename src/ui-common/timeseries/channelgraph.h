#pragma once

#include "ostrelui_global.h"

#include <qcustomplot.h>

#include <QImage>
#include <QList>
#include <QSharedPointer>
#include <QVector>

// Smallest and largest value of every block of a channel's points, at block sizes 16, 32, 64...,
// built once per channel, and the channel's usual sampling step. A redraw then finds the extremes of
// each pixel column from a few blocks, however many points the visible span holds.
class OSTREL_UI_COMMON_EXPORT MinMaxSummary
{
public:
    struct Block
    {
        double low = 0;
        double high = 0;
        bool lowFirst = true;  // the smallest value comes before the largest within the block
        bool empty = true;     // every value of the block is NaN
    };

    static constexpr int kFirstLevelShift = 4;  // 16 points a block at the finest level

    explicit MinMaxSummary(const QCPGraphDataContainer& data);

    int pointCount() const { return m_points; }
    int levelCount() const { return m_levels.size(); }
    // Level l holds blocks of 2^(kFirstLevelShift + l) points.
    const QVector<Block>& level(int l) const { return m_levels.at(l); }
    // The median distance between neighbouring keys (0 for fewer than two points): a step many times
    // longer is a gap in the data, such as the time between two imported files.
    double typicalStep() const { return m_typicalStep; }
    // Smallest and largest value of the points [from, to) of the container the summary was made
    // from; empty when all of them are NaN.
    Block extremes(const QCPGraphDataContainer& data, int from, int to) const;

private:
    int m_points = 0;
    double m_typicalStep = 0;
    QVector<QVector<Block>> m_levels;
};

// A channel's trace: the whole data container, shared with the channel's other graphs, drawn from
// its min/max summary when the visible span holds many more points than pixel columns.
class OSTREL_UI_COMMON_EXPORT ChannelGraph : public QCPGraph
{
    Q_OBJECT
public:
    ChannelGraph(QCPAxis* keyAxis, QCPAxis* valueAxis);

    void setChannelData(QSharedPointer<QCPGraphDataContainer> data, QSharedPointer<const MinMaxSummary> summary);
    QSharedPointer<const MinMaxSummary> summary() const { return m_summary; }

    // On (the default), dense solid traces on a pixel painter are filled column by column straight
    // into an image, together with the dense traces next to them on their layer; off, every trace
    // is stroked by the painter.
    void setPixelDrawing(bool on) { m_pixelDrawing = on; }
    bool pixelDrawing() const { return m_pixelDrawing; }

    // The points a redraw of [begin, end) uses; public so it can be checked and measured.
    void optimizedLineData(QVector<QCPGraphData>* lineData, const QCPGraphDataContainer::const_iterator& begin,
                           const QCPGraphDataContainer::const_iterator& end) const
    {
        getOptimizedLineData(lineData, begin, end);
    }

protected:
    void draw(QCPPainter* painter) override;
    void getOptimizedLineData(QVector<QCPGraphData>* lineData, const QCPGraphDataContainer::const_iterator& begin,
                              const QCPGraphDataContainer::const_iterator& end) const override;

private:
    // The stretch between two neighbouring points farther apart than this is left undrawn.
    double gapSpan() const;
    bool isDense() const;
    bool drawsAsPixels(const QCPPainter* painter) const;
    bool sharesPixelsWith(const ChannelGraph* other, const QCPPainter* painter) const;
    QList<ChannelGraph*> pixelRun(const QCPPainter* painter) const;
    void drawAsPixels(QCPPainter* painter, const QList<ChannelGraph*>& run);
    void fillPixels(QCPPainter* painter, const QList<ChannelGraph*>& run);
    void drawStrokes(QCPPainter* painter);

    QSharedPointer<const MinMaxSummary> m_summary;
    bool m_pixelDrawing = true;
    QImage m_pixels;  // kept between redraws so a redraw of the same size allocates nothing
};
