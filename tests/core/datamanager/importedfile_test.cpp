/*
 * Checks how mass spectrometer and laser log records store, restore and change their contents. In
 * the JSON tests a fresh record reads a QJsonObject that another record wrote or that was built by
 * hand, so nothing can carry over in memory. The LIBS tests feed the reader Base64 texts of Qt
 * streams, good and broken. The laser log tests work on named columns that share one time axis and
 * must keep their rows matched to it when a sample is moved.
 */
#include "datamanager/importedlaserlogfile.h"
#include "datamanager/importedmsfile.h"

#include <QDataStream>
#include <QJsonArray>

#include <gtest/gtest.h>

namespace {

// The stored form of a LIBS list, made here with Qt's own stream of the container (count, then elements).
template <typename Container>
QString storedForm(const Container& values)
{
    // QDataStream writes straight into this array, so it is complete as soon as the last value is
    // streamed. For the qint16 list 3, -4, 5 it holds a 4-byte count and three 2-byte elements: 10
    // bytes, or 16 Base64 characters.
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::BigEndian);
    out << values;
    return QString::fromLatin1(bytes.toBase64());
}

QSharedPointer<ImportedMassSpecFile> makeMassSpecRecord()
{
    auto f = QSharedPointer<ImportedMassSpecFile>::create(QDateTime::fromMSecsSinceEpoch(1559354400000), QDateTime::fromMSecsSinceEpoch(1559354460500),
                           QDir(QStringLiteral("/data/run1.csv")), QDateTime::fromMSecsSinceEpoch(1600000000123), 120,
                           QList<QString>{QStringLiteral("U238"), QStringLiteral("Pb206")});
    f->setMachineName(QStringLiteral("Element2"));
    f->setListOfSamples({QStringLiteral("Zircon 1"), QStringLiteral("Zircon 2")});
    return f;
}

TEST(ImportedMassSpecFile, JsonRoundTrip)
{
    const auto f = makeMassSpecRecord();
    EXPECT_EQ(f->fileType(), OstrelImportedFile::MassSpec);
    EXPECT_DOUBLE_EQ(f->endTimestamp(), 1559354460.5);
    QJsonObject json;
    f->write(json);
    EXPECT_EQ(json.value("File Type").toString(), QStringLiteral("MassSpec"));
    EXPECT_EQ(json.value("List of Isotopes").toString(), QStringLiteral("U238;Pb206"));

    ImportedMassSpecFile back;
    back.read(json);
    EXPECT_EQ(back.fileName(), QStringLiteral("/data/run1.csv"));
    EXPECT_DOUBLE_EQ(back.startTimestamp(), 1559354400.0);
    EXPECT_DOUBLE_EQ(back.endTimestamp(), 1559354460.5);
    EXPECT_EQ(back.listOfIsotopes(), f->listOfIsotopes());
    EXPECT_EQ(back.listOfSamples(), f->listOfSamples());
    EXPECT_EQ(back.numberOfDataPoints(), 120);
    EXPECT_EQ(back.numberOfChannels(), 2);
    EXPECT_EQ(back.timeLoaded().toMSecsSinceEpoch(), 1600000000123);
}

TEST(ImportedMassSpecFile, EmptySampleListReadsBackAsOneEmptyName)
{
    ImportedMassSpecFile f;
    QJsonObject json;
    f.write(json);
    EXPECT_EQ(json.value("Samples List").toString(), QString());
    ImportedMassSpecFile back;
    back.read(json);
    // An empty text reads back as one empty part, so a list of no names becomes a list of one.
    // Code that counts samples after a read must expect this.
    EXPECT_EQ(back.listOfSamples(), QList<QString>{QString()});
}

TEST(ImportedMassSpecFile, ImportTimeAsTextIsReadInLocalTime)
{
    QJsonObject json;
    json["Import Time"] = QStringLiteral("2020-09-13 12:26:40.123");
    ImportedMassSpecFile back;
    back.read(json);
    // The expected time is built in local time too, so the test does not depend on the zone it
    // runs in. Taken as UTC, the same clock reading would be 1600000000123 ms since the epoch.
    EXPECT_EQ(back.timeLoaded(), QDateTime(QDate(2020, 9, 13), QTime(12, 26, 40, 123), Qt::LocalTime));
}

TEST(ImportedMassSpecFile, LibsPropertiesAreDecodedAndKeptOutOfTheJsonForm)
{
    const QVector<qint64> paths{1, -2, 9000000000LL};
    const QVector<QString> glimra{QStringLiteral("a/b"), QString(), QStringLiteral("ü")};
    const QVector<qint16> indices{3, -4, 5};

    QJsonObject properties;
    properties["LIBSDataPaths"] = storedForm(paths);
    properties["LIBSGlimraDataPaths"] = storedForm(glimra);
    properties["LIBSFileIndices"] = storedForm(indices);
    properties["LIBSICCDDataPaths"] = QStringLiteral("not a stream");
    properties["Operator"] = QStringLiteral("JH");
    QJsonObject json;
    json["Properties"] = properties;

    ImportedMassSpecFile record;
    record.read(json);
    EXPECT_EQ(record.property("LIBSDataPaths").value<QVector<qint64>>(), paths);
    EXPECT_EQ(record.property("LIBSGlimraDataPaths").value<QVector<QString>>(), glimra);
    EXPECT_EQ(record.property("LIBSFileIndices").value<QVector<qint16>>(), indices);
    // Text that cannot be decoded does not remove the property. Presence is tested on its own,
    // because an absent property would give an empty list as well.
    EXPECT_TRUE(record.hasProperty("LIBSICCDDataPaths"));
    EXPECT_TRUE(record.property("LIBSICCDDataPaths").value<QVector<QString>>().isEmpty());
    EXPECT_EQ(record.property("Operator").toString(), QStringLiteral("JH"));

    QJsonObject written;
    record.write(written);
    const QJsonObject writtenProps = written.value("Properties").toObject();
    // Comparing the whole key list shows that all four LIBS entries are left out, the undecodable
    // one included, while the ordinary property stays.
    EXPECT_EQ(writtenProps.keys(), QStringList{QStringLiteral("Operator")});

    ImportedMassSpecFile again;
    again.read(written);
    EXPECT_EQ(again.property("Operator").toString(), QStringLiteral("JH"));
    EXPECT_FALSE(again.hasProperty("LIBSDataPaths"));
}

TEST(ImportedMassSpecFile, StreamClaimingMoreElementsThanItHoldsGivesAnEmptyList)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // The count claims 4294967280 elements, but a single 2-byte element follows, 6 bytes in all.
    // Reserving memory by that count would ask for about 8.6 GB, and the one element present must
    // not come back as a partial list.
    out << quint32(0xFFFFFFF0u) << qint16(1);
    QJsonObject properties;
    properties["LIBSFileIndices"] = QString::fromLatin1(bytes.toBase64());
    QJsonObject json;
    json["Properties"] = properties;
    ImportedMassSpecFile record;
    record.read(json);
    EXPECT_TRUE(record.property("LIBSFileIndices").value<QVector<qint16>>().isEmpty());
}

TEST(OstrelImportedFile, SetPropertiesReplacesAllAndSignalsEachChange)
{
    ImportedMassSpecFile record;
    record.setProperty(QStringLiteral("A"), 1);
    record.setProperty(QStringLiteral("B"), 2);
    int changes = 0;
    // Connected after A and B are set, so the counter sees only what setProperties causes.
    QObject::connect(&record, &OstrelImportedFile::propertyChanged, [&changes] { ++changes; });
    record.setProperties({});
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(record.properties().isEmpty());

    changes = 0;
    record.setProperties({{QStringLiteral("C"), 3}});
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(record.properties().keys(), QStringList{QStringLiteral("C")});
    record.removeProperty(QStringLiteral("C"));
    EXPECT_FALSE(record.hasProperty(QStringLiteral("C")));
}

QSharedPointer<LaserLogSample> sampleWithRate(double rate)
{
    auto s = QSharedPointer<LaserLogSample>::create(QStringLiteral("s"), 0.0, 1.0, QDir());
    s->setRepRate(rate);
    return s;
}

TEST(ImportedLaserLogFile, DistinctRepRatesInOrderOfFirstAppearance)
{
    ImportedLaserLogFile log;
    // 10 comes twice in a row and must be listed once; 1e-7 shows that the text takes exponent
    // form for very small rates.
    for (double rate : {10.0, 10.0, 20.0, 1e-7})
        log.appendSample(sampleWithRate(rate));
    EXPECT_EQ(log.repRates(), (QStringList{QStringLiteral("10"), QStringLiteral("20"), QStringLiteral("1e-07")}));
    EXPECT_EQ(log.sampleNames().size(), 4);
}

TEST(ImportedLaserLogFile, LaserDataOfUnknownOrAbsentArrayThrows)
{
    QHash<QString, OstrelArray> columns;
    columns.insert(QStringLiteral("laserLogTime"), OstrelArray{1, 2, 3});
    const ImportedLaserLogFile log(0.0, 3.0, QDir(QStringLiteral("/logs/a.csv")), QDateTime::currentDateTime(), {}, 0.0,
                                   columns);
    EXPECT_EQ(log.laserLogTime()->n_elem, 3u);
    // A column that was not supplied is still a non-null pointer to an empty array here, whereas
    // laserData throws for one.
    EXPECT_TRUE(log.laserState()->is_empty());
    try {
        log.laserData(ImportedLaserLogFile::LaserArrayName(11));
        FAIL() << "no error for 11";
    } catch (const std::runtime_error& e) {
        // A value that names no array is given as the number it is.
        EXPECT_STREQ(e.what(), "The laser array 11 is invalid.");
    }
    try {
        // laserz is a valid name, unlike 11, but its column was not supplied, so the message gives
        // the name and not a number.
        log.laserData(ImportedLaserLogFile::laserz);
        FAIL() << "no error for an absent Z array";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "The laser array laserz is invalid.");
    }
}

TEST(ImportedLaserLogFile, ReadFillsMissingRepRatesWithZerosAndKeepsSharedArrays)
{
    QJsonArray times;
    for (int i = 0; i < 500; ++i)
        times.append(1000.0 + i);
    QJsonObject json;
    json["Laser Log Time"] = times;
    json["Time Offset"] = 2.5;
    json["ImagesPath"] = QStringLiteral("/img");

    ImportedLaserLogFile log;
    // Taken before the read, so that a read which put a new vector in place and left this one
    // empty would fail the size check.
    const QSharedPointer<OstrelArray> held = log.laserLogTime();
    log.read(json);
    EXPECT_EQ(held->n_elem, 500u); // the vector is filled in place
    EXPECT_EQ(log.laserData(ImportedLaserLogFile::laserreprate)->n_elem, 500u);
    EXPECT_EQ(arma::accu(*log.laserData(ImportedLaserLogFile::laserreprate)), 0.0);
    EXPECT_EQ(log.timeOffset(), 2.5);
    EXPECT_EQ(log.imagesPath(), QStringLiteral("/img"));
    EXPECT_EQ(log.fileType(), OstrelImportedFile::LaserLog);

    QJsonObject written;
    log.write(written);
    EXPECT_EQ(written.value("File Type").toString(), QStringLiteral("Laser"));
    // The times are read from JSON but not written back, so a write followed by a read does not
    // restore them.
    EXPECT_FALSE(written.contains("Laser Log Time"));
}

TEST(ImportedLaserLogFile, AdjustArraysMovesOneSampleAndResorts)
{
    // Rows at 97.5, 98.5 (inside the window 100 - 2 - 0.001 ...), 100..110 (the sample), 110.0005 and 111.
    const OstrelArray t{97.5, 98.5, 100.0, 105.0, 110.0, 110.0005, 111.0};
    // Each value is its row's original index, so after the sort the columns show where every row
    // came from.
    const OstrelArray x{0, 1, 2, 3, 4, 5, 6};
    QHash<QString, OstrelArray> columns;
    columns.insert(QStringLiteral("laserLogTime"), t);
    columns.insert(QStringLiteral("LaserState"), x);
    columns.insert(QStringLiteral("X_um"), x);
    columns.insert(QStringLiteral("VertexNumber"), x);
    ImportedLaserLogFile log(97.0, 111.0, QDir(), QDateTime(), {}, 0.0, columns);
    const auto sample = QSharedPointer<LaserLogSample>::create(QStringLiteral("s"), 100.0, 110.0, QDir());

    log.adjustArrays(sample, -2.0);
    // Shifted: 98.5, 100, 105, 110, 110.0005 (window 97.999 .. 110.001) -> 96.5, 98, 103, 108, 108.0005.
    // Sorted by time: 96.5(1) 97.5(0) 98(2) 103(3) 108(4) 108.0005(5) 111(6).
    const OstrelArray expectedTime{96.5, 97.5, 98.0, 103.0, 108.0, 108.0005, 111.0};
    // Row 1 comes before row 0 because 98.5 is inside the window and moves to 96.5, while 97.5 is
    // outside it and stays. 110.0005 is past the sample's end but within the 0.001 margin, so it
    // moves with the sample.
    const OstrelArray expectedOrder{1, 0, 2, 3, 4, 5, 6};
    EXPECT_TRUE(arma::approx_equal(*log.laserLogTime(), expectedTime, "absdiff", 1e-9));
    EXPECT_TRUE(arma::approx_equal(*log.laserData(ImportedLaserLogFile::laserx), expectedOrder, "absdiff", 0));
    EXPECT_TRUE(arma::approx_equal(*log.laserState(), expectedOrder, "absdiff", 0));
    // Vertex numbers keep their original order while the other columns are reordered with the
    // time.
    EXPECT_TRUE(arma::approx_equal(*log.laserData(ImportedLaserLogFile::laservertexnumber), x, "absdiff", 0));
    // Only the rows are moved: the sample keeps its own range of 100 to 110, so a caller that
    // wants that changed has to do it itself.
    EXPECT_EQ(sample->startTimestamp(), 100.0);
    EXPECT_EQ(sample->endTimestamp(), 110.0);
}

} // namespace
