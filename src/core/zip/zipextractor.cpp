#include "zip/zipextractor.h"

#include "zip/ziparchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStorageInfo>

#include <memory>
#include <stdexcept>

namespace {

[[noreturn]] void fail(const QString& message)
{
    throw std::runtime_error(message.toStdString());
}

constexpr qint64 kCopyChunk = 1 << 20;

} // namespace

ZipExtractor::ZipExtractor(const ZipArchive& archive, const QString& archivePath, const QString& folder, Limits limits)
    : m_archive(archive), m_archivePath(archivePath), m_folder(QDir(folder).absolutePath()), m_limits(limits)
{
}

QString ZipExtractor::cleanedName(const QString& name)
{
    QString unified = name;
    unified.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QStringList parts;
    for (const QString& part : unified.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        if (part != QLatin1String(".")) parts << part;
    return parts.join(QLatin1Char('/'));
}

QString ZipExtractor::unsafeNameReason(const QString& name)
{
    QString unified = name;
    unified.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (unified.startsWith(QLatin1Char('/')))
        return QStringLiteral("its name is an absolute path");
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    if (drive.match(unified).hasMatch())
        return QStringLiteral("its name starts with a drive");
    if (unified.contains(QChar(0)))
        return QStringLiteral("its name holds a null character");
    for (const QString& part : unified.split(QLatin1Char('/')))
        if (part == QLatin1String(".."))
            return QStringLiteral("its name climbs out of the folder with \"..\"");
    return QString();
}

void ZipExtractor::checkTotals(qint64 entries, quint64 total) const
{
    if (entries > m_limits.maxEntries)
        fail(QStringLiteral("The archive %1 holds %2 entries, more than the %3 an import extracts.")
                 .arg(m_archivePath)
                 .arg(entries)
                 .arg(m_limits.maxEntries));
    if (total > m_limits.maxTotalBytes)
        fail(QStringLiteral("The archive %1 declares %2 bytes, more than the %3 bytes an import extracts.")
                 .arg(m_archivePath, QString::number(total), QString::number(m_limits.maxTotalBytes)));
    const QStorageInfo storage(m_folder);
    if (storage.isValid() && storage.bytesAvailable() >= 0 && quint64(storage.bytesAvailable()) < total)
        fail(QStringLiteral("There is not enough free space in %1 to extract the archive %2 (%3 bytes needed, %4 "
                            "free).")
                 .arg(m_folder, m_archivePath, QString::number(total), QString::number(storage.bytesAvailable())));
}

quint64 ZipExtractor::copyEntry(const QString& entryName, const QString& filePath)
{
    // A reading failure (damaged data, a bad checksum, a refused size) is the entry's: it throws
    // std::invalid_argument and the other entries go on. A writing failure is the extraction's (a full
    // disk, no rights): it throws std::runtime_error. Either way no partial file is left behind.
    std::unique_ptr<ZipArchive::Stream> in;
    try {
        in = std::make_unique<ZipArchive::Stream>(m_archive, entryName);
    } catch (const std::exception& e) {
        throw std::invalid_argument(e.what());
    }
    QFile out(filePath);
    // NewOnly: an entry never replaces a file (or follows a link) that is already there.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw std::invalid_argument(
            QStringLiteral("could not create %1: %2").arg(filePath, out.errorString()).toStdString());
    const auto discard = [&out] {
        out.close();
        out.remove();
    };
    QByteArray buffer(int(qMin<quint64>(quint64(kCopyChunk), qMax<quint64>(in->entry().size, 1))), Qt::Uninitialized);
    quint64 written = 0;
    for (;;) {
        qint64 n = 0;
        try {
            n = in->read(buffer.data(), buffer.size());
        } catch (const std::exception& e) {
            discard();
            throw std::invalid_argument(e.what());
        }
        if (n <= 0) break;
        if (out.write(buffer.constData(), n) != n) {
            const QString why = out.errorString();
            discard();
            fail(QStringLiteral("Could not write %1 while extracting %2: %3").arg(filePath, m_archivePath, why));
        }
        written += quint64(n);
    }
    out.close();
    return written;
}

ZipExtractor::Result ZipExtractor::extractAll()
{
    Result result;
    const qint64 n = m_archive.count();
    // The count first: a directory of a million entries is refused before it is walked.
    checkTotals(n, 0);
    quint64 declared = 0;
    QList<ZipArchive::Entry> entries;
    entries.reserve(int(n));
    for (qint64 i = 0; i < n; ++i) {
        entries << m_archive.entry(i);
        declared += entries.last().size;
        if (declared > m_limits.maxTotalBytes) break;
    }
    checkTotals(n, declared);

    const QDir folder(m_folder);
    for (qint64 i = 0; i < n; ++i) {
        const ZipArchive::Entry& e = entries.at(int(i));
        const auto refuse = [&](const QString& reason) {
            result.refused << QStringLiteral("The entry \"%1\" of %2 was not extracted: %3.").arg(e.name, m_archivePath, reason);
            result.refusedEntries << e.name;
        };
        const QString reason = unsafeNameReason(e.name);
        if (!reason.isEmpty()) {
            refuse(reason);
            continue;
        }
        if (m_archive.isSymbolicLink(i)) {
            refuse(QStringLiteral("it is a symbolic link"));
            continue;
        }
        const QString relative = cleanedName(e.name);
        if (relative.isEmpty())
            continue; // "./" and the like: the folder itself
        const bool directory = e.name.endsWith(QLatin1Char('/')) || e.name.endsWith(QLatin1Char('\\'));
        const QString path = folder.absoluteFilePath(relative);
        if (directory) {
            if (!QDir().mkpath(path)) refuse(QStringLiteral("its folder could not be made"));
            continue;
        }
        if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
            refuse(QStringLiteral("its folder could not be made"));
            continue;
        }
        try {
            result.bytes += copyEntry(e.name, path);
        } catch (const std::invalid_argument& bad) {
            refuse(QString::fromUtf8(bad.what()));
            continue;
        }
        result.files << path;
        result.entries << e.name;
    }
    return result;
}

QString ZipExtractor::extractEntry(const QString& entryName, const QString& fileName)
{
    if (fileName.isEmpty() || fileName.contains(QLatin1Char('/')) || fileName.contains(QLatin1Char('\\'))
        || fileName == QLatin1String(".") || fileName == QLatin1String(".."))
        fail(QStringLiteral("The file name \"%1\" for the entry %2 of %3 is not a plain name.")
                 .arg(fileName, entryName, m_archivePath));
    const qint64 index = m_archive.indexOf(entryName);
    if (index < 0)
        fail(ZipArchive::notFoundMessage(entryName));
    if (m_archive.isSymbolicLink(index))
        fail(QStringLiteral("The entry \"%1\" of %2 was not extracted: it is a symbolic link.").arg(entryName, m_archivePath));
    const ZipArchive::Entry e = m_archive.entry(index);
    checkTotals(1, e.size);
    const QString path = QDir(m_folder).absoluteFilePath(fileName);
    try {
        copyEntry(entryName, path);
    } catch (const std::invalid_argument& bad) {
        fail(QStringLiteral("The entry \"%1\" of %2 was not extracted: %3.")
                 .arg(entryName, m_archivePath, QString::fromUtf8(bad.what())));
    }
    return path;
}
