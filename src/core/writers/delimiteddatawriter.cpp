/*
 * Streams the grid as delimited text into a SafeSaveFile, whose target is replaced only at
 * commit(). write() walks the rows in order and passes each cell's text through field(), which
 * decides on quoting.
 */
#include "writers/delimiteddatawriter.h"

#include "writers/outputfile.h"

#include <QCoreApplication>
#include <QTextStream>

#include <stdexcept>

DelimitedDataWriter::DelimitedDataWriter(QChar delimiter, const QString& fileName)
    : DataWriter(fileName), m_delimiter(delimiter)
{
}

QString DelimitedDataWriter::field(const QString& text, QChar delimiter)
{
    if (!text.contains(delimiter) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n')) &&
        !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    // Inner quotes are doubled before the outer pair is added, or that pair would be doubled too:
    // a"b becomes "a""b".
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

void DelimitedDataWriter::write()
{
    const auto fail = [this](const QString& reason) {
        throw std::runtime_error(QCoreApplication::translate("DelimitedDataWriter", "Could not write \"%1\": %2")
                                     .arg(fileName(), reason)
                                     .toStdString());
    };
    // The file appears only complete: a failure leaves an older file as it was.
    SafeSaveFile file(fileName());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        fail(file.errorString());
    {
        QTextStream out(&file);
        for (const QVector<QVariant>& row : grid()) {
            for (int j = 0; j < row.size(); ++j) {
                if (j > 0)
                    out << m_delimiter;
                // An unfilled cell converts to an empty text but keeps its delimiter, so 1,
                // unfilled, 3 with ';' gives 1;;3.
                out << field(row.at(j).toString(), m_delimiter);
            }
            out << '\n';
        }
        // The stream buffers text, so its status is conclusive only after this flush.
        out.flush();
        if (out.status() != QTextStream::Ok) {
            file.cancelWriting();
            fail(file.errorString());
        }
    }
    if (!file.commit())
        fail(file.errorString());
}
