#include "elements/periodictabledb.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QVariant>

#include <sqlite3.h>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <utility>

namespace {

const QString kElementDatabase = QStringLiteral(":/elements.db");

double numberOrZero(const QVariant& v)
{
    bool ok = false;
    const double d = v.isNull() ? 0.0 : v.toDouble(&ok);
    return ok ? d : 0.0;
}

double numberOrNaN(const QVariant& v)
{
    bool ok = false;
    const double d = v.isNull() ? 0.0 : v.toDouble(&ok);
    return ok ? d : std::numeric_limits<double>::quiet_NaN();
}

// A database held in memory: SQLite reads the image of the file where it lies, so no copy is written
// anywhere (a full or missing temporary folder cannot take the table away).
class MemoryDatabase
{
public:
    explicit MemoryDatabase(QByteArray image) : m_image(std::move(image))
    {
        sqlite3* db = nullptr;
        const int opened = sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr);
        m_db.reset(db);
        if (opened != SQLITE_OK) fail(QStringLiteral("SQLite could not open a database in memory"));
        // The buffer stays ours (no SQLITE_DESERIALIZE_FREEONCLOSE) and is never written.
        const int status = sqlite3_deserialize(m_db.get(), "main", reinterpret_cast<unsigned char*>(m_image.data()),
                                               m_image.size(), m_image.size(), SQLITE_DESERIALIZE_READONLY);
        if (status != SQLITE_OK) fail(QStringLiteral("SQLite refused its image"));
        // Sorting or grouping would otherwise spill into files of the temporary folder.
        exec("PRAGMA temp_store = MEMORY");
    }
    MemoryDatabase(const MemoryDatabase&) = delete;
    MemoryDatabase& operator=(const MemoryDatabase&) = delete;

    // One query's rows, each column read as the Qt driver reads it (integer, real, text, bytes, null).
    class Query
    {
    public:
        Query(MemoryDatabase& db, const char* sql) : m_db(db)
        {
            if (sqlite3_prepare_v2(db.m_db.get(), sql, -1, &m_statement, nullptr) != SQLITE_OK)
                db.fail(QStringLiteral("\"%1\" failed").arg(QLatin1String(sql)));
            for (int c = 0; c < sqlite3_column_count(m_statement); ++c)
                m_columns.insert(QString::fromUtf8(sqlite3_column_name(m_statement, c)), c);
        }
        ~Query() { sqlite3_finalize(m_statement); }
        Query(const Query&) = delete;
        Query& operator=(const Query&) = delete;

        bool next()
        {
            const int status = sqlite3_step(m_statement);
            if (status == SQLITE_ROW) return true;
            if (status != SQLITE_DONE) m_db.fail(QStringLiteral("reading the rows of \"%1\" failed").arg(QString::fromUtf8(sqlite3_sql(m_statement))));
            return false;
        }
        // The column of that name; a database without it is not the element database.
        int column(const QString& name) const
        {
            const auto it = m_columns.constFind(name);
            if (it == m_columns.constEnd())
                throw std::runtime_error(QStringLiteral("the query \"%1\" has no column \"%2\"")
                                             .arg(QString::fromUtf8(sqlite3_sql(m_statement)), name)
                                             .toStdString());
            return *it;
        }
        QVariant value(int column) const
        {
            switch (sqlite3_column_type(m_statement, column)) {
            case SQLITE_INTEGER: return QVariant(qlonglong(sqlite3_column_int64(m_statement, column)));
            case SQLITE_FLOAT: return QVariant(sqlite3_column_double(m_statement, column));
            case SQLITE_TEXT:
                return QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column)),
                                                  sqlite3_column_bytes(m_statement, column)));
            case SQLITE_BLOB:
                return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(m_statement, column)),
                                           sqlite3_column_bytes(m_statement, column)));
            default: return QVariant();
            }
        }
        QVariant value(const QString& name) const { return value(column(name)); }

    private:
        MemoryDatabase& m_db;
        sqlite3_stmt* m_statement = nullptr;
        QHash<QString, int> m_columns;
    };

private:
    void exec(const char* sql)
    {
        if (sqlite3_exec(m_db.get(), sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(QStringLiteral("\"%1\" failed").arg(QLatin1String(sql)));
    }
    [[noreturn]] void fail(const QString& what)
    {
        const QString reason = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db.get())) : QStringLiteral("out of memory");
        throw std::runtime_error(QStringLiteral("%1: %2").arg(what, reason).toStdString());
    }

    QByteArray m_image;
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> m_db{nullptr, &sqlite3_close};
};

Element elementFromRow(const MemoryDatabase::Query& q)
{
    Element e;
    e.symbol = q.value(QStringLiteral("symbol")).toString();
    e.name = q.value(QStringLiteral("name")).toString();
    e.atomicNumber = q.value(QStringLiteral("atomic_number")).toUInt();
    e.block = q.value(QStringLiteral("block")).toString();
    e.group = q.value(QStringLiteral("group_id")).toUInt();
    e.period = q.value(QStringLiteral("period")).toUInt();
    e.series = q.value(QStringLiteral("series_id")).toUInt();
    e.atomicRadius = numberOrZero(q.value(QStringLiteral("atomic_radius")));
    e.atomicWeight = numberOrZero(q.value(QStringLiteral("atomic_weight")));
    e.boilingPoint = numberOrZero(q.value(QStringLiteral("boiling_point")));
    e.meltingPoint = numberOrZero(q.value(QStringLiteral("melting_point")));
    e.density = numberOrZero(q.value(QStringLiteral("density")));
    e.electronAffinity = numberOrZero(q.value(QStringLiteral("electron_affinity")));
    e.geochemicalClass = q.value(QStringLiteral("geochemical_class")).toString();
    e.goldschmidtClass = q.value(QStringLiteral("goldschmidt_class")).toString();
    // The database holds the reference compositions in ng/g; the record holds ug/g.
    e.MUQ = numberOrNaN(q.value(QStringLiteral("MUQ"))) / 1000.0;
    e.MORB = numberOrNaN(q.value(QStringLiteral("MORB"))) / 1000.0;
    e.CI = numberOrNaN(q.value(QStringLiteral("CI"))) / 1000.0;
    e.Tcond_Lodders = numberOrNaN(q.value(QStringLiteral("Tcond_Lodders")));
    e.Tcond_Wood = numberOrNaN(q.value(QStringLiteral("Tcond_Wood")));
    return e;
}

// The whole table from the database image; throws std::runtime_error with the reason when the image
// is not the element database.
QMap<QString, Element> loadTable(const QByteArray& image)
{
    MemoryDatabase db(image);
    QMap<QString, Element> elements;
    {
        MemoryDatabase::Query all(db, "SELECT * from elements");
        while (all.next()) {
            Element e = elementFromRow(all);
            elements.insert(e.symbol, std::move(e));
        }
    }
    if (elements.isEmpty()) throw std::runtime_error("its table \"elements\" has no rows");

    // Each table is read once, its rows in table order, and handed to the elements of their atomic
    // number (a query per element scanned the tables once per element).
    QHash<uint, QList<Isotope>> isotopesOf;
    {
        MemoryDatabase::Query isotopes(db, "SELECT atomic_number, mass, mass_number, abundance from isotopes");
        while (isotopes.next()) {
            Isotope iso;
            iso.mass = numberOrZero(isotopes.value(1));
            iso.massNumber = isotopes.value(2).toUInt();
            iso.abundance = numberOrZero(isotopes.value(3));
            isotopesOf[isotopes.value(0).toUInt()].append(iso);
        }
    }
    QHash<uint, QMap<int, double>> energiesOf;
    {
        MemoryDatabase::Query energies(db, "SELECT atomic_number, degree, energy from ionizationenergies");
        while (energies.next())
            energiesOf[energies.value(0).toUInt()].insert(energies.value(1).toInt(), numberOrZero(energies.value(2)));
    }
    for (Element& e : elements) {
        e.isotopes += isotopesOf.value(e.atomicNumber);
        e.ionizationEnergies = energiesOf.value(e.atomicNumber).values();
    }
    return elements;
}

} // namespace

QVariantMap Isotope::toMap() const
{
    return {{QStringLiteral("mass"), mass},
            {QStringLiteral("massNumber"), massNumber},
            {QStringLiteral("abundance"), abundance}};
}

QString Isotope::toString() const
{
    return QStringLiteral("Isotope(%1)").arg(massNumber);
}

QVariantMap Element::toMap() const
{
    return {{QStringLiteral("symbol"), symbol},
            {QStringLiteral("name"), name},
            {QStringLiteral("atomicNumber"), atomicNumber},
            {QStringLiteral("block"), block},
            {QStringLiteral("group"), group},
            {QStringLiteral("period"), period},
            {QStringLiteral("series"), series},
            {QStringLiteral("atomicRadius"), atomicRadius},
            {QStringLiteral("atomicWeight"), atomicWeight},
            {QStringLiteral("boilingPoint"), boilingPoint},
            {QStringLiteral("meltingPoint"), meltingPoint},
            {QStringLiteral("density"), density},
            {QStringLiteral("electronAffinity"), electronAffinity},
            {QStringLiteral("geochemicalClass"), geochemicalClass},
            {QStringLiteral("goldschmidtClass"), goldschmidtClass},
            {QStringLiteral("ionizationEnergies"), QVariant::fromValue(ionizationEnergies)},
            {QStringLiteral("isotopes"), QVariant::fromValue(isotopes)},
            {QStringLiteral("MUQ"), MUQ},
            {QStringLiteral("MORB"), MORB},
            {QStringLiteral("CI"), CI},
            {QStringLiteral("Tcond_Lodders"), Tcond_Lodders},
            {QStringLiteral("Tcond_Wood"), Tcond_Wood}};
}

QString Element::toString() const
{
    return QStringLiteral("Element(%1)").arg(symbol);
}

PeriodicTableDB& PeriodicTable()
{
    static PeriodicTableDB table;
    return table;
}

PeriodicTableDB::PeriodicTableDB() : PeriodicTableDB(kElementDatabase) {}

PeriodicTableDB::PeriodicTableDB(const QString& source)
{
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly)) {
        m_loadError = QStringLiteral("The element table could not be read from %1: %2").arg(source, file.errorString());
        return;
    }
    const QByteArray image = file.readAll();
    try {
        elements = loadTable(image);
    } catch (const std::exception& e) {
        m_loadError = QStringLiteral("The element table could not be read from %1: %2").arg(source, QString::fromUtf8(e.what()));
    }
}

QStringList PeriodicTableDB::elementsForMassNumber(unsigned int massNumber) const
{
    QMap<double, QString> byAbundance;
    for (const Element& e : elements)
        for (const Isotope& iso : e.isotopes)
            if (iso.massNumber == massNumber)
                byAbundance.insert(iso.abundance, e.symbol);
    QStringList symbols;
    for (auto it = byAbundance.constEnd(); it != byAbundance.constBegin();) {
        --it;
        symbols.append(it.value());
    }
    return symbols;
}

double PeriodicTableDB::oxideFactor(const QString& oxide) const
{
    // Atoms of the element and of oxygen in the oxide that a bare element symbol stands for.
    static const QHash<QString, std::pair<int, int>> oxides = {
        {"Ag", {2, 1}}, {"Al", {2, 3}}, {"As", {2, 3}}, {"Au", {2, 1}}, {"B", {2, 3}},  {"Ba", {1, 1}},
        {"Be", {1, 1}}, {"Bi", {2, 5}}, {"C", {1, 2}},  {"Ca", {1, 1}}, {"Cd", {1, 1}}, {"Ce", {2, 3}},
        {"Co", {1, 1}}, {"Cr", {2, 3}}, {"Cs", {2, 1}}, {"Cu", {1, 1}}, {"Dy", {2, 3}}, {"Er", {2, 3}},
        {"Eu", {2, 3}}, {"F", {1, 1}},  {"Fe", {1, 1}}, {"Ga", {2, 3}}, {"Gd", {2, 3}}, {"Ge", {1, 2}},
        {"Hf", {1, 2}}, {"Hg", {1, 1}}, {"Ho", {2, 3}}, {"In", {2, 3}}, {"Ir", {1, 1}}, {"K", {2, 1}},
        {"La", {2, 3}}, {"Li", {2, 1}}, {"Lu", {2, 3}}, {"Mg", {1, 1}}, {"Mn", {1, 1}}, {"Mo", {1, 3}},
        {"N", {2, 5}},  {"Na", {2, 1}}, {"Nb", {2, 5}}, {"Nd", {2, 3}}, {"Ni", {1, 1}}, {"Os", {1, 1}},
        {"P", {2, 5}},  {"Pb", {1, 1}}, {"Pd", {1, 1}}, {"Pr", {2, 3}}, {"Pt", {1, 1}}, {"Rb", {2, 1}},
        {"Re", {1, 1}}, {"Rh", {1, 1}}, {"Ru", {1, 1}}, {"S", {1, 3}},  {"Sb", {2, 5}}, {"Sc", {2, 3}},
        {"Se", {1, 3}}, {"Si", {1, 2}}, {"Sm", {2, 3}}, {"Sn", {1, 2}}, {"Sr", {1, 1}}, {"Ta", {2, 5}},
        {"Tb", {2, 3}}, {"Te", {1, 3}}, {"Th", {1, 2}}, {"Ti", {1, 2}}, {"Tl", {2, 3}}, {"Tm", {2, 3}},
        {"U", {1, 2}},  {"V", {2, 5}},  {"W", {1, 3}},  {"Y", {2, 3}},  {"Yb", {2, 3}}, {"Zn", {1, 1}},
        {"Zr", {1, 2}}};
    static const QRegularExpression formula(QStringLiteral("([A-Z][a-z]?)(\\d*)O(\\d*)"));

    QString symbol;
    int n = 0;
    int m = 0;
    const bool bareSymbol = oxide.size() == 1 || (oxide.size() == 2 && oxide.at(1) != QLatin1Char('O'));
    if (bareSymbol) {
        symbol = oxide;
        const auto it = oxides.constFind(oxide);
        if (it != oxides.constEnd()) {
            n = it->first;
            m = it->second;
        }
    } else {
        const QRegularExpressionMatch match = formula.match(oxide);
        n = 1;
        m = 1;
        if (match.hasMatch()) {
            symbol = match.captured(1);
            const int atoms = match.captured(2).toInt();
            const int oxygens = match.captured(3).toInt();
            n = atoms == 0 ? 1 : atoms;
            m = oxygens == 0 ? 1 : oxygens;
        }
    }

    const double elementWeight = elements.value(symbol).atomicWeight;
    const double oxygenWeight = elements.value(QStringLiteral("O")).atomicWeight;
    return (n * elementWeight + m * oxygenWeight) / (n * elementWeight);
}
