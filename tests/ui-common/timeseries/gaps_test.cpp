// A session of five files with a minute between them, drawn by the time-series page at the window
// widths users have (the first start's 1012 px among them): every pixel column must show the whole
// range of the samples that fall in it, and the columns between two files none at all.

#include "tsfixture.h"

#include <QImage>

#include <cmath>
#include <random>

namespace {

using tstest::kT0;

struct Stretch
{
    double start;  // seconds after kT0
    double length;
};

// Five exports of one day, 250 s or 150 s long, a minute apart, a point every 0.2 s: from 800 to
// 1150 px the page draws more points than four a column (from their columns' extremes), at 1920 px
// fewer (point by point).
const Stretch kFiles[] = {{0, 250}, {310, 150}, {520, 150}, {730, 150}, {940, 250}};
constexpr double kStep = 0.2;

class GapsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Session().newSession());
        ostreltest::processEvents();
        // Ablation pulses over a background with counting noise, so every column holds a spread.
        std::mt19937 random(11);
        std::normal_distribution<double> noise(0, 1);
        std::vector<double> t, v;
        for (const Stretch& f : kFiles)
            for (double s = 0; s <= f.length; s += kStep) {
                t.push_back(kT0 + f.start + s);
                const bool signal = std::fmod(s, 60.0) > 20.0 && std::fmod(s, 60.0) < 50.0;
                v.push_back((signal ? 5000.0 : 300.0) * (1 + 0.08 * noise(random)));
            }
        times = OstrelArray(t);
        values = OstrelArray(v);
        tstest::addChannel(QStringLiteral("Sr88"), times, values);
        Session().data()->setIndexTime(QSharedPointer<OstrelArray>::create(times));
        Session().data()->calculateTotalBeam();
        ostreltest::processEvents();
    }

    OstrelArray times;
    OstrelArray values;
};

// Whether a pixel is the trace's colour over the white plot, whole or for at least a fifth of it
// (a smoothed stroke's edge): its red tells how much of the trace it holds, its blue must agree.
bool ofTrace(QRgb pixel, QRgb trace)
{
    const double share = double(255 - qRed(pixel)) / (255 - qRed(trace));
    const double blue = 255 - share * (255 - qBlue(trace));
    const double green = 255 - share * (255 - qGreen(trace));
    return share >= 0.2 && share <= 1.05 && std::abs(qBlue(pixel) - blue) < 40 && std::abs(qGreen(pixel) - green) < 40;
}

// The plot's first and last rows in `column` that show the trace; false when none does.
bool tracedRows(const QImage& image, int column, QRgb colour, int top, int bottom, int* first, int* last)
{
    *first = -1;
    *last = -1;
    for (int y = top; y <= bottom; ++y) {
        if (!ofTrace(image.pixel(column, y), colour)) continue;
        if (*first < 0) *first = y;
        *last = y;
    }
    return *first >= 0;
}

} // namespace

TEST_F(GapsTest, EveryWidthDrawsEachColumnsRangeAndLeavesTheGapsEmpty)
{
    for (const int width : {800, 1012, 1150, 1920}) {
        SCOPED_TRACE(width);
        TimeSeriesWidget page;
        page.resize(width, 622);
        page.show();
        // As an import tells the page: the first data shows every input.
        emit Session().data()->dataChanged();
        ostreltest::processEvents();
        OstrelCustomPlot* plot = page.mainPlot();
        // The whole day, as the page shows it after an import.
        plot->xAxis->setRange(kT0 - 5, kT0 + 1195);
        // Sr88 alone is drawn (the total beam is not shown).
        const ChannelConfig* found = nullptr;
        for (auto it = page.channelConfigs().cbegin(); it != page.channelConfigs().cend(); ++it) {
            if (it.key()->name() == QLatin1String("Sr88")) found = &it.value();
            else EXPECT_FALSE(it.value().visible) << it.key()->name().toStdString();
        }
        ASSERT_NE(found, nullptr);
        const ChannelConfig& config = *found;
        ASSERT_TRUE(config.visible);
        ASSERT_NE(config.axis, nullptr);
        config.axis->setRange(0, 7000);
        // Nothing else drawn in the plot: the grid's dots could pass for a trace of a grey colour
        // (the page hands out random colours once its ten are taken).
        for (QCPAxis* axis : plot->axisRect()->axes()) {
            axis->grid()->setVisible(false);
            axis->grid()->setSubGridVisible(false);
        }
        plot->replot();
        ostreltest::processEvents();
        uitest::saveScreenshot(&page, QStringLiteral("timeseries_gaps_page_%1").arg(width));
        // The plot's own buttons (Setup, zoom, drag) lie over its corners: out of the picture.
        for (QWidget* child : plot->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) child->hide();
        const QImage image = plot->grab().toImage().convertToFormat(QImage::Format_RGB32);
        uitest::saveScreenshot(plot, QStringLiteral("timeseries_gaps_%1").arg(width));
        const QRgb colour = config.color.rgb();
        const QRect rect = plot->axisRect()->rect();
        // Column edges as the axis maps keys: pixel left + c holds keys from lower + c * perColumn on,
        // half a column earlier where the plot draws fast polylines (points rounded to whole pixels).
        const double lower = plot->xAxis->range().lower;
        const double perColumn = plot->xAxis->range().size() / rect.width();
        const double shift = plot->plottingHints().testFlag(QCP::phFastPolylines) ? 0.5 : 0.0;
        int withData = 0;
        int checkedGaps = 0;
        // More points than four a column: drawn from each column's extremes, pixel for pixel, and
        // checked column by column exactly; fewer: stroked point to point, smoothed.
        const bool strict =
            int(arma::accu(times >= lower && times <= lower + plot->xAxis->range().size())) > 4 * rect.width();
        if (width <= 1150) {
            EXPECT_TRUE(strict);
        }
        // The axes' inward ticks cover the first and last few columns.
        for (int c = 4; c < rect.width() - 4; ++c) {
            const double from = lower + (c - shift) * perColumn;
            const double to = from + perColumn;
            double lo = INFINITY, hi = -INFINITY;
            for (arma::uword i = 0; i < times.n_elem; ++i)
                if (times[i] >= from && times[i] < to) {
                    lo = std::min(lo, values[i]);
                    hi = std::max(hi, values[i]);
                }
            int first = 0, last = 0;
            const bool traced = tracedRows(image, rect.left() + c, colour, rect.top(), rect.bottom(), &first, &last);
            if (std::isfinite(lo)) {
                // A smoothed stroke falls half a pixel to the right: the column and its neighbours
                // together hold the column's range.
                int nearFirst = first, nearLast = last;
                for (int n : {c - 1, c + 1}) {
                    int f = 0, l = 0;
                    if (!tracedRows(image, rect.left() + n, colour, rect.top(), rect.bottom(), &f, &l)) continue;
                    nearFirst = nearFirst < 0 ? f : std::min(nearFirst, f);
                    nearLast = std::max(nearLast, l);
                }
                if (!strict) {
                    first = nearFirst;
                    last = nearLast;
                }
                ++withData;
                // Larger values lie higher: the trace reaches the row of the largest value and that
                // of the smallest, give or take the row a value on an edge rounds to.
                ASSERT_TRUE(traced) << "column " << c << " holds samples but shows none";
                const int topRow = int(std::floor(config.axis->coordToPixel(hi)));
                const int bottomRow = int(std::floor(config.axis->coordToPixel(lo)));
                EXPECT_LE(first, topRow + 1) << "column " << c << ": largest value " << hi << " not drawn";
                EXPECT_GE(last, bottomRow - 1) << "column " << c << ": smallest value " << lo << " not drawn";
                continue;
            }
            // A column inside a gap between two files, a column or more from any sample (the pen's
            // width and the last stroke into a file may reach one column over).
            bool nearData = false;
            for (arma::uword i = 0; i < times.n_elem && !nearData; ++i)
                nearData = times[i] >= from - 2 * perColumn && times[i] < to + 2 * perColumn;
            if (nearData || from < kT0 || to > kT0 + 1190) continue;
            ++checkedGaps;
            EXPECT_FALSE(traced) << "column " << c << " lies between two files but rows " << first << "-" << last
                                 << " are drawn";
        }
        // Four gaps of a minute each: a few columns apiece even at 800 px.
        EXPECT_GT(checkedGaps, 8);
        EXPECT_GT(withData, rect.width() / 2);
    }
}
