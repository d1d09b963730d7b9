#pragma once

#include "ostrelui_global.h"

#include <armadillo>
#include <qcustomplot.h>

#include <QSharedPointer>

// A graph whose line segments and scatter symbols are coloured point by point: each data point has
// a colour value (in the order of the sorted data container), turned into a colour through a
// gradient and a colour range. While the data is reduced to what can be seen, each reduced point
// remembers the container index of the source point whose colour it takes.
class OSTREL_UI_COMMON_EXPORT GradientGraph : public QCPGraph
{
    Q_OBJECT
public:
    using IndexMap = arma::Col<arma::u64>;

    GradientGraph(QCPAxis* keyAxis, QCPAxis* valueAxis);
    ~GradientGraph() override;

    void setGradient(QCPColorGradient::GradientPreset preset);
    void clearGradient();
    QCPColorGradient gradient() const { return m_gradient; }
    QCPColorGradient::GradientPreset gradientPreset() const { return m_preset; }

    // Shares the vector (no copy); one value per data point in container order.
    void setGradientData(QSharedPointer<arma::Col<double>> data, const QCPRange& range);
    QSharedPointer<arma::Col<double>> gradientData() const { return m_gradientData; }
    QCPRange colorRange() const { return m_colorRange; }

    void setAlpha(double alpha) { m_alpha = alpha; }
    double alpha() const { return m_alpha; }
    void setDefaultColor(const QColor& color) { m_defaultColor = color; }
    QColor defaultColor() const { return m_defaultColor; }
    void setLineWidth(double width) { m_lineWidth = width; }
    double lineWidth() const { return m_lineWidth; }

    // The container indices behind the points of the last line and scatter passes.
    const IndexMap& lineIndexMap() const { return *m_lineIndexMap; }
    const IndexMap& scatterIndexMap() const { return *m_scatterIndexMap; }

protected:
    void draw(QCPPainter* painter) override;
    void drawScatterPlot(QCPPainter* painter, const QVector<QPointF>& scatters,
                         const QCPScatterStyle& style) const override;
    void drawLinePlot(QCPPainter* painter, const QVector<QPointF>& lines) const override;
    void getOptimizedLineData(QVector<QCPGraphData>* lineData, const QCPGraphDataContainer::const_iterator& begin,
                              const QCPGraphDataContainer::const_iterator& end) const override;
    void getOptimizedScatterData(QVector<QCPGraphData>* scatterData, QCPGraphDataContainer::const_iterator begin,
                                 QCPGraphDataContainer::const_iterator end) const override;
    // Replaces the library's scatter step, which a subclass cannot override: symbols of every
    // visible point, with the scatter index map kept in the order of the positions.
    void getScatters(QVector<QPointF>* scatters, const QCPDataRange& dataRange) const;

private:
    void getColouredLines(QVector<QPointF>* lines, const QCPDataRange& dataRange) const;
    bool colouringApplies(const IndexMap& map, int pointCount) const;
    QPen pointPen(const IndexMap& map, int j, bool colouring) const;
    bool keyAxisReversed() const;
    QColor valueColour(double value) const;

    mutable QCPColorGradient m_gradient; // its colour lookup fills a cache
    QCPColorGradient::GradientPreset m_preset = QCPColorGradient::gpGrayscale;
    QColor m_defaultColor = QColor(0, 0, 0, 255);
    double m_alpha = 1.0;
    double m_lineWidth = 1.0;
    QSharedPointer<arma::Col<double>> m_gradientData;
    QSharedPointer<IndexMap> m_scatterIndexMap;
    QSharedPointer<IndexMap> m_lineIndexMap;
    QCPRange m_colorRange = QCPRange(0, 0);
    mutable bool m_lineMapWritten = false;
};
