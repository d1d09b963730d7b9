#pragma once

#include "ostrelui_global.h"

#include <qcustomplot.h>

// The arrow of one laser sample: a line from where the sample starts on the log as shown to where the
// per-sample alignment puts it, ended by a spike arrow.
class OSTREL_UI_COMMON_EXPORT SampleSyncItem : public QCPItemLine
{
    Q_OBJECT
public:
    explicit SampleSyncItem(QCustomPlot* plot);

protected:
    void draw(QCPPainter* painter) override;
};
