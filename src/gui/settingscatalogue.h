#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <utility>
#include <vector>

// The application's preferences: their stored types, defaults and the resets.

namespace catalogue {

// The program's folder followed by `suffix` ("/DRS", "/UI", ...): the default of a user folder.
QString defaultFolder(const QString& suffix);
// The default module path of the embedded interpreter.
QString defaultPythonPath();

// The stored type of a catalogue key (QMetaType::UnknownType for keys the catalogue does not hold).
int keyType(const QString& key);
// `value` converted to the key's catalogue type; false when it cannot be (a text that is no number
// for a numeric key, a map for a text key, ...). Keys outside the catalogue keep their value.
bool convertToKeyType(const QString& key, const QVariant& value, QVariant* converted);

// The nine statistics methods by their texts, ordered by text, with their values.
std::vector<std::pair<QString, int>> statsMethods();
// The date formats offered for Agilent and X Series time stamps.
QStringList dateFormats();

// Writes the defaults that the preferences window's Restore Defaults writes to the store, and sets
// the open session's statistics methods to their defaults.
void writeRestoredDefaults();

} // namespace catalogue

// The start-up reset: language, date formats, user folders, helper path, thread-pool switches, Python
// and the first-run marker go back to their defaults; the imaging and database folders are removed.
void resetSettings();
