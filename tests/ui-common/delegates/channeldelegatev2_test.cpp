// The channel-list row painter: axis arrow in the row's first square, name after it, type at the right.

#include "../uitesthelpers.h"

#include "delegates/channeldelegatev2.h"
#include "records/channelconfig.h"
#include "records/timeseriesdata.h"

#include "testenv.h"

#include <QImage>
#include <QListView>
#include <QPainter>
#include <QStandardItemModel>

#include <gtest/gtest.h>

namespace {

// The two arrays are built alike, so the channels made here differ only in name and type.
QSharedPointer<TimeSeriesData> rowChannel(const QString& name, TimeSeriesData::TimeSeriesType type)
{
    return QSharedPointer<TimeSeriesData>::create(name, type, QSharedPointer<OstrelArray>::create(OstrelArray{1, 2}),
                                                  QSharedPointer<OstrelArray>::create(OstrelArray{1, 2}));
}

// Paints one row of 300 x 24 pixels on white and returns the picture.
QImage paintRow(const QVariant& display, const QVariant& config)
{
    QStandardItemModel model;
    auto* item = new QStandardItem;
    item->setData(display, Qt::DisplayRole);
    // An invalid `config` leaves the role unset, so the delegate meets a row without any
    // ChannelConfig, not one with default values.
    if (config.isValid()) item->setData(config, Qt::UserRole + 4);
    model.appendRow(item);
    QImage image(300, 24, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels. The white fill is what lets painted() treat each other
    // colour as drawn.
    image.fill(Qt::white);
    QPainter painter(&image);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 300, 24);
    option.font = QApplication::font();
    option.palette = QApplication::palette();
    ChannelDelegateV2 delegate;
    delegate.paint(&painter, option, model.index(0, 0));
    // Ending the painter completes the drawing before the image is handed out.
    painter.end();
    return image;
}

// Whether any pixel of the rectangle differs from white; with `hue`, whether one is strongly that colour.
bool painted(const QImage& image, const QRect& r, QColor hue = QColor())
{
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c == QColor(Qt::white)) continue;
            if (!hue.isValid()) return true;
            // Each component may be off by up to 39. For (0, 200, 0) that allows red and blue up
            // to 39 and green from 161 to 239, so edge pixels blended far towards white don't
            // count.
            if (qAbs(c.red() - hue.red()) < 40 && qAbs(c.green() - hue.green()) < 40 && qAbs(c.blue() - hue.blue()) < 40)
                return true;
        }
    return false;
}

} // namespace

TEST(ChannelDelegateV2, ArrowOnlyForPlottedChannelsAndNameAlwaysAfterTheSquare)
{
    CUI();
    const auto channel = rowChannel("Mg24", TimeSeriesData::tsInput);
    ChannelConfig shown;
    shown.visible = true;
    shown.color = QColor(0, 200, 0);
    // A copy of `shown`, so visibility is the only difference between the two pictures.
    ChannelConfig hidden = shown;
    hidden.visible = false;
    const QRect square(0, 0, 24, 24);
    const QImage withArrow = paintRow(QVariant::fromValue(channel), QVariant::fromValue(shown));
    EXPECT_TRUE(painted(withArrow, square, QColor(0, 200, 0)));
    const QImage withoutArrow = paintRow(QVariant::fromValue(channel), QVariant::fromValue(hidden));
    // Without a hue any mark fails the check, so the square must stay blank and the name must not
    // move into it.
    EXPECT_FALSE(painted(withoutArrow, square));
    EXPECT_TRUE(painted(withoutArrow, QRect(24, 0, 100, 24))) << "the name is drawn after the square";
    const QImage noConfig = paintRow(QVariant::fromValue(channel), QVariant());
    EXPECT_FALSE(painted(noConfig, square));
}

TEST(ChannelDelegateV2, WrongDataFallsBackWithADebugMessage)
{
    // The capture has to exist before the row is painted, because the message comes during
    // paint().
    uitest::MessageCapture capture;
    paintRow(QStringLiteral("just text"), QVariant());
    EXPECT_TRUE(capture.contains("Couldn't cast to TimeSeriesData"));
}

TEST(ChannelDelegateV2, ListPicture)
{
    CUI();
    QStandardItemModel model;
    const QList<QPair<QString, TimeSeriesData::TimeSeriesType>> rows{
        {"Mg24", TimeSeriesData::tsInput}, {"Sr88", TimeSeriesData::tsInput}, {"Ratio_with_a_rather_long_name", TimeSeriesData::tsIntermediate},
        {"tmp", TimeSeriesData::tsTemp}};
    int i = 0;
    for (const auto& row : rows) {
        auto* item = new QStandardItem;
        item->setData(QVariant::fromValue(rowChannel(row.first, row.second)), Qt::DisplayRole);
        ChannelConfig c;
        // Rows 0 and 1 are plotted, on axis types 1 and 2. Rows 2 and 3 carry a colour too but are
        // hidden.
        c.visible = i < 2;
        c.axisType = i == 0 ? 1 : 2;
        c.color = i == 0 ? QColor(19, 127, 234) : QColor(3, 206, 12);
        item->setData(QVariant::fromValue(c), Qt::UserRole + 4);
        model.appendRow(item);
        ++i;
    }
    QListView view;
    ChannelDelegateV2 delegate;
    view.setItemDelegate(&delegate);
    view.setModel(&model);
    view.resize(260, 120);
    // The selection model belongs to the model set on the view, so this has to follow setModel().
    view.selectionModel()->select(model.index(1, 0), QItemSelectionModel::Select);
    view.show();
    ostreltest::processEvents();
    // Only the saving is checked here; the pixels are not compared with anything.
    EXPECT_FALSE(uitest::saveScreenshot(&view, "channel_delegate_rows").isEmpty());
}
