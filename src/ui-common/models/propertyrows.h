#pragma once

#include <QString>
#include <QVariant>

// What the property tables of a selection and of a selection group share around their values.
namespace propertyrows {

// The font, background and decoration roles: names (column 0) bold on the alternate base colour,
// the add icon on the name of the last row, a remove icon in column 2 of each free property. An
// invalid value for any other role or cell.
QVariant look(int role, int column, bool addRow, bool propertyRow);

// Asks the question about removing a property, Cancel the default; true when it is answered OK.
bool confirmRemoval(const QString& question);

} // namespace propertyrows
