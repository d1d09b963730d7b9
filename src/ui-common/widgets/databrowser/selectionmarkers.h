#pragma once

#include "ostrelui_global.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QSharedPointer>
#include <QString>

#include <functional>

class DataManager;
class Selection;
class SelectionGroup;

// Selection-marker files: JSON objects with one member per selection group, holding the group's
// description and its selections with absolute times in milliseconds since the epoch.
namespace selectionmarkers {

// The member of one group: its "properties" and the given selections.
OSTREL_UI_COMMON_EXPORT QJsonObject groupObject(const QSharedPointer<SelectionGroup>& group,
                                                const QList<QSharedPointer<Selection>>& selections);
OSTREL_UI_COMMON_EXPORT QJsonObject selectionObject(const QSharedPointer<Selection>& selection);

// The file's top-level object for whole groups and single selections; each selection is listed
// once, a whole group with all its selections in the group's order.
OSTREL_UI_COMMON_EXPORT QJsonObject markersObject(const QList<QSharedPointer<SelectionGroup>>& groups,
                                                  const QList<QSharedPointer<Selection>>& selections);

// Writes the markers as indented JSON; on failure logs "Could not export selections to file %1".
OSTREL_UI_COMMON_EXPORT bool writeFile(const QString& path, const QList<QSharedPointer<SelectionGroup>>& groups,
                                       const QList<QSharedPointer<Selection>>& selections);

enum Answer { Replace, Keep, Abandon };
// Asked once for each group of the file that the session holds already.
using AskReplace = std::function<Answer(const QString& groupName)>;

// Reads markers into the session as one undo step on CUI()'s stack. Every question is asked before
// anything changes, so Abandon leaves the session untouched; groups the file brings are created at
// once (not undoable). Groups without a name and selections without usable times are skipped with
// a warning; a selection without an identifier, or with one its group holds already, gets a new
// one. False, with one logged error, when the text holds no JSON object; false on Abandon.
OSTREL_UI_COMMON_EXPORT bool importDocument(const QByteArray& text, DataManager* data, const AskReplace& ask,
                                            const QString& source);
// Opens the file; on failure logs "Could not import selections from file %1".
OSTREL_UI_COMMON_EXPORT bool importFile(const QString& path, DataManager* data, const AskReplace& ask);

} // namespace selectionmarkers
