// Internal-standard value tables of the previous generation, applied to the matching selections.

#include "datamanager/datamanager.h"

#include "io/delimitedtextreader.h"
#include "log/log.h"
#include "ostrellogging.h"

#include <QRegularExpression>

namespace {

// One element column of the table: its symbol and its position in the rows.
struct ElementColumn
{
    QString symbol;
    int position;
};

using SampleValues = QMap<QString, double>;

// Gives the selection the sample's values, element by element in header order, and marks their units.
void applyValues(const QSharedPointer<Selection>& selection, const QList<ElementColumn>& columns,
                 const SampleValues& values)
{
    for (const ElementColumn& column : columns)
        if (values.contains(column.symbol))
            selection->setProperty(column.symbol, values.value(column.symbol));
    selection->setProperty(QStringLiteral("Internal units"), QStringLiteral("wtpc"));
}

} // namespace

QStringList DataManager::listOfElementSymbols()
{
    // By the elements' English names; the systematic placeholders of 111 to 118 fall between
    // Tungsten and Uranium.
    return {QStringLiteral("Ac"),  QStringLiteral("Al"),  QStringLiteral("Am"),  QStringLiteral("Sb"),
            QStringLiteral("Ar"),  QStringLiteral("As"),  QStringLiteral("At"),  QStringLiteral("Ba"),
            QStringLiteral("Bk"),  QStringLiteral("Be"),  QStringLiteral("Bi"),  QStringLiteral("Bh"),
            QStringLiteral("B"),   QStringLiteral("Br"),  QStringLiteral("Cd"),  QStringLiteral("Ca"),
            QStringLiteral("Cf"),  QStringLiteral("C"),   QStringLiteral("Ce"),  QStringLiteral("Cs"),
            QStringLiteral("Cl"),  QStringLiteral("Cr"),  QStringLiteral("Co"),  QStringLiteral("Cu"),
            QStringLiteral("Cm"),  QStringLiteral("Ds"),  QStringLiteral("Db"),  QStringLiteral("Dy"),
            QStringLiteral("Es"),  QStringLiteral("Er"),  QStringLiteral("Eu"),  QStringLiteral("Fm"),
            QStringLiteral("F"),   QStringLiteral("Fr"),  QStringLiteral("Gd"),  QStringLiteral("Ga"),
            QStringLiteral("Ge"),  QStringLiteral("Au"),  QStringLiteral("Hf"),  QStringLiteral("Hs"),
            QStringLiteral("He"),  QStringLiteral("Ho"),  QStringLiteral("H"),   QStringLiteral("In"),
            QStringLiteral("I"),   QStringLiteral("Ir"),  QStringLiteral("Fe"),  QStringLiteral("Kr"),
            QStringLiteral("La"),  QStringLiteral("Lr"),  QStringLiteral("Pb"),  QStringLiteral("Li"),
            QStringLiteral("Lu"),  QStringLiteral("Mg"),  QStringLiteral("Mn"),  QStringLiteral("Mt"),
            QStringLiteral("Md"),  QStringLiteral("Hg"),  QStringLiteral("Mo"),  QStringLiteral("Nd"),
            QStringLiteral("Ne"),  QStringLiteral("Np"),  QStringLiteral("Ni"),  QStringLiteral("Nb"),
            QStringLiteral("N"),   QStringLiteral("No"),  QStringLiteral("Os"),  QStringLiteral("O"),
            QStringLiteral("Pd"),  QStringLiteral("P"),   QStringLiteral("Pt"),  QStringLiteral("Pu"),
            QStringLiteral("Po"),  QStringLiteral("K"),   QStringLiteral("Pr"),  QStringLiteral("Pm"),
            QStringLiteral("Pa"),  QStringLiteral("Ra"),  QStringLiteral("Rn"),  QStringLiteral("Re"),
            QStringLiteral("Rh"),  QStringLiteral("Rg"),  QStringLiteral("Rb"),  QStringLiteral("Ru"),
            QStringLiteral("Rf"),  QStringLiteral("Sm"),  QStringLiteral("Sc"),  QStringLiteral("Sg"),
            QStringLiteral("Se"),  QStringLiteral("Si"),  QStringLiteral("Ag"),  QStringLiteral("Na"),
            QStringLiteral("Sr"),  QStringLiteral("S"),   QStringLiteral("Ta"),  QStringLiteral("Tc"),
            QStringLiteral("Te"),  QStringLiteral("Tb"),  QStringLiteral("Tl"),  QStringLiteral("Th"),
            QStringLiteral("Tm"),  QStringLiteral("Sn"),  QStringLiteral("Ti"),  QStringLiteral("W"),
            QStringLiteral("Uub"), QStringLiteral("Uuh"), QStringLiteral("Uuo"), QStringLiteral("Uup"),
            QStringLiteral("Uuq"), QStringLiteral("Uus"), QStringLiteral("Uut"), QStringLiteral("Uuu"),
            QStringLiteral("U"),   QStringLiteral("V"),   QStringLiteral("Xe"),  QStringLiteral("Yb"),
            QStringLiteral("Y"),   QStringLiteral("Zn"),  QStringLiteral("Zr")};
}

QVariantMap DataManager::importOstrel3ISFile(const QString& fileName, bool applyToRMs)
{
    if (fileName.isEmpty()) return QVariantMap();
    DelimitedTextReader text;
    QString error;
    if (!text.readFile(fileName, &error, DelimitedTextReader::LineBreak::LineFeed)) {
        OvLog().warning(tr("Couldn't open the IS file %1 for the following reason: %2").arg(fileName, error));
        return QVariantMap();
    }
    char separator = '\t';
    if (fileName.endsWith(QLatin1String(".csv"))) {
        qCDebug(lcData) << "FileName ends with .csv";
        separator = ',';
    } else {
        qCDebug(lcData) << "FileName ends with .txt";
    }

    // The table: element columns in header order, sample names in file order, values by sample. A row
    // is a record: a quoted sample name may hold the separator, doubled quotes and line breaks.
    const QStringList symbols = listOfElementSymbols();
    QList<ElementColumn> columns;
    QStringList sampleNames;
    QHash<QString, SampleValues> values;
    bool header = true;
    for (int first = 0; first < text.lineCount(); ++first) {
        // The empty piece after a final line break is no row.
        if (!text.hasLineBreak(first) && text.rawLine(first).empty()) break;
        const int last = text.recordEnd(first, separator);
        const QStringList fields =
            DelimitedTextReader::splitText(text.recordText(first, last), QLatin1Char(separator));
        first = last;
        if (header) {
            header = false;
            for (int i = 1; i < fields.size(); ++i) {
                const QString symbol = fields.at(i).simplified();
                if (symbols.contains(symbol)) {
                    columns.append({symbol, i});
                } else {
                    qCDebug(lcData) << "Did not load this column: " << fields.at(i);
                    OvLog().warning(
                        tr("While importing IS values, did not load this column: %1").arg(fields.at(i)));
                }
            }
            continue;
        }
        if (fields.first().isEmpty()) {
            qCDebug(lcData) << "Found empty row...";
            continue;
        }
        const QString sample = fields.first();
        sampleNames.append(sample);
        SampleValues& sampleValues = values[sample];
        for (const ElementColumn& column : columns) {
            if (column.position >= fields.size()) continue;
            // An empty or non-numeric field holds no value: the element is left alone rather than
            // read as 0 wt%.
            bool ok = false;
            const double value = fields.at(column.position).simplified().toDouble(&ok);
            if (ok) sampleValues.insert(column.symbol, value);
        }
    }

    int selectionsChanged = 0;
    int groupsChanged = 0;
    int groupSelectionsChanged = 0;
    QStringList missedNames;
    for (const QString& sample : sampleNames) {
        // The sample name is matched as a whole name, letter case ignored, never as a pattern.
        const QRegularExpression wholeName(
            QRegularExpression::anchoredPattern(QRegularExpression::escape(sample)),
            QRegularExpression::CaseInsensitiveOption);
        const SampleValues& sampleValues = values[sample];
        bool matched = false;
        for (const auto& group : groupsCopy()) {
            if (!group || group->type() == SelectionGroup::sgBaseline) continue;
            if (group->type() == SelectionGroup::sgReferenceMaterial && !applyToRMs) continue;
            const QList<QSharedPointer<Selection>> selections = group->selections();
            if (wholeName.match(group->name()).hasMatch()) {
                for (const auto& selection : selections)
                    applyValues(selection, columns, sampleValues);
                ++groupsChanged;
                groupSelectionsChanged += selections.size();
                matched = true;
                OvLog().information(
                    tr("Loaded IS values for entirety of %1, with %2 selections IS values updated.")
                        .arg(group->name())
                        .arg(selections.size()));
                continue;
            }
            for (const auto& selection : selections) {
                if (!wholeName.match(selection->name()).hasMatch()) continue;
                applyValues(selection, columns, sampleValues);
                ++selectionsChanged;
                matched = true;
            }
        }
        if (!matched) missedNames.append(sample);
    }

    OvLog().information(tr("%1 selections were updated with IS values").arg(selectionsChanged));
    if (missedNames.size() > 9)
        OvLog().warning(tr("Did not find a match for 10 or more sample names from the IS values file \"%1\".")
                            .arg(fileName));
    else if (!missedNames.isEmpty())
        OvLog().warning(
            tr("Did not find a match for the following sample names from the IS values file \"%1\". \r%2")
                .arg(fileName, missedNames.join(QLatin1Char(','))));
    emit dataChanged();

    QStringList elements;
    for (const ElementColumn& column : columns)
        elements.append(column.symbol);
    QVariantMap summary;
    summary.insert(QStringLiteral("selsChanged"), selectionsChanged);
    summary.insert(QStringLiteral("groupsChanged"), groupsChanged);
    // The selections that received values through a whole-group match.
    summary.insert(QStringLiteral("groupSelectionsChanged"), groupSelectionsChanged);
    summary.insert(QStringLiteral("missedNames"), missedNames);
    summary.insert(QStringLiteral("elements"), elements);
    return summary;
}
