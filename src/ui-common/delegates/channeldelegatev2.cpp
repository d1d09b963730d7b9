/*
 * Paints one row of a channel list in three parts from left to right: a coloured arrow, the
 * channel's name and its type in italics. The display role must hold a shared pointer to the
 * channel; any other value, or a null pointer, goes to the standard painting with a debug message.
 * The arrow depends on a second role, so a row without that data still gets its name and type.
 */
#include "delegates/channeldelegatev2.h"

#include "commonui/commonui.h"
#include "records/channelconfig.h"
#include "records/timeseriesdata.h"

#include <QApplication>
#include <QPainter>
#include <QtDebug>

ChannelDelegateV2::ChannelDelegateV2(QObject* parent) : QStyledItemDelegate(parent) {}

void ChannelDelegateV2::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QVariant value = index.data(Qt::DisplayRole);
    QSharedPointer<TimeSeriesData> channel;
    if (value.userType() == qMetaTypeId<QSharedPointer<TimeSeriesData>>())
        channel = value.value<QSharedPointer<TimeSeriesData>>();
    if (!channel) {
        QStyledItemDelegate::paint(painter, option, index);
        qDebug() << Q_FUNC_INFO << "Couldn't cast to TimeSeriesData";
        return;
    }

    const QRect& r = option.rect;
    const int w = r.width();
    const int h = r.height();
    const QString name = channel->name();
    const QString typeName = TimeSeriesData::typeAsString(channel->type());
    const QPalette palette = QApplication::palette();

    painter->save();
    if (option.state & QStyle::State_Selected)
        painter->fillRect(r, palette.color(QPalette::Active, QPalette::Highlight));

    const QVariant configValue = index.data(Qt::UserRole + 4);
    if (configValue.isValid()) {
        const ChannelConfig config = configValue.value<ChannelConfig>();
        if (config.visible) {
            // Axis type 1 takes the first arrow glyph and every other value the second.
            const int glyph = config.axisType == 1 ? 0xf100 : 0xf101;
            CUI().icon(glyph, {{QStringLiteral("color"), config.color}})
                .paint(painter, QRect(r.left(), r.top(), h, h), Qt::AlignCenter);
        }
    }

    const QFont font = option.font;
    // The left h pixels stay free even when no arrow was drawn, so names line up across rows. In a
    // row 300 wide and 20 high the name gets 180 pixels from offset 20, and the type 98 pixels
    // from offset 200.
    QRect nameRect = r.adjusted(h, 0, -(w / 3), 0);
    const QFontMetrics metrics(font);
    const QString shownName = metrics.horizontalAdvance(name) > nameRect.width()
                                  ? metrics.elidedText(name, Qt::ElideRight, nameRect.width())
                                  : name;
    painter->setFont(font);
    painter->setPen(palette.color(QPalette::Active, QPalette::WindowText));
    painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignTop, shownName);

    QFont italic = font;
    italic.setItalic(true);
    const QRect typeRect = r.adjusted((2 * w) / 3, 0, -2, 0);
    const QString shownType = QFontMetrics(italic).elidedText(typeName, Qt::ElideRight, typeRect.width());
    painter->setPen(QColor(Qt::lightGray));
    painter->drawText(typeRect, Qt::AlignRight | Qt::AlignTop, shownType);
    painter->restore();
}
