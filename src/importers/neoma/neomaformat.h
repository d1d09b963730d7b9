#pragma once

#include "ostreltypes.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <vector>

// What the Neoma run exports (the XML spreadsheet and the workbook) share: the meaning of a column
// header, the order of the channels, their mass pairs, and the cutting of the run into samples with a
// separator point after each.
class NeomaFormat
{
public:
    enum class Role { None, Channel, Time };
    // The role of a numeric column's header and, for a channel, its name: ":88SrValue" gives Sr88,
    // ":88Sr.FValue" Sr.F88, a "++" header of mass 87 m43.5, ":87.5 m/zValue" m87.5; "Timestamp" the
    // time column.
    static Role classify(const QString& header, QString* channelName);

    // The channels sorted by mass (the first run of digits and points), then by name; names without a
    // mass follow in text order.
    static QStringList sortedByMass(const QStringList& names);
    // The pair (analyte mass, measured mass) of a channel; false when the name gives none. "m" names
    // give (mass, mass), "Sr.F88" (88, 88 + the rounded weight of F), "Sr88" (88, 88).
    static bool massPair(const QString& name, QPair<QString, QString>* pair);

    // A run's sample blocks from its index values (truncated to integers): a change of index starts a
    // block; rows before the first non-zero index belong to none.
    struct Block {
        int index = 0;
        int firstRow = 0;
        int lastRow = 0;
    };
    static std::vector<Block> blocks(const std::vector<double>& indices);

    // Inserts one point after every block's last row into the time vector (1 µs after the row before)
    // and every channel (NaN).
    static void insertSeparators(const std::vector<Block>& blocks, std::vector<double>& time,
                                 std::vector<std::vector<double>>& channels);
};
