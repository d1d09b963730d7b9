#pragma once

#include "readback.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>
#include <limits>

namespace writertest {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

inline QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// A folder nobody may write to. Permissions do not stop the super-user, so then a folder of a
// read-only file system stands in (without room for an older file).
struct ReadOnlyFolder
{
    QTemporaryDir dir;
    QString path;
    bool canHoldOlderFile = true;

    ReadOnlyFolder()
    {
        path = dir.path() + QStringLiteral("/locked");
        QDir().mkpath(path);
        writeBytes(path + QStringLiteral("/old.xlsx"), "older workbook");
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        QFile probe(path + QStringLiteral("/probe"));
        if (probe.open(QIODevice::WriteOnly)) {
            probe.close();
            probe.remove();
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            path = QStringLiteral("/sys");
            canHoldOlderFile = false;
        }
    }
    ~ReadOnlyFolder()
    {
        if (canHoldOlderFile)
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
};

// Entries of a folder other than "." and "..", hidden ones included: what a failed write left.
inline QStringList folderEntries(const QString& path)
{
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace writertest
