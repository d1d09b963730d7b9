/*
 * Encodes the QA/QC modules' figures as PNG and holds them for one export run, so that a run on
 * another thread can use them without touching pixmaps.
 */
#include "exporter/reportfigures.h"

#include "qaqc/qaqcmodule.h"
#include "sessionmanager.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QPixmap>
#include <QThread>

QVector<QList<QByteArray>> qaqcFiguresAsPng()
{
    QVector<QList<QByteArray>> figures;
    for (QAQCModule* module : Session().qaqcModules()) {
        QList<QByteArray> pngs;
        for (const QPixmap& figure : module->figures()) {
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            if (!figure.isNull() && figure.save(&buffer, "PNG"))
                pngs.append(png);
        }
        // Appended even when empty, so that the position in the outer list still matches the
        // module.
        figures.append(pngs);
    }
    return figures;
}

void RunFigures::read(bool wanted)
{
    m_figures.clear();
    m_ready = false;
    // Stays not ready here, so a later readIfOnMainThread() can still read the figures.
    if (!wanted)
        return;
    m_figures = qaqcFiguresAsPng();
    m_ready = true;
}

void RunFigures::readIfOnMainThread()
{
    if (!m_ready && QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
        read(true);
}
