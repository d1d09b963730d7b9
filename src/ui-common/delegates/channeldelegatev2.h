#pragma once

#include "ostrelui_global.h"

#include <QStyledItemDelegate>

// A channel-list row: the axis side of a plotted channel as a coloured arrow, the channel's name,
// and its type at the right. The display role holds the channel, role 260 its display settings.
class OSTREL_UI_COMMON_EXPORT ChannelDelegateV2 : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit ChannelDelegateV2(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
