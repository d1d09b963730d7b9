#include "elements/periodictabledb.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

// Expected factors are worked out by hand from the standard atomic weights the database carries
// (O 15.999, Si 28.085, K 39.0983, Fe 55.845, C 12.011, Co 58.933195):
// factor = (n*W(E) + m*W(O)) / (n*W(E)).
TEST(ElementDatabase, OxideFactors)
{
    struct Case
    {
        const char* oxide;
        double expected;
    };
    const Case cases[] = {
        {"Si", 2.1393270429},    // SiO2
        {"SiO2", 2.1393270429},  // the formula gives the same oxide
        {"K", 1.2045996885},     // K2O
        {"K2O", 1.2045996885},
        {"Fe", 1.2864893903},    // the table's FeO
        {"Fe2O3", 1.4297340854}, // n = 2, m = 3
        {"CO", 2.3320289734},    // two letters ending in "O": a formula
        {"Co", 1.2714768816},    // the table's CoO
    };
    for (const Case& c : cases)
        EXPECT_NEAR(PeriodicTable().oxideFactor(c.oxide), c.expected, 1e-9) << c.oxide;

    EXPECT_NEAR(PeriodicTable().oxideFactor("Si"), 2.13933, 5e-6);
    EXPECT_NEAR(PeriodicTable().oxideFactor("K"), 1.20460, 5e-6);
    EXPECT_TRUE(std::isnan(PeriodicTable().oxideFactor("Xx")));  // no oxide known: 0/0
    EXPECT_TRUE(std::isnan(PeriodicTable().oxideFactor("H")));   // an element outside the oxide table
    const double unknownElement = PeriodicTable().oxideFactor("Xx2O3");
    EXPECT_TRUE(std::isinf(unknownElement) && unknownElement > 0);
    EXPECT_FALSE(PeriodicTable().elements.contains("Xx")); // looking it up added nothing
}

TEST(ElementDatabase, ElementsForMassNumberAreOrderedByAbundance)
{
    // Abundances of the isotopes: 40Ar 0.996, 40Ca 0.969, 40K 0.000117; 87Rb 0.278, 87Sr 0.070;
    // 176Yb 0.128, 176Hf 0.053, 176Lu 0.026.
    EXPECT_EQ(PeriodicTable().elementsForMassNumber(40), (QStringList{"Ar", "Ca", "K"}));
    EXPECT_EQ(PeriodicTable().elementsForMassNumber(87), (QStringList{"Rb", "Sr"}));
    EXPECT_EQ(PeriodicTable().elementsForMassNumber(176), (QStringList{"Yb", "Hf", "Lu"}));
    EXPECT_TRUE(PeriodicTable().elementsForMassNumber(1000).isEmpty());
}

TEST(ElementDatabase, RecordsCarryTheDatabaseColumns)
{
    const PeriodicTableDB& table = PeriodicTable();
    ASSERT_EQ(table.elements.size(), 118);
    const Element si = table.elements.value("Si");
    EXPECT_EQ(si.name, QStringLiteral("Silicon"));
    EXPECT_EQ(si.atomicNumber, 14u);
    EXPECT_EQ(si.period, 3u);
    EXPECT_EQ(si.group, 14u);
    EXPECT_EQ(si.block, QStringLiteral("p"));
    EXPECT_DOUBLE_EQ(si.atomicWeight, 28.085);
    ASSERT_EQ(si.isotopes.size(), 3);
    EXPECT_EQ(si.isotopes.at(0).massNumber, 28u);
    EXPECT_NEAR(si.isotopes.at(0).abundance, 0.922297, 1e-9);
    ASSERT_EQ(si.ionizationEnergies.size(), 1);
    EXPECT_DOUBLE_EQ(si.ionizationEnergies.at(0), 8.1517);
    // Columns the database leaves empty.
    EXPECT_TRUE(std::isnan(si.CI));
    EXPECT_TRUE(std::isnan(si.Tcond_Lodders));
    EXPECT_TRUE(si.goldschmidtClass.isEmpty());

    const Element ca = table.elements.value("Ca");
    bool found = false;
    for (const Isotope& iso : ca.isotopes)
        if (iso.massNumber == 40) {
            found = true;
            EXPECT_NEAR(iso.abundance, 0.96941, 1e-9);
        }
    EXPECT_TRUE(found);
}

TEST(ElementDatabase, MapAndTextForms)
{
    const Element k = PeriodicTable().elements.value("K");
    EXPECT_EQ(k.toString(), QStringLiteral("Element(K)"));
    const QVariantMap map = k.toMap();
    EXPECT_EQ(map.size(), 22);
    EXPECT_EQ(map.value("symbol").toString(), QStringLiteral("K"));
    EXPECT_EQ(map.value("atomicNumber").toUInt(), 19u);
    const auto isotopes = map.value("isotopes").value<QList<Isotope>>();
    ASSERT_EQ(isotopes.size(), 3);
    EXPECT_EQ(isotopes.at(1).toString(), QStringLiteral("Isotope(40)"));
    EXPECT_EQ(isotopes.at(1).toMap().value("massNumber").toUInt(), 40u);
    EXPECT_EQ(map.value("ionizationEnergies").value<QList<double>>().size(), 1);
}

TEST(ElementDatabase, ACopyHoldsTheSameTable)
{
    const PeriodicTableDB copy = PeriodicTable();
    EXPECT_EQ(copy.elements.keys(), PeriodicTable().elements.keys());
    EXPECT_EQ(copy.oxideFactor("Si"), PeriodicTable().oxideFactor("Si"));
}

TEST(ElementDatabase, RareEarthReferenceCompositionsInMicrogramsPerGram)
{
    // Published normalisation values (ug/g): CI chondrite after McDonough and Sun (1995), MORB and
    // Mud from Queensland; MUQ's Er and Yb are both 2.533 as published. The database keeps ng/g.
    struct Row {
        const char* symbol;
        double ci, morb, muq;
    };
    const Row rows[] = {
        {"La", 0.237, 3.77, 34.794},  {"Ce", 0.613, 11.5, 72.19},   {"Pr", 0.0928, 1.74, 8.581},
        {"Nd", 0.457, 9.8, 32.006},   {"Sm", 0.148, 3.25, 6.277},   {"Eu", 0.0563, 1.22, 1.121},
        {"Gd", 0.199, 4.4, 5.364},    {"Tb", 0.0361, 0.738, 0.798}, {"Dy", 0.246, 5.11, 4.543},
        {"Ho", 0.0546, 1.05, 0.912},  {"Er", 0.16, 3.15, 2.533},    {"Tm", 0.0247, 0.453, 0.388},
        {"Yb", 0.161, 3.0, 2.533},    {"Lu", 0.0246, 0.454, 0.377},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.symbol);
        const Element e = PeriodicTable().elements.value(r.symbol);
        EXPECT_NEAR(e.CI, r.ci, r.ci * 1e-12);
        EXPECT_NEAR(e.MORB, r.morb, r.morb * 1e-12);
        EXPECT_NEAR(e.MUQ, r.muq, r.muq * 1e-12);
    }
    // Y has its CI value only; Pm has none at all.
    const Element y = PeriodicTable().elements.value("Y");
    EXPECT_NEAR(y.CI, 1.57, 1e-12);
    EXPECT_TRUE(std::isnan(y.MORB));
    EXPECT_TRUE(std::isnan(y.MUQ));
    const Element pm = PeriodicTable().elements.value("Pm");
    EXPECT_TRUE(std::isnan(pm.CI) && std::isnan(pm.MORB) && std::isnan(pm.MUQ));
}

TEST(ElementDatabase, EveryElementHasItsIsotopesInTableOrderAndItsEnergiesByDegree)
{
    // Python's sqlite3 reads the shipped database itself: per element symbol, the isotopes of its
    // atomic number as [mass number, mass, abundance] in table order (empty cells 0) and the
    // ionisation energies ordered by degree.
    QTemporaryDir dir;
    const QString copy = dir.filePath("elements.db");
    ASSERT_TRUE(QFile::copy(":/elements.db", copy));
    QProcess python;
    python.start("/usr/bin/python3",
                 {"-c",
                  "import sqlite3,sys,json; d=sqlite3.connect(sys.argv[1]); z=lambda v: 0 if v is None else v;"
                  "print(json.dumps({s: [[[z(m), z(w), z(a)] for m, w, a in d.execute("
                  "'select mass_number, mass, abundance from isotopes where atomic_number = ? order by rowid', (n,))],"
                  "[z(e) for (e,) in d.execute('select energy from ionizationenergies where atomic_number = ? order by degree', (n,))]]"
                  " for s, n in d.execute('select symbol, atomic_number from elements')}))",
                  copy});
    ASSERT_TRUE(python.waitForFinished(30000));
    const QJsonObject expected = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    const PeriodicTableDB& table = PeriodicTable();
    ASSERT_EQ(expected.size(), table.elements.size());
    for (auto it = table.elements.constBegin(); it != table.elements.constEnd(); ++it) {
        QJsonArray isotopes;
        for (const Isotope& iso : it->isotopes) isotopes.append(QJsonArray{double(iso.massNumber), iso.mass, iso.abundance});
        QJsonArray energies;
        for (double e : it->ionizationEnergies) energies.append(e);
        EXPECT_EQ((QJsonArray{isotopes, energies}), expected.value(it.key()).toArray()) << it.key().toStdString();
    }
}

namespace {

// A database made by Python's sqlite3 from the SQL text; empty text gives an empty file.
QString databaseFrom(const QTemporaryDir& dir, const QString& name, const QString& sql)
{
    const QString path = dir.filePath(name);
    QProcess python;
    python.start("/usr/bin/python3", {"-c", "import sqlite3, sys; d = sqlite3.connect(sys.argv[1]); d.executescript(sys.argv[2]); d.commit()",
                                      path, sql});
    python.waitForFinished(30000);
    return path;
}

QString fileWith(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    QFile f(dir.filePath(name));
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return f.fileName();
}

} // namespace

// The table is read from the database image in memory: no temporary folder is needed, and a database
// that is not the element database leaves the table empty with the reason, naming the database.
TEST(ElementDatabase, IsReadWithoutATemporaryFolderAndADamagedDatabaseIsNamedWithTheReason)
{
    EXPECT_TRUE(PeriodicTable().loadError().isEmpty()) << PeriodicTable().loadError().toStdString();
    {
        const QByteArray before = qgetenv("TMPDIR");
        qputenv("TMPDIR", "/nonexistent/ostrel-tests");
        const PeriodicTableDB table(":/elements.db");
        qputenv("TMPDIR", before);
        EXPECT_TRUE(table.loadError().isEmpty()) << table.loadError().toStdString();
        EXPECT_EQ(table.elements.size(), 118);
        EXPECT_EQ(table.oxideFactor("Si"), PeriodicTable().oxideFactor("Si"));
    }

    QTemporaryDir dir;
    QFile shipped(":/elements.db");
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    const QByteArray image = shipped.readAll();
    const QString elementColumns =
        "symbol, name, atomic_number, block, group_id, period, series_id, atomic_radius, atomic_weight, boiling_point, "
        "melting_point, density, electron_affinity, geochemical_class, goldschmidt_class, MUQ, MORB, CI, Tcond_Lodders, Tcond_Wood";
    struct Case
    {
        const char* what;
        QString source;
        const char* reason;
    };
    const Case cases[] = {
        {"no such file", dir.filePath("missing.db"), "No such file or directory"},
        {"an empty file", fileWith(dir, "empty.db", QByteArray()), "no such table: elements"},
        {"text, not a database", fileWith(dir, "text.db", QByteArray(4096, 'x')), "file is not a database"},
        {"the first half of the database", fileWith(dir, "half.db", image.left(image.size() / 2)), "malformed"},
        {"no table of isotopes", databaseFrom(dir, "noisotopes.db", "create table elements (" + elementColumns + ");"
                                                                    "insert into elements (symbol, atomic_number) values ('H', 1);"
                                                                    "create table ionizationenergies (atomic_number, degree, energy);"),
         "no such table: isotopes"},
        {"a column missing", databaseFrom(dir, "nocolumn.db", "create table elements (symbol, name, atomic_number);"
                                                              "insert into elements values ('H', 'Hydrogen', 1);"),
         "has no column \"block\""},
        {"no elements", databaseFrom(dir, "noelements.db", "create table elements (" + elementColumns + ");"),
         "its table \"elements\" has no rows"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PeriodicTableDB table(c.source);
        EXPECT_TRUE(table.elements.isEmpty());
        EXPECT_TRUE(table.loadError().startsWith("The element table could not be read from " + c.source + ": "))
            << table.loadError().toStdString();
        EXPECT_TRUE(table.loadError().contains(c.reason)) << table.loadError().toStdString();
    }
}
