#pragma once

#include "ostrelcore_global.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

class KLBFile;

// The Python face of KLBFile: its constructor, and the picture call a script makes on a KLBFile.
class OSTREL_CORE_EXPORT KLBDecorator : public QObject
{
    Q_OBJECT

public slots:
    // A new archive reader; the caller (Python) owns it.
    KLBFile* new_KLBFile(const QString& filePath);
    // The imported picture as a map: "name", "pixmap", "topLeft", "topRight", "bottomLeft",
    // "bottomRight" and "boundingRect". The default quality takes the widest resolution of each tile.
    QVariantMap getImage(KLBFile* file, const QString& name, int quality = -1);
};
