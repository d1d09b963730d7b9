#pragma once

#include "ostrelcore_global.h"
#include "records/selection.h"

#include <QString>

class DataManager;

// What a run that checked the selections (DataManager::checkSelections) reports when the check gave
// errors (sesERROR) or warnings (sesWARNING): the selections' own messages, each with its selection
// and group, the first few in group order, and how many more there are. Two selections that overlap
// each other carry a message each, naming the other: the pair is one entry, the first one's.
OSTREL_CORE_EXPORT QString selectionCheckReport(const DataManager& data, Selection::SelectionErrorStatus status);

// How the check's overlap messages end, naming the selection overlapped: its name and its start
// ("\"Spots_3\" that starts at 2015-10-29 15:06:01.000.").
OSTREL_CORE_EXPORT QString overlapNaming(const Selection& other);
