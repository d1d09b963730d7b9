#include "zip/ziparchive.h"

#include <QFile>
#include <QFileInfo>

#include <zip.h>

#include <limits>
#include <memory>
#include <new>
#include <stdexcept>

namespace {

[[noreturn]] void fail(const QString& message)
{
    throw std::runtime_error(message.toStdString());
}

struct FileCloser
{
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ZipFile = std::unique_ptr<zip_file_t, FileCloser>;

// Refuses sizes that cannot be held, or that a small compressed entry could only reach as a bomb.
void checkDeclaredSize(const QString& name, quint64 size, quint64 compressedSize)
{
    if (size > ZipArchive::kMaximumEntrySize)
        fail(QStringLiteral("The archive entry %1 declares %2 bytes, more than can be read (2 GiB).")
                 .arg(name, QString::number(size)));
    const bool overRatio = compressedSize < std::numeric_limits<quint64>::max() / ZipArchive::kMaximumRatio
                           && size > compressedSize * ZipArchive::kMaximumRatio;
    if (size > ZipArchive::kRatioCheckedAbove && overRatio)
        fail(QStringLiteral("The archive entry %1 declares %2 bytes from %3 compressed bytes, more than %4 "
                            "times its stored size; it is not read.")
                 .arg(name, QString::number(size), QString::number(compressedSize),
                      QString::number(ZipArchive::kMaximumRatio)));
}

} // namespace

ZipArchive::ZipArchive(const QString& path)
{
    // An empty file is no archive, although the zip library would open it as an empty one.
    const QFileInfo info(path);
    if (!info.isFile() || info.size() == 0)
        fail(QStringLiteral("Could not open zip file for reading."));
    int error = 0;
    m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!m_zip)
        fail(QStringLiteral("Could not open zip file for reading."));
}

ZipArchive::~ZipArchive()
{
    if (m_zip)
        zip_discard(m_zip);
}

QString ZipArchive::notFoundMessage(const QString& name)
{
    return QStringLiteral("Could not locate the specified file: ") + name;
}

bool ZipArchive::isSymbolicLink(qint64 index) const
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (index < 0 || zip_file_get_external_attributes(m_zip, zip_uint64_t(index), 0, &system, &attributes) != 0)
        return false;
    // Unix keeps st_mode in the high half; 0120000 is S_IFLNK.
    return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & 0170000) == 0120000;
}

qint64 ZipArchive::count() const
{
    return zip_get_num_entries(m_zip, 0);
}

QStringList ZipArchive::names() const
{
    QStringList names;
    const qint64 n = count();
    names.reserve(int(qMin<qint64>(n, 1 << 20)));
    for (qint64 i = 0; i < n; ++i) {
        if (const char* name = zip_get_name(m_zip, zip_uint64_t(i), 0))
            names << QString::fromUtf8(name);
    }
    return names;
}

qint64 ZipArchive::indexOf(const QString& name) const
{
    return zip_name_locate(m_zip, name.toUtf8().constData(), 0);
}

qint64 ZipArchive::requireIndex(const QString& name) const
{
    const qint64 index = indexOf(name);
    if (index < 0)
        fail(notFoundMessage(name));
    return index;
}

ZipArchive::Entry ZipArchive::entry(qint64 index) const
{
    zip_stat_t st;
    zip_stat_init(&st);
    if (index < 0 || zip_stat_index(m_zip, zip_uint64_t(index), 0, &st) != 0)
        fail(QString::fromUtf8(zip_strerror(m_zip)));
    Entry e;
    if (st.valid & ZIP_STAT_NAME)
        e.name = QString::fromUtf8(st.name);
    if (st.valid & ZIP_STAT_SIZE)
        e.size = st.size;
    if (st.valid & ZIP_STAT_COMP_SIZE)
        e.compressedSize = st.comp_size;
    return e;
}

ZipArchive::Entry ZipArchive::entry(const QString& name) const
{
    return entry(requireIndex(name));
}

QByteArray ZipArchive::read(const QString& name) const
{
    return read(requireIndex(name));
}

QByteArray ZipArchive::read(qint64 index) const
{
    const Entry e = entry(index);
    checkDeclaredSize(e.name, e.size, e.compressedSize);

    const auto libraryError = [&e](const char* text) {
        fail(QStringLiteral("%1 (%2)").arg(QString::fromUtf8(text), e.name));
    };
    ZipFile file(zip_fopen_index(m_zip, zip_uint64_t(index), 0));
    if (!file)
        libraryError(zip_strerror(m_zip));

    QByteArray bytes;
    try {
        bytes = QByteArray(int(e.size), Qt::Uninitialized);
    } catch (const std::bad_alloc&) {
        fail(QStringLiteral("Not enough memory to read the archive entry %1 (%2 bytes).").arg(e.name, QString::number(e.size)));
    }
    qint64 total = 0;
    while (total < qint64(e.size)) {
        const zip_int64_t n = zip_fread(file.get(), bytes.data() + total, zip_uint64_t(qint64(e.size) - total));
        if (n < 0)
            libraryError(zip_file_strerror(file.get()));
        if (n == 0)
            break;
        total += n;
    }
    // Reading on to the end lets the library check the length and the CRC; a byte beyond the declared
    // size means the directory lied about it.
    char extra = 0;
    const zip_int64_t n = zip_fread(file.get(), &extra, 1);
    if (n < 0)
        libraryError(zip_file_strerror(file.get()));
    if (n > 0 || total != qint64(e.size))
        fail(QStringLiteral("The archive entry %1 does not hold the %2 bytes its directory declares.")
                 .arg(e.name, QString::number(e.size)));
    return bytes;
}

ZipArchive::Stream::Stream(const ZipArchive& archive, const QString& name)
    : m_entry(archive.entry(name))
{
    checkDeclaredSize(m_entry.name, m_entry.size, m_entry.compressedSize);
    m_file = zip_fopen_index(archive.m_zip, zip_uint64_t(archive.requireIndex(name)), 0);
    if (!m_file)
        fail(QStringLiteral("%1 (%2)").arg(QString::fromUtf8(zip_strerror(archive.m_zip)), m_entry.name));
}

ZipArchive::Stream::~Stream()
{
    if (m_file)
        zip_fclose(m_file);
}

qint64 ZipArchive::Stream::read(char* buffer, qint64 max)
{
    if (m_atEnd || max <= 0)
        return 0;
    const auto libraryError = [this] {
        fail(QStringLiteral("%1 (%2)").arg(QString::fromUtf8(zip_file_strerror(m_file)), m_entry.name));
    };
    const quint64 left = m_entry.size - m_total;
    if (left == 0) {
        // Reading on past the declared size lets the library check the length and the CRC.
        char extra = 0;
        const zip_int64_t n = zip_fread(m_file, &extra, 1);
        if (n < 0)
            libraryError();
        if (n > 0)
            fail(QStringLiteral("The archive entry %1 does not hold the %2 bytes its directory declares.")
                     .arg(m_entry.name, QString::number(m_entry.size)));
        m_atEnd = true;
        return 0;
    }
    const zip_int64_t n = zip_fread(m_file, buffer, zip_uint64_t(qMin<quint64>(quint64(max), left)));
    if (n < 0)
        libraryError();
    if (n == 0)
        fail(QStringLiteral("The archive entry %1 does not hold the %2 bytes its directory declares.")
                 .arg(m_entry.name, QString::number(m_entry.size)));
    m_total += quint64(n);
    return n;
}
