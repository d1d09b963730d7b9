/*
 * Checks the rich text item by rendering a plot to an image and reading the pixels back. The
 * item's frame is drawn in red, so the bounding box of the red pixels tells where it landed and
 * how large it is. Expected sizes come from a separate QTextDocument given the same HTML, which
 * keeps the tests independent of the fonts in use. Scene hides what else the plot would draw,
 * because the pixel scans cannot tell one source from another.
 */
#include "plotting/richtextitem.h"

#include "../uitesthelpers.h"

#include <QAbstractTextDocumentLayout>
#include <QTextDocument>
#include <QTextFrame>

#include <gtest/gtest.h>

namespace {

// The bounding box of the pixels that are clearly red.
QRect redBox(const QImage& image)
{
    // Starts as a null rectangle, which a union ignores. With no red pixel it stays invalid, and
    // callers read that as "no frame".
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Half-blended red on white is about (255, 128, 128) and fails the limit of 90, so
            // soft edges do not widen the box.
            if (c.red() > 200 && c.green() < 90 && c.blue() < 90) box |= QRect(x, y, 1, 1);
        }
    return box;
}

// Pure red counts as dark here: qGray gives 255 * 11 / 32 = 87, below 100. The result says
// something about the text only when no red frame is drawn.
bool hasDarkPixels(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 100) return true;
    return false;
}

// The size Qt's own text document gives the HTML, as the item lays it out.
QSizeF documentSize(const QString& html)
{
    // No text width is set, so lines do not wrap. The root frame's rectangle includes the
    // document's own margin.
    QTextDocument document;
    document.setHtml(html);
    return document.documentLayout()->frameBoundingRect(document.rootFrame()).size();
}

// The plot owns the item and deletes it, so `item` is valid as long as the Scene is and must not
// be deleted separately.
struct Scene
{
    QCustomPlot plot;
    QCPItemRichText* item;
    Scene()
    {
        plot.resize(400, 300);
        // Axis lines and tick labels would be picked up as dark pixels.
        plot.xAxis->setVisible(false);
        plot.yAxis->setVisible(false);
        plot.setBackground(Qt::white);
        item = new QCPItemRichText(&plot);
        // The type is set before the coordinates. In the opposite order (200, 150) would be taken
        // as plot coordinates and then converted to pixels.
        item->position->setType(QCPItemPosition::ptAbsolute);
        item->position->setCoords(200, 150);
        item->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
        item->setPadding(QMargins(5, 5, 5, 5));
        item->setPen(QPen(Qt::red));
    }
    QImage render()
    {
        plot.replot();
        // The image has the widget's own size, so its pixels match the absolute position.
        return plot.toPixmap(400, 300).toImage();
    }
};

} // namespace

TEST(RichTextItemTest, FrameWrapsTheDocumentAndItsPadding)
{
    Scene s;
    const QString html = QStringLiteral("<sup>206</sup>Pb/<sup>238</sup>U");
    s.item->setText(html);
    const QSizeF text = documentSize(html);
    const QRect box = redBox(s.render());
    ASSERT_TRUE(box.isValid());
    // The frame starts at the position and is the document plus 5 pixels on each side.
    EXPECT_EQ(box.topLeft(), QPoint(200, 150));
    // 10 is the padding of 5 on both sides. The tolerance covers the fractional document size and
    // the width of the pen.
    EXPECT_NEAR(box.width(), text.width() + 10, 2.0);
    EXPECT_NEAR(box.height(), text.height() + 10, 2.0);
}

TEST(RichTextItemTest, AlignmentsAndRotation)
{
    struct Case {
        Qt::Alignment alignment;
        double rotation;
        const char* what;
    };
    const Case cases[] = {
        {Qt::AlignRight | Qt::AlignBottom, 0.0, "box ends at the position"},
        {Qt::AlignLeft | Qt::AlignTop, 90.0, "box turned about the position"},
        {Qt::AlignHCenter | Qt::AlignVCenter, 0.0, "box centred on the position"},
    };
    const QString html = QStringLiteral("Mg<sub>24</sub> counts");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new scene for each case, so no alignment or rotation carries over.
        Scene s;
        s.item->setText(html);
        s.item->setPositionAlignment(c.alignment);
        s.item->setRotation(c.rotation);
        const QSizeF text = documentSize(html) + QSizeF(10, 10);
        const QRect box = redBox(s.render());
        ASSERT_TRUE(box.isValid());
        if (c.rotation == 90.0) {
            // Turned clockwise: the top-left corner stays at the position, width and height swap.
            EXPECT_NEAR(box.width(), text.height(), 2.0);
            EXPECT_NEAR(box.height(), text.width(), 2.0);
            // With y pointing down, a clockwise quarter turn sends a point (x, y) of the box to
            // (200 - y, 150 + x). The box therefore extends left and down from the position, which
            // becomes its top-right corner.
            EXPECT_NEAR(box.right(), 200, 2.0);
            EXPECT_NEAR(box.top(), 150, 2.0);
        } else if (c.alignment & Qt::AlignRight) {
            EXPECT_NEAR(box.right(), 200, 2.0);
            EXPECT_NEAR(box.bottom(), 150, 2.0);
        } else {
            EXPECT_NEAR(box.center().x(), 200, 2.0);
            EXPECT_NEAR(box.center().y(), 150, 2.0);
        }
    }
}

TEST(RichTextItemTest, PlainTextAndInvisibleFrame)
{
    // Plain text draws as a paragraph; with neither a visible pen nor a brush there is no frame.
    Scene s;
    s.item->setText(QStringLiteral("plain text"));
    s.item->setPen(Qt::NoPen);
    const QImage image = s.render();
    EXPECT_FALSE(redBox(image).isValid());
    // With the frame ruled out by the line above, dark pixels can only come from the text.
    EXPECT_TRUE(hasDarkPixels(image));

    // This pen still has a solid style; only its alpha of 0 makes it invisible.
    s.item->setPen(QPen(QColor(255, 0, 0, 0)));
    EXPECT_FALSE(redBox(s.render()).isValid());
}

TEST(RichTextItemTest, Screenshot)
{
    QCustomPlot plot;
    plot.resize(420, 320);
    plot.xAxis->setRange(0, 10);
    plot.yAxis->setRange(0, 10);
    // The position keeps its default type, plot coordinates, so (5, 5) is the middle of the 0 to
    // 10 ranges.
    auto* item = new QCPItemRichText(&plot);
    item->setText(QStringLiteral("<sup>206</sup>Pb/<sup>238</sup>U"));
    item->position->setCoords(5, 5);
    item->setRotation(90);
    item->setPen(QPen(Qt::black));
    item->setBrush(QBrush(QColor(255, 255, 200)));
    item->setPadding(QMargins(4, 4, 4, 4));
    auto* second = new QCPItemRichText(&plot);
    second->setText(QStringLiteral("<b>Mg</b><sub>24</sub> <span style='color:#c00'>cps</span>"));
    second->position->setCoords(2.5, 8);
    second->setPen(QPen(Qt::darkGray));
    plot.replot();
    uitest::saveScreenshot(&plot, QStringLiteral("plotparts_rich_text"));
}
