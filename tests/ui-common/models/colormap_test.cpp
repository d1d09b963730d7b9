#include "modeltesting.h"

#include "commonui/uimetatypes.h"
#include "models/colormap.h"
#include "models/colormapsmodel.h"
#include "models/monotonicspline.h"

#include <QBuffer>
#include <QDataStream>
#include <QDir>
#include <QRandomGenerator>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

// Spline values worked out by hand from the slope rule (weighted harmonic mean of the secants,
// zero at an extremum, the end secants at the ends) and the cubic of each interval.
TEST(MonotonicSplineTest, PassesThroughThePointsWithoutOvershoot)
{
    const MonotonicSpline rising(std::vector<double>{0, 0.5, 1}, std::vector<double>{0, 0.9, 1});
    // Secants 1.8 and 0.2; middle slope 3 / (1.5/1.8 + 1.5/0.2) = 0.36; on [0, 0.5] the cubic
    // 1.8 d + 2.88 d^2 - 5.76 d^3, which at d = 0.25 is 0.45 + 0.18 - 0.09.
    EXPECT_NEAR(rising.eval(0.25), 0.54, 1e-12);
    for (const double x : {0.0, 0.5, 1.0}) EXPECT_EQ(rising.eval(x), x == 0 ? 0 : (x == 0.5 ? 0.9 : 1.0));
    double previous = -1;
    for (int i = 0; i <= 1000; ++i) {
        const double y = rising.eval(i / 1000.0);
        EXPECT_GE(y, previous);
        EXPECT_LE(y, 1.0);
        previous = y;
    }

    // A peak at x = 1: slope 0 there; on [0, 1] the cubic d + d^2 - d^3 (0.625 at 0.5), extended
    // below 0 (at -1: -1 + 1 + 1).
    const MonotonicSpline peak(arma::Col<double>{0, 1, 2}, arma::Col<double>{0, 1, 0});
    EXPECT_NEAR(peak.eval(0.5), 0.625, 1e-12);
    EXPECT_NEAR(peak.eval(-1.0), 1.0, 1e-12);
    EXPECT_NEAR(peak.eval(1.5), 0.625, 1e-12);
    for (int i = 0; i <= 200; ++i) EXPECT_LE(peak.eval(i / 100.0), 1.0);

    // Two points give the straight line, extended on both sides.
    const MonotonicSpline line(std::vector<double>{0, 1}, std::vector<double>{0, 2});
    EXPECT_NEAR(line.eval(0.25), 0.5, 1e-12);
    EXPECT_NEAR(line.eval(3.0), 6.0, 1e-12);

    // A NaN argument meets no comparison: the first probed knot, index floor((n - 2) / 2), answers.
    const MonotonicSpline four(std::vector<double>{0, 1, 2, 3}, std::vector<double>{5, 6, 7, 9});
    EXPECT_EQ(four.eval(std::numeric_limits<double>::quiet_NaN()), 6.0);
    const arma::Col<double> many = four.eval(arma::Col<double>{0, 1, 2, 3});
    EXPECT_EQ(many.n_elem, 4u);
    EXPECT_EQ(many[3], 9.0);

    try {
        MonotonicSpline(std::vector<double>{0, 1, 2}, std::vector<double>{0, 1, 2, 3});
        ADD_FAILURE() << "lengths 3 and 4 were accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Could not construct monotonic spline: x and y arrays do not have the same length.");
    }
}

ColorMap greyMap()
{
    ColorMap map;
    map.name = "Grey";
    map.stops = {{0.0, QColor(0, 0, 0)}, {0.5, QColor(127, 127, 127)}, {1.0, QColor(255, 255, 255)}};
    return map;
}

ColorMap blackToWhite()
{
    ColorMap map;
    map.name = "Ramp";
    map.stops = {{0.0, QColor(0, 0, 0)}, {1.0, QColor(255, 255, 255)}};
    return map;
}

class ColorMaps : public ::testing::Test
{
public:
    void SetUp() override { registerUserInterfaceMetaTypes(); }
};

TEST_F(ColorMaps, ColoursFollowTheStopsAndTheTransferCurve)
{
    const QVector<QColor> grey = greyMap().colors(arma::Col<double>{0, 0.5, 1});
    ASSERT_EQ(grey.size(), 3);
    EXPECT_EQ(grey[0], QColor(0, 0, 0));
    EXPECT_NEAR(grey[1].red(), 127, 2);
    EXPECT_NEAR(grey[1].blue(), 127, 2);
    EXPECT_EQ(grey[2], QColor(255, 255, 255));
    EXPECT_TRUE(greyMap().colors(arma::Col<double>()).isEmpty());

    // On a black-to-white ramp the red component is about 255 times the gradient position.
    // The point (0.2, 0.8) with straight lines: 0.8 maps to 0.2 and 0.4 halfway to it, 0.1; 0.9 lies
    // between (0.8, 0.2) and (1, 1): 0.2 + 0.5 * 0.8 = 0.6.
    ColorMap bent = blackToWhite();
    bent.controlPoints = {QPointF(0.2, 0.8)};
    const QVector<QColor> c = bent.colors(arma::Col<double>{0.8, 0.4, 0.9});
    EXPECT_NEAR(c[0].red(), 0.2 * 255, 2);
    EXPECT_NEAR(c[1].red(), 0.1 * 255, 2);
    EXPECT_NEAR(c[2].red(), 0.6 * 255, 2);

    // The spline through (0, 0), (0.2, 0.8), (1, 1) read from y to x also passes the point.
    bent.pi = pimSpline;
    EXPECT_NEAR(bent.colors(arma::Col<double>{0.8})[0].red(), 0.2 * 255, 2);
}

TEST_F(ColorMaps, PointsThatCannotShapeACurveAreLeftOut)
{
    // Out-of-order, repeated, out-of-range and non-finite points: the curve sorts by y and keeps the
    // first of each y, so the result equals that of the one good point (0.2, 0.8).
    const double nan = std::numeric_limits<double>::quiet_NaN();
    ColorMap damaged = blackToWhite();
    damaged.controlPoints = {QPointF(0.9, 0.95), QPointF(0.2, 0.8), QPointF(0.7, 0.8), QPointF(nan, 0.5),
                             QPointF(0.5, 1.5), QPointF(0.3, 0.0), QPointF(0.4, std::numeric_limits<double>::infinity())};
    ColorMap clean = blackToWhite();
    clean.controlPoints = {QPointF(0.2, 0.8), QPointF(0.9, 0.95)};
    const arma::Col<double> values = arma::linspace(0, 1, 21);
    for (const PointInterpolationMode mode : {pimLinear, pimSpline}) {
        damaged.pi = clean.pi = mode;
        EXPECT_EQ(damaged.colors(values), clean.colors(values)) << "mode " << mode;
    }
    // Values that are not numbers are transparent; values far outside 0 to 1 take the end colours.
    const QVector<QColor> odd = clean.colors(arma::Col<double>{nan, -1e300, 1e300});
    EXPECT_EQ(odd[0].alpha(), 0);
    EXPECT_EQ(odd[1], QColor(0, 0, 0));
    EXPECT_EQ(odd[2], QColor(255, 255, 255));
}

ColorMapsList twoMaps()
{
    ColorMap hsv = blackToWhite();
    hsv.name = "Hue ramp";
    hsv.ci = QCPColorGradient::ciHSV;
    hsv.pi = pimSpline;
    hsv.controlPoints = {QPointF(0.25, 0.5), QPointF(0.5, 0.75)};
    return {greyMap(), hsv};
}

TEST_F(ColorMaps, ListsSurviveTheStreamAndTheSettingsStore)
{
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << twoMaps();
    }
    ColorMapsList back;
    QDataStream in(bytes);
    in >> back;
    EXPECT_EQ(in.status(), QDataStream::Ok);
    EXPECT_TRUE(back == twoMaps());

    // Through an INI file read by a new model.
    QTemporaryDir dir;
    const QString path = dir.filePath("maps.ini");
    {
        QSettings ini(path, QSettings::IniFormat);
        ini.setValue("Imaging/CustomColorMapsList", QVariant::fromValue(twoMaps()));
    }
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings().setValue("Imaging/CustomColorMapsList", QSettings(path, QSettings::IniFormat).value("Imaging/CustomColorMapsList"));
    ColorMapsModel model;
    modeltest::CheckedModel checked(&model);
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_TRUE(model.index(1).data(ColorMapsModel::ColorMapRole).value<ColorMap>() == twoMaps().at(1));
    EXPECT_TRUE(model.colorMapsList() == twoMaps());
    QSettings().remove("Imaging/CustomColorMapsList");
}

TEST_F(ColorMaps, MissingKeysGiveDefaultsAndDamagedStreamsReadNothing)
{
    // A map written without "pi", "ci" and points.
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        QVariantMap m{{"name", "Old"}, {"stops", QVariant::fromValue(greyMap().stops)}};
        out << qint32(1) << m;
    }
    ColorMapsList read;
    QDataStream oldIn(bytes);
    oldIn >> read;
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(read[0].name, "Old");
    EXPECT_EQ(read[0].pi, pimLinear);
    EXPECT_EQ(read[0].ci, QCPColorGradient::ciRGB);
    EXPECT_TRUE(read[0].controlPoints.isEmpty());

    // A count of two billion maps over a few bytes, and a point list claiming four billion points.
    QByteArray huge;
    {
        QDataStream out(&huge, QIODevice::WriteOnly);
        out << qint32(2000000000) << qint32(0);
    }
    QDataStream hugeIn(huge);
    hugeIn >> read;
    EXPECT_TRUE(read.isEmpty());
    EXPECT_NE(hugeIn.status(), QDataStream::Ok);

    // Rewrite the map by hand: one entry "controlPoints" whose variant claims 0xFFFFFFF0 points.
    QByteArray forged;
    {
        QDataStream out(&forged, QIODevice::WriteOnly);
        out << qint32(1) << quint32(1) << QString("controlPoints");
        out << quint32(QMetaType::User) << qint8(0) << "QVector<QPointF>" << quint32(0xFFFFFFF0u);
    }
    QDataStream forgedIn(forged);
    forgedIn >> read;
    EXPECT_TRUE(read.isEmpty() || read[0].controlPoints.isEmpty());
    EXPECT_NE(forgedIn.status(), QDataStream::Ok);

    // Cut short and random bytes: no crash, whatever was whole is kept.
    QByteArray whole;
    {
        QDataStream out(&whole, QIODevice::WriteOnly);
        out << twoMaps();
    }
    for (int cut = 0; cut < whole.size(); cut += 7) {
        ColorMapsList part;
        QDataStream partIn(whole.left(cut));
        partIn >> part;
        EXPECT_LE(part.size(), 2);
    }
    QRandomGenerator random(30);
    for (int i = 0; i < 200; ++i) {
        QByteArray noise(64 + int(random.bounded(512)), Qt::Uninitialized);
        for (char& ch : noise) ch = char(random.bounded(256));
        ColorMapsList junk;
        QDataStream noiseIn(noise);
        noiseIn >> junk;
    }
    // The settings value of another type gives an empty model.
    QSettings().setValue("Imaging/CustomColorMapsList", "not a list");
    ColorMapsModel model;
    EXPECT_EQ(model.rowCount(), 0);
    QSettings().remove("Imaging/CustomColorMapsList");
}

TEST_F(ColorMaps, ModelRolesEditsAndRows)
{
    QSettings().remove("Imaging/CustomColorMapsList");
    ColorMapsModel model;
    modeltest::CheckedModel checked(&model);
    EXPECT_EQ(model.rowCount(), 0);

    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    model.newColorMap("Ocean");
    ASSERT_EQ(inserted.size(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 0);
    const QModelIndex ocean = model.index(0);
    EXPECT_EQ(ocean.data(ColorMapsModel::ColorListRole).value<QList<QColor>>(),
              (QList<QColor>{QColor(0, 0, 0), QColor(127, 127, 127), QColor(255, 255, 255)}));
    EXPECT_EQ(ocean.data(ColorMapsModel::PointInterpolationRole).value<PointInterpolationMode>(), pimLinear);

    QCPColorGradient hue;
    hue.setColorStops({{0.0, Qt::red}, {1.0, Qt::blue}});
    hue.setColorInterpolation(QCPColorGradient::ciHSV);
    EXPECT_TRUE(model.setData(ocean, QVariant::fromValue(hue), ColorMapsModel::GradientRole));
    EXPECT_EQ(ocean.data(ColorMapsModel::ColorInterpolationRole).value<QCPColorGradient::ColorInterpolation>(),
              QCPColorGradient::ciHSV);
    EXPECT_EQ((ocean.data(ColorMapsModel::StopsRole).value<QMap<double, QColor>>().size()), 2);
    EXPECT_EQ(ocean.data(ColorMapsModel::GradientRole).value<QCPColorGradient>().colorStops(), hue.colorStops());

    // Setting table: (role, value, accepted, what the role reads afterwards).
    EXPECT_FALSE(model.setData(ocean, "New name", Qt::DisplayRole));
    EXPECT_FALSE(model.setData(ocean, "New name", ColorMapsModel::NameRole));
    EXPECT_FALSE(model.setData(ocean, 1, ColorMapsModel::ColorMapRole));
    EXPECT_TRUE(model.setData(ocean, QVariant::fromValue(QVector<QPointF>{QPointF(0.5, 0.5)}), ColorMapsModel::ControlPointsRole));
    EXPECT_EQ(ocean.data(ColorMapsModel::ControlPointsRole).value<QVector<QPointF>>().size(), 1);
    EXPECT_TRUE(model.setData(ocean, "not points", ColorMapsModel::ControlPointsRole));
    EXPECT_TRUE(ocean.data(ColorMapsModel::ControlPointsRole).value<QVector<QPointF>>().isEmpty());
    EXPECT_TRUE(model.setData(ocean, 1, ColorMapsModel::PointInterpolationRole));
    EXPECT_EQ(ocean.data(ColorMapsModel::PointInterpolationRole).value<PointInterpolationMode>(), pimSpline);
    EXPECT_TRUE(model.setData(ocean, QVariant(), ColorMapsModel::PointInterpolationRole));
    EXPECT_EQ(ocean.data(ColorMapsModel::PointInterpolationRole).value<PointInterpolationMode>(), pimLinear);
    EXPECT_TRUE(model.setData(ocean, 3.5, ColorMapsModel::StopsRole));
    EXPECT_TRUE((ocean.data(ColorMapsModel::StopsRole).value<QMap<double, QColor>>().isEmpty()));

    model.newColorMap("Second");
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    model.removeColorMap(5);
    model.removeColorMap(-1);
    EXPECT_EQ(removed.size(), 0);
    EXPECT_EQ(model.rowCount(), 2);
    model.renameColorMap(0, "Deep ocean");
    model.renameColorMap(9, "nothing");
    EXPECT_EQ(model.index(0).data().toString(), "Deep ocean");
    EXPECT_EQ(model.index(0).data(ColorMapsModel::NameRole).toString(), "Deep ocean");
    model.removeColorMap(0);
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.colorMapsList().at(0).name, "Second");
    EXPECT_FALSE(model.index(3, 0).data().isValid());
}

} // namespace
