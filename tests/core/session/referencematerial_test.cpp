/*
 * Checks how a reference material is filled, compared and changed, from a tab-separated text form
 * and from JSON. The text tests write a shared sample into a temporary folder and build the
 * material from the file's path, while the JSON tests build objects in memory and pass them to
 * read(). Lookups then go through result(), which gives access to the stored entry, or
 * resultCopy(), which returns a separate value; with duplicate names the two pick different
 * entries. Failures are expected as std::runtime_error, mostly with their exact text.
 */
#include "referencematerialmanager/referencematerial.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>

namespace {

// Returns a path inside the folder of `dir`, which is deleted with `dir`, so the caller must keep
// that object alive until the file has been read. A name used twice overwrites the earlier
// content.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& content)
{
    const QString path = dir.path() + QLatin1Char('/') + name;
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(content);
    return path;
}

// The tab-separated form of the previous generation, with CR-only line ends and blank lines.
const QByteArray kTextForm = "Standard Name\t  Test   Glass \r"
                             "\r\r"
                             "Data source\tHand made\r"
                             "Matrix\tGlass\r"
                             "Brief description\tA glass for tests\r"
                             "URL\tx\r"
                             "Parameter\tUnits\tValue\tUncertainty\r"
                             "La\tppm\t35.5\t0.7\r"
                             "Ce\tppm\t38\r"                 // three fields: no uncertainty
                             "Sr87/Sr86\t\t0.7097\t0.00002\r" // no units: a ratio
                             "Ba\tPPM\t40\t1\r"              // not a unit name
                             "NotesLike\tppm\t1\t1\r"        // a header prefix wins over the value table
                             "\tppm\t1\t1\r"                 // no name: ignored
                             "Lonely\r";                     // one field: ignored

// La comes first, so a test can alter it at index 0. Ce carries the string "NULL" as its
// uncertainty, which read() turns into NaN, so materials built here also cover the NaN case.
QJsonObject materialJson(const QString& name, double laUncertainty)
{
    return QJsonObject{
        {"Properties", QJsonObject{{"Name", name}, {"Matrix", "Glass"}}},
        {"Results",
         QJsonArray{QJsonObject{{"Name", "La"}, {"Value", 35.0}, {"Uncertainty", laUncertainty}, {"Units", "ppm"}},
                    QJsonObject{{"Name", "Ce"}, {"Value", 38.0}, {"Uncertainty", "NULL"}, {"Units", "ppm"}}}}};
}

} // namespace

TEST(ReferenceMaterialText, ReadsTheHeaderAndValueLines)
{
    QTemporaryDir dir;
    const ReferenceMaterial rm(writeFile(dir, "glass.txt", kTextForm));
    // The name is trimmed and its inner runs of spaces collapse: "  Test   Glass " becomes "Test
    // Glass".
    EXPECT_EQ(rm.name(), QStringLiteral("Test Glass"));
    EXPECT_EQ(rm.property("Data Source").toString(), QStringLiteral("Hand made"));
    EXPECT_EQ(rm.property("Matrix").toString(), QStringLiteral("Glass"));
    EXPECT_EQ(rm.property("Description").toString(), QStringLiteral("A glass for tests"));
    EXPECT_EQ(rm.property("URL").toString(), QStringLiteral("x"));
    // The line "NotesLike, ppm, 1, 1" is taken as a Notes header, so its second field becomes the
    // property and no result of that name appears below.
    EXPECT_EQ(rm.property("Notes").toString(), QStringLiteral("ppm"));
    // Names come back sorted, not in file order (La, Ce, Sr87/Sr86, Ba).
    EXPECT_EQ(rm.resultNames(), (QStringList{"Ba", "Ce", "La", "Sr87/Sr86"}));

    struct Case
    {
        const char* name;
        double value;
        double uncertainty;
        Result::Units units;
    };
    // An uncertainty absent from the text form reads as 0.0, unlike the JSON "NULL", which gives
    // NaN. Unit names are case-sensitive: "ppm" is known, "PPM" ends as unknown while its value is
    // still kept.
    const Case cases[] = {{"La", 35.5, 0.7, Result::ppm},
                          {"Ce", 38.0, 0.0, Result::ppm},
                          {"Sr87/Sr86", 0.7097, 0.00002, Result::ratio},
                          {"Ba", 40.0, 1.0, Result::unknown}};
    for (const Case& c : cases) {
        const Result r = rm.resultCopy(c.name);
        EXPECT_EQ(r.value(), c.value) << c.name;
        EXPECT_EQ(r.uncertainty(), c.uncertainty) << c.name;
        EXPECT_EQ(r.units(), c.units) << c.name;
        EXPECT_EQ(r.numFinitePoints(), 1);
    }
}

TEST(ReferenceMaterialText, LineEndsDoNotMatter)
{
    QTemporaryDir dir;
    QByteArray lf = kTextForm;
    lf.replace('\r', '\n');
    QByteArray crlf = kTextForm;
    // Each CR becomes CR LF, so the sample's blank lines are doubled pairs here and must still be
    // skipped.
    crlf.replace("\r", "\r\n");
    const ReferenceMaterial a(writeFile(dir, "cr.txt", kTextForm));
    const ReferenceMaterial b(writeFile(dir, "lf.txt", lf));
    const ReferenceMaterial c(writeFile(dir, "crlf.txt", crlf));
    EXPECT_TRUE(a.equals(b));
    EXPECT_TRUE(a.equals(c));

    // A path with no file gives an empty material instead of an exception.
    const ReferenceMaterial missing(dir.path() + "/none.txt");
    EXPECT_TRUE(missing.properties().isEmpty());
    EXPECT_TRUE(missing.resultNames().isEmpty());
}

TEST(ReferenceMaterial, DuplicateNamesAndAddResult)
{
    ReferenceMaterial rm;
    rm.read(QJsonObject{{"Properties", QJsonObject{{"Name", "Dup"}}},
                        {"Results", QJsonArray{QJsonObject{{"Name", "La"}, {"Value", 1.0}, {"Units", "ppm"}},
                                               QJsonObject{{"Name", "Zr"}, {"Value", 3.0}, {"Units", "ppm"}},
                                               QJsonObject{{"Name", "ba"}, {"Value", 4.0}, {"Units", "ppm"}},
                                               QJsonObject{{"Name", "La"}, {"Value", 2.0}, {"Units", "ppm"}}}}});
    // With La stored as 1.0 and later 2.0, result() finds the first entry and resultCopy() the
    // last. Both stay in the list, and the sort puts capitals before small letters, hence "ba"
    // after "Zr".
    EXPECT_EQ(rm.result("La")->value(), 1.0);
    EXPECT_EQ(rm.resultCopy("La").value(), 2.0);
    EXPECT_TRUE(rm.hasResult("La"));
    EXPECT_EQ(rm.resultNames(), (QStringList{"La", "La", "Zr", "ba"}));

    // Adding an existing name replaces one entry: the La of 1.0 goes, 2.0 remains and 5.0 lands
    // behind it, so the size is still 4. Units left out default to ppm.
    rm.addResult("La", 5.0, 0.5);
    EXPECT_EQ(rm.result("La")->value(), 2.0); // the second stays, now first
    EXPECT_EQ(rm.resultCopy("La").value(), 5.0);
    EXPECT_EQ(rm.resultCopy("La").units(), Result::ppm);
    EXPECT_EQ(rm.results()->size(), 4);

    // The last argument, false, forbids replacing, so an existing name throws. The try block is
    // there to compare the message, which EXPECT_THROW would not do.
    try {
        rm.addResult("Zr", 1.0, 0.1, Result::ppm, false);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Tried to add Zr to reference material Dup, but it already exists.");
    }
    try {
        rm.result("Hf");
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "There is no result named \"Hf\" for reference material Dup.");
    }
    EXPECT_THROW(rm.resultCopy("Hf"), std::runtime_error);
}

TEST(ReferenceMaterial, ReadForcesCountsAndRejectsObjectsWithoutProperties)
{
    ReferenceMaterial rm;
    QJsonObject json = materialJson("A", 0.5);
    QJsonArray results = json.value("Results").toArray();
    QJsonObject first = results.at(0).toObject();
    first.insert("Num Measurements", 0);
    first.insert("Num Finite", 2);
    // Qt's JSON getters return copies, so the changed entry has to be put back into the array and
    // the array back into the object.
    results.replace(0, first);
    json.insert("Results", results);
    rm.read(json);
    // The counts given, 0 measurements and 2 finite, are overridden: a value that was read stands
    // for one finite point without outliers.
    EXPECT_EQ(rm.result("La")->noOfPoints(), 1);
    EXPECT_EQ(rm.result("La")->noOfOutliers(), 0);
    EXPECT_EQ(rm.result("La")->numFinitePoints(), 1);
    EXPECT_TRUE(std::isnan(rm.result("Ce")->uncertainty()));

    try {
        rm.read(QJsonObject{{"Results", QJsonArray{}}});
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Invalid reference material file.");
    }
    // The check for "Properties" comes before anything is replaced, so a rejected object leaves
    // the name and both results as they were.
    EXPECT_EQ(rm.name(), QStringLiteral("A")); // unchanged
    EXPECT_EQ(rm.results()->size(), 2);

    // "Results" may be absent: the read succeeds and drops the earlier La and Ce.
    rm.read(QJsonObject{{"Properties", QJsonObject{{"Name", "B"}}}});
    EXPECT_EQ(rm.name(), QStringLiteral("B"));
    EXPECT_TRUE(rm.results()->isEmpty());
}

TEST(ReferenceMaterial, WriteThenReadGivesAnEqualMaterial)
{
    ReferenceMaterial a;
    a.read(materialJson("A", 0.5));
    a.setProperty("Locked", true);
    QJsonObject json;
    a.write(json);
    ReferenceMaterial b;
    b.read(json);
    // JSON has no number for NaN, so Ce is equal again only if write() and read() agree on how to
    // store its uncertainty.
    EXPECT_TRUE(a.equals(b));
    EXPECT_EQ(b.property("Locked").toBool(), true);
}

TEST(ReferenceMaterial, Equality)
{
    ReferenceMaterial a;
    a.read(materialJson("A", 0.5));
    struct Case
    {
        const char* what;
        std::function<void(ReferenceMaterial&)> change;
        bool equal;
    };
    // Changes made through result() reach the material itself; on a resultCopy() they would be
    // lost and the unequal cases would fail.
    const Case cases[] = {
        {"identical, NaN uncertainty included", [](ReferenceMaterial&) {}, true},
        {"another file path", [](ReferenceMaterial& m) { m.setProperty("File Path", "/elsewhere.json"); }, true},
        {"another property", [](ReferenceMaterial& m) { m.setProperty("Notes", "n"); }, false},
        {"another value", [](ReferenceMaterial& m) { m.result("La")->setValue(35.1); }, false},
        {"another uncertainty", [](ReferenceMaterial& m) { m.result("Ce")->setUncertainty(1.0); }, false},
        {"other units", [](ReferenceMaterial& m) { m.result("La")->setUnits(Result::ppb); }, false},
        {"an extra value", [](ReferenceMaterial& m) { m.addResult("Nd", 1.0, 0.1); }, false},
        {"only counts differ", [](ReferenceMaterial& m) { m.result("La")->setMeasurementCounts(5, 1, 4); }, true},
    };
    // The second material is built afresh for each case so that changes don't add up. Comparing in
    // both directions catches a check that walks only one side's results and would miss the extra
    // Nd.
    for (const Case& c : cases) {
        ReferenceMaterial b;
        b.read(materialJson("A", 0.5));
        a.setProperty("File Path", "/here.json");
        c.change(b);
        EXPECT_EQ(a.equals(b), c.equal) << c.what;
        EXPECT_EQ(b.equals(a), c.equal) << c.what;
    }
}

TEST(ReferenceMaterial, PropertySignals)
{
    ReferenceMaterial rm;
    // Starts as a valid value, so finding it invalid after the first setProperty() proves that the
    // signal arrived and reported no earlier value.
    QVariant previous = 1;
    QVariant current;
    int changed = 0;
    QObject::connect(&rm, &ReferenceMaterial::propertyChanged,
                     [&](const QString&, QVariant p, QVariant n) { previous = p; current = n; });
    QObject::connect(&rm, &ReferenceMaterial::propertiesChanged, [&] { ++changed; });
    rm.setProperty("Name", "X");
    EXPECT_FALSE(previous.isValid());
    EXPECT_EQ(current.toString(), QStringLiteral("X"));
    rm.setProperty("Name", "Y");
    EXPECT_EQ(previous.toString(), QStringLiteral("X"));

    // Appending merges: Name is overwritten and Matrix added. setProperties() replaces the whole
    // set, so Matrix is gone afterwards and reads as an invalid QVariant.
    rm.appendProperties({{"Matrix", "Zircon"}, {"Name", "Z"}});
    EXPECT_EQ(rm.name(), QStringLiteral("Z"));
    EXPECT_EQ(rm.property("Matrix").toString(), QStringLiteral("Zircon"));
    rm.setProperties({{"Name", "W"}});
    EXPECT_FALSE(rm.property("Matrix").isValid());
    // Four calls changed properties, yet the total is 2, which fits one signal for each bulk call
    // and none for the single setProperty() calls.
    EXPECT_EQ(changed, 2);
}
