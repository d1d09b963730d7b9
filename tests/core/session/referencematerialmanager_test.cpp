#include "log/log.h"
#include "referencematerialmanager/referencematerial.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "testenv.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <thread>

namespace {

QByteArray material(const QString& name, const QString& matrix = QString(), double la = 35.0)
{
    QJsonObject properties{{"Name", name}};
    if (!matrix.isEmpty())
        properties.insert("Matrix", matrix);
    const QJsonObject json{
        {"Properties", properties},
        {"Results", QJsonArray{QJsonObject{{"Name", "La"}, {"Value", la}, {"Uncertainty", 0.5}, {"Units", "ppm"}}}}};
    return QJsonDocument(json).toJson();
}

const QByteArray kTextForm = "Standard Name\tOld Glass\nMatrix\tGlass\nParameter\tUnits\tValue\tUncertainty\n"
                             "La\tppm\t35.5\t0.7\nSr87/Sr86\t\t0.7097\t0.00002\n";

class ReferenceMaterialManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_folder = m_dir.path() + QStringLiteral("/rms");
        QDir().mkpath(m_folder + QStringLiteral("/sub"));
        QSettings().setValue(QStringLiteral("Paths/ReferenceMaterialPath"), m_folder);
        OvLog().clear();
    }

    QString write(const QString& relative, const QByteArray& content) const
    {
        const QString path = m_folder + QLatin1Char('/') + relative;
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(content);
        return path;
    }

    void writeStandardFolder() const
    {
        write("zircon.json", material("91500", "Zircon"));
        write("apatite.json", material("Durango", "apatite"));
        write("nomatrix.json", material("Plain"));
        write("sub/glass.JSON", material("NIST612", "Glass"));
        write("dup1.json", material("Twin", "Glass", 1.0));
        write("dup2.json", material("Twin", "Glass", 2.0));
        write("old.txt", kTextForm);     // not a JSON file: not loaded
        write(".hidden.json", material("Hidden"));
    }

    int entriesOfType(LogEntry::LogEntryType type) const
    {
        int n = 0;
        for (const auto& e : OvLog().entries())
            n += e->type() == type;
        return n;
    }

    QTemporaryDir m_dir;
    QString m_folder;
};

} // namespace

TEST_F(ReferenceMaterialManagerTest, LoadsTheFolderTreeSortedByMatrixThenName)
{
    writeStandardFolder();
    ReferenceMaterialManager rms;
    // No matrix first, then by code units: "Glass" < "Zircon" < "apatite".
    const QStringList names = rms.referenceMaterialNames();
    ASSERT_EQ(names.size(), 6);
    EXPECT_EQ(names.at(0), QStringLiteral("Plain"));
    EXPECT_EQ(names.at(1), QStringLiteral("NIST612"));
    EXPECT_EQ(names.at(2), QStringLiteral("Twin"));
    EXPECT_EQ(names.at(3), QStringLiteral("Twin"));
    EXPECT_EQ(names.at(4), QStringLiteral("91500"));
    EXPECT_EQ(names.at(5), QStringLiteral("Durango"));

    EXPECT_EQ(rms.referenceMaterial("NIST612")->property("File Path").toString(), m_folder + "/sub/glass.JSON");
    EXPECT_EQ(rms.referenceMaterial("NIST612")->result("La")->value(), 35.0);

    try {
        rms.referenceMaterial("Twin");
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "[ReferenceMaterialManager::referenceMaterial] found more than one reference "
                               "material named Twin");
    }
    try {
        rms.referenceMaterial("Nobody");
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(),
                     "[ReferenceMaterialManager::referenceMaterial] Nobody does not exist as a reference material");
    }
}

// A folder of many files with broken ones among them (first, last, side by side): every good file
// becomes one material with its own values and file path, every broken one gives one warning naming
// it.
TEST_F(ReferenceMaterialManagerTest, AFolderOfManyFilesLoadsEveryGoodOneAndNamesEachBrokenOne)
{
    const int files = 75;
    const QSet<int> broken = {0, 31, 32, 63, 74};
    for (int i = 0; i < files; ++i) {
        const QString name = QStringLiteral("m%1.json").arg(i, 3, 10, QLatin1Char('0'));
        write(name, broken.contains(i) ? QByteArray("{ not json") : material(QStringLiteral("RM%1").arg(i), QString(), i));
    }
    OvLog().clear();
    ReferenceMaterialManager rms;
    rms.setWatching(false);
    EXPECT_EQ(rms.referenceMaterialNames().size(), files - broken.size());
    for (int i = 0; i < files; ++i) {
        SCOPED_TRACE(i);
        const QString file = m_folder + QStringLiteral("/m%1.json").arg(i, 3, 10, QLatin1Char('0'));
        int warnings = 0;
        for (unsigned long e = 0; e < OvLog().messageCount(); ++e)
            warnings += OvLog().entryAt(e)->type() == LogEntry::Warning && OvLog().entryAt(e)->message().contains(file);
        EXPECT_EQ(warnings, broken.contains(i) ? 1 : 0);
        if (broken.contains(i))
            continue;
        ReferenceMaterial* m = rms.referenceMaterial(QStringLiteral("RM%1").arg(i));
        EXPECT_EQ(m->property("File Path").toString(), file);
        EXPECT_EQ(m->result("La")->value(), double(i));
    }
    EXPECT_EQ(entriesOfType(LogEntry::Warning), broken.size());
}

TEST_F(ReferenceMaterialManagerTest, SelectsByProperties)
{
    writeStandardFolder();
    ReferenceMaterialManager rms;
    EXPECT_EQ(rms.referenceMaterials(QVariantMap{}).size(), 6);
    const auto zircons = rms.referenceMaterials(QVariantMap{{"Matrix", "Zircon"}});
    ASSERT_EQ(zircons.size(), 1);
    EXPECT_EQ(zircons.first()->name(), QStringLiteral("91500"));
    EXPECT_EQ(rms.referenceMaterials(QVariantMap{{"Matrix", "Glass"}, {"Name", "Twin"}}).size(), 2);
    EXPECT_TRUE(rms.referenceMaterials(QVariantMap{{"Locked", true}}).isEmpty()); // no such property
}

TEST_F(ReferenceMaterialManagerTest, AMalformedFileIsLoggedAndSkipped)
{
    writeStandardFolder();
    write("broken.json", "{ \"Properties\": ");
    write("noproperties.json", "{ \"Results\": [] }");
    write("array.json", "[1, 2]");
    ReferenceMaterialManager rms;
    EXPECT_EQ(rms.referenceMaterialNames().size(), 6);
    QStringList warnings;
    for (const auto& e : OvLog().entries())
        if (e->type() == LogEntry::Warning)
            warnings.append(e->message());
    ASSERT_EQ(warnings.size(), 3);
    EXPECT_EQ(warnings.filter("Problem parsing JSON for reference material file: " + m_folder + "/broken.json\n").size(), 1);
    EXPECT_EQ(warnings.filter("Problem loading reference material file: " + m_folder + "/noproperties.json\n"
                              "Invalid reference material file.\nYou may want to check your reference material path.")
                  .size(),
              1);
    EXPECT_EQ(warnings.filter(m_folder + "/array.json").size(), 1);
}

TEST_F(ReferenceMaterialManagerTest, FolderProblems)
{
    // Nothing valid: an error, an empty list and the signal.
    write("broken.json", "not json");
    {
        ReferenceMaterialManager rms;
        int changed = 0;
        QObject::connect(&rms, &ReferenceMaterialManager::referenceMaterialsChanged, [&] { ++changed; });
        OvLog().clear();
        rms.loadReferenceMaterials();
        EXPECT_TRUE(rms.referenceMaterials().isEmpty());
        EXPECT_EQ(changed, 1);
        EXPECT_EQ(entriesOfType(LogEntry::Error), 1);
    }

    // A folder that disappears: the previous list stays, no signal.
    QFile::remove(m_folder + "/broken.json");
    write("a.json", material("A"));
    ReferenceMaterialManager rms;
    rms.setWatching(false);
    ASSERT_EQ(rms.referenceMaterialNames(), QStringList{"A"});
    QDir(m_folder).removeRecursively();
    int changed = 0;
    QObject::connect(&rms, &ReferenceMaterialManager::referenceMaterialsChanged, [&] { ++changed; });
    OvLog().clear();
    rms.loadReferenceMaterials();
    EXPECT_EQ(rms.referenceMaterialNames(), QStringList{"A"});
    EXPECT_EQ(changed, 0);
    ASSERT_EQ(OvLog().messageCount(), 1u);
    EXPECT_TRUE(OvLog().entryAt(0)->message().startsWith("The stored Reference material folder does not exist."));

    QSettings().setValue(QStringLiteral("Paths/ReferenceMaterialPath"), QString());
    OvLog().clear();
    rms.loadReferenceMaterials();
    EXPECT_EQ(OvLog().entryAt(0)->message(), QStringLiteral("Ref Mat folder path was empty"));
    EXPECT_EQ(rms.referenceMaterialNames(), QStringList{"A"});
}

TEST_F(ReferenceMaterialManagerTest, TheWatcherReloadsAndCanBeSwitchedOff)
{
    write("a.json", material("A"));
    ReferenceMaterialManager rms;
    write("b.json", material("B"));
    EXPECT_TRUE(ostreltest::waitFor([&] { return rms.referenceMaterialNames().size() == 2; }));

    rms.setWatching(false);
    write("c.json", material("C"));
    ostreltest::processEvents();
    QThread::msleep(50);
    ostreltest::processEvents();
    EXPECT_EQ(rms.referenceMaterialNames().size(), 2);
    rms.setWatching(true); // reloads at once
    EXPECT_EQ(rms.referenceMaterialNames().size(), 3);

    // Files copied in one burst cause one reload (its load and the reload each announce it).
    int changed = 0;
    QObject::connect(&rms, &ReferenceMaterialManager::referenceMaterialsChanged, [&] { ++changed; });
    for (int i = 0; i < 5; ++i)
        write(QStringLiteral("burst%1.json").arg(i), material(QStringLiteral("Burst %1").arg(i)));
    EXPECT_TRUE(ostreltest::waitFor([&] { return rms.referenceMaterialNames().size() == 8; }));
    QThread::msleep(100);
    ostreltest::processEvents();
    EXPECT_EQ(changed, 2);
}

TEST_F(ReferenceMaterialManagerTest, AReloadWaitsWhileAReaderOnAnotherThreadHoldsTheMaterials)
{
    // The session save writes the materials on other threads while its own thread lets events
    // through; a change of the folder then once reloaded them at once and deleted them under those
    // threads (a crash of the save). Every way of reloading waits for the hold, and comes after it.
    write("a.json", material("A"));
    ReferenceMaterialManager rms;
    ReferenceMaterial* const held = rms.referenceMaterial("A");
    {
        const ReferenceMaterialManager::ReadHold hold(&rms);
        // A reader on another thread sees the same material, whole, while the folder changes.
        QJsonObject seen;
        std::thread reader([&] { held->write(seen); });
        write("b.json", material("B"));
        ostreltest::processEvents();
        QThread::msleep(100);
        ostreltest::processEvents();
        rms.updateRMs();
        rms.loadReferenceMaterials();
        reader.join();
        EXPECT_EQ(rms.referenceMaterialNames(), QStringList{"A"});
        EXPECT_EQ(rms.referenceMaterial("A"), held);
        EXPECT_EQ(seen.value("Properties").toObject().value("Name").toString(), "A");
    }
    // The reload that waited follows the hold's end.
    EXPECT_TRUE(ostreltest::waitFor([&] { return rms.referenceMaterialNames().size() == 2; }));

    // Without a hold a reload is at once, as before.
    write("c.json", material("C"));
    rms.loadReferenceMaterials();
    EXPECT_EQ(rms.referenceMaterialNames().size(), 3);
}

TEST_F(ReferenceMaterialManagerTest, ChangeFolderWatchesTheNewFolderAndLoadsTheStoredOne)
{
    write("a.json", material("A"));
    ReferenceMaterialManager rms;
    const QString other = m_dir.path() + "/other";
    QDir().mkpath(other);
    rms.changeRMFolder(other);
    EXPECT_EQ(rms.referenceMaterialNames(), QStringList{"A"}); // the setting still names the first folder
    QSettings().setValue(QStringLiteral("Paths/ReferenceMaterialPath"), other);
    QFile f(other + "/b.json");
    f.open(QIODevice::WriteOnly);
    f.write(material("B"));
    f.close();
    EXPECT_TRUE(ostreltest::waitFor([&] { return rms.referenceMaterialNames() == QStringList{"B"}; }));
}

TEST_F(ReferenceMaterialManagerTest, ImportsTheTextFormAsIndentedJsonWithSortedKeys)
{
    write("a.json", material("A"));
    const QString text = m_dir.path() + "/old.txt";
    {
        QFile f(text);
        f.open(QIODevice::WriteOnly);
        f.write(kTextForm);
    }
    ReferenceMaterialManager rms;
    rms.setWatching(false);
    int changed = 0;
    QObject::connect(&rms, &ReferenceMaterialManager::referenceMaterialsChanged, [&] { ++changed; });
    const QString target = m_folder + "/" + ReferenceMaterialManager::safeFileName("Old Glass") + ".json";
    rms.importReferenceMaterial(text, target);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(rms.referenceMaterialNames().last(), QStringLiteral("Old Glass"));

    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString json = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(json.startsWith("{\n    \"Properties\": {\n        \"Matrix\": \"Glass\",\n        \"Name\": \"Old Glass\"\n    },\n    \"Results\": [\n        {\n"));
    // Members of every object in ascending key order.
    EXPECT_LT(json.indexOf("\"LOD (Howell)\""), json.indexOf("\"Name\": \"La\""));
    EXPECT_LT(json.indexOf("\"Name\": \"La\""), json.indexOf("\"Num Finite\""));
    EXPECT_LT(json.indexOf("\"Units\": \"ppm\""), json.indexOf("\"Value\": 35.5"));

    rms.loadReferenceMaterials();
    ASSERT_EQ(rms.referenceMaterialNames().size(), 2);
    const ReferenceMaterial fromText(text);
    EXPECT_TRUE(rms.referenceMaterial("Old Glass")->equals(fromText));

    // An unwritable target: the material stays in the list, no signal.
    changed = 0;
    rms.importReferenceMaterial(text, m_dir.path() + "/missing/folder/x.json");
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(rms.referenceMaterialNames().size(), 3);
}

TEST_F(ReferenceMaterialManagerTest, RemoveFromDiskDeletesOnlyItsOwnFilesInsideTheFolder)
{
    write("a.json", material("A"));
    write("b.json", material("B"));
    const QString outside = m_dir.path() + "/precious.json";
    {
        QFile f(outside);
        f.open(QIODevice::WriteOnly);
        f.write(material("Precious"));
    }
    ReferenceMaterialManager rms;
    rms.setWatching(false);

    // A material whose "File Path" was changed (as one from a loaded session may carry any path).
    ReferenceMaterial* a = rms.referenceMaterial("A");
    a->setProperty("File Path", outside);
    rms.removeReferenceMaterialFromDisk(a);
    EXPECT_TRUE(QFile::exists(m_folder + "/a.json") == false);
    EXPECT_TRUE(QFile::exists(outside));
    EXPECT_EQ(rms.referenceMaterialNames(), QStringList{"B"});

    // A material the manager did not load: nothing is deleted.
    ReferenceMaterial stranger;
    stranger.setProperty("File Path", m_folder + "/b.json");
    rms.removeReferenceMaterialFromDisk(&stranger);
    EXPECT_TRUE(QFile::exists(m_folder + "/b.json"));

    // A file that the manager loaded but that now lies outside the configured folder.
    const QString other = m_dir.path() + "/other";
    QDir().mkpath(other);
    ReferenceMaterial* b = rms.referenceMaterial("B");
    QSettings().setValue(QStringLiteral("Paths/ReferenceMaterialPath"), other);
    int changed = 0;
    QObject::connect(&rms, &ReferenceMaterialManager::referenceMaterialsChanged, [&] { ++changed; });
    rms.removeReferenceMaterialFromDisk(b);
    EXPECT_TRUE(QFile::exists(m_folder + "/b.json"));
    EXPECT_EQ(changed, 2); // once from the load, once itself
}

TEST_F(ReferenceMaterialManagerTest, RemoveAndAddInMemory)
{
    write("a.json", material("A", "Glass"));
    write("b.json", material("B", "Glass"));
    ReferenceMaterialManager rms;
    rms.setWatching(false);
    auto* added = new ReferenceMaterial();
    added->setProperty("Name", "0-first-by-name");
    rms.addReferenceMaterial(added);
    EXPECT_EQ(rms.referenceMaterialNames().last(), QStringLiteral("0-first-by-name"));
    EXPECT_EQ(rms.referenceMaterials_sorted().first()->name(), QStringLiteral("0-first-by-name"));
    EXPECT_EQ(rms.referenceMaterialNames().last(), QStringLiteral("0-first-by-name"));

    rms.removeReferenceMaterial("A");
    EXPECT_EQ(rms.referenceMaterialNames(), (QStringList{"B", "0-first-by-name"}));
    EXPECT_TRUE(QFile::exists(m_folder + "/a.json"));
    EXPECT_THROW(rms.removeReferenceMaterial("A"), std::runtime_error);
    ostreltest::processEvents();
}

TEST(ReferenceMaterialFileNames, AreSafe)
{
    const std::pair<const char*, const char*> cases[] = {
        {"NIST 610", "NIST 610"}, {"BCR-2G", "BCR-2G"},     {"../../etc/passwd", "____etc_passwd"},
        {"a/b\\c", "a_b_c"},      {"..", "_"},       {".hidden", "hidden"},
        {"", "material"},         {"Zircon:91500?", "Zircon_91500_"},
    };
    for (const auto& [name, expected] : cases) {
        const QString safe = ReferenceMaterialManager::safeFileName(QString::fromUtf8(name));
        EXPECT_EQ(safe, QString::fromUtf8(expected)) << name;
        EXPECT_FALSE(safe.contains('/') || safe.contains('\\') || safe.contains("..")) << name;
    }
}

TEST_F(ReferenceMaterialManagerTest, TheShippedMaterialsLoad)
{
    // The files in the repository, copied into the temporary folder.
    QDirIterator it(ostreltest::sourceDir() + "/src/resources/ReferenceMaterials", {"*.json"}, QDir::Files);
    int files = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        ASSERT_TRUE(QFile::copy(path, m_folder + "/" + it.fileName()));
        ++files;
    }
    ASSERT_EQ(files, 25);
    ReferenceMaterialManager rms;
    EXPECT_EQ(rms.referenceMaterials().size(), 25);
    EXPECT_EQ(entriesOfType(LogEntry::Warning) + entriesOfType(LogEntry::Error), 0);
    int zircons = 0;
    for (ReferenceMaterial* m : rms.referenceMaterials()) {
        const QString matrix = m->property("Matrix").toString();
        EXPECT_TRUE(matrix == QStringLiteral("Glass") || matrix == QStringLiteral("Zircon")) << m->name().toStdString();
        EXPECT_FALSE(m->property("Data Source").toString().isEmpty()) << m->name().toStdString();
        if (matrix == QStringLiteral("Zircon")) {
            ++zircons;
            // What the U-Pb scheme and the age checks read: the three ratios and the age in Ma.
            for (const char* name : {"206Pb/238U", "207Pb/235U", "207Pb/206Pb", "Age"})
                EXPECT_TRUE(m->hasResult(name)) << m->name().toStdString() << " " << name;
            EXPECT_EQ(m->result("Age")->units(), Result::Ma) << m->name().toStdString();
        }
    }
    EXPECT_EQ(zircons, 6);
    // 91500 as Wiedenbeck et al. (1995) give it; Plešovice's ratio from its 337.13 Ma concordia age
    // (Sláma et al. 2008): expm1(1.55125e-10 * 337.13e6) = 0.0536889 (numpy).
    EXPECT_EQ(rms.referenceMaterial("91500")->result("206Pb/238U")->value(), 0.17917);
    EXPECT_EQ(rms.referenceMaterial("91500")->result("Age")->value(), 1062.4);
    EXPECT_NEAR(rms.referenceMaterial(QString::fromUtf8("Plešovice"))->result("206Pb/238U")->value(), 0.0536889, 1e-7);

    // Values as the source tables give them: NIST 610 Li 468 +- 24 ug/g and SiO2 69.7 +- 0.5 %m/m
    // (Jochum et al 2011); Mg 465.3 from the in-house value the table names; F without uncertainty.
    ReferenceMaterial* nist610 = rms.referenceMaterial("NIST610");
    EXPECT_EQ(nist610->result("Li")->value(), 468.0);
    EXPECT_EQ(nist610->result("Li")->uncertainty(), 24.0);
    EXPECT_EQ(nist610->result("Li")->units(), Result::ppm);
    EXPECT_EQ(nist610->result("Si")->value(), 69.7);
    EXPECT_EQ(nist610->result("Si")->units(), Result::wtpc_oxide);
    // 10^4 * 69.7 / 2.1393270429054656 (SiO2 per Si), by hand.
    EXPECT_NEAR(nist610->result("Si")->valueInUnits(Result::ppm), 325803.0, 1.0);
    EXPECT_EQ(nist610->result("Mg")->value(), 465.3);
    EXPECT_TRUE(std::isnan(nist610->result("F")->uncertainty()));
    EXPECT_TRUE(nist610->property("Data Source").toString().contains("Eggins-Sadekov-Spero in-house value"));
    // GSD-1G Ag 23 +- 3 ug/g from the glass table.
    EXPECT_EQ(rms.referenceMaterial("GSD-1G")->result("Ag")->value(), 23.0);
    EXPECT_EQ(rms.referenceMaterial("GSD-1G")->result("Ag")->uncertainty(), 3.0);
    EXPECT_EQ(rms.referenceMaterial("BCR-2G")->result("Ba")->value(), 683.0);
}

// A pointer kept past a reload names a destroyed material: it is refused with a warning before it is
// read (it ended in a crash in name()), and no file is deleted.
TEST_F(ReferenceMaterialManagerTest, RemoveFromDiskRefusesAPointerKeptPastAReload)
{
    write("a.json", material("A"));
    write("b.json", material("B"));
    write("c.json", material("C"));
    ReferenceMaterialManager rms;
    rms.setWatching(false);
    ReferenceMaterial* oldA = rms.referenceMaterial("A");
    rms.loadReferenceMaterials();
    if (rms.referenceMaterials().contains(oldA))
        GTEST_SKIP() << "the reload put a new material at the old address; nothing tells the two apart";
    OvLog().clear();
    rms.removeReferenceMaterialFromDisk(oldA);
    EXPECT_EQ(entriesOfType(LogEntry::Warning), 1);
    for (const char* name : {"a.json", "b.json", "c.json"})
        EXPECT_TRUE(QFile::exists(m_folder + "/" + name)) << name;
    EXPECT_EQ(rms.referenceMaterialNames().size(), 3);
    rms.removeReferenceMaterialFromDisk(nullptr);
    EXPECT_EQ(entriesOfType(LogEntry::Warning), 2);
}

// Without a file name of the caller's, the converted material is saved under its own name made safe:
// a name that climbs out of the folder stays inside it.
TEST_F(ReferenceMaterialManagerTest, ImportWithoutAFileNameNamesTheFileSafelyAfterTheMaterial)
{
    const QString text = m_dir.path() + "/climbing.txt";
    {
        QFile f(text);
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(kTextForm).replace("Old Glass", "../../Escaped"));
    }
    ReferenceMaterialManager rms;
    rms.setWatching(false);
    rms.importReferenceMaterial(text, QString());
    EXPECT_TRUE(QFile::exists(m_folder + "/____Escaped.json"));
    EXPECT_FALSE(QFile::exists(m_dir.path() + "/Escaped.json"));
    const QString sub = m_folder + "/sub";
    rms.importReferenceMaterial(text, sub);
    EXPECT_TRUE(QFile::exists(sub + "/____Escaped.json"));
    // Files it wrote itself are the manager's to delete.
    rms.removeReferenceMaterialFromDisk(rms.referenceMaterials().last());
    EXPECT_FALSE(QFile::exists(sub + "/____Escaped.json"));
}
