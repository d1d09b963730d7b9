#pragma once

#include "ostrelui_global.h"

#include <QString>
#include <QStringList>

class KLBFile;
class QDialog;

// The choice of entries of a KLB archive before its importer runs: the data entries and laser
// logs to import, each list in the order of the dialog's rows when OK was pressed.
namespace klbentries {

enum Answer { Accepted, Cancelled, Unreadable };

// Opens the archive and runs the dialog. An archive that cannot be read is reported in the log
// and answered Unreadable (the caller leaves it out). The session properties "KLBImportFiles" and
// "KLBImportLogs" are reset to an invalid value first.
OSTREL_UI_COMMON_EXPORT Answer chooseEntries(const QString& archivePath, QStringList* files, QStringList* logs);

// The dialog itself for an open archive, with its proposed ticks (every data entry; the logs that
// name a pattern of the data entries). Tables are named "DataFilesTable" and "LogFilesTable".
OSTREL_UI_COMMON_EXPORT QDialog* buildDialog(const KLBFile& archive);
// The checked rows of a dialog built above.
OSTREL_UI_COMMON_EXPORT void checkedEntries(QDialog* dialog, QStringList* files, QStringList* logs);

} // namespace klbentries
