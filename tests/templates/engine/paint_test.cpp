// The rows of the template list as PTAction::paint draws them: every kind, every status, progress
// strips, selection; saved as a picture under the build folder to be looked at.
#include "testenv.h"
#include "processingtemplate.h"
#include "ptaction.h"

#include "commonui/commonui.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QStyleOptionViewItem>

#include <gtest/gtest.h>

namespace {

constexpr int kWidth = 420;
constexpr int kRow = 40;

QStyleOptionViewItem rowOption(int row, bool selected = false, int width = kWidth)
{
    QStyleOptionViewItem o;
    o.rect = QRect(0, row * kRow, width, kRow);
    o.state = QStyle::State_Enabled;
    if (selected) o.state |= QStyle::State_Selected;
    return o;
}

// The colour of the progress strip: the theme palette's disabled window text.
QColor stripColour()
{
    return QGuiApplication::palette().color(QPalette::Disabled, QPalette::WindowText);
}

} // namespace

TEST(PTActionPaint, EveryKindAndStatusDrawsItsRow)
{
    const QList<PTAction::Status> statuses{PTAction::Ready, PTAction::Done, PTAction::DoneWithWarnings, PTAction::Failed,
                                           PTAction::SettingsIncomplete};
    const auto kinds = PTAction::typeDescriptions();
    QPixmap picture(kWidth, kRow * kinds.size());
    picture.fill(QGuiApplication::palette().color(QPalette::Base));
    QPainter painter(&picture);
    int row = 0;
    for (auto it = kinds.constBegin(); it != kinds.constEnd(); ++it, ++row) {
        auto step = ProcessingTemplate::createAction(it.key(), it.value() + QStringLiteral(" — a name long enough to be cut at the right"));
        ASSERT_TRUE(step) << it.value().toStdString();
        step->setStatus(statuses.at(row % statuses.size()));
        // Some rows part done, one selected.
        if (row % 3 == 1) step->setProgress(25.0 * (row % 4 + 1));
        step->paint(&painter, rowOption(row, row == 4), QGuiApplication::palette());
    }
    painter.end();
    const QString dir = ostreltest::screenshotDir();
    QDir().mkpath(dir);
    ASSERT_TRUE(picture.save(dir + QStringLiteral("/template_rows.png")));
}

TEST(PTActionPaint, TheProgressStripIsDrawnOnlyBetweenNoneAndAll)
{
    // The strip lies two pixels high, three above the row's bottom, as wide as the progress part of
    // the row: 50 % of 200 pixels is 100.
    struct Case
    {
        double progress;
        int stripWidth;
    };
    for (const Case& c : {Case{0, 0}, Case{100, 0}, Case{50, 100}, Case{10, 20}}) {
        SCOPED_TRACE(c.progress);
        QImage image(200, kRow, QImage::Format_ARGB32);
        image.fill(Qt::white);
        auto step = ProcessingTemplate::createAction(PTAction::Pause, "p");
        step->setProgress(c.progress);
        QPainter painter(&image);
        step->paint(&painter, rowOption(0, false, 200), QGuiApplication::palette());
        painter.end();
        const int y = kRow - 1 - 3;
        int width = 0;
        for (int x = 0; x < 200; ++x)
            if (QColor(image.pixel(x, y)) == stripColour()) ++width;
        EXPECT_EQ(width, c.stripWidth);
    }
}
