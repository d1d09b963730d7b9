/*
 * Checks the two layers behind the sample lists: the proxy that filters rows and the model that
 * shows laser log samples. The proxy tests fill a standard item model with eight fixed rows, set a
 * search on the proxy and compare the names left in column 0. The laser log tests open a new
 * session, append two samples to its data manager and read them back through the model's roles.
 * Expected names follow the order of the source rows, so adding or moving a row means updating the
 * lists in both proxy tests.
 */
#include "modeltesting.h"

#include "datamanager/datamanager.h"
#include "models/invertablesortfilterproxymodel.h"
#include "models/laserlogsamplesmodel.h"
#include "models/samplemetadatamodel.h"
#include "records/samplemetadata.h"
#include "../uitesthelpers.h"

#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTemporaryDir>

namespace {

// A two-column source: name and spot width, as the sample lists show them.
class SampleProxy : public ::testing::Test
{
public:
    void SetUp() override
    {
        // Advanced criteria pick their column by this header text, so the labels must match the
        // property names passed to criteria().
        source.setHorizontalHeaderLabels({"Sample Name", "Spot Width (\u00B5m)"});
        const QList<QPair<QString, QString>> rows{{"Zircon_1", "50"},  {"zircon_2", "49.9"}, {"Apatite", "abc"},
                                                  {"!Zircon", "10"},   {"Monazite", "20"},   {"Titanite", "15"},
                                                  {"Glass", "9.99"},   {"Rutile", "nan"}};
        for (const auto& r : rows) source.appendRow({new QStandardItem(r.first), new QStandardItem(r.second)});
        proxy.setSourceModel(&source);
    }
    // Reads through the proxy, so the result holds only the rows that pass the filter, in proxy
    // order.
    QStringList shown() const
    {
        QStringList names;
        for (int r = 0; r < proxy.rowCount(); ++r) names << proxy.index(r, 0).data().toString();
        return names;
    }
    // Replaces the criteria list with a single criterion and also turns advanced search on, so a
    // caller that wants it off must switch it off afterwards.
    void criteria(const QString& comparator, const QVariant& value, const QString& property = "Spot Width (\u00B5m)")
    {
        proxy.setAdvancedSearch(true);
        proxy.setAdvancedSearchCriteria({QVariantMap{{"property", property}, {"comparator", comparator}, {"value", value}}});
    }
    // Declared before the proxy so that it is destroyed after it; the proxy never outlives its
    // source.
    QStandardItemModel source;
    InvertableSortFilterProxyModel proxy;
};

TEST_F(SampleProxy, InvertedSearchKeepsTheRowsThatDoNotMatch)
{
    modeltest::CheckedModel checked(&proxy);
    proxy.enableRegex(true);
    // The leading "!" inverts the pattern "Zircon". Zircon_1 and !Zircon match and drop out, while
    // zircon_2 stays because the match is case-sensitive.
    proxy.setFilterRegExp("!Zircon");
    EXPECT_EQ(shown(), (QStringList{"zircon_2", "Apatite", "Monazite", "Titanite", "Glass", "Rutile"}));
    proxy.setFilterRegExp("!");
    EXPECT_TRUE(shown().isEmpty()) << "the empty expression matches everything";
    proxy.setFilterRegExp("!([");
    EXPECT_EQ(shown().size(), 8) << "an expression that does not compile matches nothing";
    // With regular expressions off, "!" is an ordinary character, so only the row whose name
    // contains it remains.
    proxy.enableRegex(false);
    proxy.setFilterFixedString("!Zircon");
    EXPECT_EQ(shown(), QStringList{"!Zircon"});
    proxy.setFilterKeyColumn(-1);
    proxy.enableRegex(true);
    proxy.setFilterRegExp("!x");
    EXPECT_EQ(shown().size(), 8) << "all columns: the inverted search reads an invalid cell";
}

TEST_F(SampleProxy, AdvancedCriteriaCompareNumbersOrTexts)
{
    modeltest::CheckedModel checked(&proxy);
    struct Case
    {
        QString comparator;
        QVariant value;
        QStringList rows;
    };
    const QList<Case> cases{
        // Strict: 50 itself is not greater than 50; "abc" sorts after "50" as text; NaN never compares.
        {">", 50, {"Apatite"}},
        {">", 49.95, {"Zircon_1", "Apatite"}},
        {"<", 10, {"Glass"}},
        {"=", 20, {"Monazite"}},
        {"!=", 20, {"Zircon_1", "zircon_2", "Apatite", "!Zircon", "Titanite", "Glass", "Rutile"}},
        // A cell that reads "nan" never fails a range.
        {"in range", "10,20", {"!Zircon", "Monazite", "Titanite", "Rutile"}},
        {"in range", "10, 20", {"!Zircon", "Monazite", "Titanite", "Rutile"}},
        {"in range", "10 20", {"!Zircon", "Monazite", "Titanite", "Rutile"}},
        {"in range", "15", {"Zircon_1", "zircon_2", "Apatite", "!Zircon", "Monazite", "Titanite", "Glass", "Rutile"}},
        // The text cell "abc" counts as 0, outside the range.
        {"not in range", "10 20", {"Zircon_1", "zircon_2", "Apatite", "!Zircon", "Monazite", "Glass", "Rutile"}},
        {"contains", "9", {"zircon_2", "Glass"}},
        {"does not contain", "9", {"Zircon_1", "Apatite", "!Zircon", "Monazite", "Titanite", "Rutile"}},
        {"sounds like", 1, {"Zircon_1", "zircon_2", "Apatite", "!Zircon", "Monazite", "Titanite", "Glass", "Rutile"}},
    };
    for (const Case& c : cases) {
        criteria(c.comparator, c.value);
        EXPECT_EQ(shown(), c.rows) << c.comparator.toStdString() << " " << c.value.toString().toStdString();
    }
    // Case-sensitive texts; the "in range" of a text cell uses its number 0.
    criteria("contains", "zircon", "Sample Name");
    EXPECT_EQ(shown(), QStringList{"zircon_2"});
    // A property no column bears: ignored, with a debug line.
    uitest::MessageCapture capture;
    criteria("=", 1, "Spot Depth");
    EXPECT_EQ(shown().size(), 8);
    EXPECT_TRUE(capture.contains("No match for property"));
    proxy.setAdvancedSearch(false);
    criteria("=", 20);
    // criteria() has just switched advanced search on again. Turning it off must bring back all
    // rows even though the criterion "= 20" is still set.
    proxy.setAdvancedSearch(false);
    EXPECT_EQ(shown().size(), 8);
}

class LaserLogSamples : public ::testing::Test
{
public:
    void SetUp() override
    {
        // The new session comes first, so that the manager fetched next is the one the model will
        // read.
        modeltest::newSession();
        data = Session().data();
        // Dividing by 1000.0 keeps the 7 milliseconds as a fraction of a second; the start time
        // column must still end in ".007" after the trip through a double.
        const double start = QDateTime(QDate(2024, 3, 1), QTime(10, 0, 0, 7)).toMSecsSinceEpoch() / 1000.0;
        // The spot sizes 50 and 40 differ on purpose of the checks: column 5, the width, must show
        // 40 and column 6 must show 50, so a swap would be noticed.
        sample = QSharedPointer<LaserLogSample>::create("Spot 1", start, start + 30, QDir(dir.path()), "Circle", 50, 40, 10, 0, 0, 0);
        sample->setSourceFileName(dir.filePath("laser.csv"));
        data->appendLogSampleToLogSampleList(sample);
        auto second = QSharedPointer<LaserLogSample>::create("Spot 2", start + 60, start + 90, QDir(dir.path()));
        data->appendLogSampleToLogSampleList(second);
    }
    QTemporaryDir dir;
    DataManager* data = nullptr;
    QSharedPointer<LaserLogSample> sample;
};

TEST_F(LaserLogSamples, RowsTicksAndPaths)
{
    LaserLogSamplesModel model(data);
    modeltest::CheckedModel checked(&model);
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.columnCount(), 10);
    EXPECT_EQ(model.headerData(5, Qt::Horizontal).toString(), "Spot Width (\u00B5m)");
    EXPECT_EQ(model.index(0, 0).data().toString(), "Spot 1");
    EXPECT_TRUE(model.index(0, 1).data().toString().endsWith(".007")) << model.index(0, 1).data().toString().toStdString();
    EXPECT_DOUBLE_EQ(model.index(0, 3).data().toDouble(), 30.0);
    EXPECT_EQ(model.index(0, 4).data().toString(), "Circle");
    EXPECT_DOUBLE_EQ(model.index(0, 5).data().toDouble(), 40.0);
    EXPECT_DOUBLE_EQ(model.index(0, 6).data().toDouble(), 50.0);
    EXPECT_EQ(model.index(0, 9).data().toString(), "laser.csv");
    // The short form shows the source file name, the full form the directory passed to the
    // constructor.
    model.showFullPath(true);
    EXPECT_EQ(model.index(0, 9).data().toString(), QDir(dir.path()).path());
    EXPECT_EQ(model.index(0, 2).data(Qt::UserRole).value<QSharedPointer<SampleMetaData>>(), sample);
    EXPECT_FALSE(model.index(0, 0).data(Qt::EditRole).isValid());

    EXPECT_FALSE(model.index(0, 0).data(Qt::CheckStateRole).isValid()) << "not checkable yet";
    EXPECT_TRUE(model.setData(model.index(1, 0), Qt::Checked, Qt::CheckStateRole)) << "ticks even when not checkable";
    EXPECT_EQ(model.selectedSamples().size(), 1);
    // Calling by name succeeds only while setCheckable is a slot or otherwise invokable, so this
    // also guards its declaration.
    ASSERT_TRUE(QMetaObject::invokeMethod(&model, "setCheckable"));
    EXPECT_TRUE(model.checkable());
    // The tick set before the model became checkable has been kept and now shows.
    EXPECT_EQ(model.index(1, 0).data(Qt::CheckStateRole).toInt(), Qt::Checked);

    // Class checks of the meta-object.
    EXPECT_TRUE(qobject_cast<AbstractMetadataModel*>(&model));
    // The model shares the abstract base but is no SampleMetadataModel, so the cast must give
    // null.
    EXPECT_FALSE(qobject_cast<SampleMetadataModel*>(static_cast<QObject*>(&model)));

    // A session reset empties the table.
    modeltest::newSession();
    EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(LaserLogSamples, ThumbnailsAreReadSmallAndRefuseHugeImages)
{
    LaserLogSamplesModel model(data);
    EXPECT_FALSE(model.index(0, 0).data(Qt::ToolTipRole).isValid()) << "no image file";

    // The thumbnail is scaled to a height of 200, here by a factor of 2, so 400 x 100 becomes 800
    // x 200: small pictures are enlarged too.
    QImage picture(400, 100, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    const QString file = dir.filePath("spot.png");
    ASSERT_TRUE(picture.save(file));
    sample->setImageFileName(file);
    const QString tip = model.index(0, 3).data(Qt::ToolTipRole).toString();
    const QString prefix = "<img src='data:image/png;base64, ";
    ASSERT_TRUE(tip.startsWith(prefix));
    // What follows the prefix is the base64 text and the two closing characters '>, which
    // chopped(2) removes before decoding.
    const QByteArray png = QByteArray::fromBase64(tip.mid(prefix.size()).chopped(2).toLatin1());
    const QImage thumb = QImage::fromData(png, "PNG");
    EXPECT_EQ(thumb.size(), QSize(800, 200)) << "200 pixels high, width in proportion";

    // An unreadable file still yields a tag, with no data between the prefix and the closing
    // characters.
    sample->setImageFileName(dir.filePath("missing.png"));
    EXPECT_EQ(model.index(0, 0).data(Qt::ToolTipRole).toString(), prefix + "'>");

    // A header that claims 20000 x 20000 pixels (400 megapixels) is refused before decoding.
    QImage tall(1, 1, QImage::Format_RGB32);
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        tall.save(&buffer, "PNG");
    }
    // The IHDR chunk holds width and height right after the 8-byte signature, 4-byte length and type.
    auto put = [&](int at, quint32 v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = char((v >> (24 - 8 * i)) & 0xFF);
    };
    // The width starts at 8 + 4 + 4 = 16 and the height four bytes later, at 20.
    put(16, 20000);
    put(20, 20000);
    QFile huge(dir.filePath("huge.png"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    huge.write(bytes);
    // Closing flushes the bytes to disk before the thumbnail code opens the file by name.
    huge.close();
    EXPECT_EQ(LaserLogSamplesModel::thumbnailTag(huge.fileName()), prefix + "'>");
}

} // namespace
