#pragma once

#include "ostrelui_global.h"

#include <armadillo>

#include <qwt3d_function.h>
#include <qwt3d_scale.h>
#include <qwt3d_surfaceplot.h>

#include <QColor>
#include <QFont>
#include <QList>
#include <QStringList>
#include <QVector>

#include <array>

class Ostrel3DPlotPyInterface;

// The surface of a two-dimensional array over the unit square, heights scaled to 0..1; array
// columns run along x and rows along y.
class SurfaceFunction : public Qwt3D::Function
{
public:
    SurfaceFunction(Qwt3D::SurfacePlot& plot, const arma::mat& values);
    double operator()(double x, double y) override;

private:
    arma::mat m_values;
    double m_lowest = 0.0;
    double m_highest = 0.0;
};

// Major ticks exactly at given positions with fixed labels ("NA" beyond the labels), no minors.
class CustomScale : public Qwt3D::LinearScale
{
public:
    CustomScale(const QStringList& labels, const QList<double>& positions);

protected:
    Qwt3D::Scale* clone() const override { return new CustomScale(*this); }
    QString ticLabel(unsigned int idx) const override;
    void calculate() override;

private:
    QStringList m_labels;
    QList<double> m_positions;
};

// The three-dimensional plot that scripts create: a surface from a two-dimensional array and
// measured points drawn as error crosses with a small cube. Every drawing waits for the widget's
// rendering context: without one nothing is drawn and nothing touches OpenGL.
class OSTREL_UI_COMMON_EXPORT Ostrel3DPlotPyInterface : public Qwt3D::SurfacePlot
{
    Q_OBJECT
public:
    explicit Ostrel3DPlotPyInterface(QWidget* parent = nullptr);

    int pointCount() const { return m_points.size(); }
    // The colour each point's marker gets: its own, or the default when too few colours were given.
    QColor markerColour(int i) const;
    bool hasSurface() const { return m_hasSurface; }
    double surfaceValue(double x, double y);

public slots:
    // Asks for a repaint (the painting makes the context current itself).
    void updateGL() override;
    // rows x columns values; fewer than 3 rows or columns keep the previous surface. Throws
    // "Expected a 2d array." for empty input.
    void setSurfaceData(const arma::mat& values);
    // Throws "Invalid array dimensions" unless all six have the same length; keeps the old points then.
    void setMeasurementData(const arma::vec& x, const arma::vec& sx, const arma::vec& y, const arma::vec& sy,
                            const arma::vec& z, const arma::vec& sz, const QVector<QColor>& colors);
    void setXTitle(const QString& t);
    void setYTitle(const QString& t);
    void setZTitle(const QString& t);
    void setLabelFont(const QFont& font);
    // ax: "X", "Y" or "Z" and a digit 1-4; throws "Did not understand the specified axis string.".
    void setTickLabels(const QString& ax, const QList<double>& pos, const QStringList& labels);
    void setOrtho(bool b) { Qwt3D::SurfacePlot::setOrtho(b); }
    // Throws "Length or scale size != 3" after setting the zoom.
    void setView(double zoom, const QList<double>& scale = {1, 1, 1}, const QList<double>& rot = {0, 0, 0});
    void clearData();
    // Draws the measured points (call with the context current, inside the plot's drawing).
    void drawOpenGlData();

protected:
    void createData() override;

private:
    void setTitles(int direction, const QString& t);

    QVector<std::array<float, 3>> m_points;
    QVector<std::array<float, 3>> m_uncertainties;
    QVector<QColor> m_colours;
    arma::mat m_surface;
    bool m_hasSurface = false;
};
