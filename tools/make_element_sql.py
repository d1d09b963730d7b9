#!/usr/bin/python3
"""Writes the SQL text of the element database (src/resources/elements/elements.sql).

Run once by hand when the data should be refreshed; the build turns the SQL text into the SQLite
file that the core library carries as ":/elements.db" (tools/build_element_db.py).

Facts come from two Debian packages:
  bodr                   (/usr/share/bodr/elements.xml, isotopes.xml): symbols, names, standard
                         atomic weights, periods, blocks, families, boiling and melting points,
                         electron affinities, first ionisation energies, isotopic masses and
                         natural abundances.
  python3-periodictable  densities and covalent radii.
Columns that neither package fills (higher ionisation energies, geochemical and Goldschmidt
classes, condensation temperatures) stay NULL. The reference compositions CI, MORB and MUQ are
given below for the rare earth elements (and CI for Y), in ng/g; the other elements stay NULL.

Usage: tools/make_element_sql.py [output.sql]
"""

import math
import os
import sys
import xml.etree.ElementTree as ET

import periodictable

BODR = "/usr/share/bodr"
CML = "{http://www.xml-cml.org/schema}"

# Row of the first element of each period, for the IUPAC group number (1-18).
PERIOD_START = {1: 1, 2: 3, 3: 11, 4: 19, 5: 37, 6: 55, 7: 87}

# The families bodr names, in the order of the series table.
SERIES = ["Non-Metal", "Noblegas", "Alkali_Earth", "Alkaline_Earth", "Metalloids", "Halogen",
          "Other_Metal", "Transition", "Rare_Earth"]


def iupac_group(z, period):
    """Group 1-18 from the position in the period; None for the lanthanides and actinides."""
    offset = z - PERIOD_START[period]
    if period == 1:
        return 1 if z == 1 else 18
    if period in (2, 3):
        return offset + 1 if offset < 2 else offset + 11
    if period in (4, 5):
        return offset + 1
    if offset < 2:
        return offset + 1
    if offset <= 16:
        return None
    return offset - 13


def fields(atom):
    out = {}
    for child in atom:
        ref = child.get("dictRef")
        if ref is None:
            continue
        out[ref] = child.text if child.text is not None else child.get("value")
    return out


def number(text):
    if text is None:
        return None
    try:
        value = float(text)
    except ValueError:
        return None
    return value if math.isfinite(value) else None


def read_elements():
    root = ET.parse(os.path.join(BODR, "elements.xml")).getroot()
    elements = []
    for atom in root.findall(CML + "atom"):
        f = fields(atom)
        z = int(f["bo:atomicNumber"])
        if z == 0:  # bodr's dummy atom
            continue
        period = int(f["bo:period"])
        pt = periodictable.elements[z]
        radius = getattr(pt, "covalent_radius", None)
        family = f.get("bo:family")
        elements.append({
            "atomic_number": z,
            "symbol": f["bo:symbol"],
            "name": f["bo:name"],
            "block": f.get("bo:periodTableBlock"),
            "group_id": iupac_group(z, period),
            "period": period,
            "series_id": SERIES.index(family) + 1 if family in SERIES else None,
            # Angstrom in the package, picometres here.
            "atomic_radius": round(radius * 100.0, 4) if radius else None,
            "atomic_weight": number(f.get("bo:mass")),
            "boiling_point": number(f.get("bo:boilingpoint")),
            "melting_point": number(f.get("bo:meltingpoint")),
            "density": pt.density if pt.density else None,
            "electron_affinity": number(f.get("bo:electronAffinity")),
            "ionization": number(f.get("bo:ionization")),
        })
    elements.sort(key=lambda e: e["atomic_number"])
    return elements


def read_isotopes(elements):
    """Every isotope with a natural abundance; an element without one gets its longest-lived
    isotope (the one bodr's standard mass names, else the one with the longest half-life)."""
    root = ET.parse(os.path.join(BODR, "isotopes.xml")).getroot()
    by_number = {}
    for isotope_list in root.iter(CML + "isotopeList"):
        for iso in isotope_list.findall(CML + "isotope"):
            f = {}
            for s in iso:
                f[s.get("dictRef")] = s.text
            z = int(f["bo:atomicNumber"])
            by_number.setdefault(z, []).append({
                "mass_number": int(iso.get("number")),
                "mass": number(f.get("bo:exactMass")),
                "abundance": number(f.get("bo:relativeAbundance")),
                "half_life": number(f.get("bo:halfLife")),
            })
    rows = []
    for e in elements:
        z = e["atomic_number"]
        isotopes = by_number.get(z, [])
        natural = [i for i in isotopes if i["abundance"]]
        if natural:
            chosen = natural
        else:
            named = [i for i in isotopes if e["atomic_weight"] is not None
                     and i["mass_number"] == round(e["atomic_weight"])]
            if named:
                chosen = named[:1]
            else:
                timed = [i for i in isotopes if i["half_life"] is not None]
                chosen = [max(timed, key=lambda i: i["half_life"])] if timed else []
        for i in sorted(chosen, key=lambda i: i["mass_number"]):
            abundance = i["abundance"] / 100.0 if i["abundance"] else 0.0
            rows.append((z, i["mass"], i["mass_number"], round(abundance, 10)))
    return rows


# Reference compositions in ug/g (ppm) as normalisation values: CI chondrite (McDonough and Sun
# 1995, Chem. Geol. 120), mid-ocean ridge basalt and Mud from Queensland. MUQ's Er and Yb are both
# 2.533 as given. The database holds ng/g (the values times 1000). Pm has none.
REFERENCE = {
    #       CI       MORB    MUQ
    "Y":  (1.57,    None,   None),
    "La": (0.237,   3.77,   34.794),
    "Ce": (0.613,   11.5,   72.19),
    "Pr": (0.0928,  1.74,   8.581),
    "Nd": (0.457,   9.8,    32.006),
    "Sm": (0.148,   3.25,   6.277),
    "Eu": (0.0563,  1.22,   1.121),
    "Gd": (0.199,   4.4,    5.364),
    "Tb": (0.0361,  0.738,  0.798),
    "Dy": (0.246,   5.11,   4.543),
    "Ho": (0.0546,  1.05,   0.912),
    "Er": (0.16,    3.15,   2.533),
    "Tm": (0.0247,  0.453,  0.388),
    "Yb": (0.161,   3.0,    2.533),
    "Lu": (0.0246,  0.454,  0.377),
}


def ng_per_g(ppm):
    """ug/g to ng/g, rounded so that the decimal text stays the published one."""
    return None if ppm is None else round(ppm * 1000.0, 6)


def sql_value(v):
    if v is None:
        return "NULL"
    if isinstance(v, str):
        return "'" + v.replace("'", "''") + "'"
    if isinstance(v, float):
        return repr(v)
    return str(v)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out_path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        here, "..", "src", "resources", "elements", "elements.sql")
    elements = read_elements()
    isotopes = read_isotopes(elements)

    lines = [
        "-- Element database of the core library, built into \":/elements.db\" at build time.",
        "-- Generated by tools/make_element_sql.py; do not edit by hand.",
        "-- Sources (Debian packages): bodr " + "(Blue Obelisk Data Repository) for symbols, names,",
        "-- standard atomic weights, periods, blocks, families (table series), boiling and melting points (K),",
        "-- electron affinities (eV), first ionisation energies (eV), isotopic masses and natural abundances",
        "-- (as fractions); python3-periodictable " + periodictable.__version__
        + " for densities (g/cm3) and covalent radii (pm).",
        "-- group_id is the IUPAC group (1-18), NULL for the lanthanides and actinides.",
        "-- Not filled (no package gives them): ionisation energies above the first, geochemical_class,",
        "-- goldschmidt_class and the condensation temperatures Tcond_Lodders, Tcond_Wood. MUQ, MORB and CI",
        "-- (ng/g) are given for the rare earth elements and CI for Y (tools/make_element_sql.py names the",
        "-- sources); the other elements have none.",
        "BEGIN TRANSACTION;",
        "CREATE TABLE series (id INTEGER PRIMARY KEY, name TEXT NOT NULL);",
        "CREATE TABLE elements (atomic_number INTEGER PRIMARY KEY, symbol TEXT NOT NULL UNIQUE, name TEXT,",
        "    block TEXT, group_id INTEGER, period INTEGER, series_id INTEGER REFERENCES series(id),",
        "    atomic_radius REAL, atomic_weight REAL, boiling_point REAL, melting_point REAL, density REAL,",
        "    electron_affinity REAL, geochemical_class TEXT, goldschmidt_class TEXT, MUQ REAL, MORB REAL, CI REAL,",
        "    Tcond_Lodders REAL, Tcond_Wood REAL);",
        "CREATE TABLE isotopes (id INTEGER PRIMARY KEY, atomic_number INTEGER NOT NULL REFERENCES elements(atomic_number),",
        "    mass REAL, mass_number INTEGER NOT NULL, abundance REAL);",
        "CREATE TABLE ionizationenergies (id INTEGER PRIMARY KEY,",
        "    atomic_number INTEGER NOT NULL REFERENCES elements(atomic_number), degree INTEGER NOT NULL, energy REAL);",
    ]
    for i, name in enumerate(SERIES, start=1):
        lines.append("INSERT INTO series VALUES (%d, %s);" % (i, sql_value(name)))
    columns = ["atomic_number", "symbol", "name", "block", "group_id", "period", "series_id", "atomic_radius",
               "atomic_weight", "boiling_point", "melting_point", "density", "electron_affinity"]
    for e in elements:
        lines.append("INSERT INTO elements (%s) VALUES (%s);" % (
            ", ".join(columns), ", ".join(sql_value(e[c]) for c in columns)))
    for z, mass, mass_number, abundance in isotopes:
        lines.append("INSERT INTO isotopes (atomic_number, mass, mass_number, abundance) VALUES (%d, %s, %d, %s);"
                     % (z, sql_value(mass), mass_number, sql_value(abundance)))
    for e in elements:
        if e["ionization"] is not None:
            lines.append("INSERT INTO ionizationenergies (atomic_number, degree, energy) VALUES (%d, 1, %s);"
                         % (e["atomic_number"], sql_value(e["ionization"])))
    for symbol, (ci, morb, muq) in REFERENCE.items():
        lines.append("UPDATE elements SET CI = %s, MORB = %s, MUQ = %s WHERE symbol = %s;"
                     % (sql_value(ng_per_g(ci)), sql_value(ng_per_g(morb)), sql_value(ng_per_g(muq)),
                        sql_value(symbol)))
    lines.append("COMMIT;")
    with open(out_path, "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(lines) + "\n")
    print("%s: %d elements, %d isotopes" % (out_path, len(elements), len(isotopes)))


if __name__ == "__main__":
    main()
