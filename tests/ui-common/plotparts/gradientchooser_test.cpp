/*
 * Checks a gradient combo box from three sides: the entries it builds, the strip it paints while
 * closed, and the gradient it reports as current. Presets and settings both feed the entries, so a
 * test that needs custom gradients or colour maps writes QSettings before it constructs the box.
 * The expected order is 14 presets, then custom gradients, then colour maps. Painted results are
 * read back by grabbing the widget and sampling a pixel, which ties those checks to the size the
 * box was given.
 */
#include "models/colormap.h"
#include "plotting/colorgradientcombobox.h"
#include "plotting/qcpadditions.h"

#include "../uitesthelpers.h"

#include <QAbstractItemView>
#include <QSettings>
#include <QtTest>

#include <gtest/gtest.h>

namespace {

// The colour of the strip drawn along the bottom edge of the closed combo box, at a fraction of it.
QColor stripColour(ColorGradientComboBox& box, double fraction)
{
    // The fraction has to lie between 0 and 1. At 200 by 30 pixels, 0 reads x = 4 and 1 reads x =
    // 4 + 191 = 195, both in row 26.
    const QImage image = box.grab().toImage();
    const int x = 4 + int(fraction * (box.width() - 9));
    return image.pixelColor(x, box.height() - 4);
}

// Keeps the settings key filled for one scope. The destructor also runs when a failed ASSERT
// returns early, so the entries cannot reach a later test that counts on 14 presets. An earlier
// value of the key is dropped, not restored.
struct CustomGradients
{
    explicit CustomGradients(const QVariantMap& map) { QSettings().setValue("Imaging/CustomGradientPresets", map); }
    ~CustomGradients() { QSettings().remove("Imaging/CustomGradientPresets"); }
};

} // namespace

TEST(ColorGradientComboBoxTest, PresetEntriesAndTheStrip)
{
    ColorGradientComboBox box;
    box.resize(200, 30);
    ASSERT_EQ(box.count(), 14);
    EXPECT_EQ(box.itemText(0), QStringLiteral("Grayscale"));
    EXPECT_EQ(box.itemText(10), QStringLiteral("Jet"));
    EXPECT_EQ(box.itemText(12), QStringLiteral("Viridis"));
    EXPECT_EQ(box.itemText(13), QStringLiteral("Batlow"));
    EXPECT_EQ(box.currentIndex(), 0);
    // Preset entries carry their preset number in this role, beside the gradient in UserRole.
    // Custom entries leave it empty, which is how the two kinds can be told apart.
    EXPECT_EQ(box.itemData(12, Qt::UserRole + 1).toInt(), 12);
    EXPECT_EQ(box.itemData(12, Qt::UserRole).value<QCPColorGradient>().colorStops(),
              gradientpresets::gradient(12).colorStops());

    // The grayscale strip runs from black to white.
    EXPECT_LT(qGray(stripColour(box, 0.0).rgb()), 20);
    EXPECT_GT(qGray(stripColour(box, 1.0).rgb()), 235);

    // Choosing an entry makes its gradient current.
    box.setCurrentIndex(10);
    EXPECT_EQ(box.currentGradient().colorStops(), QCPColorGradient(QCPColorGradient::gpJet).colorStops());
}

TEST(ColorGradientComboBoxTest, CustomGradientsFromTheSettings)
{
    // Covers QColor values, colours given as names, and a list of a single colour. The object must
    // exist before the box, which reads the settings while it is constructed.
    CustomGradients settings({{"Traffic", QVariantList{QColor(Qt::red), QColor(Qt::green), QColor(Qt::blue)}},
                              {"Names", QVariantList{"white", "black"}},
                              {"One", QVariantList{QColor(Qt::yellow)}}});
    ColorGradientComboBox box;
    ASSERT_EQ(box.count(), 17);
    // Map keys in order after the presets.
    EXPECT_EQ(box.itemText(14), QStringLiteral("Names"));
    EXPECT_EQ(box.itemText(15), QStringLiteral("One"));
    EXPECT_EQ(box.itemText(16), QStringLiteral("Traffic"));
    // Colours are spread evenly from 0 to 1, so three of them land at 0, 0.5 and 1.
    const QMap<double, QColor> traffic = {{0.0, Qt::red}, {0.5, Qt::green}, {1.0, Qt::blue}};
    EXPECT_EQ(box.itemData(16).value<QCPColorGradient>().colorStops(), traffic);
    EXPECT_FALSE(box.itemData(16, Qt::UserRole + 1).isValid());
    EXPECT_EQ(box.itemData(14).value<QCPColorGradient>().colorStops().value(1.0), QColor(Qt::black));
    // A single colour leaves no interval to divide; its one stop sits at 0.
    const QMap<double, QColor> one = {{0.0, Qt::yellow}};
    EXPECT_EQ(box.itemData(15).value<QCPColorGradient>().colorStops(), one);
}

// Colour maps come last, in list order, each sampled at 256 positions through its transfer curve.
TEST(ColorGradientComboBoxTest, ColourMapsFromTheSettings)
{
    // Has to come before the write below: QSettings stores a custom type through its registered
    // stream operators.
    registerColorMapMetaTypes();
    ColorMap ramp;
    ramp.name = QStringLiteral("Ramp");
    ramp.stops = {{0.0, Qt::black}, {1.0, Qt::white}};
    ColorMap bent = ramp;
    bent.name = QStringLiteral("Bent");
    bent.controlPoints = {QPointF(0.25, 0.5)}; // data 0.5 lands on gradient position 0.25
    bent.ci = QCPColorGradient::ciHSV;
    QSettings().setValue("Imaging/CustomColorMapsList", QVariant::fromValue(ColorMapsList{ramp, bent}));
    CustomGradients custom({{"Traffic", QVariantList{QColor(Qt::red), QColor(Qt::blue)}}});
    ColorGradientComboBox box;
    // Removed before the first ASSERT, because an early return would otherwise leave the list
    // behind for later tests. The box keeps its entries, having read them already.
    QSettings().remove("Imaging/CustomColorMapsList");
    ASSERT_EQ(box.count(), 17);
    EXPECT_EQ(box.itemText(14), QStringLiteral("Traffic"));
    EXPECT_EQ(box.itemText(15), QStringLiteral("Ramp"));
    EXPECT_EQ(box.itemText(16), QStringLiteral("Bent"));
    EXPECT_FALSE(box.itemData(15, Qt::UserRole + 1).isValid());

    const QCPColorGradient r = box.itemData(15).value<QCPColorGradient>();
    const QMap<double, QColor> stops = r.colorStops();
    ASSERT_EQ(stops.size(), 256);
    EXPECT_EQ(stops.firstKey(), 0.0);
    EXPECT_EQ(stops.lastKey(), 1.0);
    // Position i is i / 255, not i / 256, so the 256th position is exactly 1.0.
    EXPECT_DOUBLE_EQ((std::next(stops.begin())).key(), 1.0 / 255.0);
    EXPECT_EQ(stops.first(), QColor(Qt::black));
    EXPECT_EQ(stops.last(), QColor(Qt::white));
    EXPECT_EQ(r.colorInterpolation(), QCPColorGradient::ciRGB);

    // Position 128/255 (0.502) goes through (0, 0), (0.25, 0.5), (1, 1) to 0.251: a quarter grey (64).
    const QCPColorGradient b = box.itemData(16).value<QCPColorGradient>();
    // The map's own interpolation survives the sampling. The look-ups below need exactly equal
    // keys: a missing one would give a default colour of grey 0 and fail the check.
    EXPECT_EQ(b.colorInterpolation(), QCPColorGradient::ciHSV);
    EXPECT_NEAR(qGray(b.colorStops().value(128.0 / 255.0).rgb()), 64, 2);
    EXPECT_NEAR(qGray(r.colorStops().value(128.0 / 255.0).rgb()), 128, 2);

    // Choosing a colour map's entry makes its gradient current.
    box.setCurrentIndex(16);
    EXPECT_EQ(box.currentGradient().colorStops(), b.colorStops());
}

TEST(ColorGradientComboBoxTest, SetCurrentGradient)
{
    ColorGradientComboBox box;
    box.resize(200, 30);
    box.setCurrentGradient(QCPColorGradient(QCPColorGradient::gpJet));
    EXPECT_EQ(box.currentText(), QStringLiteral("Jet"));

    // A gradient of no entry: the entry stays, only the strip changes.
    QCPColorGradient red;
    // Red at both ends makes the strip one colour, so the exact sample position does not matter.
    red.setColorStops({{0.0, Qt::red}, {1.0, Qt::red}});
    box.setCurrentGradient(red);
    EXPECT_EQ(box.currentText(), QStringLiteral("Jet"));
    const QColor strip = stripColour(box, 0.5);
    EXPECT_GT(strip.red(), 200);
    EXPECT_LT(strip.green(), 60);

    // No colour stops: no strip at all.
    const QImage withStrip = box.grab().toImage();
    // A default gradient and one with explicitly emptied stops are both passed in; the picture is
    // checked after the second.
    box.setCurrentGradient(QCPColorGradient());
    QCPColorGradient none;
    none.setColorStops({});
    box.setCurrentGradient(none);
    const QColor bare = stripColour(box, 0.5);
    // What shows in place of the strip depends on the widget style, so the test merely rules out
    // the strip's red.
    EXPECT_FALSE(bare.red() > 200 && bare.green() < 60);
    EXPECT_NE(box.grab().toImage(), withStrip);
}

TEST(ColorGradientComboBoxTest, GradientImageHasOnePixelPerLevel)
{
    QCPColorGradient g(QCPColorGradient::gpGrayscale);
    g.setLevelCount(50);
    const QImage image = ColorGradientComboBox::gradientImage(g, 3);
    EXPECT_EQ(image.size(), QSize(50, 3));
    EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
    // Column x holds the colour of x within 0 to 49, so the first and last columns show the two
    // ends of the gradient.
    EXPECT_EQ(image.pixel(0, 0), g.color(0, QCPRange(0, 49)));
    EXPECT_EQ(image.pixel(49, 2), g.color(49, QCPRange(0, 49)));
}

TEST(ColorGradientComboBoxTest, Screenshots)
{
    QWidget window;
    window.resize(240, 60);
    auto* box = new ColorGradientComboBox(&window);
    box->setGeometry(10, 10, 220, 30);
    box->setCurrentIndex(12);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    uitest::saveScreenshot(&window, QStringLiteral("plotparts_gradient_chooser_closed"));
    box->showPopup();
    QAbstractItemView* list = box->view();
    // The popup list lives in a top-level window of its own, so that window is awaited and saved,
    // not the one holding the box.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
    list->setCurrentIndex(list->model()->index(12, 0));
    uitest::saveScreenshot(list->window(), QStringLiteral("plotparts_gradient_chooser_open"));
    box->hidePopup();
}
