/*
 * Tests a pen dialog, a button that shows a pen, a label that scales its picture and a layout that
 * wraps its items. The dialog is driven through child widgets found by object name, the button is
 * judged by grabbed pixels, and the label and layout by sizes and positions worked out by hand.
 * Many checks run on widgets that are never shown, so geometry is set, and resize events are sent,
 * explicitly. Where a screenshot is taken, the test first waits until the window is exposed.
 */
#include "plotting/ratiopixmaplabel.h"
#include "plotting/flowlayout.h"
#include "plotting/penbutton.h"
#include "plotting/pendialog.h"

#include "../uitesthelpers.h"

#include <QComboBox>
#include <QPainter>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QtTest>

#include <gtest/gtest.h>

TEST(PenDialogTest, StartsFromThePenAndReturnsTheChoice)
{
    struct Case {
        QPen pen;
        QString styleText; // the entry shown, empty for none
    };
    // Width 0 is Qt's cosmetic pen and must come back as 0, not 1. NoPen has no entry in the style
    // box, so the box shows nothing, yet an untouched dialog must still return NoPen.
    const Case cases[] = {
        {QPen(QBrush(Qt::red), 3, Qt::DashLine), QStringLiteral("DashLine")},
        {QPen(QBrush(Qt::darkGreen), 0, Qt::SolidLine), QStringLiteral("SolidLine")},
        {QPen(Qt::NoPen), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.styleText.toStdString());
        PenDialog dialog(c.pen);
        auto* width = dialog.findChild<QSpinBox*>(QStringLiteral("LineWidth"));
        auto* style = dialog.findChild<QComboBox*>(QStringLiteral("LineStyle"));
        // The lookups depend on the object names the dialog gives its children. After a renaming
        // they return null, and the test stops here before using them.
        ASSERT_TRUE(width && style);
        EXPECT_EQ(width->value(), c.pen.width());
        EXPECT_EQ(width->maximum(), 50);
        EXPECT_EQ(style->currentText(), c.styleText);
        EXPECT_EQ(dialog.currentColor(), c.pen.color());
        // Accepting without changes gives the same pen back.
        const QPen chosen = dialog.selectedPen();
        EXPECT_EQ(chosen.color(), c.pen.color());
        EXPECT_EQ(chosen.width(), c.pen.width());
        EXPECT_EQ(chosen.style(), c.pen.style());
    }
}

TEST(PenDialogTest, OffersTheFiveLineStylesAndFollowsEdits)
{
    PenDialog dialog(QPen(Qt::blue));
    auto* style = dialog.findChild<QComboBox*>(QStringLiteral("LineStyle"));
    auto* width = dialog.findChild<QSpinBox*>(QStringLiteral("LineWidth"));
    QStringList texts;
    for (int i = 0; i < style->count(); ++i)
        texts << style->itemText(i);
    // The extra parentheses keep the macro from splitting the braced list at its commas. The order
    // is checked along with the texts.
    EXPECT_EQ(texts, (QStringList{"SolidLine", "DashLine", "DotLine", "DashDotLine", "DashDotDotLine"}));

    width->setValue(70); // clamped by the box
    // findText() gives -1 for a missing entry, which would clear the selection and fail the style
    // check below.
    style->setCurrentIndex(style->findText(QStringLiteral("DotLine")));
    dialog.setCurrentColor(Qt::magenta);
    const QPen pen = dialog.selectedPen();
    EXPECT_EQ(pen.width(), 50);
    EXPECT_EQ(pen.style(), Qt::DotLine);
    EXPECT_EQ(pen.color(), QColor(Qt::magenta));

    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    uitest::saveScreenshot(&dialog, QStringLiteral("plotparts_pen_dialog"));
    // The dialog's own Ok closes it as accepted.
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    // The button box is found by type alone, as it is the dialog's standard one.
    ASSERT_NE(buttons, nullptr);
    QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST(PenButtonTest, DrawsThePenAcrossItsFace)
{
    PenButton button(QPen(QColor(Qt::red), 3));
    button.resize(60, 24);
    EXPECT_TRUE(button.text().isEmpty());
    const QImage image = button.grab().toImage();
    const int y = 12;
    // The line runs along the middle row, 24 / 2 = 12, and a pen of width 3 covers that row fully.
    // On a face 60 wide it reaches from about 6 to 54, so 7 and 30 are on it while 2 and 57 are
    // not.
    EXPECT_EQ(image.pixelColor(30, y), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(7, y), QColor(Qt::red));
    EXPECT_NE(image.pixelColor(2, y), QColor(Qt::red)); // 6 pixels are left free at each end
    EXPECT_NE(image.pixelColor(57, y), QColor(Qt::red));
    button.setPen(QPen(QColor(Qt::blue), 3));
    // grab() paints the button anew, so the new pen shows without any event processing.
    EXPECT_EQ(button.grab().toImage().pixelColor(30, y), QColor(Qt::blue));
    EXPECT_EQ(button.pen().color(), QColor(Qt::blue));
}

TEST(AspectRatioPixmapLabelTest, ScalesFromTheSourceImage)
{
    AspectRatioPixmapLabel label;
    label.resize(300, 300);
    // Before an image: the current height, and resizing changes nothing.
    EXPECT_EQ(label.heightForWidth(120), 300);
    label.resize(200, 100);
    EXPECT_TRUE(label.pixmap(Qt::ReturnByValue).isNull());
    EXPECT_EQ(label.minimumSize(), QSize(1, 1));

    label.resize(300, 300);
    QPixmap source(400, 200);
    source.fill(Qt::darkCyan);
    {
        // A sharp checker in one corner shows whether the shown picture was scaled from the source.
        QPainter p(&source);
        // One-pixel stripes at every second column are the first detail to vanish when a picture
        // is shrunk, so they give away a copy enlarged from a small one.
        for (int i = 0; i < 40; i += 2)
            p.fillRect(i, 0, 1, 40, Qt::white);
    }
    // The painter ended with the block above, before the pixmap is handed over.
    label.setPixmap(source);
    // 400 x 200 fitted into 300 x 300 is limited by the width: the factor is 0.75, giving 300 x
    // 150.
    EXPECT_EQ(label.pixmap(Qt::ReturnByValue).size(), QSize(300, 150));
    EXPECT_EQ(label.heightForWidth(300), 150);
    EXPECT_EQ(label.heightForWidth(301), 150); // 200 * 301 / 400 = 150.5, truncated
    EXPECT_EQ(label.sizeHint(), QSize(300, 150));

    // Shrinking and enlarging again: scaled once from the source, as sharp as scaling it directly.
    label.resize(20, 20);
    // Qt holds back the resize event of a widget that has not been shown, so it is sent by hand.
    QResizeEvent small(QSize(20, 20), QSize(300, 300));
    QCoreApplication::sendEvent(&label, &small);
    EXPECT_EQ(label.pixmap(Qt::ReturnByValue).size(), QSize(20, 10));
    label.resize(400, 400);
    QResizeEvent large(QSize(400, 400), QSize(20, 20));
    QCoreApplication::sendEvent(&label, &large);
    // The images must be equal pixel for pixel. Enlarging the 20 x 10 picture shown before would
    // give the right size but blurred stripes.
    EXPECT_EQ(label.pixmap(Qt::ReturnByValue).toImage(), source.scaled(400, 400, Qt::KeepAspectRatio, Qt::SmoothTransformation).toImage());
    EXPECT_EQ(label.scaledPixmap().size(), QSize(400, 200));
}

namespace {

// Reports one size as both its hint and its minimum, so the expected positions do not depend on
// the style or the font.
class FixedItem : public QWidget
{
public:
    explicit FixedItem(QSize size, QWidget* parent = nullptr) : QWidget(parent), m_size(size) {}
    QSize sizeHint() const override { return m_size; }
    QSize minimumSizeHint() const override { return m_size; }

private:
    QSize m_size;
};

} // namespace

TEST(FlowLayoutTest, RowsWrapAtTheRightEdge)
{
    struct Case {
        int width;
        QList<QPoint> positions;
    };
    // Items of 50 x 20 with spacing 10 and no margin: widths worked by hand.
    const Case cases[] = {
        {120, {{0, 0}, {60, 0}, {0, 30}}},
        {170, {{0, 0}, {60, 0}, {120, 0}}},
        {40, {{0, 0}, {0, 30}, {0, 60}}}, // each wider than the area: alone on its row
    };
    // At width 120 the third item would cover 120 to 170, so it wraps to y = 20 + 10 = 30. At 170
    // it ends exactly at the edge and still fits.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        QWidget host;
        auto* layout = new FlowLayout(&host, 0, 10, 10);
        QList<FixedItem*> items;
        for (int i = 0; i < 3; ++i) {
            items << new FixedItem(QSize(50, 20), &host);
            layout->addWidget(items.last());
        }
        // Called directly because the host is never shown and would not lay out its children by
        // itself.
        layout->setGeometry(QRect(0, 0, c.width, 200));
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(items[i]->pos(), c.positions[i]) << "item " << i;
        // The height ends at the bottom of the last row with no spacing after it: 50, 20 and 80
        // for the three widths.
        EXPECT_EQ(layout->heightForWidth(c.width), c.positions.last().y() + 20);
    }
}

TEST(FlowLayoutTest, MarginsSpacingAndIndexes)
{
    QWidget host;
    auto* layout = new FlowLayout(&host, 7, 4, 3);
    EXPECT_EQ(layout->horizontalSpacing(), 4);
    EXPECT_EQ(layout->verticalSpacing(), 3);
    EXPECT_TRUE(layout->hasHeightForWidth());
    EXPECT_EQ(layout->expandingDirections(), Qt::Orientations());
    // An empty layout needs its top and bottom margins only.
    EXPECT_EQ(layout->heightForWidth(300), 14);
    // Indexes out of range return null, for reading and taking alike, and leave the count
    // unchanged.
    EXPECT_EQ(layout->itemAt(-1), nullptr);
    EXPECT_EQ(layout->itemAt(0), nullptr);
    EXPECT_EQ(layout->takeAt(0), nullptr);

    layout->addWidget(new FixedItem(QSize(30, 10), &host));
    layout->addWidget(new FixedItem(QSize(80, 25), &host));
    EXPECT_EQ(layout->count(), 2);
    EXPECT_EQ(layout->itemAt(2), nullptr);
    EXPECT_EQ(layout->takeAt(2), nullptr);
    EXPECT_EQ(layout->count(), 2);
    // The minimum is the widest and the tallest item, here both the second, plus a margin of 7 on
    // each side: 94 x 39.
    EXPECT_EQ(layout->minimumSize(), QSize(80 + 14, 25 + 14));
    EXPECT_EQ(layout->sizeHint(), layout->minimumSize());

    QLayoutItem* taken = layout->takeAt(0);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(layout->count(), 1);
    // takeAt() hands the item to the caller, while the widget stays a child of the host. The
    // widget goes first because it is reached through the item.
    delete taken->widget();
    delete taken;

    // Without spacings of its own a parentless layout has none to report.
    FlowLayout loose;
    // -1 is the value Qt uses for a spacing that is not set.
    EXPECT_EQ(loose.horizontalSpacing(), -1);
    // Inside another layout it takes that layout's spacing.
    QWidget outer;
    auto* box = new QVBoxLayout(&outer);
    box->setSpacing(13);
    auto* nested = new FlowLayout;
    box->addLayout(nested);
    EXPECT_EQ(nested->horizontalSpacing(), 13);
    EXPECT_EQ(nested->verticalSpacing(), 13);
    QWidget styled;
    auto* smart = new FlowLayout(&styled);
    // With a widget as parent and no spacing given, the value comes from the widget's style.
    EXPECT_EQ(smart->horizontalSpacing(), styled.style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, &styled));
}

TEST(FlowLayoutTest, Screenshot)
{
    QWidget host;
    auto* layout = new FlowLayout(&host, 6, 6, 6);
    for (const char* text : {"Mg24", "Al27", "Si29", "Ca43", "Ti47", "Fe57", "Sr88", "Pb208", "U238"})
        layout->addWidget(new QPushButton(QString::fromLatin1(text), &host));
    // The height is asked for at the same width the window gets; the checks at the end rely on the
    // two matching.
    host.resize(300, layout->heightForWidth(300));
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    uitest::saveScreenshot(&host, QStringLiteral("plotparts_flow_layout"));
    // Every button lies inside the window: the rows wrapped, and the height asked for holds them.
    for (auto* b : host.findChildren<QPushButton*>()) {
        // right() and bottom() name the last pixel inside the rectangle, so the limit is the size
        // minus 1.
        EXPECT_LE(b->geometry().right(), host.width() - 1) << b->text().toStdString();
        EXPECT_LE(b->geometry().bottom(), host.height() - 1) << b->text().toStdString();
    }
}
