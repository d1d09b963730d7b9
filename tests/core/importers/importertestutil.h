#pragma once

#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

// The hand-written fixture files of the importers.
inline QString fixture(const QString& relativePath)
{
    return ostreltest::sourceDir() + QStringLiteral("/tests/data/importers/") + relativePath;
}

// Real exports of other people's instruments, kept outside the repository.
inline QString outsideData()
{
    return QDir::cleanPath(ostreltest::sourceDir() + QStringLiteral("/../shared/testdata/outside"));
}

inline QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(bytes) == bytes.size();
}
