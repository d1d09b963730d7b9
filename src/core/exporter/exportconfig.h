#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>

// One export as the export page or a saved favourite describes it.
struct ExportConfig
{
    QString name;
    QDateTime lastUsed;
    QDateTime created;
    // 1 a file written by an exporter plug-in, 2 an export script, 0 unset.
    int type = 0;
    // The export options by key; "channels" and "groups" are read by the exporter base.
    QVariantMap config;
};
