#include "python/pythoninstallation.h"

#include "log/log.h"
#include "python/pythonruntime.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QSettings>
#include <QtEndian>

namespace {

const QStringList kRequiredFiles = {QStringLiteral("site.py")};

quint32 le32(const char* p)
{
    return qFromLittleEndian<quint32>(p);
}

quint16 le16(const char* p)
{
    return qFromLittleEndian<quint16>(p);
}

} // namespace

QString defaultPythonPath()
{
    QString path;
    for (const QString& entry : ostrelpy::configuredModulePath())
        path += QDir::fromNativeSeparators(entry) + QLatin1Char(';');
    return path;
}

QStringList zipEntryNames(const QString& archivePath)
{
    QStringList names;
    QFile file(archivePath);
    if (!file.open(QIODevice::ReadOnly))
        return names;
    // The end-of-central-directory record sits in the last 22 bytes plus at most 64 KiB of comment.
    const qint64 size = file.size();
    const qint64 tail = qMin<qint64>(size, 22 + 65535);
    if (tail < 22 || !file.seek(size - tail))
        return names;
    const QByteArray end = file.read(tail);
    int eocd = -1;
    for (int i = end.size() - 22; i >= 0; --i) {
        if (le32(end.constData() + i) == 0x06054b50) {
            eocd = i;
            break;
        }
    }
    if (eocd < 0)
        return names;
    const quint16 count = le16(end.constData() + eocd + 10);
    const quint32 directorySize = le32(end.constData() + eocd + 12);
    const quint32 directoryOffset = le32(end.constData() + eocd + 16);
    if (qint64(directoryOffset) + directorySize > size || !file.seek(directoryOffset))
        return names;
    const QByteArray directory = file.read(directorySize);
    int pos = 0;
    for (int i = 0; i < count; ++i) {
        if (pos + 46 > directory.size() || le32(directory.constData() + pos) != 0x02014b50)
            break;
        const quint16 nameLength = le16(directory.constData() + pos + 28);
        const quint16 extraLength = le16(directory.constData() + pos + 30);
        const quint16 commentLength = le16(directory.constData() + pos + 32);
        if (pos + 46 + nameLength > directory.size())
            break;
        names << QString::fromUtf8(directory.constData() + pos + 46, nameLength);
        pos += 46 + nameLength + extraLength + commentLength;
    }
    return names;
}

bool pythonPathIsValid()
{
    const QString path = QSettings().value(QStringLiteral("Paths/PythonPath"), defaultPythonPath()).toString();
    QMap<QString, bool> found;
    for (const QString& name : kRequiredFiles)
        found.insert(name, false);

    for (const QString& entry : path.split(QLatin1Char(';'))) {
        if (entry.endsWith(QLatin1String("zip"))) {
            const QStringList entries = zipEntryNames(entry);
            for (auto it = found.begin(); it != found.end(); ++it) {
                for (const QString& e : entries) {
                    if (e.contains(it.key())) {
                        it.value() = true;
                        break;
                    }
                }
            }
        } else {
            const QDir folder(entry.isEmpty() ? QStringLiteral(".") : entry);
            for (auto it = found.begin(); it != found.end(); ++it) {
                if (!folder.entryList({it.key() + QLatin1Char('*')}).isEmpty())
                    it.value() = true;
            }
        }
    }
    for (bool f : found)
        if (!f)
            return false;
    return true;
}

bool resetInvalidPythonPath()
{
    if (pythonPathIsValid())
        return true;
    OvLog().information(QStringLiteral("The python path was invalid and was therefore reset to the default."));
    QSettings().setValue(QStringLiteral("Paths/PythonPath"), defaultPythonPath());
    return false;
}
