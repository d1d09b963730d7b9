// The pictures of an archive: tiled pictures assembled with their stage corners, the pictures of a
// pattern and any entry decoded as an image.

#include "klb/klbfile.h"

#include "zip/ziparchive.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPolygonF>

#include <pugixml.hpp>

#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

[[noreturn]] void fail(const QString& message)
{
    throw std::runtime_error(message.toStdString());
}

std::string text(const pugi::xml_node& node, const char* name)
{
    return node.child(name).text().get();
}

// The standard conversions: leading blanks skipped, trailing text ignored, no number throws
// std::invalid_argument, a number out of range std::out_of_range.
int integer(const pugi::xml_node& node, const char* name)
{
    return std::stoi(text(node, name));
}

double coordinate(const pugi::xml_node& node, const char* name)
{
    return double(std::stof(text(node, name)));
}

// The laser software writes where a tile is stored as a path below its experiment folder; the
// archive holds it under a name with "/" separators and blanks encoded.
QString entryName(const QString& savedPath)
{
    QString name = savedPath;
    name.remove(QStringLiteral("Experiment\\"));
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name.replace(QLatin1Char(' '), QStringLiteral("%20"));
    return name;
}

QImage decode(const QByteArray& bytes)
{
    return QImage::fromData(bytes);
}

// Formats a painter cannot draw on are assembled in 32-bit colour instead.
QImage::Format paintableFormat(QImage::Format format)
{
    switch (format) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Indexed8:
        return QImage::Format_ARGB32;
    default:
        return format;
    }
}

} // namespace

KLBImage KLBFile::getImage(const QString& name, KLBImageType type, int quality) const
{
    const pugi::xml_node family = m_index->child("Experiment").child(type == ImportedImages ? "ImportedImages" : "SampleMaps");
    const QByteArray wanted = name.toUtf8();
    pugi::xml_node picture;
    for (const pugi::xml_node& child : family.children()) {
        if (child.type() == pugi::node_element && std::strcmp(child.child("SampleName").text().get(), wanted.constData()) == 0) {
            picture = child;
            break;
        }
    }
    if (!picture)
        fail(QStringLiteral("A sample map of the specified name cannot be found."));
    // Pixmaps exist only in a graphical application; without one Qt would end the process.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        fail(QStringLiteral("Pictures can only be assembled in the graphical application."));

    std::vector<pugi::xml_node> tiles;
    for (const pugi::xml_node& tile : picture.child("LayerdImages").children()) {
        if (tile.type() == pugi::node_element)
            tiles.push_back(tile);
    }
    // The grid holds no more columns or rows than there are tiles, so a declared count cannot make it
    // larger than the index itself.
    const auto segments = [&](const char* field, const char* what) {
        const int count = integer(picture, field);
        if (count < 0 || size_t(count) > qMax<size_t>(tiles.size(), 1))
            fail(QStringLiteral("The picture %1 declares %2 tile %3, but lists %4 tiles.")
                     .arg(name, QString::number(count), QLatin1String(what), QString::number(tiles.size())));
        return qMax(count, 1);
    };
    const int columns = segments("NoOfXsegment", "columns");
    const int rows = segments("NoOfYsegment", "rows");

    // The entry of each grid cell (empty where no tile lies), indexed by column first. Tiles are
    // decoded one at a time while they are drawn, so a large picture never holds all of them at once;
    // only those of row 0 and column 0, which size the picture, are decoded before.
    std::vector<QString> entries(size_t(columns) * size_t(rows));
    std::vector<QImage> decoded(entries.size());
    const auto cell = [rows](int column, int row) { return size_t(column) * size_t(rows) + size_t(row); };

    const ZipArchive zip(m_filePath);
    for (size_t t = 0; t < tiles.size(); ++t) {
        const pugi::xml_node& tile = tiles[t];
        const int row = integer(tile, "Row");
        const int column = integer(tile, "Column");
        if (row < 0 || row >= rows || column < 0 || column >= columns)
            fail(QStringLiteral("The picture %1 has its tile %2 at row %3, column %4, outside its grid of %5 rows "
                                "and %6 columns.")
                     .arg(name, QString::number(t + 1), QString::number(row), QString::number(column),
                          QString::number(rows), QString::number(columns)));
        std::map<int, QString> resolutions;
        for (const pugi::xml_node& resolution : tile.child("thumbInfoList").children()) {
            if (resolution.type() == pugi::node_element)
                resolutions[integer(resolution, "DecodeWidth")] =
                    entryName(QString::fromUtf8(resolution.child("SavedPath").text().get()));
        }
        if (resolutions.empty())
            fail(QStringLiteral("The picture %1 has its tile %2 (row %3, column %4) without a stored resolution.")
                     .arg(name, QString::number(t + 1), QString::number(row), QString::number(column)));
        // Quality 0 is the widest resolution, 1 the next narrower and so on; anything else the widest.
        const int n = int(resolutions.size());
        const int position = (quality >= 0 && quality < n) ? n - 1 - quality : n - 1;
        auto chosen = resolutions.begin();
        std::advance(chosen, position);
        zip.entry(chosen->second); // a missing entry fails here, whether or not a later tile replaces it
        entries[cell(column, row)] = chosen->second;
    }
    const auto tileAt = [&](int column, int row) -> QImage& {
        QImage& image = decoded[cell(column, row)];
        QString& entry = entries[cell(column, row)];
        if (!entry.isEmpty()) {
            image = decode(zip.read(entry));
            entry.clear();
        }
        return image;
    };

    // The picture's width comes from the tiles of row 0, its height from those of column 0.
    std::vector<int> rowHeights(size_t(rows), 0);
    int width = 0;
    for (int c = 0; c < columns; ++c)
        width += tileAt(c, 0).width();
    int height = 0;
    for (int r = 0; r < rows; ++r) {
        rowHeights[size_t(r)] = tileAt(0, r).height();
        height += rowHeights[size_t(r)];
    }

    KLBImage result;
    result.name = name;
    const QImage& origin = tileAt(0, 0);
    const QImage::Format format = origin.isNull() ? QImage::Format_Invalid : paintableFormat(origin.format());
    QImage assembled = format == QImage::Format_Invalid ? QImage() : QImage(width, height, format);
    if (!assembled.isNull()) {
        assembled.fill(QColor(0, 0, 0, 0));
        QPainter painter(&assembled);
        int y = 0;
        for (int r = 0; r < rows; ++r) {
            int x = 0;
            for (int c = 0; c < columns; ++c) {
                QImage& tile = tileAt(c, r);
                if (!tile.isNull())
                    painter.drawImage(x, y, tile);
                x += tile.width();
                tile = QImage(); // drawn: its memory goes back at once
            }
            y += rowHeights[size_t(r)];
        }
        painter.end();
        result.pixmap = QPixmap::fromImage(std::move(assembled));
    }

    result.topLeft = QPointF(coordinate(picture, "Point1X"), coordinate(picture, "Point1Y"));
    result.topRight = QPointF(coordinate(picture, "Point2X"), coordinate(picture, "Point2Y"));
    result.bottomRight = QPointF(coordinate(picture, "Point3X"), coordinate(picture, "Point3Y"));
    result.bottomLeft = QPointF(coordinate(picture, "Point4X"), coordinate(picture, "Point4Y"));
    result.boundingRect =
        QPolygonF({result.topLeft, result.topRight, result.bottomRight, result.bottomLeft}).boundingRect();
    return result;
}

QImage KLBFile::imageForPatternName(const QString& name, const QString& imageName) const
{
    for (const pugi::xml_node& pattern : m_index->child("Experiment").child("Drawings").children()) {
        if (pattern.type() != pugi::node_element || QString::fromUtf8(pattern.child("Name").text().get()) != name)
            continue;
        const QString id = QString::fromUtf8(pattern.child("PatternId").text().get());
        return decode(readFile(QStringLiteral("ScanData/%1/Images/%2.png").arg(id, imageName), true));
    }
    return QImage();
}

QImage KLBFile::imageByPath(const QString& path) const
{
    return decode(readFile(path, true));
}
