#include "elements/periodictabledb.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>
#include <QtDebug>

#include <cmath>
#include <limits>
#include <utility>

namespace {

const QString kConnectionName = QStringLiteral("PeriodicTable");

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

Element elementFromRow(const QSqlQuery& q)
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

void loadTable(QSqlDatabase& db, QMap<QString, Element>& elements)
{
    QSqlQuery all(db);
    all.exec(QStringLiteral("SELECT * from elements"));
    while (all.next()) {
        Element e = elementFromRow(all);
        elements.insert(e.symbol, std::move(e));
    }

    // Each table is read once, its rows in table order, and handed to the elements of their atomic
    // number (a query per element scanned the tables once per element).
    QHash<uint, QList<Isotope>> isotopesOf;
    QSqlQuery isotopes(db);
    isotopes.setForwardOnly(true);
    isotopes.exec(QStringLiteral("SELECT atomic_number, mass, mass_number, abundance from isotopes"));
    while (isotopes.next()) {
        Isotope iso;
        iso.mass = numberOrZero(isotopes.value(1));
        iso.massNumber = isotopes.value(2).toUInt();
        iso.abundance = numberOrZero(isotopes.value(3));
        isotopesOf[isotopes.value(0).toUInt()].append(iso);
    }
    QHash<uint, QMap<int, double>> energiesOf;
    QSqlQuery energies(db);
    energies.setForwardOnly(true);
    energies.exec(QStringLiteral("SELECT atomic_number, degree, energy from ionizationenergies"));
    while (energies.next())
        energiesOf[energies.value(0).toUInt()].insert(energies.value(1).toInt(), numberOrZero(energies.value(2)));
    for (Element& e : elements) {
        e.isotopes += isotopesOf.value(e.atomicNumber);
        e.ionizationEnergies = energiesOf.value(e.atomicNumber).values();
    }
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

PeriodicTableDB::PeriodicTableDB()
{
    // SQLite reads files, not resources: work on a copy in a folder of our own.
    QTemporaryDir dir;
    const QString copy = dir.path() + QStringLiteral("/elements.db");
    if (!dir.isValid() || !QFile::copy(QStringLiteral(":/elements.db"), copy)) {
        qDebug() << "Couldn't copy elements.db. Problem with temporary dir or resources?";
        return;
    }
    {
        QSqlDatabase db = QSqlDatabase::contains(kConnectionName)
                              ? QSqlDatabase::database(kConnectionName, false)
                              : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kConnectionName);
        db.setDatabaseName(copy);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open()) {
            qDebug() << "Couldn't open elements.db. Problem with resources?";
            return;
        }
        loadTable(db, elements);
        db.close();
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
