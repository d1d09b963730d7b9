#pragma once

#include "../ptglobal.h"

#include <QStyledItemDelegate>

class ProcessingTemplate;

// Lets each step paint its own row (icon, name, status, progress); rows are 2.1 lines high.
class OSTREL_PT_EXPORT PTActionDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit PTActionDelegate(QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
