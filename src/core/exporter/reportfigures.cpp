#include "exporter/reportfigures.h"

#include "qaqc/qaqcmodule.h"
#include "sessionmanager.h"

#include <QBuffer>
#include <QPixmap>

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
        figures.append(pngs);
    }
    return figures;
}
