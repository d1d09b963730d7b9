#include "plotting/acceleratedplot.h"
#include "plotting/plot3d.h"

#include "commonui/commonui.h"
#include "python/ostrelpython.h"
#include "records/timeseriesdata.h"

#include "../uitesthelpers.h"
#include "testenv.h"

#include <QElapsedTimer>
#include <QMenu>
#include <QSettings>
#include <QtTest>

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace {

template <typename F>
std::string errorOf(F&& call)
{
    try {
        call();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return {};
}

QSharedPointer<TimeSeriesData> channel(const arma::vec& t, const arma::vec& v)
{
    return QSharedPointer<TimeSeriesData>::create(QStringLiteral("Mg24"), TimeSeriesData::tsInput,
                                                  QSharedPointer<OstrelArray>::create(t),
                                                  QSharedPointer<OstrelArray>::create(v));
}

// Whether the picture holds more than one colour: something was drawn.
bool drawn(const QImage& image)
{
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            if (image.pixel(x, y) != first) return true;
    return false;
}

QString run(const QString& code)
{
    CUI();
    static QList<OstrelPyObject> modules;
    QSettings().setValue(QStringLiteral("PythonEnabled"), true);
    OstrelPyObject m = OvPy().createUniqueModule();
    modules.append(m);
    OvPy().evalString(code, m, 257);
    return OvPy().hasError() ? OvPy().getError() : QString();
}

} // namespace

TEST(Plot3DTest, SurfaceValuesScaleToTheUnitCube)
{
    Ostrel3DPlotPyInterface plot;
    struct Case {
        arma::mat values;
        double x, y, expected;
        const char* what;
    };
    const Case cases[] = {
        {arma::reshape(arma::regspace(0, 8), 3, 3).t(), 0, 0, 0.0, "lowest corner at 0"},
        {arma::reshape(arma::regspace(0, 8), 3, 3).t(), 1, 1, 1.0, "highest corner at 1"},
        {arma::reshape(arma::regspace(0, 8), 3, 3).t(), 1, 0, 2.0 / 8.0, "columns along x"},
        {arma::mat(3, 3, arma::fill::value(4.0)), 0.5, 0.5, 0.0, "constant is flat at 0"},
        {-arma::reshape(arma::regspace(1, 9), 3, 3).t(), 0, 0, 1.0, "all negative spans 0..1"},
        // 3 rows x 5 columns: x runs over the five columns, y over the three rows.
        {arma::reshape(arma::regspace(0, 14), 5, 3).t(), 1, 0, 4.0 / 14.0, "non-square, last column"},
        {arma::reshape(arma::regspace(0, 14), 5, 3).t(), 0, 1, 10.0 / 14.0, "non-square, last row"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plot.setSurfaceData(c.values);
        EXPECT_NEAR(plot.surfaceValue(c.x, c.y), c.expected, 1e-12);
    }
    arma::mat withNan = arma::reshape(arma::regspace(0, 8), 3, 3).t();
    withNan(1, 1) = arma::datum::nan;
    plot.setSurfaceData(withNan);
    EXPECT_EQ(plot.surfaceValue(0.5, 0.5), 0.0);
    EXPECT_EQ(plot.surfaceValue(1, 1), 1.0);

    // Fewer than three rows keep the previous surface.
    plot.setSurfaceData(arma::mat(2, 5, arma::fill::ones));
    EXPECT_EQ(plot.surfaceValue(1, 1), 1.0);
    EXPECT_EQ(errorOf([&] { plot.setSurfaceData(arma::mat()); }), "Expected a 2d array.");
}

TEST(Plot3DTest, BadArgumentsAndMarkers)
{
    Ostrel3DPlotPyInterface plot;
    for (const char* bad : {"W1", "X", "X5", "x1", ""})
        EXPECT_EQ(errorOf([&] { plot.setTickLabels(bad, {0.5}, {"a"}); }), "Did not understand the specified axis string.")
            << bad;
    EXPECT_TRUE(errorOf([&] { plot.setTickLabels("Y2", {0.1, 0.5, 0.9}, {"a", "b"}); }).empty());
    EXPECT_EQ(errorOf([&] { plot.setView(2, {1, 1}); }), "Length or scale size != 3");
    EXPECT_DOUBLE_EQ(plot.zoom(), 2.0);
    plot.setView(3);
    EXPECT_DOUBLE_EQ(plot.xScale(), 1.0);
    EXPECT_DOUBLE_EQ(plot.xRotation(), 0.0);

    const arma::vec three = {0.2, 0.5, 0.8};
    plot.setMeasurementData(three, three * 0.1, three, three * 0.1, three, three * 0.1, {Qt::red});
    EXPECT_EQ(plot.pointCount(), 3);
    EXPECT_EQ(plot.markerColour(0), QColor(Qt::red));
    EXPECT_TRUE(plot.markerColour(2).isValid()); // fewer colours than points: the default colour
    EXPECT_EQ(errorOf([&] { plot.setMeasurementData(three, three, three, three, three, arma::vec{1, 2}, {}); }),
              "Invalid array dimensions");
    EXPECT_EQ(plot.pointCount(), 3);
    plot.clearData();
    EXPECT_EQ(plot.pointCount(), 0);
    EXPECT_FALSE(plot.hasSurface());
}

TEST(Plot3DTest, SurfaceWithErrorCrossesDraws)
{
    Ostrel3DPlotPyInterface plot;
    plot.resize(600, 500);
    plot.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&plot));
    arma::mat surface(25, 25);
    for (arma::uword r = 0; r < 25; ++r)
        for (arma::uword c = 0; c < 25; ++c)
            surface(r, c) = std::sin(r * 0.25) * std::cos(c * 0.2);
    plot.setSurfaceData(surface);
    const arma::vec x = {0.2, 0.5, 0.8}, y = {0.3, 0.6, 0.4}, z = {0.9, 0.5, 0.2};
    plot.setMeasurementData(x, arma::vec(3, arma::fill::value(0.05)), y, arma::vec(3, arma::fill::value(0.05)), z,
                            arma::vec(3, arma::fill::value(0.08)), {Qt::red, Qt::green, Qt::blue});
    plot.setXTitle("x");
    plot.setYTitle("y");
    plot.setZTitle("ppm");
    plot.setView(0.9, {1, 1, 1}, {60, 0, 30});
    plot.updateData();
    plot.updateGL();
    QTest::qWait(200);
    const QImage image = plot.grabFrameBuffer();
    EXPECT_TRUE(drawn(image));
    image.save(ostreltest::screenshotDir() + "/plotgl_surface_3d.png");
}

TEST(AcceleratedPlotTest, VerticesInDoublePrecision)
{
    OstrelAcceleratedPlot plot;
    // Epoch times with a span of 10 s: the vertices must still fill -1..1 (a single-precision mean
    // of 1.7e9 moves by up to 128 s).
    const arma::vec t = arma::linspace(1.7e9, 1.7e9 + 10, 11);
    const arma::vec v = arma::linspace(0, 50, 11);
    plot.setChannel(channel(t, v));
    const auto& vertices = plot.vertices();
    ASSERT_EQ(vertices.size(), 22);
    EXPECT_NEAR(vertices[0], -1.0f, 1e-6);
    EXPECT_NEAR(vertices[20], 1.0f, 1e-6);
    EXPECT_NEAR(vertices[1], -1.0f, 1e-6); // value 0
    EXPECT_NEAR(vertices[21], 1.0f, 1e-6); // the maximum

    // A maximum that is not positive scales over the finite range instead of dividing by it.
    plot.setChannel(channel(arma::vec{1, 2, 3}, arma::vec{-5, -3, arma::datum::nan}));
    EXPECT_NEAR(plot.vertices()[1], -1.0f, 1e-6);
    EXPECT_NEAR(plot.vertices()[3], 1.0f, 1e-6);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(std::isfinite(plot.vertices()[i]));

    EXPECT_EQ(errorOf([&] { plot.setChannel({}); }), "No channel given.");
    EXPECT_EQ(errorOf([&] { plot.setChannel(channel(arma::vec(), arma::vec())); }), "mean(): object has no elements");
}

TEST(AcceleratedPlotTest, PanZoomMenuAndPaint)
{
    OstrelAcceleratedPlot plot;
    plot.resize(400, 300);
    // Before a channel nothing is drawn, and nothing breaks before a context exists.
    plot.setChannel(channel(arma::linspace(0, 100, 1000), arma::abs(arma::sin(arma::linspace(0, 20, 1000)))));
    EXPECT_FALSE(plot.uploaded());
    plot.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&plot));
    QTest::qWait(100);
    EXPECT_TRUE(plot.uploaded());
    EXPECT_TRUE(drawn(plot.grabFramebuffer()));

    // Dragging one widget width at scale 1 moves by 2 units.
    QTest::mousePress(&plot, Qt::LeftButton, {}, QPoint(0, 150));
    QMouseEvent move(QEvent::MouseMove, QPointF(400, 150), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&plot, &move);
    EXPECT_FLOAT_EQ(plot.offsetX(), 2.0f);
    // Wheel: one notch forward from 1 gives 2; many back stop at 0.01.
    QWheelEvent forward(QPointF(10, 10), plot.mapToGlobal(QPoint(10, 10)), QPoint(), QPoint(0, 120), Qt::NoButton,
                        Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&plot, &forward);
    EXPECT_FLOAT_EQ(plot.scaleY(), 2.0f);
    for (int i = 0; i < 10; ++i) {
        QWheelEvent back(QPointF(10, 10), plot.mapToGlobal(QPoint(10, 10)), QPoint(), QPoint(0, -120), Qt::NoButton,
                         Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&plot, &back);
    }
    EXPECT_FLOAT_EQ(plot.scaleY(), 0.01f);

    QMenu* menu = plot.buildContextMenu();
    ASSERT_EQ(menu->actions().size(), 2);
    menu->actions().at(1)->setChecked(true);
    EXPECT_TRUE(plot.logY());
    menu->actions().at(0)->trigger();
    EXPECT_FLOAT_EQ(plot.scaleY(), 1.0f);
    EXPECT_FLOAT_EQ(plot.offsetX(), 0.0f);
    EXPECT_TRUE(plot.logY()); // the log flag stays
    delete menu;
}

TEST(AcceleratedPlotTest, MillionPointsUploadAndPaint)
{
    const arma::uword n = 1000000;
    const arma::vec t = arma::linspace(1.7e9, 1.7e9 + 600, n);
    const arma::vec v = 1000 + 800 * arma::sin(arma::linspace(0, 60, n)) % arma::sin(arma::linspace(0, 7, n));
    OstrelAcceleratedPlot plot;
    plot.resize(800, 400);
    plot.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&plot));
    QElapsedTimer timer;
    timer.start();
    plot.setChannel(channel(t, v));
    const QImage image = plot.grabFramebuffer();
    std::printf("1,000,000 points: upload and first paint %lld ms\n", static_cast<long long>(timer.elapsed()));
    EXPECT_TRUE(plot.uploaded());
    EXPECT_TRUE(drawn(image));
    image.save(ostreltest::screenshotDir() + "/plotgl_accelerated_million.png");
}

TEST(GlScriptTest, ThreeDimensionalAndAcceleratedSlots)
{
    const QString error = run(QStringLiteral(R"PY(
import numpy as np
from ostrel import ui
p = ui.Ostrel3DPlotPyInterface()
p.resize(400, 300)
p.show()
p.setSurfaceData(np.outer(np.sin(np.linspace(0, 3, 20)), np.cos(np.linspace(0, 3, 30))))
p.setSurfaceData([[0, 1, 2], [3, 4, 5], [6, 7, 8]])
p.setMeasurementData(np.array([0.5]), np.array([0.1]), np.array([0.5]), np.array([0.1]), np.array([0.5]),
                     np.array([0.1]), ["red"])
assert p.pointCount() == 1
p.setTickLabels("Y2", [0.1, 0.5, 0.9], ["a", "b"])
p.setView(2)
from PySide2 import QtGui
p.setLabelFont(QtGui.QFont("DejaVu Sans", 10))
p.setXTitle("x")
p.updateGL()
errors = []
for call in [lambda: p.setSurfaceData(np.zeros(5)), lambda: p.setSurfaceData(None),
             lambda: p.setSurfaceData(object()), lambda: p.setTickLabels("X", [0.5], ["a"]),
             lambda: p.setView(2, [1, 1]), lambda: p.setLabelFont("Courier"),
             lambda: p.setMeasurementData(np.zeros(3), np.zeros(3), np.zeros(3), np.zeros(3), np.zeros(3), np.zeros(2))]:
    try:
        call()
        errors.append("no error")
    except RuntimeError as e:
        errors.append(str(e))
assert errors == ["Expected a 2d array.", "Object is null", "Could not cast object to PyArrayObject.",
                  "Did not understand the specified axis string.", "Length or scale size != 3", "Expected a font",
                  "Invalid array dimensions"], errors
a = ui.OstrelAcceleratedPlot()
try:
    a.setChannel(None)
    raise AssertionError("no error")
except RuntimeError as e:
    assert str(e) == "No channel given.", str(e)
)PY"));
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
}
