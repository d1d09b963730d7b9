#include "plotting/acceleratedplot.h"
#include "plotting/plot3d.h"

#include "records/timeseriesdata.h"

#include <QtTest>

#include <gtest/gtest.h>

// The offscreen platform has no OpenGL: the plots that need it are shown, fed and repainted
// without a context, and must neither crash nor touch OpenGL.
TEST(WithoutOpenGlTest, PlotsShowAndRepaintWithoutAContext)
{
    Ostrel3DPlotPyInterface surface;
    surface.resize(200, 200);
    surface.setSurfaceData(arma::mat(4, 4, arma::fill::randu));
    surface.setMeasurementData({0.5}, {0.1}, {0.5}, {0.1}, {0.5}, {0.1}, {});
    surface.show();
    QTest::qWait(50);
    surface.updateGL();
    surface.clearData();
    QTest::qWait(50);
    EXPECT_FALSE(surface.isValid());

    OstrelAcceleratedPlot accelerated;
    accelerated.resize(200, 100);
    accelerated.setChannel(QSharedPointer<TimeSeriesData>::create(
        QStringLiteral("Mg24"), TimeSeriesData::tsInput, QSharedPointer<OstrelArray>::create(arma::vec{1, 2, 3}),
        QSharedPointer<OstrelArray>::create(arma::vec{4, 5, 6})));
    accelerated.show();
    QTest::qWait(50);
    accelerated.update();
    QTest::qWait(50);
    EXPECT_EQ(accelerated.vertices().size(), 6);
}
