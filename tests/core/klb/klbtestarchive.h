#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <zip.h>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// Readable texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList& list, std::ostream* out)
{
    *out << '{';
    for (int i = 0; i < list.size(); ++i)
        *out << (i ? ", \"" : "\"") << list[i].toStdString() << '"';
    *out << '}';
}

namespace klbtest {

// Builds a zip archive with libzip, entry by entry in the order given.
class ArchiveBuilder
{
public:
    enum Compression { Deflate, Store };

    ArchiveBuilder& add(const QString& name, const QByteArray& bytes, Compression compression = Deflate)
    {
        m_entries.append({name, bytes, compression, false});
        return *this;
    }
    ArchiveBuilder& addDirectory(const QString& name)
    {
        m_entries.append({name, QByteArray(), Store, true});
        return *this;
    }
    ArchiveBuilder& addIndex(const QByteArray& xml) { return add(QStringLiteral("Experiment.xml"), xml); }

    // Writes the archive; false (with a test failure) when libzip refuses.
    bool write(const QString& path) const
    {
        QFile::remove(path);
        int error = 0;
        zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        if (!zip) {
            ADD_FAILURE() << "zip_open failed: " << error;
            return false;
        }
        for (const Entry& e : m_entries) {
            const QByteArray name = e.name.toUtf8();
            zip_int64_t index = -1;
            if (e.directory) {
                index = zip_dir_add(zip, name.constData(), ZIP_FL_ENC_UTF_8);
            } else {
                zip_source_t* source = zip_source_buffer(zip, e.bytes.constData(), zip_uint64_t(e.bytes.size()), 0);
                index = source ? zip_file_add(zip, name.constData(), source, ZIP_FL_ENC_UTF_8) : -1;
                if (index < 0 && source)
                    zip_source_free(source);
                if (index >= 0)
                    zip_set_file_compression(zip, zip_uint64_t(index), e.compression == Store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
            }
            if (index < 0) {
                ADD_FAILURE() << "could not add " << name.constData() << ": " << zip_strerror(zip);
                zip_discard(zip);
                return false;
            }
        }
        if (zip_close(zip) != 0) {
            ADD_FAILURE() << "zip_close failed: " << zip_strerror(zip);
            zip_discard(zip);
            return false;
        }
        return true;
    }

private:
    struct Entry
    {
        QString name;
        QByteArray bytes;
        Compression compression;
        bool directory;
    };
    QList<Entry> m_entries;
};

inline QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

inline void put32(QByteArray& bytes, int at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xff);
}

inline quint32 get32(const QByteArray& bytes, int at)
{
    quint32 v = 0;
    for (int i = 0; i < 4; ++i)
        v |= quint32(quint8(bytes[at + i])) << (8 * i);
    return v;
}

// Offsets of an entry's local header and central-directory header in an archive's bytes (found by
// their signatures followed, at the format's fixed offsets, by the entry's name).
struct EntryHeaders
{
    int local = -1;
    int central = -1;
};

inline EntryHeaders findHeaders(const QByteArray& archive, const QString& name)
{
    const QByteArray n = name.toUtf8();
    EntryHeaders h;
    for (int i = 0; i + 4 <= archive.size(); ++i) {
        const quint32 signature = get32(archive, i);
        if (signature == 0x04034b50 && h.local < 0 && archive.mid(i + 30, n.size()) == n)
            h.local = i;
        if (signature == 0x02014b50 && h.central < 0 && archive.mid(i + 46, n.size()) == n)
            h.central = i;
    }
    return h;
}

// Rewrites the sizes an archive records for one entry (in both headers; -1 leaves a field as it is).
inline void patchSizes(const QString& path, const QString& name, qint64 compressed, qint64 uncompressed)
{
    QByteArray bytes = readAll(path);
    const EntryHeaders h = findHeaders(bytes, name);
    ASSERT_GE(h.local, 0);
    ASSERT_GE(h.central, 0);
    if (compressed >= 0) {
        put32(bytes, h.local + 18, quint32(compressed));
        put32(bytes, h.central + 20, quint32(compressed));
    }
    if (uncompressed >= 0) {
        put32(bytes, h.local + 22, quint32(uncompressed));
        put32(bytes, h.central + 24, quint32(uncompressed));
    }
    writeAll(path, bytes);
}

// A picture tile of one colour, encoded in the given format ("PNG", "JPG").
inline QByteArray solidTile(int width, int height, const QColor& colour, const char* format = "PNG")
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// The index of an experiment: its drawings (patterns) with their metadata items, and any further
// elements of "Experiment" given as XML text.
struct Drawing
{
    QString name;
    QString id;
    QList<QPair<QString, QString>> metadata;
};

inline QByteArray indexXml(const QList<Drawing>& drawings, const QString& more = QString())
{
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Experiment>\n<Drawings>\n");
    for (const Drawing& d : drawings) {
        xml += QStringLiteral("<Drawing><Name>%1</Name><PatternId>%2</PatternId>").arg(d.name.toHtmlEscaped(), d.id);
        if (!d.metadata.isEmpty()) {
            xml += QStringLiteral("<OstrelMetaData>");
            for (const auto& item : d.metadata)
                xml += QStringLiteral("<Item><SampleName>%1</SampleName><SampleValue>%2</SampleValue></Item>")
                           .arg(item.first.toHtmlEscaped(), item.second.toHtmlEscaped());
            xml += QStringLiteral("</OstrelMetaData>");
        }
        xml += QStringLiteral("</Drawing>\n");
    }
    xml += QStringLiteral("</Drawings>\n") + more + QStringLiteral("</Experiment>\n");
    return xml.toUtf8();
}

} // namespace klbtest
