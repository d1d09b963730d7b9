#pragma once

#include "ostrelcore_global.h"

#include <QByteArray>
#include <QList>
#include <QVector>

// The figures of the session's QA/QC modules as PNG images, one list per module in the session's
// order. Pixmaps may only be read on the application's thread: call it there (the exporters do so
// before a run leaves for the pool). Figures that cannot be encoded are left out.
OSTREL_CORE_EXPORT QVector<QList<QByteArray>> qaqcFiguresAsPng();

// The QA/QC figures of one export run: read before the run leaves for the pool, or during a run on
// the application's thread.
class OSTREL_CORE_EXPORT RunFigures
{
public:
    // Forgets the figures read before and, when wanted, reads them. Only on the application's thread.
    void read(bool wanted);
    // Reads the figures when they are not read yet and this is the application's thread.
    void readIfOnMainThread();
    // Whether the figures of this run were read.
    bool ready() const { return m_ready; }
    const QVector<QList<QByteArray>>& figures() const { return m_figures; }

private:
    QVector<QList<QByteArray>> m_figures;
    bool m_ready = false;
};
