#pragma once

#include "ostrelcore_global.h"

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// One isotope of an element: its mass, mass number and natural abundance (a fraction, 0 when the
// element database gives none).
struct OSTREL_CORE_EXPORT Isotope
{
    double mass = 0.0;
    quint32 massNumber = 0;
    double abundance = 0.0;

    QVariantMap toMap() const;
    QString toString() const;
};

// One chemical element as the element database describes it. The reference concentrations MUQ,
// CI and MORB are in ug/g (ppm); they and the condensation temperatures are NaN when unknown.
struct OSTREL_CORE_EXPORT Element
{
    QString symbol;
    QString name;
    quint32 atomicNumber = 0;
    quint32 group = 0;
    quint32 period = 0;
    quint32 series = 0;
    double atomicRadius = 0.0;
    double atomicWeight = 0.0;
    double boilingPoint = 0.0;
    double meltingPoint = 0.0;
    double density = 0.0;
    double electronAffinity = 0.0;
    QString geochemicalClass;
    QString goldschmidtClass;
    QString block;
    QList<double> ionizationEnergies; // first ionisation energy first
    QList<Isotope> isotopes;
    double MUQ = 0.0;
    double CI = 0.0;
    double MORB = 0.0;
    double Tcond_Lodders = 0.0;
    double Tcond_Wood = 0.0;

    QVariantMap toMap() const;
    QString toString() const;
};

// The table of the chemical elements, read once from the database compiled in as ":/elements.db"
// and read-only afterwards, so any thread may query it. The database is read where it lies, in
// memory: no file is written for it.
class OSTREL_CORE_EXPORT PeriodicTableDB
{
public:
    PeriodicTableDB();
    // The table of the element database in that file (or resource).
    explicit PeriodicTableDB(const QString& source);

    // Why the table could not be read (naming the database and the reason), or an empty text. A
    // table that could not be read is empty: every element and oxide conversion would give NaN.
    QString loadError() const { return m_loadError; }

    // Symbols of the elements with an isotope of that mass number, most abundant first.
    QStringList elementsForMassNumber(unsigned int massNumber) const;
    // Factor from element to oxide concentration: "Si", "SiO2", "Fe2O3", ...
    double oxideFactor(const QString& oxide) const;

    QMap<QString, Element> elements;

private:
    QString m_loadError;
};

OSTREL_CORE_EXPORT PeriodicTableDB& PeriodicTable();

Q_DECLARE_METATYPE(Isotope)
Q_DECLARE_METATYPE(Element)
