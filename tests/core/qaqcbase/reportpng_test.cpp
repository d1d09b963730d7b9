#include "qaqc/reportpng.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// A small plot-like picture: a white ground, a blue line, a half-transparent red disc where the format
// can hold alpha, and a few pixels of every colour step along the top row.
QImage sample(QImage::Format format, QSize size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::blue, 1.5));
        painter.drawLine(0, size.height() - 1, size.width() - 1, 0);
        painter.setPen(Qt::NoPen);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.setBrush(QColor(255, 0, 0, 128));
        painter.drawEllipse(QPointF(size.width() / 2.0, size.height() / 2.0), size.width() / 4.0, size.height() / 4.0);
    }
    for (int x = 0; x < size.width(); ++x) image.setPixel(x, 0, qRgba(x * 37 % 256, x * 11 % 256, 255 - x % 256, 255));
    return image.convertToFormat(format);
}

QImage decoded(const QByteArray& png)
{
    return QImage::fromData(png, "PNG");
}

// What Qt's own PNG writer gives for the same image, read back: the reference every encoding must match.
QImage throughQt(const QImage& image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return decoded(png);
}

void expectSamePixels(const QImage& expected, const QImage& actual)
{
    ASSERT_EQ(expected.size(), actual.size());
    const QImage a = expected.convertToFormat(QImage::Format_ARGB32);
    const QImage b = actual.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            ASSERT_EQ(a.pixel(x, y), b.pixel(x, y)) << "at " << x << "," << y;
}

struct FormatCase
{
    const char* name;
    QImage::Format format;
    QSize size;
    bool alpha;
};

} // namespace

class ReportPngFormats : public ::testing::TestWithParam<FormatCase>
{
};

TEST_P(ReportPngFormats, ReadsBackAsTheSamePixelsAsQtsOwnWriterGives)
{
    const FormatCase c = GetParam();
    const QImage image = sample(c.format, c.size);
    const QByteArray png = reportPng(image);
    ASSERT_FALSE(png.isEmpty());
    ASSERT_TRUE(png.startsWith(QByteArray("\x89PNG\r\n\x1a\n", 8)));
    const QImage back = decoded(png);
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(back.hasAlphaChannel(), c.alpha);
    expectSamePixels(throughQt(image), back);
}

// Opaque formats become RGB, formats with alpha RGBA (premultiplied ones unpremultiplied, as Qt's writer
// does; a palette with a see-through colour counts as alpha); odd widths check the row lengths, one-pixel images the smallest case.
INSTANTIATE_TEST_SUITE_P(
    Formats, ReportPngFormats,
    ::testing::Values(FormatCase{"Rgb32", QImage::Format_RGB32, QSize(850, 425), false},
                      FormatCase{"Argb32", QImage::Format_ARGB32, QSize(37, 21), true},
                      FormatCase{"Premultiplied", QImage::Format_ARGB32_Premultiplied, QSize(40, 9), true},
                      FormatCase{"Rgb888", QImage::Format_RGB888, QSize(13, 7), false},
                      FormatCase{"Indexed", QImage::Format_Indexed8, QSize(5, 3), true},
                      FormatCase{"Grey", QImage::Format_Grayscale8, QSize(3, 2), false},
                      FormatCase{"OnePixel", QImage::Format_RGB32, QSize(1, 1), false},
                      FormatCase{"OneOpaqueAlphaPixel", QImage::Format_ARGB32, QSize(1, 1), true}),
    [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

TEST(ReportPngTest, KeepsTheResolution)
{
    QImage image = sample(QImage::Format_RGB32, QSize(4, 4));
    // 3937 dots per metre is 100 dots per inch, what a figure drawn at scale 1 carries.
    image.setDotsPerMeterX(3937);
    image.setDotsPerMeterY(2000);
    const QImage back = decoded(reportPng(image));
    EXPECT_EQ(back.dotsPerMeterX(), 3937);
    EXPECT_EQ(back.dotsPerMeterY(), 2000);
}

TEST(ReportPngTest, KeepsTextAndGivesNothingForANullImage)
{
    QImage image = sample(QImage::Format_RGB32, QSize(4, 4));
    image.setText(QStringLiteral("Title"), QStringLiteral("Check of NIST612"));
    const QImage back = decoded(reportPng(image));
    EXPECT_EQ(back.text(QStringLiteral("Title")), QStringLiteral("Check of NIST612"));
    expectSamePixels(image, back);
    EXPECT_TRUE(reportPng(QImage()).isEmpty());
}

TEST(ReportPngTest, APlotIsNoLargerThanQtsOwnEncodingByMuch)
{
    // A plot: mostly ground, a few lines. The unfiltered rows must not make the report much larger.
    const QImage image = sample(QImage::Format_RGB32, QSize(850, 425));
    QByteArray qt;
    QBuffer buffer(&qt);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    EXPECT_LT(reportPng(image).size(), qt.size() * 3 / 2);
}
