#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

class QWidget;

// The preferences file: a JSON object of settings keys and values.
namespace preferencesfile {

// Whether a key is kept out of the file and refused when a file brings it: the export page's
// configurations and folders, the version that last ran, the thread-pool and Python switches, the user
// folders ("Path..."), the first-import and first-run markers and the recent sessions. A file that
// sets "Paths/UIPluginsPath" could otherwise make the next start run code from a folder of its choice.
bool isExcluded(const QString& key);

// Every key of the settings store that is not excluded, catalogue keys in their catalogue type.
QVariantMap exportableSettings();
// Writes them to `fileName` (".json" appended when missing); logs the outcome. False on failure.
bool writeFile(const QString& fileName, QString* writtenName = nullptr);

// Reads a file; false, with the log warning "Could not import preferences from file %1", when it
// cannot be read or holds no JSON object.
bool readFile(const QString& fileName, QVariantMap* values);
// The groups of the keys (the text before the first "/"), once each, sorted ignoring case.
QStringList groups(const QVariantMap& values);
// Writes the keys of the chosen groups; excluded keys, nulls and values that do not convert to the
// key's catalogue type are skipped with a log line each. Returns the number of keys written.
int apply(const QVariantMap& values, const QStringList& chosenGroups);

// The dialog in which the user chooses the groups to import; false when closed without importing.
bool chooseGroups(const QStringList& groups, QStringList* chosen);

// The preferences window's buttons: file dialogs, then the steps above.
void exportPreferences(QWidget* parent);
void importPreferences(QWidget* parent);
// The import of one chosen file (dialog of groups included).
void importPreferencesFile(const QString& fileName);

} // namespace preferencesfile
