#pragma once

// A plot that holds every kind of object the plot state knows, and a data provider of fixed
// columns, shared by the plot-state tests.

#include "commonui/uimetatypes.h"
#include "datamanager/dataprovider.h"
#include "plotting/gradientgraph.h"
#include "plotting/ostrelcustomplot.h"
#include "plotting/plotstate.h"
#include "plotting/richtextitem.h"

#include <QBuffer>
#include <QUuid>

#include <cmath>
#include <limits>

// A provider whose tree is given by the test: each path of names ends in a fixed column.
class FixedProvider : public DataProvider
{
public:
    void populate(ProviderItem*) override {}
    void add(const QStringList& path, const arma::vec& values)
    {
        ProviderItem* node = m_root;
        for (const QString& name : path) {
            ProviderItem* next = nullptr;
            for (ProviderItem* child : node->children)
                if (child->name == name) next = child;
            if (!next) {
                next = new ProviderItem(name, node);
                node->children.append(next);
            }
            node = next;
        }
        auto column = QSharedPointer<arma::vec>::create(values);
        node->dataFunction = [column] { return column; };
        node->size = int(values.n_elem);
    }
    QSharedPointer<arma::vec> column(const QStringList& path) { return get(path)->dataFunction(); }
};

namespace statefixture {

const QStringList timePath{"Channels", "Input", "time"};
const QStringList mg24Path{"Channels", "Input", "Mg24"};
const QStringList xsPath{"Maps", "x"};
const QStringList ysPath{"Maps", "y"};
const QStringList colourPath{"Maps", "colour"};
const QStringList errorPath{"Channels", "Input", "Mg24 error"};

inline void fillProvider(FixedProvider& p)
{
    p.add(timePath, {1446130000, 1446130010, 1446130020, 1446130030, 1446130040});
    p.add(mg24Path, {200, 466, 366, 466, 300});
    p.add(errorPath, {20, 30, 25, 35, 22});
    // Unsorted keys and a NaN among the colours.
    p.add(xsPath, {1446130035, 1446130005, 1446130025, 1446130015});
    p.add(ysPath, {350, 150, 250, 450});
    p.add(colourPath, {4, std::numeric_limits<double>::quiet_NaN(), 2, 3});
}

// The ellipse x = 3 + 2 cos t, y = 300 + 100 sin t at 100 points.
inline void ellipse(QVector<double>& x, QVector<double>& y)
{
    for (int i = 0; i < 100; ++i) {
        const double t = 2 * M_PI * i / 99.0;
        x.append(1446130020 + 12 * std::cos(t));
        y.append(300 + 100 * std::sin(t));
    }
}

// Builds every object kind on the plot (which must use the provider).
inline void buildRichPlot(OstrelCustomPlot& plot, FixedProvider& provider)
{
    plot.resize(600, 400);
    plot.setDataProvider(&provider);
    plot.setTools(OstrelCustomPlot::XDrag | OstrelCustomPlot::YZoom | OstrelCustomPlot::Log);

    plot.plotLayout()->insertRow(0);
    auto* title = new QCPTextElement(&plot, QStringLiteral("Mg24 of STD-1"), QFont(QStringLiteral("DejaVu Sans"), 12));
    title->setTextColor(QColor(40, 40, 120));
    plot.plotLayout()->addElement(0, 0, title);
    plot.legend->setVisible(true);
    plot.axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignLeft);
    plot.legend->setFont(QFont(QStringLiteral("DejaVu Sans"), 8));
    plot.axisRect()->setBackground(QBrush(QColor(245, 245, 250)));
    plot.setBackground(QBrush(QColor(230, 230, 230)));

    auto ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
    ticker->setDateTimeFormat(QStringLiteral("HH:mm:ss\ndd/MM/yyyy"));
    ticker->setTickCount(4);
    plot.xAxis->setTicker(ticker);
    plot.xAxis->setRange(1446129995, 1446130045);
    plot.xAxis->setLabel(QStringLiteral("Time"));
    plot.yAxis->setRange(0, 600);
    plot.yAxis->setLabel(QStringLiteral("Mg24 (CPS)"));
    plot.yAxis->setTickLabelRotation(30);
    plot.yAxis2->setVisible(true);
    plot.yAxis2->setScaleType(QCPAxis::stLogarithmic);
    plot.yAxis2->setTicker(QSharedPointer<QCPAxisTickerLog>::create());
    plot.yAxis2->setRange(10, 1000);
    plot.yAxis2->setLabel(QStringLiteral("Right"));
    plot.yAxis->grid()->setSubGridPen(QPen(Qt::lightGray, 0, Qt::DotLine));

    // A new layer on top: a restore onto a fresh plot creates missing layers above the top one.
    plot.addLayer(QStringLiteral("extra"), plot.layer(plot.layerCount() - 1), QCustomPlot::limAbove);

    // Graph with inline data, on the main layer.
    QCPGraph* inlineGraph = plot.addGraph();
    inlineGraph->setName(QStringLiteral("Inline"));
    inlineGraph->setData({1446130000, 1446130020, 1446130040}, {100, 250, 180});
    inlineGraph->setPen(QPen(Qt::red, 2));
    inlineGraph->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, 7));

    // Graph fed by the provider, on the right axis.
    QCPGraph* fed = plot.addGraph(plot.xAxis, plot.yAxis2);
    fed->setName(QStringLiteral("Mg24"));
    fed->setProperty("XDataProviderPath", timePath);
    fed->setProperty("YDataProviderPath", mg24Path);
    fed->setData(QVector<double>(provider.column(timePath)->begin(), provider.column(timePath)->end()),
                 QVector<double>(provider.column(mg24Path)->begin(), provider.column(mg24Path)->end()));
    fed->setPen(QPen(QColor(0, 120, 0)));
    fed->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssSquare, QPen(Qt::black), QBrush(Qt::yellow), 6));

    // Text items: plain with padding and a frame, rich at 90 degrees.
    auto* text = new QCPItemText(&plot);
    text->setText(QStringLiteral("Baseline"));
    text->setPadding(QMargins(5, 3, 5, 3));
    text->setPen(QPen(Qt::blue));
    text->setBrush(QBrush(QColor(255, 255, 200)));
    text->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
    text->position->setTypeX(QCPItemPosition::ptAxisRectRatio);
    text->position->setTypeY(QCPItemPosition::ptPlotCoords);
    text->position->setCoords(0.05, 550);
    auto* rich = new QCPItemRichText(&plot);
    rich->setText(QStringLiteral("<sup>206</sup>Pb/<sup>238</sup>U"));
    rich->setRotation(90);
    rich->setPen(QPen(Qt::black));
    rich->position->setCoords(1446130030, 400);

    // Line with an arrow head, rectangle with mixed position types.
    auto* line = new QCPItemLine(&plot);
    line->start->setCoords(1446130005, 500);
    line->end->setCoords(1446130015, 420);
    line->setHead(QCPLineEnding(QCPLineEnding::esSpikeArrow, 10, 15));
    line->setPen(QPen(Qt::darkMagenta, 2));
    auto* rect = new QCPItemRect(&plot);
    rect->topLeft->setCoords(1446130022, 590);
    rect->bottomRight->setType(QCPItemPosition::ptAxisRectRatio);
    rect->bottomRight->setCoords(0.9, 0.3);
    rect->setBrush(QBrush(QColor(255, 0, 0, 40)));
    rect->setPen(QPen(Qt::red, 1, Qt::DashLine));

    // Error bars: inline and symmetric on the inline graph, provider-fed on the fed graph.
    auto* inlineBars = new QCPErrorBars(plot.xAxis, plot.yAxis);
    inlineBars->setName(QStringLiteral("Inline Y error bars"));
    inlineBars->setDataPlottable(inlineGraph);
    inlineBars->setProperty("Symmetric", true);
    inlineBars->setProperty("GraphID", inlineGraph->property("GraphID"));
    inlineBars->setData(QVector<double>{10, 20, 30}, QVector<double>{10, 20, 30});
    inlineBars->setWhiskerWidth(8);
    inlineBars->setPen(QPen(Qt::red));
    auto* fedBars = new QCPErrorBars(plot.xAxis, plot.yAxis2);
    fedBars->setName(QStringLiteral("Mg24 Y error bars"));
    fedBars->setDataPlottable(fed);
    fedBars->setProperty("Symmetric", true);
    fedBars->setProperty("GraphID", fed->property("GraphID"));
    fedBars->setProperty("PlusDataProviderPath", errorPath);
    const arma::vec err = *provider.column(errorPath);
    fedBars->setData(QVector<double>(err.begin(), err.end()));
    fedBars->removeFromLegend();

    // A filled closed curve.
    auto* curve = new QCPCurve(plot.xAxis, plot.yAxis);
    curve->setName(QStringLiteral("Ellipse"));
    QVector<double> cx, cy;
    ellipse(cx, cy);
    curve->setData(cx, cy);
    curve->setPen(QPen(Qt::darkCyan));
    curve->setBrush(QBrush(QColor(0, 128, 128, 50)));

    // Gradient graph on the extra layer, made last so that the legend lists it where a restore puts
    // it: unsorted keys, a NaN colour.
    auto* gradient = new GradientGraph(plot.xAxis, plot.yAxis);
    gradient->setLayer(QStringLiteral("extra"));
    gradient->setName(QStringLiteral("Coloured"));
    gradient->setProperty("GraphID", QUuid::createUuid());
    gradient->setProperty("XDataProviderPath", xsPath);
    gradient->setProperty("YDataProviderPath", ysPath);
    gradient->setProperty("ColorDataProviderPath", colourPath);
    const arma::vec xs = *provider.column(xsPath);
    gradient->setData(QVector<double>(xs.begin(), xs.end()),
                      QVector<double>(provider.column(ysPath)->begin(), provider.column(ysPath)->end()));
    // The colours in key order, the NaN shown as the smallest value (2): by hand, keys sorted
    // 05, 15, 25, 35 carry the colours NaN->2, 3, 2, 4.
    gradient->setGradient(QCPColorGradient::gpThermal);
    gradient->setGradientData(QSharedPointer<arma::vec>::create(arma::vec{2, 3, 2, 4}), QCPRange(2, 4));
    gradient->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, 9));
    gradient->setLineStyle(QCPGraph::lsNone);

    plot.replot();
}

inline QVariantMap throughStream(const QVariantMap& state, bool* ok = nullptr)
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    plotstate::writeToDevice(&buffer, state);
    buffer.seek(0);
    return plotstate::readFromDevice(&buffer, ok);
}

} // namespace statefixture
