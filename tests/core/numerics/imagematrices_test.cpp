#include "debugcapture.h"
#include "helpers/imagematrices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

namespace {

struct Spots
{
    arma::vec values, x, y, width, height, angle, shape;
    arma::uvec shots;
};

QSharedPointer<arma::fmat> paint(const Spots& s, QSizeF size = QSizeF(10, 10), float ppm = 1.0f)
{
    return OstrelHelpers::generateZonariaImageMatrix(arma::vec(), s.values, s.shots, ppm, QPointF(0, 0), size, s.x,
                                                     s.y, s.width, s.height, s.angle, s.shape);
}

// The value expected at every pixel, NaN for none.
void expectMap(const arma::fmat& m, const std::function<float(arma::uword, arma::uword)>& expected)
{
    for (arma::uword r = 0; r < m.n_rows; ++r) {
        for (arma::uword c = 0; c < m.n_cols; ++c) {
            const float e = expected(r, c);
            if (std::isnan(e))
                EXPECT_TRUE(std::isnan(m(r, c))) << r << "," << c << " = " << m(r, c);
            else
                EXPECT_FLOAT_EQ(m(r, c), e) << r << "," << c;
        }
    }
}

bool inBlock(arma::uword r, arma::uword c, arma::uword r0, arma::uword r1, arma::uword c0, arma::uword c1)
{
    return r >= r0 && r <= r1 && c >= c0 && c <= c1;
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();

} // namespace

TEST(ZonariaImage, AveragesOverlappingSpots)
{
    // 4 × 4 µm square spots on a 10 × 10 µm map at one pixel a micrometre. The top edge is y = 10, so the
    // spot at (3, 7) covers rows 3 − 2 − 0 … = 1 … 4 and columns 10 − 7 − 2 = 1 … 4; the one at (5, 5)
    // rows and columns 3 … 6. Their overlap (rows and columns 3 … 4) holds (1 + 3) / 2.
    const Spots s{{1, 3}, {3, 5}, {7, 5}, {4, 4}, {4, 4}, {}, {}, {0, 1}};
    const auto m = paint(s);
    ASSERT_EQ(m->n_rows, 10u);
    ASSERT_EQ(m->n_cols, 10u);
    expectMap(*m, [](arma::uword r, arma::uword c) {
        const bool first = inBlock(r, c, 1, 4, 1, 4);
        const bool second = inBlock(r, c, 3, 6, 3, 6);
        if (first && second)
            return 2.0f;
        if (first)
            return 1.0f;
        if (second)
            return 3.0f;
        return kNaN;
    });
}

TEST(ZonariaImage, ASpotAtTheCornerIsCutAtTheEdges)
{
    // At (0, 0) the 4 µm spot would start at row −2: it starts at 0 instead, and runs from column 8 to the
    // map's last column.
    const Spots s{{5}, {0}, {0}, {4}, {4}, {}, {}, {0}};
    expectMap(*paint(s), [](arma::uword r, arma::uword c) { return inBlock(r, c, 0, 3, 8, 9) ? 5.0f : kNaN; });
}

TEST(ZonariaImage, SmallShapeValuesMakeRoundSpots)
{
    // A 5 × 5 px round spot is the disc of radius 2.25 about its centre: only its four corners are out.
    const Spots round{{7}, {5}, {5}, {5}, {5}, {}, {0.0}, {0}};
    const auto m = paint(round);
    // x = 5 → rows 5 − 2.5 = 2.5 → 3 (rounded) … 7; columns 10 − 5 − 2.5 → 3 … 7.
    expectMap(*m, [](arma::uword r, arma::uword c) {
        if (!inBlock(r, c, 3, 7, 3, 7))
            return kNaN;
        const bool corner = (r == 3 || r == 7) && (c == 3 || c == 7);
        return corner ? kNaN : 7.0f;
    });
    const Spots square{{7}, {5}, {5}, {5}, {5}, {}, {0.01}, {0}};
    expectMap(*paint(square), [](arma::uword r, arma::uword c) { return inBlock(r, c, 3, 7, 3, 7) ? 7.0f : kNaN; });
}

TEST(ZonariaImage, RotatingSpotsTurnWithTheirAngle)
{
    // An 8 × 2 µm spot at 0° and at 90°: the same number of pixels, the footprint turned by a quarter.
    const Spots s{{1, 2}, {10, 30}, {30, 10}, {8, 8}, {2, 2}, {0, 90}, {}, {0, 1}};
    const auto m = paint(s, QSizeF(40, 40));
    const arma::uvec first = arma::find(*m == 1.0f);
    const arma::uvec second = arma::find(*m == 2.0f);
    ASSERT_EQ(first.n_elem, 16u);
    ASSERT_EQ(second.n_elem, 16u);
    auto extent = [&](const arma::uvec& idx) {
        const arma::umat sub = arma::ind2sub(arma::size(*m), idx);
        return std::make_pair(sub.row(0).max() - sub.row(0).min() + 1, sub.row(1).max() - sub.row(1).min() + 1);
    };
    const auto e1 = extent(first);
    const auto e2 = extent(second);
    EXPECT_EQ(e1.first, e2.second);
    EXPECT_EQ(e1.second, e2.first);
    EXPECT_NE(e1.first, e1.second);
}

TEST(ZonariaImage, SkipsShotsItCannotPaint)
{
    DebugCapture debug;
    // Shot 1 has no value; shot 0 lies beyond the map's right edge.
    const Spots s{{4}, {50, 5}, {5, 5}, {4, 4}, {4, 4}, {}, {}, {0, 1}};
    const auto m = paint(s);
    EXPECT_TRUE(m->has_nan());
    EXPECT_EQ(arma::uvec(arma::find_finite(*m)).n_elem, 0u);
    EXPECT_EQ(debug.count(QStringLiteral("Image data out of range of mask")), 1);
    EXPECT_EQ(debug.count(QStringLiteral("spot area in pixels")), 1);
}

TEST(ZonariaImage, RefusesAnOversizedGrid)
{
    const Spots s{{1}, {5}, {5}, {4}, {4}, {}, {}, {0}};
    EXPECT_THROW(paint(s, QSizeF(1e5, 1e5)), std::runtime_error);
    EXPECT_THROW(paint(s, QSizeF(10, 10), std::numeric_limits<float>::infinity()), std::runtime_error);
    const Spots unplaced{{1, 2}, {5}, {5}, {4}, {4}, {}, {}, {0, 1}};
    EXPECT_THROW(paint(unplaced), std::runtime_error);
}

namespace {

QSharedPointer<arma::fmat> lines(const QString& alignment, bool serpentine = false, bool vertical = false)
{
    // Lines of 4, 6 and 5 values: 0 … 3, 4 … 9, 10 … 14.
    return OstrelHelpers::generateSelectionsImageMatrix(arma::vec(), arma::regspace(0.0, 19.0),
                                                        {{0, 3}, {4, 9}, {10, 14}}, alignment, serpentine, vertical,
                                                        QPointF(), QSizeF(), arma::vec(), arma::vec(), QSize());
}

} // namespace

TEST(SelectionsImage, PlacesLinesByTheirAlignment)
{
    // The first line ends up in the last column.
    const struct
    {
        QString alignment;
        bool serpentine;
        float column2[6];
        float column1[6];
    } cases[] = {
        {"start", false, {0, 1, 2, 3, kNaN, kNaN}, {4, 5, 6, 7, 8, 9}},
        {"START", true, {0, 1, 2, 3, kNaN, kNaN}, {9, 8, 7, 6, 5, 4}},
        {"end", false, {kNaN, kNaN, 0, 1, 2, 3}, {4, 5, 6, 7, 8, 9}},
        {"center", false, {kNaN, 0, 1, 2, 3, kNaN}, {4, 5, 6, 7, 8, 9}},
        // 4 values at 0, 2, 4, 6 read at 0, 1.2, …, 6
        {"stretch", false, {0.0f, 0.6f, 1.2f, 1.8f, 2.4f, 3.0f}, {4, 5, 6, 7, 8, 9}},
    };
    for (const auto& c : cases) {
        const auto m = lines(c.alignment, c.serpentine);
        ASSERT_EQ(m->n_rows, 6u);
        ASSERT_EQ(m->n_cols, 3u);
        for (arma::uword r = 0; r < 6; ++r) {
            if (std::isnan(c.column2[r]))
                EXPECT_TRUE(std::isnan((*m)(r, 2))) << c.alignment.toStdString() << r;
            else
                EXPECT_NEAR((*m)(r, 2), c.column2[r], 1e-6) << c.alignment.toStdString() << r;
            EXPECT_NEAR((*m)(r, 1), c.column1[r], 1e-6) << c.alignment.toStdString() << r;
        }
    }
    // The third line (10 … 14) in the first column, aligned at the start.
    EXPECT_EQ((*lines("start"))(4, 0), 14.0f);
}

TEST(SelectionsImage, VerticalMapsAreTransposed)
{
    const auto m = lines("start", false, true);
    ASSERT_EQ(m->n_rows, 3u);
    ASSERT_EQ(m->n_cols, 6u);
    // Transposed (lines as rows), then the column order reversed.
    EXPECT_EQ((*m)(0, 5), 0.0f);
    EXPECT_EQ((*m)(0, 2), 3.0f);
    EXPECT_TRUE(std::isnan((*m)(0, 0)));
    EXPECT_EQ((*m)(1, 0), 9.0f);
}

TEST(SelectionsImage, PlacesLinesByTheLaserPosition)
{
    // A 10 × 2 map of a 10 µm wide area: one pixel a micrometre. The first line starts at x = 3.2 µm
    // (pixel 3); the second would start at 8 µm but is 6 long, so it does not fit and is left out.
    arma::vec laserX(20, arma::fill::zeros);
    laserX[0] = 3.2;
    laserX[4] = 8.0;
    DebugCapture debug;
    const auto m = OstrelHelpers::generateSelectionsImageMatrix(arma::vec(), arma::regspace(0.0, 19.0),
                                                                {{0, 3}, {4, 9}}, "laser", false, false, QPointF(0, 0),
                                                                QSizeF(10, 5), laserX, arma::vec(20, arma::fill::zeros),
                                                                QSize(10, 2));
    ASSERT_EQ(m->n_rows, 10u);
    ASSERT_EQ(m->n_cols, 2u);
    for (arma::uword r = 0; r < 10; ++r) {
        if (r >= 3 && r <= 6)
            EXPECT_EQ((*m)(r, 1), float(r - 3)) << r;
        else
            EXPECT_TRUE(std::isnan((*m)(r, 1))) << r;
        EXPECT_TRUE(std::isnan((*m)(r, 0))) << r;
    }
    EXPECT_EQ(debug.count(QStringLiteral("pixelOffset")), 1);
}

TEST(SelectionsImage, AnInvalidRangeIsAnError)
{
    for (const auto& range : {qMakePair(5, 3), qMakePair(10, 40), qMakePair(-1, 2)}) {
        std::string text;
        try {
            OstrelHelpers::generateSelectionsImageMatrix(arma::vec(), arma::regspace(0.0, 19.0), {range}, "start",
                                                         false, false, QPointF(), QSizeF(), arma::vec(), arma::vec(),
                                                         QSize());
        } catch (const std::exception& e) {
            text = e.what();
        }
        EXPECT_EQ(text, "Col::subvec(): indices out of bounds or incorrectly used") << range.first;
    }
}

TEST(RotateMatrix, TurnsAKnownPattern)
{
    const arma::fmat m = arma::reshape(arma::regspace<arma::fvec>(0, 14), 3, 5);
    EXPECT_TRUE(arma::approx_equal(OstrelHelpers::rotateMatrix(m, 0.0), m, "absdiff", 0.0f));

    // 90°: by the sampling rule out(i, j) = m(j, 4 − i) on a 5 × 3 grid.
    const arma::fmat quarter = OstrelHelpers::rotateMatrix(m, 90.0);
    ASSERT_EQ(quarter.n_rows, 5u);
    ASSERT_EQ(quarter.n_cols, 3u);
    for (arma::uword i = 0; i < 5; ++i)
        for (arma::uword j = 0; j < 3; ++j)
            EXPECT_EQ(quarter(i, j), m(j, 4 - i)) << i << "," << j;

    // 180°: both axes reversed.
    const arma::fmat half = OstrelHelpers::rotateMatrix(m, 180.0);
    EXPECT_TRUE(arma::approx_equal(half, arma::fliplr(arma::flipud(m)), "absdiff", 0.0f));

    // 45° of a 3 × 3: a 4 × 4 grid (round(2 · 0.707 + 1 + 2 · 0.707) = 4) with NaN in the corners.
    const arma::fmat eighth = OstrelHelpers::rotateMatrix(arma::fmat(3, 3, arma::fill::ones), 45.0);
    ASSERT_EQ(eighth.n_rows, 4u);
    EXPECT_TRUE(std::isnan(eighth(0, 0)));
    EXPECT_EQ(eighth(1, 1), 1.0f);
}

TEST(IFF, RanksTheExtremeRowsFirst)
{
    // The four corners of a square and its centre: along any direction the extremes are corners.
    arma::imat points = {{0, 0}, {10, 0}, {0, 10}, {10, 10}, {5, 5}};
    const arma::imat original = points;
    const arma::Mat<arma::uword> ranking = OstrelHelpers::IFF(points, 200, false);
    ASSERT_EQ(ranking.n_rows, 2u);
    ASSERT_EQ(ranking.n_cols, 5u);
    EXPECT_EQ(arma::accu(ranking.row(1)), 400u);
    EXPECT_EQ(ranking(0, 4), 4u);
    EXPECT_EQ(ranking(1, 4), 0u);
    EXPECT_TRUE(arma::all(arma::sort(ranking.row(0)) == arma::urowvec{0, 1, 2, 3, 4}));
    for (arma::uword k = 1; k < 5; ++k)
        EXPECT_GE(ranking(1, k - 1), ranking(1, k));
    // The caller's matrix is left transposed.
    EXPECT_TRUE(arma::all(arma::vectorise(points) == arma::vectorise(arma::imat(original.t()))));
}

TEST(IFF, CentringChangesTheCallersMatrix)
{
    // Column means 3 and 21 (21.33 truncated).
    arma::imat data = {{1, 10}, {3, 20}, {5, 34}};
    OstrelHelpers::IFF(data, 10, true);
    const arma::imat expected = {{-2, 0, 2}, {-11, -1, 13}};
    EXPECT_TRUE(arma::all(arma::vectorise(data == expected)));
    arma::imat empty(0, 2);
    EXPECT_THROW(OstrelHelpers::IFF(empty, 5, false), std::logic_error);
}
