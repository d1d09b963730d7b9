#pragma once

// A copy of an Agilent export of the shared test data whose acquisition date is no date: the Agilent
// importer refuses it for its time stamp, whatever the layout. Imports that leave files out are built
// from these beside links to the real exports.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace ostreltest {

// Copies the export with "Oct 29 2015" (the day of the shared exports) changed to "Oct 99 2015";
// false when the export does not hold that date or a file cannot be read or written.
inline bool writeWithBrokenDate(const QString& from, const QString& to)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) return false;
    QByteArray bytes = in.readAll();
    if (!bytes.contains("Oct 29 2015")) return false;
    bytes.replace("Oct 29 2015", "Oct 99 2015");
    QFile out(to);
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
}

} // namespace ostreltest
