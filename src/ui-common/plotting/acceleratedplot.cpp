/*
 * Draws one time series as an OpenGL line strip. Setting a channel scales its samples into clip
 * coordinates and keeps them as floats; they are copied to the vertex buffer at once if the GL
 * setup has run, or during that setup otherwise. Dragging, zooming and the log switch change only
 * values passed to the shader at each repaint, so the vertices are not recomputed.
 */
#include "plotting/acceleratedplot.h"

#include "records/timeseriesdata.h"

#include <QMenu>
#include <QMouseEvent>
#include <QOpenGLShaderProgram>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

// The offset is added before scaling, so it is held in unscaled units. In log mode a stored y of 0
// becomes log10(1) - 1 = -1, and a y of 1 becomes about -0.7. The colour comes from the
// coordinates before log, offset and scale, so it stays with the data while the view moves.
const char* const kVertexShader = R"GLSL(
attribute vec2 coord2d;
uniform float offset_x;
uniform float scale_x;
uniform float offset_y;
uniform float scale_y;
uniform bool isLog;
varying vec4 f_color;
void main(void) {
    float y = coord2d.y;
    if (isLog)
        y = (1.0 / log(10.0)) * log(y + 1.0) - 1.0;
    gl_Position = vec4((coord2d.x + offset_x) * scale_x, (y + offset_y) * scale_y, 0.0, 1.0);
    f_color = vec4(coord2d.x / 2.0 + 0.5, coord2d.y / 2.0 + 0.5, 0.4, 1.0);
}
)GLSL";

const char* const kFragmentShader = R"GLSL(
varying vec4 f_color;
void main(void) {
    gl_FragColor = f_color;
}
)GLSL";

} // namespace

OstrelAcceleratedPlot::OstrelAcceleratedPlot(QWidget* parent)
    : QOpenGLWidget(parent)
{
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &OstrelAcceleratedPlot::showContextMenu);
}

OstrelAcceleratedPlot::~OstrelAcceleratedPlot()
{
    // GL objects go with their context, which must be current while they are freed.
    if (m_program || m_buffer.isCreated()) {
        makeCurrent();
        m_buffer.destroy();
        delete m_program;
        doneCurrent();
    }
}

void OstrelAcceleratedPlot::setChannel(QSharedPointer<TimeSeriesData> channel)
{
    // Refused before any member changes, so the previous plot stays intact.
    if (!channel) throw std::runtime_error("No channel given.");
    const QSharedPointer<OstrelArray> time = channel->time();
    const QSharedPointer<OstrelArray> data = channel->data();
    m_channel = channel;
    if (!time || time->is_empty()) throw std::runtime_error("mean(): object has no elements");

    // In double precision: epoch times are large, and a mean held in single precision would move
    // short channels off the screen.
    const arma::uword n = std::min(time->n_elem, data ? data->n_elem : arma::uword(0));
    const double mean = arma::mean(*time);
    const double timeSpan = channel->timeMax() - channel->timeMin();
    // x is the distance from the mean time: times 100, 101, 102 with a span of 2 give -1, 0, 1.
    // With uneven sampling the mean is off centre and one end can pass 1 or -1. A zero or
    // non-finite span puts all points at x = 0 instead of dividing by zero.
    const double xFactor = timeSpan > 0 && std::isfinite(timeSpan) ? 2.0 / timeSpan : 0.0;
    // Values from 0 to the maximum map to -1..1; a maximum that is not positive or not finite
    // scales over the finite range instead.
    double yOffset = 0.0;
    double yFactor = 0.0;
    const double maximum = channel->dataMax();
    if (std::isfinite(maximum) && maximum > 0) {
        // With a maximum of 4 the factor is 0.5, so 0, 2 and 4 become -1, 0 and 1; negative values
        // fall below -1.
        yFactor = 2.0 / maximum;
    } else if (data) {
        const arma::vec finite = data->elem(arma::find_finite(*data));
        // Finite values from -6 to -2 give offset -6 and factor 0.5, so they run from -1 to 1. If
        // they are all equal, the factor stays 0 and they lie at -1.
        if (!finite.is_empty() && finite.max() > finite.min()) {
            yOffset = finite.min();
            yFactor = 2.0 / (finite.max() - finite.min());
        }
    }
    QVector<float> vertices(int(2 * n));
    for (arma::uword i = 0; i < n; ++i) {
        vertices[int(2 * i)] = float(((*time)(i)-mean) * xFactor);
        vertices[int(2 * i + 1)] = float(((*data)(i)-yOffset) * yFactor - 1.0);
    }
    m_vertices = std::move(vertices);
    m_pendingUpload = true;
    // Before initializeGL has run there is no program, and the pending flag leaves the copy to it.
    if (context() && m_program) upload();
    update();
}

// For use outside the GL callbacks: it makes the context current itself and releases it
// afterwards.
void OstrelAcceleratedPlot::upload()
{
    makeCurrent();
    if (!m_buffer.isCreated()) m_buffer.create();
    m_buffer.bind();
    m_buffer.setUsagePattern(QOpenGLBuffer::StaticDraw);
    m_buffer.allocate(m_vertices.constData(), int(m_vertices.size() * sizeof(float)));
    m_buffer.release();
    // Counts points, not floats: each vertex is an x, y pair.
    m_uploadedCount = m_vertices.size() / 2;
    m_pendingUpload = false;
    doneCurrent();
}

void OstrelAcceleratedPlot::initializeGL()
{
    // Has to precede the first gl call, since it resolves the function pointers for this context.
    initializeOpenGLFunctions();
    glClearColor(0, 0, 0, 0);
    m_program = new QOpenGLShaderProgram;
    m_program->addShaderFromSourceCode(QOpenGLShader::Vertex, kVertexShader);
    m_program->addShaderFromSourceCode(QOpenGLShader::Fragment, kFragmentShader);
    // A location binding takes effect only at link time, so it comes before link; paintGL relies
    // on index 0.
    m_program->bindAttributeLocation("coord2d", 0);
    m_program->link();
    if (m_pendingUpload) {
        // Already current here: upload without switching contexts.
        if (!m_buffer.isCreated()) m_buffer.create();
        m_buffer.bind();
        m_buffer.setUsagePattern(QOpenGLBuffer::StaticDraw);
        m_buffer.allocate(m_vertices.constData(), int(m_vertices.size() * sizeof(float)));
        m_buffer.release();
        m_uploadedCount = m_vertices.size() / 2;
        m_pendingUpload = false;
    }
}

// Nothing to do: vertices are in clip coordinates, so no projection depends on the widget's size.
void OstrelAcceleratedPlot::resizeGL(int, int)
{
}

void OstrelAcceleratedPlot::paintGL()
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // If the shaders failed to link, the widget is only cleared.
    if (!m_channel || m_uploadedCount == 0 || !m_program || !m_program->isLinked()) return;
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    m_program->bind();
    m_program->setUniformValue("offset_x", m_offsetX);
    m_program->setUniformValue("scale_x", m_scaleX);
    m_program->setUniformValue("offset_y", m_offsetY);
    m_program->setUniformValue("scale_y", m_scaleY);
    m_program->setUniformValue("isLog", GLint(m_log ? 1 : 0));
    m_buffer.bind();
    m_program->enableAttributeArray(0);
    // Describes the buffer bound at this moment, so the bind must come first: two floats per
    // vertex, tightly packed from the start.
    m_program->setAttributeBuffer(0, GL_FLOAT, 0, 2, 0);
    glLineWidth(2);
    glDrawArrays(GL_LINE_STRIP, 0, m_uploadedCount);
    m_program->disableAttributeArray(0);
    m_buffer.release();
    m_program->release();
}

void OstrelAcceleratedPlot::mousePressEvent(QMouseEvent* event)
{
    m_lastMouse = event->pos();
}

void OstrelAcceleratedPlot::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint d = event->pos() - m_lastMouse;
    // Clip space is 2 wide, and the shader multiplies the offset by the scale, so dividing by the
    // scale keeps the curve under the cursor. At 800 pixels and scale 2, a drag of 80 adds 0.1,
    // which is drawn as 0.2, again 80 pixels.
    if (width() > 0) m_offsetX += (2.0f / m_scaleX) * float(d.x()) / float(width());
    // Subtracted because widget y grows downwards and clip y upwards.
    if (height() > 0) m_offsetY -= (2.0f / m_scaleY) * float(d.y()) / float(height());
    m_lastMouse = event->pos();
    update();
}

void OstrelAcceleratedPlot::wheelEvent(QWheelEvent* event)
{
    const QPoint delta = event->angleDelta();
    // A usual wheel notch is 120 and changes the scale by 1. The floor keeps the scale positive,
    // which the division in mouseMoveEvent needs: one notch back from 1 gives 0.01, not 0.
    if (delta.x() != 0) m_scaleX = std::max(0.01f, m_scaleX + float(delta.x()) / 120.0f);
    if (delta.y() != 0) m_scaleY = std::max(0.01f, m_scaleY + float(delta.y()) / 120.0f);
    update();
    event->accept();
}

void OstrelAcceleratedPlot::resetView()
{
    m_scaleX = m_scaleY = 1;
    m_offsetX = m_offsetY = 0;
    update();
}

void OstrelAcceleratedPlot::setLogY(bool on)
{
    m_log = on;
    update();
}

QMenu* OstrelAcceleratedPlot::buildContextMenu()
{
    auto* menu = new QMenu(this);
    menu->addAction(tr("Reset"), this, &OstrelAcceleratedPlot::resetView);
    QAction* log = menu->addAction(tr("Log y"));
    log->setCheckable(true);
    // Set before connecting, so that building the menu doesn't trigger setLogY.
    log->setChecked(m_log);
    connect(log, &QAction::toggled, this, &OstrelAcceleratedPlot::setLogY);
    return menu;
}

void OstrelAcceleratedPlot::showContextMenu(const QPoint& pos)
{
    QMenu* menu = buildContextMenu();
    // popup returns at once, so the menu has to delete itself when closed; each request builds a
    // new one.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(mapToGlobal(pos));
}
