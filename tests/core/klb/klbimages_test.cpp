#include "klbtestarchive.h"

#include "klb/klbfile.h"

#include <QTemporaryDir>

#include <functional>
#include <stdexcept>

namespace {

using namespace klbtest;

// One stored resolution of a tile: its width text and its path as the laser software writes it.
struct Resolution
{
    QString width;
    QString savedPath;
};

QString tileXml(const QString& row, const QString& column, const QList<Resolution>& resolutions)
{
    QString xml = QStringLiteral("<Tile><Row>%1</Row><Column>%2</Column><thumbInfoList>").arg(row, column);
    for (const Resolution& r : resolutions)
        xml += QStringLiteral("<Thumb><DecodeWidth>%1</DecodeWidth><SavedPath>%2</SavedPath></Thumb>")
                   .arg(r.width, r.savedPath.toHtmlEscaped());
    return xml + QStringLiteral("</thumbInfoList></Tile>");
}

// A picture of the index with its segment counts, tiles and corner texts (x1, y1, ... x4, y4).
QString pictureXml(const QString& name, const QString& columns, const QString& rows, const QStringList& tiles,
                   const QStringList& corners = {"0", "0", "1", "0", "1", "1", "0", "1"})
{
    QString xml = QStringLiteral("<Picture><SampleName>%1</SampleName><NoOfXsegment>%2</NoOfXsegment>"
                                 "<NoOfYsegment>%3</NoOfYsegment><LayerdImages>")
                      .arg(name.toHtmlEscaped(), columns, rows);
    xml += tiles.join(QString()) + QStringLiteral("</LayerdImages>");
    for (int p = 0; p < 4; ++p)
        xml += QStringLiteral("<Point%1X>%2</Point%1X><Point%1Y>%3</Point%1Y>")
                   .arg(QString::number(p + 1), corners.value(2 * p), corners.value(2 * p + 1));
    return xml + QStringLiteral("</Picture>");
}

QString importedImages(const QStringList& pictures)
{
    return QStringLiteral("<ImportedImages>") + pictures.join(QString()) + QStringLiteral("</ImportedImages>");
}

// The tile path as stored for an entry name below "Pictures/".
QString saved(const QString& file)
{
    return QStringLiteral("Experiment\\Pictures\\") + file;
}

class KLBPictures : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(tmp.isValid()); }

    // An archive with the pictures' index and the tiles under "Pictures/".
    std::unique_ptr<KLBFile> archive(const QString& more, const QList<QPair<QString, QByteArray>>& tiles,
                                     const QList<Drawing>& drawings = {})
    {
        ArchiveBuilder b;
        b.addIndex(indexXml(drawings, more));
        for (const auto& t : tiles)
            b.add(t.first, t.second);
        const QString path = tmp.filePath(QStringLiteral("pictures%1.klb").arg(++m_count));
        EXPECT_TRUE(b.write(path));
        return std::make_unique<KLBFile>(path);
    }

    QTemporaryDir tmp;
    int m_count = 0;
};

TEST_F(KLBPictures, QualityPicksATileResolutionCountedFromTheWidest)
{
    // Listed out of order: the widths order the resolutions.
    const QString tile = tileXml("0", "0",
                                 {{"1024", saved("t1024.png")}, {"4096", saved("t4096.png")}, {"256", saved("t256.png")}});
    auto klb = archive(importedImages({pictureXml("Overview", "1", "1", {tile})}),
                       {{"Pictures/t256.png", solidTile(256, 2, Qt::red)},
                        {"Pictures/t1024.png", solidTile(1024, 2, Qt::green)},
                        {"Pictures/t4096.png", solidTile(4096, 2, Qt::blue)}});
    const struct
    {
        int quality;
        int width;
    } cases[] = {{0, 4096}, {-1, 4096}, {1, 1024}, {2, 256}, {3, 4096}, {5, 4096}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.quality);
        const KLBImage image = klb->getImportedImage("Overview", c.quality);
        EXPECT_EQ(image.name, "Overview");
        EXPECT_EQ(image.pixmap.width(), c.width);
        EXPECT_EQ(image.pixmap.height(), 2);
    }
}

TEST_F(KLBPictures, StoredPathsBecomeEntryNamesWithEncodedBlanks)
{
    const QString tile = tileXml("0", "0", {{"64", "Experiment\\ScanData\\Map 1\\tile_0_0.jpg"}});
    auto klb = archive("<SampleMaps>" + pictureXml("Map 1", "1", "1", {tile}) + "</SampleMaps>",
                       {{"ScanData/Map%201/tile_0_0.jpg", solidTile(64, 32, QColor(200, 40, 40), "JPG")}});
    const KLBImage map = klb->getSampleMap("Map 1", -1);
    ASSERT_EQ(map.pixmap.size(), QSize(64, 32));
    const QColor centre = map.pixmap.toImage().pixelColor(32, 16);
    EXPECT_NEAR(centre.red(), 200, 8); // JPEG keeps a solid colour within a few levels
    EXPECT_NEAR(centre.green(), 40, 8);
    EXPECT_NEAR(centre.blue(), 40, 8);
    // Sample maps and imported pictures are separate families.
    EXPECT_THROW(klb->getImportedImage("Map 1", -1), std::runtime_error);
}

TEST_F(KLBPictures, TilesArePlacedRowByRowAtTheirOwnSizes)
{
    const QColor colours[2][2] = {{Qt::red, Qt::green}, {Qt::blue, Qt::yellow}}; // [column][row]
    QStringList tiles;
    QList<QPair<QString, QByteArray>> entries;
    for (int row : {1, 0}) {
        for (int column : {1, 0}) {
            const QString file = QStringLiteral("t%1%2.png").arg(column).arg(row);
            tiles << tileXml(QString::number(row), QString::number(column), {{"100", saved(file)}});
            entries.append({"Pictures/" + file, solidTile(100, 50, colours[column][row])});
        }
    }
    auto klb = archive(importedImages({pictureXml("Grid", "2", "2", tiles)}), entries);
    const QImage picture = klb->getImportedImage("Grid", 0).pixmap.toImage();
    ASSERT_EQ(picture.size(), QSize(200, 100));
    const struct
    {
        int x, y, column, row;
    } probes[] = {{0, 0, 0, 0}, {99, 49, 0, 0}, {100, 0, 1, 0}, {0, 50, 0, 1}, {100, 50, 1, 1}, {199, 99, 1, 1}};
    for (const auto& p : probes)
        EXPECT_EQ(picture.pixelColor(p.x, p.y), colours[p.column][p.row]) << p.x << "," << p.y;
}

TEST_F(KLBPictures, SmallerTilesLeaveTheRestTransparent)
{
    const QStringList tiles = {tileXml("0", "0", {{"100", saved("a.png")}}), tileXml("0", "1", {{"100", saved("b.png")}})};
    auto klb = archive(importedImages({pictureXml("Strip", "2", "1", tiles)}),
                       {{"Pictures/a.png", solidTile(100, 50, Qt::red)}, {"Pictures/b.png", solidTile(60, 20, Qt::blue)}});
    const QImage picture = klb->getImportedImage("Strip", -1).pixmap.toImage();
    ASSERT_EQ(picture.size(), QSize(160, 50)); // height from the first column's tile
    EXPECT_EQ(picture.pixelColor(120, 10), QColor(Qt::blue));
    EXPECT_EQ(picture.pixelColor(120, 40), QColor(0, 0, 0, 0));
}

TEST_F(KLBPictures, ZeroSegmentsReadAsOneAndPalettedTilesStillAssemble)
{
    // A paletted first tile: its format cannot be painted on, the picture is made in full colour.
    QImage paletted(40, 30, QImage::Format_Indexed8);
    paletted.setColorTable({qRgb(10, 20, 30)});
    paletted.fill(0);
    QByteArray palettedPng;
    QBuffer buffer(&palettedPng);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(paletted.save(&buffer, "PNG"));

    auto klb = archive(importedImages({pictureXml("Single", "0", "0", {tileXml("0", "0", {{"40", saved("s.png")}})}),
                                       pictureXml("Pair", "2", "1",
                                                  {tileXml("0", "0", {{"40", saved("s.png")}}),
                                                   tileXml("0", "1", {{"40", saved("g.png")}})})}),
                       {{"Pictures/s.png", palettedPng}, {"Pictures/g.png", solidTile(40, 30, Qt::green)}});
    const QImage single = klb->getImportedImage("Single", -1).pixmap.toImage();
    ASSERT_EQ(single.size(), QSize(40, 30));
    EXPECT_EQ(single.pixelColor(5, 5), QColor(10, 20, 30));
    const QImage pair = klb->getImportedImage("Pair", -1).pixmap.toImage();
    ASSERT_EQ(pair.size(), QSize(80, 30));
    EXPECT_EQ(pair.pixelColor(5, 5), QColor(10, 20, 30));
    EXPECT_EQ(pair.pixelColor(60, 5), QColor(Qt::green));
}

TEST_F(KLBPictures, CornersPlaceThePictureAndBoundIt)
{
    const QString tile = tileXml("0", "0", {{"4", saved("c.png")}});
    auto klb = archive(importedImages({pictureXml("Diamond", "1", "1", {tile}, {"0", "5", "5", "0", "10", "5", "5", "10"}),
                                       pictureXml("Texts", "1", "1", {tile}, {"12.5", "-3", " 7mm", "2.5e1", "0.1", "0", "0", "0"})}),
                       {{"Pictures/c.png", solidTile(4, 4, Qt::red)}});
    const KLBImage diamond = klb->getImportedImage("Diamond", -1);
    EXPECT_EQ(diamond.topLeft, QPointF(0, 5));
    EXPECT_EQ(diamond.topRight, QPointF(5, 0));
    EXPECT_EQ(diamond.bottomRight, QPointF(10, 5));
    EXPECT_EQ(diamond.bottomLeft, QPointF(5, 10));
    EXPECT_EQ(diamond.boundingRect, QRectF(0, 0, 10, 10));

    const KLBImage texts = klb->getImportedImage("Texts", -1);
    EXPECT_EQ(texts.topLeft, QPointF(12.5, -3.0));
    EXPECT_EQ(texts.topRight, QPointF(7.0, 25.0));
    // Single precision, widened: 0.1 is the float nearest to it.
    EXPECT_EQ(texts.bottomRight.x(), double(0.1f));
    EXPECT_NE(texts.bottomRight.x(), 0.1);
}

TEST_F(KLBPictures, PicturesThatCannotBeAssembledAreRefused)
{
    const QString ok = saved("ok.png");
    const auto one = [&](const QString& row, const QString& column) { return tileXml(row, column, {{"10", ok}}); };
    struct Case
    {
        const char* what;
        QString picture;            // the picture "P"
        const char* message;        // the error's text or part of it
        bool exact;
    };
    const Case cases[] = {
        {"row outside the grid", pictureXml("P", "2", "2", {one("0", "0"), one("2", "0"), one("0", "1"), one("1", "1")}),
         "tile 2 at row 2, column 0", false},
        {"column outside the grid", pictureXml("P", "1", "1", {one("0", "1")}), "tile 1 at row 0, column 1", false},
        {"negative row", pictureXml("P", "1", "1", {one("-1", "0")}), "tile 1 at row -1", false},
        {"negative count", pictureXml("P", "-2", "1", {one("0", "0")}), "declares -2 tile columns", false},
        {"count of millions", pictureXml("P", "1", "1000000", {one("0", "0")}), "declares 1000000 tile rows", false},
        {"more columns than tiles", pictureXml("P", "3", "1", {one("0", "0"), one("0", "1")}), "lists 2 tiles", false},
        {"no resolution", pictureXml("P", "1", "1", {tileXml("0", "0", {})}), "tile 1 (row 0, column 0) without", false},
        {"missing tile entry", pictureXml("P", "1", "1", {tileXml("0", "0", {{"10", saved("gone.png")}})}),
         "Could not locate the specified file: Pictures/gone.png", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto klb = archive(importedImages({c.picture}), {{"Pictures/ok.png", solidTile(10, 10, Qt::red)}});
        try {
            klb->getImportedImage("P", -1);
            ADD_FAILURE() << "no error";
        } catch (const std::invalid_argument& e) {
            ADD_FAILURE() << "conversion error " << e.what();
        } catch (const std::runtime_error& e) {
            const std::string message = e.what();
            if (c.exact) {
                EXPECT_EQ(message, c.message);
            } else {
                EXPECT_NE(message.find(c.message), std::string::npos) << message;
                EXPECT_NE(message.find("picture P"), std::string::npos) << message;
            }
        }
    }

    auto klb = archive(importedImages({pictureXml("P", "1", "1", {one("0", "0")})}), {{"Pictures/ok.png", solidTile(10, 10, Qt::red)}});
    for (auto* get : {+[](KLBFile& f) { f.getImportedImage("Q", -1); }, +[](KLBFile& f) { f.getSampleMap("P", -1); },
                      +[](KLBFile& f) { f.getImportedImage("p", -1); }}) {
        try {
            get(*klb);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "A sample map of the specified name cannot be found.");
        }
    }
}

TEST_F(KLBPictures, TextsThatAreNoNumbersRaiseTheConversionErrors)
{
    const QString ok = saved("ok.png");
    const struct
    {
        const char* what;
        QString picture;
        bool outOfRange;
    } cases[] = {
        {"count x", pictureXml("P", "x", "1", {tileXml("0", "0", {{"10", ok}})}), false},
        {"empty count", pictureXml("P", "", "1", {tileXml("0", "0", {{"10", ok}})}), false},
        {"row x", pictureXml("P", "1", "1", {tileXml("x", "0", {{"10", ok}})}), false},
        {"width x", pictureXml("P", "1", "1", {tileXml("0", "0", {{"wide", ok}})}), false},
        {"count beyond int", pictureXml("P", "99999999999", "1", {tileXml("0", "0", {{"10", ok}})}), true},
        {"corner x", pictureXml("P", "1", "1", {tileXml("0", "0", {{"10", ok}})}, {"x", "0", "0", "0", "0", "0", "0", "0"}),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto klb = archive(importedImages({c.picture}), {{"Pictures/ok.png", solidTile(10, 10, Qt::red)}});
        if (c.outOfRange)
            EXPECT_THROW(klb->getImportedImage("P", -1), std::out_of_range);
        else
            EXPECT_THROW(klb->getImportedImage("P", -1), std::invalid_argument);
    }
}

TEST_F(KLBPictures, UndecodableTilesDrawNothingAndANullFirstTileGivesANullPicture)
{
    const QStringList secondBad = {tileXml("0", "0", {{"10", saved("ok.png")}}), tileXml("0", "1", {{"10", saved("bad.png")}})};
    const QStringList firstBad = {tileXml("0", "0", {{"10", saved("bad.png")}}), tileXml("0", "1", {{"10", saved("ok.png")}})};
    auto klb = archive(importedImages({pictureXml("SecondBad", "2", "1", secondBad), pictureXml("FirstBad", "2", "1", firstBad)}),
                       {{"Pictures/ok.png", solidTile(10, 10, Qt::red)}, {"Pictures/bad.png", "not an image"}});
    const KLBImage second = klb->getImportedImage("SecondBad", -1);
    EXPECT_EQ(second.pixmap.size(), QSize(10, 10));
    const KLBImage first = klb->getImportedImage("FirstBad", -1);
    EXPECT_TRUE(first.pixmap.isNull());
    EXPECT_EQ(first.name, "FirstBad");
    EXPECT_EQ(first.boundingRect, QRectF(0, 0, 1, 1)); // the corners are still read
}

TEST_F(KLBPictures, PatternPicturesAndEntriesDecodeAsImages)
{
    auto klb = archive(QString(),
                       {{"ScanData/id-1/Images/Before.png", solidTile(8, 6, Qt::red)},
                        {"ScanData/id-2/Images/Before.png", solidTile(8, 6, Qt::blue)},
                        {"Pictures/text.txt", "text"}},
                       {{"Spot", "id-1", {}}, {"Spot", "id-2", {}}});
    // The first of two patterns of one name (patternID would give the last).
    EXPECT_EQ(klb->imageForPatternName("Spot", "Before").pixelColor(1, 1), QColor(Qt::red));
    EXPECT_EQ(klb->patternID("Spot"), "id-2");
    EXPECT_TRUE(klb->imageForPatternName("Nobody", "Before").isNull());
    EXPECT_THROW(klb->imageForPatternName("Spot", "After"), std::runtime_error);

    EXPECT_EQ(klb->imageByPath("ScanData/id-2/Images/Before.png").size(), QSize(8, 6));
    EXPECT_TRUE(klb->imageByPath("Pictures/text.txt").isNull());
    try {
        klb->imageByPath("Pictures/none.png");
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Could not locate the specified file: Pictures/none.png");
    }
}

} // namespace
