#pragma once

#include "ostrelui_global.h"

#include <QBrush>
#include <QColor>
#include <QPen>

// How the time-series view draws the selections of one group: boxes of ordinary, active and
// linked selections, the line through a linked selection's components and the group's spline.
struct OSTREL_UI_COMMON_EXPORT GroupSelectionStyle
{
    struct Box
    {
        QColor fillColor;
        int fillStyle = Qt::SolidPattern;
        QColor penColor;
        int penStyle = Qt::SolidLine;
        double penWidth = 2.0;

        QBrush brush() const { return QBrush(fillColor, Qt::BrushStyle(fillStyle)); }
        QPen pen() const
        {
            return QPen(QBrush(penColor), penWidth, Qt::PenStyle(penStyle), Qt::SquareCap, Qt::BevelJoin);
        }
    };
    struct Line
    {
        QColor color;
        int style = Qt::SolidLine;
        double width = 1.0;

        QPen pen() const { return QPen(QBrush(color), width, Qt::PenStyle(style), Qt::SquareCap, Qt::BevelJoin); }
    };

    Box normal{QColor(0, 0, 0, 20), Qt::SolidPattern, QColor(0, 0, 0, 255), Qt::SolidLine, 2.0};
    Box active{QColor(255, 0, 0, 20), Qt::SolidPattern, QColor(255, 0, 0, 255), Qt::DashLine, 2.0};
    Box linked{QColor(255, 146, 0, 20), Qt::SolidPattern, QColor(255, 146, 0, 255), Qt::SolidLine, 2.0};
    Line link{QColor(255, 146, 0, 255), Qt::DashLine, 1.0};
    Line spline{QColor(0, 255, 0, 255), Qt::DashLine, 2.0};
};

using SelectionStyle = GroupSelectionStyle;
