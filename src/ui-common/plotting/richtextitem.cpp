/*
 * Paints an HTML text item by laying the text out in a temporary QTextDocument on each draw. The
 * painter is moved to the item's pixel position and rotated there, so the box and the text are
 * both placed relative to a local origin. The frame is drawn first, then the document over it.
 */
#include "plotting/richtextitem.h"

#include <QAbstractTextDocumentLayout>
#include <QTextDocument>
#include <QTextFrame>

#include <cmath>

QCPItemRichText::QCPItemRichText(QCustomPlot* parentPlot)
    : QCPItemText(parentPlot)
{
}

namespace {

// The shift that puts a box of the given size at the origin under the position alignment.
QPointF alignmentShift(Qt::Alignment alignment, double width, double height)
{
    // A 100 x 40 box with AlignHCenter and AlignBottom shifts by (-50, -40); left and top
    // alignment shift nothing.
    QPointF shift;
    if (alignment.testFlag(Qt::AlignHCenter))
        shift.rx() -= width * 0.5;
    else if (alignment.testFlag(Qt::AlignRight))
        shift.rx() -= width;
    if (alignment.testFlag(Qt::AlignVCenter))
        shift.ry() -= height * 0.5;
    else if (alignment.testFlag(Qt::AlignBottom))
        shift.ry() -= height;
    return shift;
}

} // namespace

void QCPItemRichText::draw(QCPPainter* painter)
{
    const QPointF pos(position->pixelPosition());
    QTransform transform = painter->transform();
    // Translating before rotating makes the item turn about its own position instead of the plot's
    // corner.
    transform.translate(pos.x(), pos.y());
    if (std::abs(mRotation) > 1e-12) transform.rotate(mRotation);

    QTextDocument document;
    document.setHtml(mText);
    painter->setFont(mainFont());

    const QRectF textRect = document.documentLayout()->frameBoundingRect(document.rootFrame());
    QRectF boxRect = textRect.adjusted(-mPadding.left(), -mPadding.top(), mPadding.right(), mPadding.bottom());
    const QPointF drawPoint = getTextDrawPoint(QPointF(0, 0), boxRect, mPositionAlignment);
    boxRect.moveTopLeft(drawPoint.toPoint());

    painter->setTransform(transform);
    const QPen pen = mainPen();
    const QBrush brush = mainBrush();
    if ((brush.style() != Qt::NoBrush && brush.color().alpha() != 0)
        || (pen.style() != Qt::NoPen && pen.color().alpha() != 0)) {
        painter->setPen(pen);
        painter->setBrush(brush);
        painter->drawRect(boxRect);
    }
    painter->setBrush(Qt::NoBrush);
    // drawContents takes its default text colour from the painter's pen, so the item's colour
    // applies wherever the HTML sets none.
    painter->setPen(QPen(mainColor()));
    painter->translate(alignmentShift(mPositionAlignment, boxRect.width(), boxRect.height()));
    document.drawContents(painter);
}
