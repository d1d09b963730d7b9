#pragma once

// Vitesse line files as the instrument writes them, made to measure for the tests.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace vitessefiles {

// A line file: its header (start, line number and name, image name, start position, spot, rate), the
// column header, and one row per entry of rows (fields joined by commas, each row ended by a line feed
// unless lastLineFeed is false).
inline QByteArray lineFile(const QString& timestamp, int number, const QString& name, const QString& columns,
                           const QStringList& rows, bool lastLineFeed = true)
{
    QByteArray text = "Timestamp:, " + timestamp.toUtf8() + "\n";
    text += "Laser line number:, " + QByteArray::number(number) + "\n";
    text += "Laser line name:, " + name.toUtf8() + "\n";
    text += "Laser image name:, Image1\n";
    text += "Starting X:, 10\nStarting Y:, 5\nStarting Z:, 1\n";
    text += "Spot size:, 5\nSpot spacing:, 2\nNumber of shots:, 100\nDirection of ablation:, 1,0\n";
    text += "Laser rep rate:, 20\n";
    text += columns.toUtf8() + "\n";
    for (int i = 0; i < rows.size(); ++i) {
        text += rows.at(i).toUtf8();
        if (lastLineFeed || i + 1 < rows.size()) text += "\n";
    }
    return text;
}

} // namespace vitessefiles
