/*
 * Recognises and imports a workbook that holds one row per measurement and one column per channel.
 * The format test and the import pick the sheet from the same list and both require "TimeStamp" in
 * row 2 of the time column. The import turns the headers into unique channel names, reads the
 * times and intensities into parallel arrays, and cuts the rows into samples at the marks in
 * column A. Each check that fails throws a NeomaFailure before the hand-over at the end, so a
 * sheet that breaks a rule hands over nothing.
 */
#include "neomaexcelimporter.h"

#include "datamanager/datamanager.h"
#include "datamanager/importedmsfile.h"
#include "io/importtable.h"
#include "io/instrumentimport.h"
#include "io/xlsxdocument.h"
#include "log/log.h"
#include "neomaformat.h"
#include "records/epochtime.h"
#include "records/samplemetadata.h"
#include "records/timeseriesdata.h"
#include "sessionmanager.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

// Both spellings are accepted as sheet names. The order matters: when a workbook holds both, the
// first one listed is used.
const QStringList sheetNames{QStringLiteral("Raw Intensities"), QStringLiteral("Raw Intenstities")};
// Columns and rows count from 1 as in the sheet, so 5 is column E and 6 is column F. Array indices
// start at 0 and are got by subtracting firstChannelColumn or firstDataRow.
constexpr int timeColumn = 5;
constexpr int firstChannelColumn = 6;
constexpr int firstDataRow = 4;
// Values held at once for the channels of one sheet (about 2 GiB of doubles).
constexpr qint64 maxValues = 256LL * 1024 * 1024;

// The date-time of a cell: a date-formatted number, or a text in ISO form (with "T" or a space).
QDateTime cellDateTime(const QVariant& v)
{
    // A cell of any type other than date-time or text gives an invalid QDateTime, which rowTime
    // turns into a failure naming the row.
    if (v.userType() == QMetaType::QDateTime)
        return v.toDateTime();
    if (v.userType() == QMetaType::QString) {
        QString t = v.toString().trimmed();
        // Index 10 is the place just after "yyyy-MM-dd", so "2024-03-05 10:11:12" becomes
        // "2024-03-05T10:11:12" for the ISO parser. The size test keeps a bare date from being
        // indexed past its end.
        if (t.size() > 10 && t.at(10) == QLatin1Char(' '))
            t[10] = QLatin1Char('T');
        return QDateTime::fromString(t, Qt::ISODateWithMs);
    }
    return QDateTime();
}

double seconds(const QDateTime& t)
{
    return double(t.toMSecsSinceEpoch()) / 1000.0;
}

QDateTime fromSeconds(double s)
{
    return epochtime::toDateTime(s);
}

// The channel name and mass pair of a header of row 2 (without "Static 1:"); false when it names no
// channel. taken holds the names of the columns before; the name returned is free of them.
// renamed is set to the name first built when a repeat of it had to be numbered.
bool channelOf(const QString& header, QSet<QString>& taken, QString* name, QPair<QString, QString>* pair,
               QString* renamed)
{
    // Takes the first run of digits directly followed by a capital letter, wherever it stands:
    // "88Sr.F" gives mass 88 and symbol Sr, and the ".F" is looked for separately.
    static const QRegularExpression isotope(QStringLiteral("(\\d+)([A-Z][a-z]*)"));
    const bool fluoride = header.contains(QLatin1String(".F"));
    QString replacement;
    renamed->clear();
    if (header.contains(QLatin1String("m/z"))) {
        // "87.5 m/z" gives mass87.5: the space before "m/z" is no part of the name or the pair.
        const QString mass = QString(header).remove(QStringLiteral("m/z")).simplified();
        *name = QStringLiteral("mass") + mass;
        *pair = {mass, mass};
    } else {
        const QRegularExpressionMatch m = isotope.match(header);
        if (!m.hasMatch())
            return false;
        const QString mass = m.captured(1);
        const QString symbol = m.captured(2);
        *name = symbol + mass;
        // Fluorine adds 19 to the mass: 88Sr.F gets the pair 88 and 107. The channel is still
        // called Sr88 unless that name is taken; only then does the replacement Sr107 come into
        // use.
        const QString shifted = QString::number(mass.toDouble() + 19.0, 'g', 6);
        *pair = {mass, fluoride ? shifted : mass};
        if (fluoride)
            replacement = symbol + shifted;
    }
    if (taken.contains(*name)) {
        // 88Sr.F after 88Sr is measured as SrF at 107; other repeats are numbered from 2.
        const QString base = replacement.isEmpty() ? *name : replacement;
        // A plain repeat tries Sr88_2, then Sr88_3. A fluoride tries Sr107 first, then Sr107_2, so
        // k is used as it is there and one higher for plain repeats. Taking the bare Sr107 leaves
        // renamed empty, and the caller gives no warning.
        QString candidate = replacement.isEmpty() ? base + QStringLiteral("_2") : base;
        for (int k = 2; taken.contains(candidate); ++k)
            candidate = base + QLatin1Char('_') + QString::number(replacement.isEmpty() ? k + 1 : k);
        if (candidate != replacement)
            *renamed = *name;
        *name = candidate;
    }
    // The final name is stored, not the one first built, so later columns are checked against what
    // is really in use.
    taken.insert(*name);
    return true;
}

} // namespace

NeomaExcelImporter::NeomaExcelImporter()
    : ShippedImporter({QStringLiteral("Neoma Excel Importer"),
                       QStringLiteral("An importer for Neoma IsoScale .xlsx files"), QStringLiteral("1.0"),
                       QStringLiteral("Neoma Excel (IsoScale) Importer"), QStringLiteral("NeomaExcel"),
                       QStringLiteral(".xlsx")})
{
}

bool NeomaExcelImporter::correctFormat()
{
    const QString file = fileName();
    if (!file.endsWith(QLatin1String(".xlsx")))
        return false;
    // The sheet's own cells decide: only the workbook part, the first two rows of the sheet and the
    // strings they use are read.
    return InstrumentImport::testFormat(file, 1, QStringLiteral("NeomaExcelImporter::correctFormat"),
                                        [&file](const QByteArrayList&) {
                                            XlsxDocument doc(file, 2);
                                            const QStringList names = doc.sheetNames();
                                            // The first listed name that the workbook contains
                                            // decides alone; a failed test there does not lead on
                                            // to the other spelling. importData chooses the same
                                            // way, so both look at the same sheet.
                                            for (const QString& sheet : sheetNames) {
                                                if (names.contains(sheet))
                                                    return doc.selectSheet(sheet) &&
                                                           doc.read(2, timeColumn).toString() == QLatin1String("TimeStamp");
                                            }
                                            return false;
                                        });
}

void NeomaExcelImporter::importData()
{
    NeomaRun neoma(this, QString::fromLatin1(Q_FUNC_INFO), QStringLiteral("Neoma Excel Importer"),
                   [this] { setFailed(); });
    const QString& signature = neoma.signature();
    const QString file = fileName();

    {
        // Only tests that the file can be opened. The inner scope closes it again before
        // XlsxDocument is given the same path.
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
            neoma.unopened(QStringLiteral("There was a problem loading a Neoma file for reading."));
            return;
        }
    }

    neoma.run([&] {
        XlsxDocument doc(file);
        if (!doc.isLoaded())
            throw NeomaFailure(QStringLiteral("Could not open file"), doc.errorString());
        QString sheet;
        for (const QString& name : sheetNames) {
            if (doc.sheetNames().contains(name)) {
                sheet = name;
                break;
            }
        }
        if (sheet.isEmpty())
            throw NeomaFailure(QStringLiteral("Could not find Raw Intensities sheet"),
                          QStringLiteral("Could not find the Raw Intensities sheet."));
        if (!doc.selectSheet(sheet))
            throw NeomaFailure(QStringLiteral("Could not open file"), doc.errorString());
        const XlsxRange range = doc.dimension();
        const int lastRow = range.lastRow;
        const int lastColumn = range.lastColumn;

        if (doc.read(2, timeColumn).toString() != QLatin1String("TimeStamp"))
            throw NeomaFailure(QStringLiteral("Could not find TimeStamp column"), QStringLiteral("Could not find TimeStamp column."));

        // Channel names and mass pairs in column order.
        QStringList names;
        QList<QPair<QString, QString>> pairs;
        QSet<QString> taken;
        // Every column from F to the last must name a channel; an empty header in between stops
        // the import. This keeps names, pairs and the value arrays in step with column c at index
        // c - firstChannelColumn.
        for (int c = firstChannelColumn; c <= lastColumn; ++c) {
            const QString header = doc.read(2, c).toString().remove(QStringLiteral("Static 1:"));
            QString name;
            QPair<QString, QString> pair;
            QString renamed;
            if (!channelOf(header, taken, &name, &pair, &renamed))
                throw NeomaFailure(QStringLiteral("Error processing channel names"),
                              QStringLiteral("Could not process the channel name %1.").arg(header));
            if (!renamed.isEmpty())
                OvLog().warningWithOrigin(NameRegister::duplicateWarning(renamed, name), signature);
            names << name;
            pairs << pair;
        }
        if (names.isEmpty())
            throw NeomaFailure(QStringLiteral("Error processing channel names"),
                          QStringLiteral("The sheet has no channel columns (F onward)."));
        // Ensures n is at least 1, which time.front() and time.back() below rely on.
        if (lastRow < firstDataRow)
            throw NeomaFailure(QStringLiteral("Invalid timestamp found in row %1").arg(firstDataRow),
                          QStringLiteral("The sheet has no data rows (row 4 onward)."));
        const int n = lastRow - firstDataRow + 1;
        // Checked before the arrays are allocated. The extra 1 counts the time column, so
        // 1,000,000 rows of 9 channels are 10,000,000 values; the cast makes the product 64-bit,
        // where an int could overflow.
        if (qint64(n) * (names.size() + 1) > maxValues)
            throw NeomaFailure(QStringLiteral("Could not open file"),
                          QStringLiteral("The sheet's %1 rows of %2 channels are more than can be imported.")
                              .arg(n)
                              .arg(names.size()));

        // Intensities and times of the data rows; an empty intensity cell is 0.
        std::vector<double> time(size_t(n), 0.0);
        std::vector<std::vector<double>> channels(size_t(names.size()), std::vector<double>(size_t(n), 0.0));
        const auto rowTime = [&doc](int r) {
            const QDateTime t = cellDateTime(doc.read(r, timeColumn));
            if (!t.isValid())
                throw NeomaFailure(QStringLiteral("Invalid timestamp found in row %1").arg(r),
                              QStringLiteral("Invalid timestamp found in row %1.").arg(r));
            return t;
        };
        // Takes the milliseconds directly where the cell yields them and otherwise goes through
        // rowTime, which parses the cell or throws.
        const auto rowSeconds = [&doc, &rowTime](int r) {
            qint64 ms = 0;
            if (doc.readEpochMSecs(r, timeColumn, &ms))
                return double(ms) / 1000.0;
            return seconds(rowTime(r));
        };
        for (int r = firstDataRow; r <= lastRow; ++r) {
            const size_t p = size_t(r - firstDataRow);
            for (int c = firstChannelColumn; c <= lastColumn; ++c) {
                const QVariant v = doc.read(r, c);
                // The arrays were filled with zeros, so skipping an empty cell leaves its 0 in
                // place.
                if (!v.isValid())
                    continue;
                bool ok = false;
                // A date-time cell, or a text that is no number, leaves ok false and is stored as
                // 0 rather than stopping the import.
                const double x = v.userType() == QMetaType::QDateTime ? 0.0 : v.toDouble(&ok);
                channels[size_t(c - firstChannelColumn)][p] = ok ? x : 0.0;
            }
            time[p] = rowSeconds(r);
            // Times may repeat but not go back, so the first and last entries bound the run.
            if (p > 0 && time[p] < time[p - 1])
                throw NeomaFailure(QStringLiteral("Invalid timestamp found in row %1").arg(r),
                              QStringLiteral("Invalid timestamp found in row %1: it is earlier than the row before.").arg(r));
        }

        // Samples: a cell in column A starts one, which ends on the row before the next.
        std::vector<int> starts;
        // The search starts at row 3, one above the first data row, so a mark there also starts a
        // sample.
        for (int r = 3; r <= lastRow; ++r) {
            if (doc.read(r, 1).isValid() && !doc.read(r, 1).toString().isEmpty())
                starts.push_back(r);
        }
        if (starts.empty())
            throw NeomaFailure(QStringLiteral("Could not find any indices"), QStringLiteral("No sample indices found."));
        std::vector<NeomaFormat::Block> blocks;
        QStringList labels;
        QList<QPair<QDateTime, QDateTime>> spans;
        for (size_t k = 0; k < starts.size(); ++k) {
            const int first = starts[k];
            // With marks on rows 3 and 10 and a last row of 20, the samples cover rows 3 to 9 and
            // 10 to 20, giving the zero-based blocks 0 to 5 and 6 to 16. Marks on both rows 3 and
            // 4 leave the first sample no data row, which is refused below.
            const int last = k + 1 < starts.size() ? starts[k + 1] - 1 : lastRow;
            if (last < firstDataRow)
                throw NeomaFailure(QStringLiteral("Could not find any indices"),
                              QStringLiteral("The sample starting on row %1 ends there, before the first data row.").arg(first));
            blocks.push_back({int(k + 1), std::max(first, firstDataRow) - firstDataRow, last - firstDataRow});
            labels << doc.read(first, 4).toString();
            // The span is read from the mark's own row, not from the clamped block start, so a
            // sample marked on row 3 needs a valid date-time in that row too.
            spans << qMakePair(rowTime(first), rowTime(last));
        }
        // The spans were already taken from the cells, so they do not depend on what happens to
        // the arrays here; the run's start and end below are read from time after this call.
        NeomaFormat::insertSeparators(blocks, time, channels);

        // labels and spans each gained one entry per mark, so index k means the same sample in
        // both.
        QList<NeomaFormat::Sample> samples;
        for (int k = 0; k < labels.size(); ++k)
            samples.append({labels.at(k), spans.at(k).first, spans.at(k).second});
        // The channels are filed under the instrument's own name; the file's record carries the importer's.
        if (!NeomaFormat::handOver(file, names, channels, time, fromSeconds(time.front()), fromSeconds(time.back()),
                                   QStringLiteral("Neoma"), machineName(), pairs, samples))
            setFailed();
    });
}

#include "moc_neomaexcelimporter.cpp"
