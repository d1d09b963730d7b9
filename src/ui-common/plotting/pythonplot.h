#pragma once

#include "ostrelui_global.h"
#include "ostreltypes.h"
#include "plotting/ostrelcustomplot.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QVector>

class QCPItemRichText;

// The two-dimensional plot that scripts create and fill: the plot widget with every tool offered,
// and ways of building content from script values (annotations by position-type name, confidence
// ellipses from maps, lines and rectangles from coordinate lists, bars from arrays, colour scales
// beside the axis rect, clearing a named layer). Bad arguments throw std::runtime_error with a
// fixed message before anything is created; what a call creates belongs to the plot.
class OSTREL_UI_COMMON_EXPORT OstrelPlotPyInterface : public OstrelCustomPlot
{
    Q_OBJECT
public:
    explicit OstrelPlotPyInterface(QWidget* parent = nullptr);

    QCPMarginGroup* marginGroup() const { return m_marginGroup; }

public slots:
    QCPGraph* addGraphToRight();
    QCPItemText* annotate(const QString& text, double x, double y, const QString& posType,
                          Qt::Alignment posAlign = Qt::AlignHCenter | Qt::AlignVCenter,
                          Qt::Alignment textAlign = Qt::AlignHCenter | Qt::AlignVCenter, bool richText = true);
    QCPCurve* addEllipse(const QVariantMap& ellipse, QCPAxis* keyAxis = nullptr, QCPAxis* valueAxis = nullptr);
    QList<QCPCurve*> addEllipses(const QVariantList& ellipses, QCPAxis* keyAxis = nullptr,
                                 QCPAxis* valueAxis = nullptr);
    QCPItemStraightLine* addStraightLine(const QVector<double>& p1, const QVector<double>& p2);
    QCPItemLine* addLine(const QVector<double>& p1, const QVector<double>& p2);
    QCPItemLine* addLine(const QVector<double>& p1, const QVector<double>& p2, const QString& headEnding,
                         const QString& tailEnding);
    QCPItemRect* addRect(const QVector<double>& tl, const QVector<double>& br,
                         const QString& tlType = QStringLiteral("ptPlotCoords"),
                         const QString& brType = QStringLiteral("ptPlotCoords"), QCPAxis* keyAxis = nullptr,
                         QCPAxis* valueAxis = nullptr);
    QCPBars* addBars(const OstrelArray& x, const OstrelArray& y, QCPAxis* keyAxis = nullptr,
                     QCPAxis* valueAxis = nullptr);
    QCPColorScale* addColorScale(const QString& label, const QCPColorGradient* gradient, double min, double max);
    void removeColorScale();
    void rescaleAxes();
    void replot();
    void clearGraphs();
    void clearPlottables();
    void clearItems();
    void addLayer(const QString& name);
    void clearLayer(const QString& name);
    void setLegendVisible(bool b);
    void setBackground(const QColor& c);
    void setLegendAlignment(Qt::Alignment a);
    void simplifyLayout();
    QCPAxis* left() const { return yAxis; }
    QCPAxis* right() const { return yAxis2; }
    QCPAxis* bottom() const { return xAxis; }
    QCPAxis* top() const { return xAxis2; }
    QCPAxisRect* axisRect() const { return QCustomPlot::axisRect(0); }
    QCPLayer* layer(const QString& name) const { return QCustomPlot::layer(name); }
    QCPLayer* layer(int index) const { return QCustomPlot::layer(index); }

private:
    QCPMarginGroup* m_marginGroup = nullptr;
};

// The position type of that key of QCPItemPosition::PositionType; throws "Invalid position type: %1".
OSTREL_UI_COMMON_EXPORT QCPItemPosition::PositionType positionTypeByName(const QString& name);
