/*
 * Draws a normalised surface and measured points, the latter as small coloured cubes with error
 * bars, in one 3D plot. The setters store the arrays; with a valid OpenGL context, the surface is
 * also sampled into the library's mesh through a function object over the unit square. Points take
 * another path: they stay in this class and are drawn with direct OpenGL calls when the plot
 * creates its data. Titles and custom tick labels reach the library's axes through one index
 * table.
 */
#include "plotting/plot3d.h"

#include <GL/gl.h>

#include <cmath>
#include <stdexcept>

namespace {

// The library's axis identifiers: row = direction (X, Y, Z), column = the axis number 1-4.
constexpr int kAxes[3][4] = {{0, 3, 4, 5}, {1, 8, 7, 6}, {2, 9, 11, 10}};

const QColor kDefaultMarker(70, 70, 200);

} // namespace

SurfaceFunction::SurfaceFunction(Qwt3D::SurfacePlot& plot, const arma::mat& values)
    : Qwt3D::Function(plot)
    , m_values(values)
{
    // The limits come from finite elements only, since a single NaN or infinity would spoil the
    // scaling of the whole surface.
    const arma::vec finite = arma::vectorise(values).eval().elem(arma::find_finite(values));
    if (!finite.is_empty()) {
        m_lowest = finite.min();
        m_highest = finite.max();
    }
}

double SurfaceFunction::operator()(double x, double y)
{
    const arma::uword rows = m_values.n_rows;
    const arma::uword columns = m_values.n_cols;
    if (rows == 0 || columns == 0) return 0.0;
    // Columns along x, rows along y, so arrays of any shape read every element once.
    const auto c = arma::uword(std::clamp(x, 0.0, 1.0) * double(columns - 1));
    // Truncation picks the element at or below the position: with 5 rows, y = 0.6 gives 0.6 * 4 =
    // 2.4, hence row 2.
    const auto r = arma::uword(std::clamp(y, 0.0, 1.0) * double(rows - 1));
    const double value = (m_values(std::min(r, rows - 1), std::min(c, columns - 1)) - m_lowest) / (m_highest - m_lowest);
    // A constant array divides zero by zero above, and missing values stay NaN; both end up at
    // height 0.
    return std::isfinite(value) ? value : 0.0;
}

CustomScale::CustomScale(const QStringList& labels, const QList<double>& positions)
    : m_labels(labels)
    , m_positions(positions)
{
}

QString CustomScale::ticLabel(unsigned int idx) const
{
    // Tick indices beyond the given labels show "NA", so fewer labels than positions is allowed.
    return int(idx) < m_labels.size() ? m_labels.at(int(idx)) : QStringLiteral("NA");
}

void CustomScale::calculate()
{
    // The major ticks are exactly the given positions, with no automatic spacing and no minor
    // ticks between them.
    majors_p.assign(m_positions.begin(), m_positions.end());
    minors_p.clear();
}

Ostrel3DPlotPyInterface::Ostrel3DPlotPyInterface(QWidget* parent)
    : Qwt3D::SurfacePlot(parent)
{
    Qwt3D::SurfacePlot::setOrtho(false);
    setPlotStyle(Qwt3D::FILLED);
    coordinates()->setLabelColor(Qwt3D::RGBA(0, 0, 0.4, 1));
    coordinates()->setLabelFont(QStringLiteral("Courier"), 12, QFont::Bold, false);
}

QColor Ostrel3DPlotPyInterface::markerColour(int i) const
{
    // The colour list may be shorter than the point list or hold invalid entries; such points get
    // the default colour.
    return i >= 0 && i < m_colours.size() && m_colours.at(i).isValid() ? m_colours.at(i) : kDefaultMarker;
}

double Ostrel3DPlotPyInterface::surfaceValue(double x, double y)
{
    // Gives the scaled height between 0 and 1, not the raw array value, and 0 while no surface is
    // stored.
    SurfaceFunction f(*this, m_surface);
    return f(x, y);
}

void Ostrel3DPlotPyInterface::updateGL()
{
    update();
}

void Ostrel3DPlotPyInterface::setSurfaceData(const arma::mat& values)
{
    if (values.n_rows == 0 || values.n_cols == 0) throw std::runtime_error("Expected a 2d array.");
    // An array with fewer than three rows or columns, such as 2 by 5, leaves the stored surface
    // unchanged.
    if (values.n_rows >= 3 && values.n_cols >= 3) {
        m_surface = values;
        m_hasSurface = true;
        if (isValid()) {
            makeCurrent();
            SurfaceFunction f(*this, m_surface);
            // Columns come first because they run along x. The domain below matches the 0 to 1
            // range to which the function clamps its arguments.
            f.setMesh(m_surface.n_cols, m_surface.n_rows);
            f.setDomain(0, 1, 0, 1);
            f.create();
        }
    }
    Qwt3D::SurfacePlot::setOrtho(true);
    for (auto& axis : coordinates()->axes) {
        axis.setMajors(7);
        axis.setMinors(4);
    }
    if (isValid()) updateData();
    updateGL();
}

void Ostrel3DPlotPyInterface::setMeasurementData(const arma::vec& x, const arma::vec& sx, const arma::vec& y,
                                                 const arma::vec& sy, const arma::vec& z, const arma::vec& sz,
                                                 const QVector<QColor>& colors)
{
    // All lengths are checked before anything is cleared, so a mismatch throws with the previous
    // points intact. Coordinates are kept unscaled, whereas the surface spans 0 to 1 on every
    // axis.
    const arma::uword n = x.n_elem;
    if (sx.n_elem != n || y.n_elem != n || sy.n_elem != n || z.n_elem != n || sz.n_elem != n)
        throw std::runtime_error("Invalid array dimensions");
    m_points.clear();
    m_uncertainties.clear();
    for (arma::uword i = 0; i < n; ++i) {
        m_points.append({float(x(i)), float(y(i)), float(z(i))});
        m_uncertainties.append({float(sx(i)), float(sy(i)), float(sz(i))});
    }
    m_colours = colors;
}

void Ostrel3DPlotPyInterface::setTitles(int direction, const QString& t)
{
    // The direction indexes the table unchecked and must be 0, 1 or 2.
    for (int axis : kAxes[direction]) {
        coordinates()->axes[axis].setLabel(true);
        coordinates()->axes[axis].setLabelString(t);
    }
}

void Ostrel3DPlotPyInterface::setXTitle(const QString& t)
{
    setTitles(0, t);
}

void Ostrel3DPlotPyInterface::setYTitle(const QString& t)
{
    setTitles(1, t);
}

void Ostrel3DPlotPyInterface::setZTitle(const QString& t)
{
    setTitles(2, t);
}

void Ostrel3DPlotPyInterface::setLabelFont(const QFont& font)
{
    coordinates()->setLabelFont(font);
}

void Ostrel3DPlotPyInterface::setTickLabels(const QString& ax, const QList<double>& pos, const QStringList& labels)
{
    const QString letters = QStringLiteral("XYZ");
    const int direction = ax.isEmpty() ? -1 : letters.indexOf(ax.at(0));
    const int number = ax.size() >= 2 ? ax.at(1).digitValue() : -1;
    if (direction < 0 || number < 1 || number > 4)
        throw std::runtime_error("Did not understand the specified axis string.");
    // "Y3" gives direction 1 and number 3, so the table entry [1][2] selects axis 7. Letters must
    // be upper case, and characters after the digit are ignored. The axis takes ownership of the
    // new scale.
    coordinates()->axes[kAxes[direction][number - 1]].setScale(new CustomScale(labels, pos));
}

void Ostrel3DPlotPyInterface::setView(double zoom, const QList<double>& scale, const QList<double>& rot)
{
    setZoom(zoom);
    if (scale.size() != 3 || rot.size() != 3) throw std::runtime_error("Length or scale size != 3");
    setScale(scale[0], scale[1], scale[2]);
    setRotation(rot[0], rot[1], rot[2]);
    setViewportShift(0, 0);
}

void Ostrel3DPlotPyInterface::clearData()
{
    m_points.clear();
    m_uncertainties.clear();
    m_colours.clear();
    m_surface.reset();
    m_hasSurface = false;
    if (isValid()) {
        makeCurrent();
        const double nan = std::nan("");
        double row0[2] = {nan, nan};
        double row1[2] = {nan, nan};
        double* grid[2] = {row0, row1};
        // Emptying m_surface does not touch the mesh held by the library, so a 2 by 2 grid of NaN
        // heights replaces it.
        loadFromData(grid, 2, 2, 0, 1, 0, 1);
        updateData();
    }
    updateGL();
}

void Ostrel3DPlotPyInterface::createData()
{
    // The base class creates its own data first; the points are then drawn in addition to it.
    Qwt3D::SurfacePlot::createData();
    drawOpenGlData();
}

void Ostrel3DPlotPyInterface::drawOpenGlData()
{
    // Called from the drawing, which makes the context current; nothing without one.
    if (!isValid() || m_points.isEmpty()) return;
    // Line widths are clamped to what the driver supports; the initial {1, 1} remains if the query
    // writes nothing.
    GLfloat range[2] = {1, 1};
    glGetFloatv(GL_LINE_WIDTH_RANGE, range);
    const auto limited = [&](GLfloat w) { return std::clamp(w, range[0], range[1]); };
    GLfloat oldWidth = 1;
    glGetFloatv(GL_LINE_WIDTH, &oldWidth);
    const GLboolean smooth = glIsEnabled(GL_LINE_SMOOTH);

    for (int i = 0; i < m_points.size(); ++i) {
        const auto& p = m_points.at(i);
        const auto& s = m_uncertainties.at(i);
        glLineWidth(limited(4));
        glEnable(GL_LINE_SMOOTH);
        glBegin(GL_LINES);
        glColor4d(0, 0, 0, 1);
        // Each bar reaches one uncertainty to either side: x = 0.5 with 0.1 runs from 0.4 to 0.6.
        glVertex3f(p[0] - s[0], p[1], p[2]);
        glVertex3f(p[0] + s[0], p[1], p[2]);
        glVertex3f(p[0], p[1] - s[1], p[2]);
        glVertex3f(p[0], p[1] + s[1], p[2]);
        glVertex3f(p[0], p[1], p[2] - s[2]);
        glVertex3f(p[0], p[1], p[2] + s[2]);
        glEnd();

        const QColor c = markerColour(i);
        glColor4d(c.redF(), c.greenF(), c.blueF(), c.alphaF());
        // Half the cube's edge in plot coordinates, so a point at 0.5 covers 0.49 to 0.51 whatever
        // its uncertainty.
        const float h = 0.01f;
        const float x0 = p[0] - h, x1 = p[0] + h, y0 = p[1] - h, y1 = p[1] + h, z0 = p[2] - h, z1 = p[2] + h;
        glBegin(GL_QUADS);
        // Six faces of the cube.
        glVertex3f(x0, y0, z0); glVertex3f(x1, y0, z0); glVertex3f(x1, y1, z0); glVertex3f(x0, y1, z0);
        glVertex3f(x0, y0, z1); glVertex3f(x1, y0, z1); glVertex3f(x1, y1, z1); glVertex3f(x0, y1, z1);
        glVertex3f(x0, y0, z0); glVertex3f(x1, y0, z0); glVertex3f(x1, y0, z1); glVertex3f(x0, y0, z1);
        glVertex3f(x0, y1, z0); glVertex3f(x1, y1, z0); glVertex3f(x1, y1, z1); glVertex3f(x0, y1, z1);
        glVertex3f(x0, y0, z0); glVertex3f(x0, y1, z0); glVertex3f(x0, y1, z1); glVertex3f(x0, y0, z1);
        glVertex3f(x1, y0, z0); glVertex3f(x1, y1, z0); glVertex3f(x1, y1, z1); glVertex3f(x1, y0, z1);
        glEnd();
    }
    // Line smoothing and width outlive this call in the OpenGL context, so both go back to their
    // earlier state for whatever is drawn next.
    if (!smooth) glDisable(GL_LINE_SMOOTH);
    glLineWidth(limited(oldWidth));
}
