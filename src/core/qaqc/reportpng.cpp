#include "qaqc/reportpng.h"

#include <QBuffer>
#include <QImage>
#include <QtEndian>

#include <zlib.h>

#include <algorithm>

namespace {

// Deflate level of the pixel data: plots compress nearly as well here as at the default level, in a
// third of the time.
constexpr int kDeflateLevel = 3;

void appendUInt32(QByteArray& out, quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
}

// One chunk: length, type, data and the CRC of type and data.
void appendChunk(QByteArray& out, const char* type, const QByteArray& data)
{
    appendUInt32(out, quint32(data.size()));
    const int start = out.size();
    out.append(type, 4);
    out.append(data);
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(out.constData() + start),
                            uInt(out.size() - start));
    appendUInt32(out, quint32(crc));
}

QByteArray viaQt(const QImage& image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) return QByteArray();
    return png;
}

} // namespace

QByteArray reportPng(const QImage& image)
{
    if (image.isNull()) return QByteArray();
    if (!image.textKeys().isEmpty() || !image.offset().isNull()) return viaQt(image);

    const bool alpha = image.hasAlphaChannel();
    const QImage pixels = image.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    if (pixels.isNull()) return QByteArray();
    const size_t width = size_t(pixels.width());
    const size_t height = size_t(pixels.height());
    const size_t rowBytes = width * (alpha ? 4 : 3);
    const size_t rawSize = (rowBytes + 1) * height;
    // Beyond a gigabyte of pixels the deflate bound would not fit a byte array's size: Qt's writer
    // streams such an image instead.
    if (rawSize > (size_t(1) << 30)) return viaQt(image);

    // Each row: filter type 0 (none), then the row's bytes, deflated as they are read.
    z_stream stream{};
    if (deflateInit(&stream, kDeflateLevel) != Z_OK) return QByteArray();
    QByteArray packed(int(deflateBound(&stream, uLong(rawSize))), Qt::Uninitialized);
    stream.next_out = reinterpret_cast<Bytef*>(packed.data());
    stream.avail_out = uInt(packed.size());
    Bytef filter = 0;
    bool ok = true;
    for (size_t y = 0; ok && y < height; ++y) {
        stream.next_in = &filter;
        stream.avail_in = 1;
        ok = deflate(&stream, Z_NO_FLUSH) == Z_OK && stream.avail_in == 0;
        stream.next_in = const_cast<Bytef*>(pixels.constScanLine(int(y)));
        stream.avail_in = uInt(rowBytes);
        ok = ok && deflate(&stream, Z_NO_FLUSH) == Z_OK && stream.avail_in == 0;
    }
    ok = ok && deflate(&stream, Z_FINISH) == Z_STREAM_END;
    packed.resize(int(stream.total_out));
    deflateEnd(&stream);
    if (!ok) return QByteArray();

    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray header;
    appendUInt32(header, quint32(width));
    appendUInt32(header, quint32(height));
    header.append(char(8));                 // bits per sample
    header.append(char(alpha ? 6 : 2));     // colour type: RGBA or RGB
    header.append(3, char(0));              // deflate, adaptive filtering method, no interlace
    appendChunk(png, "IHDR", header);
    if (image.dotsPerMeterX() > 0 || image.dotsPerMeterY() > 0) {
        QByteArray resolution;
        appendUInt32(resolution, quint32(std::max(image.dotsPerMeterX(), 0)));
        appendUInt32(resolution, quint32(std::max(image.dotsPerMeterY(), 0)));
        resolution.append(char(1)); // per metre
        appendChunk(png, "pHYs", resolution);
    }
    appendChunk(png, "IDAT", packed);
    appendChunk(png, "IEND", QByteArray());
    return png;
}
