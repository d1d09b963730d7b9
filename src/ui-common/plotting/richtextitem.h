#pragma once

#include "ostrelui_global.h"

#include <qcustomplot.h>

// A text item whose text is HTML: laid out and painted through a QTextDocument, so sub- and
// superscripts and colours show. Position, alignment, rotation, padding, frame and selection are
// those of QCPItemText.
class OSTREL_UI_COMMON_EXPORT QCPItemRichText : public QCPItemText
{
    Q_OBJECT
public:
    explicit QCPItemRichText(QCustomPlot* parentPlot);

protected:
    void draw(QCPPainter* painter) override;
};
