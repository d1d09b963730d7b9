#pragma once

#include "ostrelui_global.h"

#include <QOpenGLBuffer>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QPoint>
#include <QSharedPointer>
#include <QVector>

class QMenu;
class QOpenGLShaderProgram;
class TimeSeriesData;

// One channel drawn as a single OpenGL line strip in normalised coordinates, panned and zoomed by
// shader uniforms only. The vertex pairs are computed in double precision when a channel is set and
// uploaded once the widget's context exists.
class OSTREL_UI_COMMON_EXPORT OstrelAcceleratedPlot : public QOpenGLWidget, protected QOpenGLFunctions
{
    Q_OBJECT
public:
    explicit OstrelAcceleratedPlot(QWidget* parent = nullptr);
    ~OstrelAcceleratedPlot() override;

    // The vertex pairs (x, y) of the channel, two floats per point.
    const QVector<float>& vertices() const { return m_vertices; }
    float offsetX() const { return m_offsetX; }
    float offsetY() const { return m_offsetY; }
    float scaleX() const { return m_scaleX; }
    float scaleY() const { return m_scaleY; }
    bool logY() const { return m_log; }
    bool uploaded() const { return m_uploadedCount > 0; }

    void resetView();
    void setLogY(bool on);
    // The menu the context-menu request shows ("Reset", "Log y").
    QMenu* buildContextMenu();

public slots:
    // Throws "mean(): object has no elements" for a channel without points, and for none at all
    // "No channel given."; the previous curve stays then.
    void setChannel(QSharedPointer<TimeSeriesData> channel);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;

private:
    void upload();
    void showContextMenu(const QPoint& pos);

    QSharedPointer<TimeSeriesData> m_channel;
    QPoint m_lastMouse;
    QOpenGLBuffer m_buffer{QOpenGLBuffer::VertexBuffer};
    QOpenGLShaderProgram* m_program = nullptr;
    float m_offsetX = 0;
    float m_scaleX = 1;
    float m_offsetY = 0;
    float m_scaleY = 1;
    bool m_log = false;
    QVector<float> m_vertices;
    bool m_pendingUpload = false;
    int m_uploadedCount = 0;
};
